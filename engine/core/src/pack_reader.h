#pragma once
// Reading of resource packs: ZIP archives opened through the Windows file
// functions, and whole entries read, decrypted (traditional PKWARE
// encryption) and inflated here from the archive's raw entry data, so that
// nothing of an entry's header is trusted.

#include <unzip.h>
#include <windows.h>

#include <cstdint>

namespace sprocade_pack {

// Opens a pack by its path in Windows form; null when it is missing or not
// a ZIP archive.
unzFile Open(const char* path);

// Reads the archive's current entry whole into memory from the general heap
// (at least one byte, also for an empty entry); null when it cannot be
// opened, needs a password it has not got, is stored by a method other than
// stored or deflated, or when its data does not come out as exactly the
// size and CRC its header gives. The size goes to *size when size is given.
void* ReadEntry(unzFile zip, const unz_file_info64& info, const char* password, DWORD* size);

// The traditional PKWARE stream cipher, as the archive format defines it.
class ZipCrypto {
 public:
  explicit ZipCrypto(const char* password);
  uint8_t Decrypt(uint8_t c);
  uint8_t Encrypt(uint8_t c);

 private:
  uint8_t Stream() const;
  void Update(uint8_t plain);
  uint32_t keys_[3];
};

}  // namespace sprocade_pack
