// Memory streams: CreateStreamOnHGlobal and SHCreateMemStream.
//
// A stream reads and writes a growable byte buffer that its clones share,
// each clone with its own position.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "objbase.h"
#include "shlwapi.h"

namespace {

class MemoryStream final : public IStream {
 public:
  // Clones share the buffer through the shared_ptr; each MemoryStream keeps its own position_.
  explicit MemoryStream(std::shared_ptr<std::vector<BYTE>> buffer) : buffer_(std::move(buffer)) {}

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
    std::vector<BYTE>& b = *buffer_;
    ULONG n = 0;
    // Reads stop at the end of the buffer. For example, with size 10, position 8 and cb 5, 2 bytes
    // are copied, position becomes 10 and the result is S_FALSE; at or past the end, nothing is
    // copied.
    if (position_ < b.size()) n = static_cast<ULONG>(std::min<uint64_t>(cb, b.size() - position_));
    if (n) std::memcpy(pv, b.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return n < cb ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::vector<BYTE>& b = *buffer_;
    // Writes whose end would pass 0x7FFFFFFF fail with nothing written. Writing past the end grows
    // the buffer, and any gap before position_ is zero-filled because vector::resize
    // value-initialises new bytes.
    uint64_t end = position_ + cb;
    if (end > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    if (end > b.size()) b.resize(static_cast<size_t>(end));
    if (cb) std::memcpy(b.data() + position_, pv, cb);
    position_ = end;
    if (written) *written = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(buffer_->size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Only a negative target is refused; a position past the end is allowed. For example, END with
    // -4 on a 10-byte buffer gives 6.
    int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(target);
    if (new_position) new_position->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    // The position is not moved, so shrinking below it leaves later reads with nothing. Every
    // clone sees the new size.
    buffer_->resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDPOINTER;
    std::vector<BYTE>& b = *buffer_;
    uint64_t n = 0;
    if (position_ < b.size()) n = std::min<uint64_t>(cb.QuadPart, b.size() - position_);
    // The bytes are copied out first because target may be a clone sharing this buffer, and its
    // Write could resize the vector and invalidate pointers into b.
    std::vector<BYTE> chunk(b.begin() + static_cast<ptrdiff_t>(position_),
                            b.begin() + static_cast<ptrdiff_t>(position_ + n));
    ULONG done = 0;
    HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(n), &done);
    // The position advances by the bytes read, even if target wrote fewer.
    position_ += n;
    if (read) read->QuadPart = n;
    if (written) written->QuadPart = done;
    return hr;
  }

  // The buffer is changed directly, so there is nothing to commit or revert.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Zeroing leaves pwcsName null, so the caller has no name to free.
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = buffer_->size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    // The clone starts with its own count of 1 and the same position.
    auto* copy = new MemoryStream(buffer_);
    copy->position_ = position_;
    *clone = copy;
    return S_OK;
  }

 private:
  ~MemoryStream() = default;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<std::vector<BYTE>> buffer_;
  uint64_t position_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM* stream) {
  (void)delete_on_release;
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  // Streams over a caller's global memory block come with the kernel part's
  // global memory; until then only streams with their own memory exist.
  if (block) return E_NOTIMPL;
  *stream = new MemoryStream(std::make_shared<std::vector<BYTE>>());
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* block) {
  if (block) *block = nullptr;
  // Always fails: E_NOTIMPL for valid arguments, E_INVALIDARG otherwise.
  return stream && block ? E_NOTIMPL : E_INVALIDARG;
}

IStream* SHCreateMemStream(const BYTE* data, UINT size) {
  auto buffer = std::make_shared<std::vector<BYTE>>();
  // The bytes are copied, so the stream never refers to the caller's memory. Null data gives an
  // empty stream whatever size is.
  if (data) buffer->assign(data, data + size);
  return new MemoryStream(std::move(buffer));
}
