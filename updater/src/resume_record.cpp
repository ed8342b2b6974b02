/*
 * Reads and writes the small three-line record that ties a partial download to its entity, and
 * checks server answers against it. A record holds the URL, the validator and the decimal length,
 * each ended by a newline. Reading refuses a record larger than 8192 bytes, one with missing or
 * extra lines, control characters or a length that does not parse. Writing goes through a ".new"
 * file, which is flushed and then moved over the record.
 */
#include "resume_record.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>

namespace {

// Written records are held to the same bound, so any record this code writes can be read back.
constexpr DWORD kMaxRecordSize = 8192;

bool HasControlCharacters(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // One byte more than the limit is read, so a larger file shows up as got = 8193 and is refused
  // rather than cut short.
  std::string text(kMaxRecordSize + 1, '\0');
  DWORD got = 0;
  const bool ok = ReadFile(file, text.data(), kMaxRecordSize + 1, &got, nullptr) != FALSE;
  CloseHandle(file);
  if (!ok || got > kMaxRecordSize) return std::nullopt;
  text.resize(got);
  return text;
}

}  // namespace

int64_t ParseLength(const char* text) {
  if (!*text) return -1;
  int64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    // Checked before multiplying, so value * 10 + 9 can never pass INT64_MAX.
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

std::string ResumeRecordPath(const std::string& temp_path) { return temp_path + ".resume"; }

std::optional<ResumeRecord> ReadResumeRecord(const std::string& path) {
  const std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  std::string lines[3];
  size_t pos = 0;
  for (std::string& line : lines) {
    const size_t end = text->find('\n', pos);
    // Each of the three lines must end with '\n'; a text of two lines, or one without its final
    // newline, is refused.
    if (end == std::string::npos) return std::nullopt;
    line = text->substr(pos, end - pos);
    if (HasControlCharacters(line)) return std::nullopt;
    pos = end + 1;
  }
  // Any byte after the third newline makes the record malformed.
  if (pos != text->size()) return std::nullopt;
  ResumeRecord record{lines[0], lines[1], ParseLength(lines[2].c_str())};
  if (record.url.empty() || record.validator.empty() || record.length < 0) return std::nullopt;
  return record;
}

bool WriteResumeRecord(const std::string& path, const ResumeRecord& record) {
  // The old record is removed first, so a failed write leaves no record that could match a
  // different partial file.
  DeleteFileA(path.c_str());
  if (record.url.empty() || record.validator.empty() || record.length < 0 || HasControlCharacters(record.url) ||
      HasControlCharacters(record.validator)) {
    return false;
  }
  const std::string text = record.url + "\n" + record.validator + "\n" + std::to_string(record.length) + "\n";
  if (text.size() > kMaxRecordSize) return false;
  const std::string writing = path + ".new";
  HANDLE file = CreateFileA(writing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  // Only a file that was fully written and flushed is moved onto path; otherwise the ".new" file
  // is deleted.
  if (ok && MoveFileExA(writing.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileA(writing.c_str());
  return false;
}

std::string HttpValidator(const std::string& etag, const std::string& last_modified) {
  // A weak ETag ("W/...") cannot make a range conditional.
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') return etag;
  return last_modified;
}

bool ContentRangeContinues(const std::string& content_range, int64_t from, int64_t length) {
  // A start at or past the end leaves no rest to send.
  if (from < 0 || length <= from) return false;
  char expected[96];
  // Example: from 100 and length 1000 give "bytes 100-999/1000"; any other text, even one that
  // differs only in spacing, does not continue.
  std::snprintf(expected, sizeof expected, "bytes %" PRId64 "-%" PRId64 "/%" PRId64, from, length - 1, length);
  return content_range == expected;
}
