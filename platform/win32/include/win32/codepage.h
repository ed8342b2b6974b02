#pragma once
// Code pages: the ANSI code page is 936 (GBK), as on a Chinese Windows.
// WCHAR is wchar_t, 32 bits here: MultiByteToWideChar gives one WCHAR per
// character (UTF-32), and WideCharToMultiByte also accepts UTF-16 surrogate
// pairs, each pair as one character.

#include "win32/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

extern "C" {

UINT GetACP();
UINT GetOEMCP();
BOOL IsDBCSLeadByte(BYTE c);
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE c);

// Code pages: CP_ACP, CP_OEMCP, CP_THREAD_ACP and 936 (GBK), CP_UTF8.
// A source length of -1 means "up to and including the terminating NUL".
// An output size of 0 asks for the size needed. Without
// MB_ERR_INVALID_CHARS an invalid byte becomes U+FFFD.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_bytes, LPWSTR dst,
                        int dst_chars);
// Characters GBK lacks become the default character ("?" unless given) and
// set *used_default. For CP_UTF8 both must be null; an invalid code point
// becomes U+FFFD, or fails with WC_ERR_INVALID_CHARS.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_chars, LPSTR dst,
                        int dst_bytes, LPCSTR default_char, LPBOOL used_default);

}  // extern "C"
