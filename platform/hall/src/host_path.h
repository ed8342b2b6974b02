#pragma once
// Where the hall modules meet the host's file system. Paths in memory have
// Windows form in GBK text ("\" separators); the host wants UTF-8 and "/".

#include <string>

namespace hall::detail {

// A path in Windows form (GBK) as the host's path.
std::string HostPath(const std::string& gbkWinPath);
// The same for a Windows-form path already in UTF-8.
std::string HostPathUtf8(const std::string& utf8WinPath);
// A host path (UTF-8, "/") in Windows form (GBK).
std::string WinPath(const std::string& hostPath);
// The program's own folder in Windows form, ending in "\".
std::string ProgramFolder();

// Converts text between two iconv encodings. Bytes that cannot be converted
// become '?'; `clean`, when given, tells whether there were none.
std::string ConvertText(const char* from, const char* to, const std::string& in,
                        bool* clean = nullptr);

}  // namespace hall::detail
