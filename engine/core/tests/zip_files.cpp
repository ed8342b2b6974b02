#include "zip_files.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "pack_reader.h"

namespace coretest {

namespace {

// Deflated data without a zlib header, as ZIP entries hold it.
std::string RawDeflate(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Entry data encrypted the traditional PKWARE way: a 12-byte header whose
// last byte is the top byte of the CRC, then the data.
std::string Encrypt(const std::string& data, const char* password, uint32_t crc) {
  sprocade_pack::ZipCrypto crypto(password);
  std::string plain;
  for (int i = 0; i < 11; ++i) plain += static_cast<char>(i * 37 + 5);
  plain += static_cast<char>(crc >> 24);
  plain += data;
  std::string out;
  for (char c : plain) out += static_cast<char>(crypto.Encrypt(static_cast<uint8_t>(c)));
  return out;
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

constexpr size_t kNoField = 0;

// Calls f(offset of the field) for a field of the local header (at
// local_offset) and of the central header (at central_offset) of every
// entry whose name is name (every entry for an empty name). kNoField
// leaves that header out.
template <class F>
void ForEachHeader(std::string& zip, const std::string& name, size_t local_offset, size_t central_offset, F f) {
  for (size_t at = 0; at + 46 <= zip.size(); ++at) {
    uint32_t sig = Le32(zip, at);
    size_t name_at = sig == 0x04034B50 ? at + 30 : sig == 0x02014B50 ? at + 46 : 0;
    if (!name_at || (!name.empty() && zip.compare(name_at, name.size(), name) != 0)) continue;
    size_t offset = sig == 0x04034B50 ? local_offset : central_offset;
    if (offset != kNoField) f(at + offset);
  }
}

}  // namespace

// Adds delta to the uncompressed size in both headers of the entry.
void ShiftZipSize(std::string& zip, const std::string& name, int delta) {
  ForEachHeader(zip, name, 22, 24, [&](size_t at) { PutLe32(zip, at, Le32(zip, at) + delta); });
}

void SetCentralExtraLength(std::string& zip, const std::string& name, uint16_t length) {
  ForEachHeader(zip, name, kNoField, 30, [&](size_t at) {
    zip[at] = static_cast<char>(length & 0xFF);
    zip[at + 1] = static_cast<char>(length >> 8);
  });
}

// Writes a ZIP file at a host path; with a password every entry is
// encrypted. The minizip of the system writes no encryption: encrypted
// entries are written raw and then marked as encrypted.
void MakeZip(const std::string& host_path, const std::vector<ZipEntry>& entries, const char* password) {
  zipFile zip = zipOpen64(host_path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr) << host_path;
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    int method = e.deflate ? Z_DEFLATED : 0;
    int raw = password ? 1 : 0;
    ASSERT_EQ(zipOpenNewFileInZip3(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   Z_DEFAULT_COMPRESSION, raw, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                   0),
              ZIP_OK);
    std::string body = e.data;
    if (password) body = Encrypt(e.deflate ? RawDeflate(e.data) : e.data, password, static_cast<uint32_t>(crc));
    ASSERT_EQ(zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size())), ZIP_OK);
    ASSERT_EQ(password ? zipCloseFileInZipRaw(zip, e.data.size(), crc) : zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  if (!password) return;
  std::string bytes;
  {
    std::ifstream in(host_path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ForEachHeader(bytes, "", 6, 8, [&](size_t at) { bytes[at] = static_cast<char>(bytes[at] | 1); });
  std::ofstream(host_path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace coretest
