#pragma once
// CString: a text in the ANSI code page (GBK). Searching, case changes and
// trimming step over double-byte characters whole, so a trail byte is never
// taken for an ASCII character. Indexes and lengths are in bytes.

#include <cstdarg>
#include <string>

#include "win32/types.h"

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const char* text);  // NOLINT: converts like the original
  CString(const char* text, int length);
  explicit CString(char ch, int repeat = 1);

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* text);
  CString& operator=(char ch);

  // ---- Access ----------------------------------------------------------
  operator const char*() const { return text_.c_str(); }  // NOLINT
  const char* GetString() const { return text_.c_str(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  BOOL IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  char GetAt(int index) const;
  char operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char ch);

  // ---- Concatenation -----------------------------------------------------
  CString& operator+=(const CString& other);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);
  void Append(const char* text);
  void Append(const char* text, int length);
  void AppendChar(char ch) { text_.push_back(ch); }
  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);
  friend CString operator+(const CString& a, char b);
  friend CString operator+(char a, const CString& b);

  // ---- Comparison (byte order; NoCase folds ASCII letters only) -----------
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;
  int Collate(const char* text) const { return Compare(text); }
  int CollateNoCase(const char* text) const { return CompareNoCase(text); }

  // ---- Parts ---------------------------------------------------------------
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char* chars) const;
  CString SpanExcluding(const char* chars) const;
  // The next token after `start` (separators skipped); start becomes the
  // position after it, or -1 with an empty result when none is left.
  CString Tokenize(const char* separators, int& start) const;

  // ---- Changes -----------------------------------------------------------------
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  int Replace(char old_ch, char new_ch);
  int Replace(const char* old_text, const char* new_text);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);
  CString& Trim();
  CString& Trim(char ch);
  CString& Trim(const char* chars);
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* chars);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* chars);

  // ---- Searching (byte index of the match, or -1) ---------------------------
  int Find(char ch, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* chars) const;

  // ---- Formatting --------------------------------------------------------------
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // ---- Buffer access -----------------------------------------------------------
  // A writable buffer of at least min_length bytes plus the terminator; the
  // text keeps its length until ReleaseBuffer (-1: up to the first NUL).
  char* GetBuffer(int min_length);
  char* GetBuffer() { return GetBuffer(0); }
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);
  void Preallocate(int length);
  void FreeExtra() { text_.shrink_to_fit(); }
  char* LockBuffer() { return GetBuffer(0); }
  void UnlockBuffer() {}

 private:
  std::string text_;
  // Capacity handed out by GetBuffer; ReleaseBuffer searches it for the NUL.
  size_t buffer_size_ = 0;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, const char* b);
bool operator<(const char* a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, const char* b);
bool operator>(const char* a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);
