#pragma once
// File helpers of the hall. Paths have Windows form ("\" separators, GBK).

#include <string>

class FileUtility {
 public:
  // The program's folder, ending in "\".
  static std::string GetCurrentWorkingDirectory();
  // Creates the folder and every missing folder above it, each readable and
  // writable by the owner only. True when the folder exists afterwards.
  static bool createDirectory(const std::string& path);
  // True when the file was deleted.
  static bool deleteFile(const std::string& path);
  // True when something exists under the path.
  static bool fileExist(const std::string& path);
};
