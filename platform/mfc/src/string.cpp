// CString over std::string; double-byte aware where a byte search could
// land on a trail byte.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "afxstr.h"

namespace {

// Any byte from 0x81 to 0xFE counts as the first byte of a two-byte character. No code page is
// consulted, and CharLen still gives 1 when such a byte is the last one in the string.
bool IsLead(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x81 && u <= 0xFE;
}

// Length of the character starting at s[i].
size_t CharLen(const std::string& s, size_t i) { return (IsLead(s[i]) && i + 1 < s.size()) ? 2 : 1; }

// Characters of a set given as text (each one or two bytes).
std::vector<std::string> CharSet(const char* chars) {
  // A null set gives no characters, so nothing ever matches it. A lead byte at the very end of the
  // set text becomes a one-byte entry, because CharLen yields 1 there.
  std::vector<std::string> out;
  if (!chars) return out;
  std::string s(chars);
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) out.push_back(s.substr(i, CharLen(s, i)));
  return out;
}

// Entries match whole characters only. A one-byte entry never matches the first byte of a two-byte
// character, because the lengths must agree.
bool InSet(const std::vector<std::string>& set, const std::string& s, size_t i) {
  const size_t n = CharLen(s, i);
  for (auto& c : set) {
    if (c.size() == n && s.compare(i, n, c) == 0) return true;
  }
  return false;
}

// Only single-byte ASCII whitespace counts as blank. A lead byte and its trail byte never do.
bool IsBlank(const std::string& s, size_t i) {
  if (CharLen(s, i) != 1) return false;
  const char c = s[i];
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Only A–Z are folded. Bytes above 0x7F pass unchanged, so CompareNoCase and MakeLower ignore case
// outside ASCII.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Reduces a strcmp result to exactly -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Expects lo <= hi, which every caller here ensures by deriving hi from the current length.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A null format, or an encoding error (n < 0), yields an empty string instead of failing.
std::string VFormat(const char* format, va_list args) {
  if (!format) return std::string();
  // vsnprintf consumes the va_list it is given. The sizing pass therefore works on a copy and
  // leaves args intact for the second pass.
  va_list copy;
  va_copy(copy, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // Output of 10 characters fits in the 256-byte buffer and is returned directly. Output of 300
  // needs a second pass into 301 bytes, the extra one for the terminator, which is then trimmed
  // off.
  if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

// A null pointer gives an empty string.
CString::CString(const char* text) : text_(text ? text : "") {}

// A null text or a length of zero or less gives an empty string. Otherwise exactly length bytes
// are copied, NULs included.
CString::CString(const char* text, int length) {
  if (text && length > 0) text_.assign(text, static_cast<size_t>(length));
}

// A repeat of zero or less gives an empty string.
CString::CString(char ch, int repeat) {
  if (repeat > 0) text_.assign(static_cast<size_t>(repeat), ch);
}

CString& CString::operator=(const char* text) {
  // text may point into this string.
  text_ = std::string(text ? text : "");
  return *this;
}

// Replaces the whole text with that one character.
CString& CString::operator=(char ch) {
  text_.assign(1, ch);
  return *this;
}

// Indexes count bytes, not characters. An index out of range yields NUL instead of throwing.
char CString::GetAt(int index) const {
  return (index >= 0 && index < GetLength()) ? text_[static_cast<size_t>(index)] : '\0';
}

void CString::SetAt(int index, char ch) {
  // Writes outside the text are silently ignored.
  if (index >= 0 && index < GetLength()) text_[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& other) {
  text_ += other.text_;
  return *this;
}

CString& CString::operator+=(const char* text) {
  // Appending null leaves the text unchanged.
  if (text) text_ += std::string(text);
  return *this;
}

CString& CString::operator+=(char ch) {
  text_.push_back(ch);
  return *this;
}

void CString::Append(const char* text) { *this += text; }

void CString::Append(const char* text, int length) {
  // Copies at most length bytes and stops early at a NUL. Append("abcdef", 2) adds "ab";
  // Append("abc", 5) adds "abc".
  if (text && length > 0) text_.append(text, strnlen(text, static_cast<size_t>(length)));
}

// Each operator+ copies the left operand and appends the right, leaving both operands unchanged.
CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(char a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

// Null compares as the empty string. The comparison is byte-wise through strcmp, so it stops at
// the first NUL on either side.
int CString::Compare(const char* text) const {
  return Sign(std::strcmp(text_.c_str(), text ? text : ""));
}

// Folds only ASCII letters and compares byte by byte. When one text is a prefix of the other, the
// shorter sorts first: "abc" against "ABCD" gives -1.
int CString::CompareNoCase(const char* text) const {
  const std::string other(text ? text : "");
  size_t i = 0;
  for (; i < text_.size() && i < other.size(); ++i) {
    const auto a = static_cast<unsigned char>(FoldAscii(text_[i]));
    const auto b = static_cast<unsigned char>(FoldAscii(other[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return text_.size() == other.size() ? 0 : (text_.size() < other.size() ? -1 : 1);
}

// Passes the whole length as the count; the clamping in Mid(first, count) trims it to what
// remains.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Offsets are bytes and may split a two-byte character. On "hello", Mid(3, 10) clamps the count to
// 2 and gives "lo"; Mid(-2, 3) clamps first to 0 and gives "hel".
CString CString::Mid(int first, int count) const {
  first = Clamp(first, 0, GetLength());
  count = Clamp(count, 0, GetLength() - first);
  return CString(text_.data() + first, count);
}

CString CString::Left(int count) const { return Mid(0, count); }

// On "abc", Right(10) clamps the count to 3 and returns the whole text.
CString CString::Right(int count) const {
  count = Clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

// Returns the longest prefix made only of characters in the set. With a null set that prefix is
// empty.
CString CString::SpanIncluding(const char* chars) const {
  const auto set = CharSet(chars);
  size_t i = 0;
  while (i < text_.size() && InSet(set, text_, i)) i += CharLen(text_, i);
  return Left(static_cast<int>(i));
}

// Returns everything before the first character in the set. With a null set that is the whole
// text.
CString CString::SpanExcluding(const char* chars) const {
  const auto set = CharSet(chars);
  size_t i = 0;
  while (i < text_.size() && !InSet(set, text_, i)) i += CharLen(text_, i);
  return Left(static_cast<int>(i));
}

// start is an in/out cursor. Each call returns the next token and moves start past the separator
// that ended it; -1 marks the end. On "a,,b" with ",": the first call gives "a" and start 2, the
// second skips the extra comma and gives "b" with start 4, and the third sets -1.
CString CString::Tokenize(const char* separators, int& start) const {
  // start equal to the length is accepted and reaches the end case below.
  if (start < 0 || start > GetLength()) {
    start = -1;
    return CString();
  }
  const auto set = CharSet(separators);
  size_t i = static_cast<size_t>(start);
  while (i < text_.size() && InSet(set, text_, i)) i += CharLen(text_, i);
  // Nothing but separators remained, so tokenizing ends.
  if (i >= text_.size()) {
    start = -1;
    return CString();
  }
  size_t end = i;
  while (end < text_.size() && !InSet(set, text_, end)) end += CharLen(text_, end);
  // Steps over the one separator that ended the token, clamped to the text size so the cursor
  // never passes the end.
  start = static_cast<int>(std::min(end + (end < text_.size() ? CharLen(text_, end) : 0), text_.size()));
  return Mid(static_cast<int>(i), static_cast<int>(end - i));
}

CString& CString::MakeUpper() {
  // Only single-byte a–z are changed. A trail byte that happens to lie in that range is left
  // alone.
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (CharLen(text_, i) == 1 && text_[i] >= 'a' && text_[i] <= 'z') text_[i] = static_cast<char>(text_[i] - 32);
  }
  return *this;
}

CString& CString::MakeLower() {
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (CharLen(text_, i) == 1) text_[i] = FoldAscii(text_[i]);
  }
  return *this;
}

// Reverses the order of characters, not bytes, so each two-byte character keeps its own byte
// order.
CString& CString::MakeReverse() {
  std::string out;
  out.reserve(text_.size());
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) out.insert(0, text_, i, CharLen(text_, i));
  text_ = out;
  return *this;
}

int CString::Replace(char old_ch, char new_ch) {
  int n = 0;
  // Only single-byte characters are matched, never trail bytes. The return value counts the
  // replacements.
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (CharLen(text_, i) == 1 && text_[i] == old_ch) {
      text_[i] = new_ch;
      ++n;
    }
  }
  return n;
}

// A null or empty search text changes nothing and returns 0; a null replacement deletes the
// matches. Matches start only at character boundaries and do not overlap: "aaa" with "aa" replaced
// by "b" gives "ba" and returns 1.
int CString::Replace(const char* old_text, const char* new_text) {
  const std::string from(old_text ? old_text : "");
  const std::string to(new_text ? new_text : "");
  if (from.empty()) return 0;
  std::string out;
  int n = 0;
  size_t i = 0;
  while (i < text_.size()) {
    if (text_.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
      ++n;
    } else {
      const size_t len = CharLen(text_, i);
      out.append(text_, i, len);
      i += len;
    }
  }
  text_ = out;
  return n;
}

// Keeps every character except single-byte matches of ch and returns how many were dropped.
int CString::Remove(char ch) {
  std::string out;
  int n = 0;
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (CharLen(text_, i) == 1 && text_[i] == ch) {
      ++n;
    } else {
      out.append(text_, i, CharLen(text_, i));
    }
  }
  text_ = out;
  return n;
}

int CString::Insert(int index, char ch) { return Insert(index, std::string(1, ch).c_str()); }

// The index is clamped into [0, length], so Insert(99, "x") appends. Returns the new length,
// including when a null text leaves the string unchanged.
int CString::Insert(int index, const char* text) {
  index = Clamp(index, 0, GetLength());
  if (text) text_.insert(static_cast<size_t>(index), text);
  return GetLength();
}

// A negative index counts as 0, and the count is cut to what remains: "hello" with Delete(3, 10)
// becomes "hel". Returns the new length.
int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (index < GetLength() && count > 0) {
    text_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  }
  return GetLength();
}

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < text_.size() && IsBlank(text_, i)) i += CharLen(text_, i);
  text_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(char ch) { return TrimLeft(std::string(1, ch).c_str()); }

// A null set trims nothing.
CString& CString::TrimLeft(const char* chars) {
  const auto set = CharSet(chars);
  size_t i = 0;
  while (i < text_.size() && InSet(set, text_, i)) i += CharLen(text_, i);
  text_.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  // The end of the last character that is not blank.
  size_t keep = 0;
  // Walks forward so that every position looked at is a character boundary. Text that is all blank
  // leaves keep at 0 and becomes empty.
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (!IsBlank(text_, i)) keep = i + CharLen(text_, i);
  }
  text_.resize(keep);
  return *this;
}

CString& CString::TrimRight(char ch) { return TrimRight(std::string(1, ch).c_str()); }

CString& CString::TrimRight(const char* chars) {
  const auto set = CharSet(chars);
  size_t keep = 0;
  // Same forward walk as TrimRight(); a null set keeps the whole text.
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (!InSet(set, text_, i)) keep = i + CharLen(text_, i);
  }
  text_.resize(keep);
  return *this;
}

// Trims both ends; the order does not change the result.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* chars) { return TrimRight(chars).TrimLeft(chars); }

// start must lie inside the text. The scan still begins at 0 so it stays on character boundaries,
// and positions before start are skipped.
int CString::Find(char ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (i >= static_cast<size_t>(start) && CharLen(text_, i) == 1 && text_[i] == ch) return static_cast<int>(i);
  }
  return -1;
}

// start may equal the length, where only empty text can match. On "abc", Find("", 3) returns 3.
int CString::Find(const char* text, int start) const {
  if (!text || start < 0 || start > GetLength()) return -1;
  const std::string what(text);
  // When i reaches the end, which only happens for empty search text, the step is 1 so CharLen
  // never reads past the last byte.
  for (size_t i = 0; i + what.size() <= text_.size(); i += i < text_.size() ? CharLen(text_, i) : 1) {
    if (i >= static_cast<size_t>(start) && text_.compare(i, what.size(), what) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Scans forward and keeps the last single-byte match, or -1 if there is none.
int CString::ReverseFind(char ch) const {
  int found = -1;
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (CharLen(text_, i) == 1 && text_[i] == ch) found = static_cast<int>(i);
  }
  return found;
}

// Returns the byte offset of the first character in the set; a null set gives -1.
int CString::FindOneOf(const char* chars) const {
  const auto set = CharSet(chars);
  for (size_t i = 0; i < text_.size(); i += CharLen(text_, i)) {
    if (InSet(set, text_, i)) return static_cast<int>(i);
  }
  return -1;
}

// Replaces the current text with the formatted result.
void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) { text_ = VFormat(format, args); }

void CString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// Adds the formatted text to the end of the current text.
void CString::AppendFormatV(const char* format, va_list args) { text_ += VFormat(format, args); }

char* CString::GetBuffer(int min_length) {
  // The text, then NULs up to min_length; the terminator slot follows.
  const size_t want = std::max(static_cast<size_t>(std::max(min_length, 0)), text_.size());
  text_.resize(want, '\0');
  buffer_size_ = want;
  return text_.data();
}

// Unlike GetBuffer, this can shrink: the text is cut or NUL-padded to exactly length bytes.
char* CString::GetBufferSetLength(int length) {
  length = std::max(length, 0);
  text_.resize(static_cast<size_t>(length), '\0');
  buffer_size_ = static_cast<size_t>(length);
  return text_.data();
}

// Passing -1 keeps text up to the first NUL within the buffer; an explicit length is capped at the
// buffer size. After GetBuffer(5) and writing "xyz", the release keeps 3 bytes. Resetting
// buffer_size_ stops a later release from reusing this limit.
void CString::ReleaseBuffer(int new_length) {
  const size_t limit = std::max(buffer_size_, text_.size());
  // If the text shrank after GetBuffer, it is regrown to the buffer size so the measuring below
  // stays within the string.
  if (text_.size() < limit) text_.resize(limit, '\0');
  size_t n;
  if (new_length < 0) {
    n = strnlen(text_.data(), limit);
  } else {
    n = std::min(static_cast<size_t>(new_length), limit);
  }
  text_.resize(n);
  buffer_size_ = 0;
}

void CString::Preallocate(int length) {
  // Only reserves capacity; length and contents are unchanged.
  if (length > 0) text_.reserve(static_cast<size_t>(length));
}

// Every relational operator goes through Compare, which uses strcmp, so bytes after an embedded
// NUL play no part.
bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// The operands are swapped, so the sign is inverted: a < b holds when b.Compare(a) > 0.
bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
