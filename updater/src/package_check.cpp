/*
 * Computes a file's SHA-256 with OpenSSL's EVP interface, reading the file in 64 KiB chunks, and
 * compares it with a digest from the update description. A failure to read or hash gives an empty
 * digest, and an empty digest never matches.
 */
#include "package_check.h"

#include <openssl/evp.h>
#include <windows.h>

#include <cctype>
#include <memory>
#include <vector>

std::string FileSha256(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // If the context cannot be made or initialised, ok is false, the loop is skipped and the empty
  // string is returned.
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(64 * 1024);
  while (ok) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    ok = EVP_DigestUpdate(context.get(), buffer.data(), got) == 1;
  }
  CloseHandle(file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return std::string();
  // Each byte becomes two lower-case digits, high nibble first: 0x3A gives "3a".
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

bool PackageMatchesDigest(const std::string& path, const std::string& expected) {
  // An empty digest means the description gave none, so the package passes unchecked.
  if (expected.empty()) return true;
  if (expected.size() != 64) return false;
  std::string wanted;
  for (char c : expected) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Lower-cased so that "AB…" and "ab…" both equal the lower-case hex that FileSha256 produces.
    wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string actual = FileSha256(path);
  return !actual.empty() && actual == wanted;
}
