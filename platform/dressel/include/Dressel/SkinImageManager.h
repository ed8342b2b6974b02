#pragma once
// The skin images of the hall, loaded once each. A path is relative to the
// hall's working directory (FileUtility::GetCurrentWorkingDirectory); the
// manager keeps every image it loaded until it is destroyed or Clear is
// called, and callers never delete them.
//
// User-interface thread only.

#include <map>
#include <memory>
#include <string>

class CxImage;

class CSkinImageManager {
 public:
  static CSkinImageManager& getSingleton();

  // The image, or null when the file is missing or holds no image (asked
  // again next time).
  CxImage* GetImage(const char* relativePath);
  // Forgets every image (pointers handed out become invalid).
  void Clear();

 private:
  CSkinImageManager();
  ~CSkinImageManager();

  std::map<std::string, std::unique_ptr<CxImage>> m_images;  // by lower-case path
};
