#include "Dressel/SkinImageManager.h"

#include <cctype>

#include "Pictavo/ximage.h"
#include "Tessmark/FileUtility.h"

CSkinImageManager& CSkinImageManager::getSingleton() {
  static CSkinImageManager manager;
  return manager;
}

CSkinImageManager::CSkinImageManager() = default;
CSkinImageManager::~CSkinImageManager() = default;

CxImage* CSkinImageManager::GetImage(const char* relativePath) {
  if (relativePath == nullptr || *relativePath == '\0') return nullptr;
  // The file system is taken to ignore case, so one image serves every
  // spelling of its path (the second byte of a GBK character stays as it is).
  std::string key(relativePath);
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;
    } else {
      key[i] = static_cast<char>(std::tolower(c));
    }
  }
  auto found = m_images.find(key);
  if (found != m_images.end()) return found->second.get();
  auto image = std::make_unique<CxImage>();
  if (!image->Load((FileUtility::GetCurrentWorkingDirectory() + relativePath).c_str())) return nullptr;
  return m_images.emplace(key, std::move(image)).first->second.get();
}

void CSkinImageManager::Clear() { m_images.clear(); }
