#pragma once
// What a partial download belongs to. Beside "<name>.tmp" the workers keep
// "<name>.tmp.resume": the URL, the server's validator of the entity (an
// HTTP strong ETag or Last-Modified date, an FTP modification time) and the
// entity's full length. A partial file is continued only when the record
// matches the entity the server offers now; without a record it is a
// leftover of unknown origin and the download starts from the beginning.

#include <cstdint>
#include <optional>
#include <string>

struct ResumeRecord {
  std::string url;
  std::string validator;
  int64_t length = -1;

  bool operator==(const ResumeRecord&) const = default;
};

// A decimal length of digits only (no sign, no spaces); -1 otherwise,
// and when it does not fit in 64 bits. Content-Length values and the
// record's length are read with it.
int64_t ParseLength(const char* text);

// The record file of a temporary file.
std::string ResumeRecordPath(const std::string& temp_path);

// The record at `path`; nullopt when it is missing, too large, malformed or
// holds control characters.
std::optional<ResumeRecord> ReadResumeRecord(const std::string& path);

// Writes the record through a temporary name; false when it could not be
// written (then no record is left at `path`).
bool WriteResumeRecord(const std::string& path, const ResumeRecord& record);

// The validator of an HTTP response head for If-Range: a strong ETag when
// there is one, else the Last-Modified date; empty when neither can be used.
std::string HttpValidator(const std::string& etag, const std::string& last_modified);

// True when `content_range` is exactly "bytes <from>-<length - 1>/<length>":
// the rest of an entity of `length` bytes, starting at `from`.
bool ContentRangeContinues(const std::string& content_range, int64_t from, int64_t length);
