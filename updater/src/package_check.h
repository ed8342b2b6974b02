#pragma once
// Checks a downloaded package against the digest the update description
// gives for it.

#include <string>

// The SHA-256 of a file as 64 lower-case hex digits; empty when the file
// cannot be read.
std::string FileSha256(const std::string& path);

// True when no digest is given (empty), or when `expected` is 64 hex digits
// (either letter case) equal to the file's SHA-256. A digest given in any
// other form never matches.
bool PackageMatchesDigest(const std::string& path, const std::string& expected);
