#pragma once
// Where the hall modules meet the host's file system and text. Paths in
// memory have Windows form in GBK text ("\" separators); the host wants UTF-8
// and "/". The mapping itself is the kernel stand-in's.

#include <string>

namespace hall::detail {

// A path in Windows form (GBK) as the host's path; empty when the path is
// not valid GBK.
std::string HostPath(const std::string& gbkWinPath);
// The same for a Windows-form path in UTF-8.
std::string HostPathUtf8(const std::string& utf8WinPath);
// Both without looking at the file system: the host path of the very name
// given, which is the one meant when it exists.
std::string HostPathAsNamed(const std::string& gbkWinPath);
std::string HostPathUtf8AsNamed(const std::string& utf8WinPath);
// The program's own folder in Windows form, ending in "\".
std::string ProgramFolder();

// Text conversions that never fail: a byte that is not a character of the
// source, or a character the target lacks, becomes one '?'; `clean`, when
// given, tells whether that never happened.
std::string GbkToUtf8(const std::string& gbk, bool* clean = nullptr);
// UTF-8 to GBK where the text stands (GBK never takes more bytes); returns
// whether it was clean.
bool Utf8ToGbkInPlace(std::string& text);

}  // namespace hall::detail
