// Memory streams: CreateStreamOnHGlobal and SHCreateMemStream.
//
// A stream reads and writes bytes that its clones share, each clone with its
// own position: either its own growable buffer, or a caller's global memory
// block, which it keeps locked and which cannot grow past its size.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "objbase.h"
#include "shlwapi.h"
#include "win32/memory.h"

namespace {

// The bytes behind a stream.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual BYTE* Data() = 0;
  virtual size_t Size() const = 0;
  virtual bool Resize(size_t size) = 0;
  virtual HGLOBAL Block() const { return nullptr; }
};

class OwnStorage final : public Storage {
 public:
  explicit OwnStorage(std::vector<BYTE> bytes = {}) : bytes_(std::move(bytes)) {}
  BYTE* Data() override { return bytes_.data(); }
  size_t Size() const override { return bytes_.size(); }
  bool Resize(size_t size) override {
    bytes_.resize(size);
    return true;
  }

 private:
  std::vector<BYTE> bytes_;
};

class GlobalStorage final : public Storage {
 public:
  GlobalStorage(HGLOBAL block, bool free_at_end)
      : block_(block), free_(free_at_end), data_(static_cast<BYTE*>(GlobalLock(block))), size_(GlobalSize(block)) {}
  ~GlobalStorage() override {
    if (data_) GlobalUnlock(block_);
    if (free_) GlobalFree(block_);
  }
  bool Valid() const { return data_ != nullptr; }
  BYTE* Data() override { return data_; }
  size_t Size() const override { return size_; }
  bool Resize(size_t size) override {
    if (size > GlobalSize(block_)) return false;  // the block cannot move while locked
    size_ = size;
    return true;
  }
  HGLOBAL Block() const override { return block_; }

 private:
  HGLOBAL block_;
  bool free_;
  BYTE* data_;
  size_t size_;
};

class MemoryStream final : public IStream {
 public:
  explicit MemoryStream(std::shared_ptr<Storage> storage) : buffer_(std::move(storage)) {}
  HGLOBAL Block() const { return buffer_->Block(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    Storage& b = *buffer_;
    ULONG n = 0;
    if (position_ < b.Size()) n = static_cast<ULONG>(std::min<uint64_t>(cb, b.Size() - position_));
    if (n) std::memcpy(pv, b.Data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return n < cb ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    Storage& b = *buffer_;
    uint64_t end = position_ + cb;
    if (end > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    if (end > b.Size() && !b.Resize(static_cast<size_t>(end))) return STG_E_MEDIUMFULL;
    if (cb) std::memcpy(b.Data() + position_, pv, cb);
    position_ = end;
    if (written) *written = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(buffer_->Size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(target);
    if (new_position) new_position->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    return buffer_->Resize(static_cast<size_t>(size.QuadPart)) ? S_OK : STG_E_MEDIUMFULL;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDPOINTER;
    Storage& b = *buffer_;
    uint64_t n = 0;
    if (position_ < b.Size()) n = std::min<uint64_t>(cb.QuadPart, b.Size() - position_);
    std::vector<BYTE> chunk(b.Data() + position_, b.Data() + position_ + n);
    ULONG done = 0;
    HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(n), &done);
    position_ += n;
    if (read) read->QuadPart = n;
    if (written) written->QuadPart = done;
    return hr;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = buffer_->Size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    auto* copy = new MemoryStream(buffer_);
    copy->position_ = position_;
    *clone = copy;
    return S_OK;
  }

 private:
  ~MemoryStream() = default;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Storage> buffer_;
  uint64_t position_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM* stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  if (!block) {
    *stream = new MemoryStream(std::make_shared<OwnStorage>());
    return S_OK;
  }
  auto storage = std::make_shared<GlobalStorage>(block, delete_on_release != FALSE);
  if (!storage->Valid()) return E_INVALIDARG;
  *stream = new MemoryStream(std::move(storage));
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* block) {
  if (!block) return E_INVALIDARG;
  *block = nullptr;
  auto* ours = dynamic_cast<MemoryStream*>(stream);
  if (!ours || !ours->Block()) return E_INVALIDARG;  // streams with their own memory have no block
  *block = ours->Block();
  return S_OK;
}

IStream* SHCreateMemStream(const BYTE* data, UINT size) {
  std::vector<BYTE> bytes;
  if (data) bytes.assign(data, data + size);
  return new MemoryStream(std::make_shared<OwnStorage>(std::move(bytes)));
}
