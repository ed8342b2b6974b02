#include "pack_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sprocade_pack {

namespace {

constexpr unsigned kChunk = 64 * 1024;            // raw bytes read at a time
constexpr uint64_t kFirstCapacity = 1 << 20;      // the output starts at most this big
constexpr uint64_t kMaxEntry = 0xFFFFFFFFu;       // sizes are handed out as DWORD
constexpr unsigned kCryptHeader = 12;             // bytes before encrypted data
constexpr unsigned long kFlagEncrypted = 1;
constexpr unsigned long kFlagDescriptor = 8;      // sizes and CRC follow the data
constexpr int kStored = 0;

// ---- Archives read through the file functions ---------------------------------------
// Pack names are paths in Windows form, so the archive reader opens them
// through CreateFileA like every other file of the engine. The archive
// reader reads headers a few bytes at a time and seeks between them, also
// backwards while it looks for the directory at the end and past the end
// where a damaged header points, so its calls go to a window of the file:
// a seek only moves the position, a read outside the window loads the
// aligned block of kWindow bytes that holds the position with one read of
// the file, and nothing past the end, whose size is taken when the file
// opens, is read.

constexpr size_t kWindow = 64 * 1024;

class PackFile {
 public:
  PackFile(HANDLE file, uint64_t size)
      : file_(file), size_(size), window_(std::make_unique_for_overwrite<uint8_t[]>(std::min<uint64_t>(size, kWindow))) {}
  ~PackFile() { CloseHandle(file_); }
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  uLong Read(uint8_t* out, uLong wanted) {
    uint64_t left = position_ < size_ ? size_ - position_ : 0;
    uint64_t n = std::min<uint64_t>(wanted, left);
    uLong done = 0;
    while (done < n) {
      if (position_ < window_at_ || position_ >= window_at_ + window_size_) {
        if (!Fill()) break;
      }
      uint64_t from = position_ - window_at_;
      size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, window_size_ - from));
      std::memcpy(out + done, window_.get() + from, take);
      done += static_cast<uLong>(take);
      position_ += take;
    }
    return done;
  }

  ZPOS64_T Tell() const { return position_; }

  bool Seek(ZPOS64_T offset, int origin) {
    int64_t base;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
      case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<int64_t>(position_); break;
      case ZLIB_FILEFUNC_SEEK_END: base = static_cast<int64_t>(size_); break;
      default: return false;
    }
    int64_t target;
    if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) || target < 0) return false;
    position_ = static_cast<uint64_t>(target);
    return true;
  }

 private:
  // The block that holds the position, which lies before the end; false
  // when it could not be read up to the position.
  bool Fill() {
    window_size_ = 0;
    uint64_t block = position_ - position_ % kWindow;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(block);
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return false;
    DWORD read = 0;
    DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(kWindow, size_ - block));
    if (!ReadFile(file_, window_.get(), wanted, &read, nullptr) || block + read <= position_) return false;
    window_at_ = block;
    window_size_ = read;
    return true;
  }

  HANDLE file_;
  uint64_t size_;
  uint64_t position_ = 0;
  uint64_t window_at_ = 0;  // file offset of the window's first byte
  size_t window_size_ = 0;
  std::unique_ptr<uint8_t[]> window_;  // kWindow bytes, or the whole of a smaller file
};

PackFile* AsFile(voidpf stream) { return static_cast<PackFile*>(stream); }

voidpf FileOpen(voidpf, const void* filename, int mode) {
  if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  HANDLE f = CreateFileA(static_cast<const char*>(filename), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f, &size)) {
    CloseHandle(f);
    return nullptr;
  }
  return new PackFile(f, static_cast<uint64_t>(size.QuadPart));
}

uLong FileRead(voidpf, voidpf stream, void* buf, uLong size) {
  return AsFile(stream)->Read(static_cast<uint8_t*>(buf), size);
}

uLong FileWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T FileTell(voidpf, voidpf stream) { return AsFile(stream)->Tell(); }

long FileSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return AsFile(stream)->Seek(offset, origin) ? 0 : -1;
}

// The archive reader closes every file it opened once, through here.
int FileClose(voidpf, voidpf stream) {
  delete AsFile(stream);
  return 0;
}

int FileError(voidpf, voidpf) { return 0; }

// The entry's content as it comes out: never more than the header's size,
// growing only as data arrives, so a header that claims more than the data
// holds costs nothing.
class Output {
 public:
  explicit Output(uint64_t expected) : expected_(expected) {}
  ~Output() { std::free(data_); }

  // Room for at least one more byte; null when the entry would be longer
  // than its header says, or memory runs out.
  uint8_t* Room(size_t* room) {
    if (size_ >= expected_) return nullptr;
    if (size_ == capacity_ || !data_) {
      uint64_t grown = std::min(expected_, capacity_ ? capacity_ * 2 : kFirstCapacity);
      void* bigger = std::realloc(data_, std::max<uint64_t>(grown, 1));
      if (!bigger) return nullptr;
      data_ = static_cast<uint8_t*>(bigger);
      capacity_ = grown;
    }
    *room = static_cast<size_t>(capacity_ - size_);
    return data_ + size_;
  }
  void Grew(size_t n) { size_ += n; }
  bool Append(const uint8_t* p, size_t n) {
    while (n) {
      size_t room = 0;
      uint8_t* at = Room(&room);
      if (!at) return false;
      size_t take = std::min(room, n);
      std::memcpy(at, p, take);
      Grew(take);
      p += take;
      n -= take;
    }
    return true;
  }
  uint64_t size() const { return size_; }
  uint32_t Crc() const { return static_cast<uint32_t>(crc32_z(0, data_, static_cast<z_size_t>(size_))); }
  // Hands the memory over (one byte for an empty entry).
  void* Release() {
    if (!data_) data_ = static_cast<uint8_t*>(std::malloc(1));
    void* out = data_;
    data_ = nullptr;
    return out;
  }

 private:
  uint64_t expected_;
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
};

// The raw data of the entry, decrypted and inflated into out; false when any
// of it is wrong.
bool Decode(unzFile zip, const unz_file_info64& info, int method, const char* password, Output& out) {
  bool encrypted = (info.flag & kFlagEncrypted) != 0;
  if (encrypted && (!password || !*password)) return false;
  ZipCrypto crypto(encrypted ? password : "");
  unsigned header = encrypted ? kCryptHeader : 0;
  // The last header byte is the top byte of the CRC (or of the time when
  // the sizes and CRC follow the data): a first test of the password.
  uint8_t check = (info.flag & kFlagDescriptor) ? static_cast<uint8_t>(info.dosDate >> 8)
                                                : static_cast<uint8_t>(info.crc >> 24);
  z_stream z{};
  bool inflating = method != kStored;
  if (inflating && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  bool ended = !inflating;
  bool ok = true;
  uint8_t in[kChunk];
  while (ok) {
    int n = unzReadCurrentFile(zip, in, sizeof(in));
    if (n < 0) ok = false;
    if (n <= 0) break;
    uint8_t* p = in;
    size_t left = static_cast<size_t>(n);
    if (encrypted) {
      for (size_t i = 0; i < left; ++i) p[i] = crypto.Decrypt(p[i]);
    }
    for (; header && left; --header, --left, ++p) {
      if (header == 1 && *p != check) ok = false;
    }
    if (!ok || !left) continue;
    if (!inflating) {
      ok = out.Append(p, left);
      continue;
    }
    if (ended) {
      ok = false;  // data after the end of the deflated stream
      continue;
    }
    z.next_in = p;
    z.avail_in = static_cast<uInt>(left);
    while (ok && z.avail_in && !ended) {
      size_t room = 0;
      uint8_t* at = out.Room(&room);
      // With the whole size out only the end of the stream may still come:
      // a byte of room shows whether anything else would.
      uint8_t spare = 0;
      bool full = !at;
      if (full) {
        at = &spare;
        room = 1;
      }
      z.next_out = at;
      z.avail_out = static_cast<uInt>(std::min<size_t>(room, 1u << 30));
      uInt before = z.avail_out;
      int r = inflate(&z, Z_NO_FLUSH);
      size_t produced = before - z.avail_out;
      if (full && produced) ok = false;
      if (!full) out.Grew(produced);
      if (r == Z_STREAM_END) {
        ended = true;
        ok = z.avail_in == 0;
      } else if (r != Z_OK) {
        ok = false;
      }
    }
  }
  if (inflating) inflateEnd(&z);
  return ok && ended && header == 0;
}

}  // namespace

unzFile Open(const char* path) {
  zlib_filefunc64_def io{};
  io.zopen64_file = FileOpen;
  io.zread_file = FileRead;
  io.zwrite_file = FileWrite;
  io.ztell64_file = FileTell;
  io.zseek64_file = FileSeek;
  io.zclose_file = FileClose;
  io.zerror_file = FileError;
  return unzOpen2_64(path, &io);
}

void* ReadEntry(unzFile zip, const unz_file_info64& info, const char* password, DWORD* size) {
  uint64_t expected = info.uncompressed_size;
  if (expected > kMaxEntry) return nullptr;
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return nullptr;
  Output out(expected);
  bool ok = (method == kStored || method == Z_DEFLATED) && Decode(zip, info, method, password, out);
  unzCloseCurrentFile(zip);
  if (!ok || out.size() != expected || out.Crc() != info.crc) return nullptr;
  if (size) *size = static_cast<DWORD>(expected);
  return out.Release();
}

// ---- ZipCrypto ---------------------------------------------------------------------------

ZipCrypto::ZipCrypto(const char* password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (const char* p = password; *p; ++p) Update(static_cast<uint8_t>(*p));
}

uint8_t ZipCrypto::Stream() const {
  uint32_t t = (keys_[2] | 2u) & 0xFFFFu;
  return static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
}

void ZipCrypto::Update(uint8_t plain) {
  const z_crc_t* table = get_crc_table();
  keys_[0] = table[(keys_[0] ^ plain) & 0xFFu] ^ (keys_[0] >> 8);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFFu)) * 134775813u + 1u;
  keys_[2] = table[(keys_[2] ^ (keys_[1] >> 24)) & 0xFFu] ^ (keys_[2] >> 8);
}

uint8_t ZipCrypto::Decrypt(uint8_t c) {
  uint8_t plain = static_cast<uint8_t>(c ^ Stream());
  Update(plain);
  return plain;
}

uint8_t ZipCrypto::Encrypt(uint8_t c) {
  uint8_t cipher = static_cast<uint8_t>(c ^ Stream());
  Update(c);
  return cipher;
}

}  // namespace sprocade_pack
