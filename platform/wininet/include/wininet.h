/*
 * Declares, with C linkage, the WinINet calls and constants the updater uses, implemented over
 * libcurl in place of the Windows library. Handles form a chain: InternetOpenA yields a session,
 * InternetConnectA an HTTP or FTP connection under it, and HttpOpenRequestA or FtpOpenFileA a
 * request or file under that; InternetCloseHandle closes a handle with everything below it. An
 * HTTP request must be sent with HttpSendRequestA before it can be queried, positioned or read.
 * Failing calls return FALSE, a null handle or 0xFFFFFFFF and leave one of the error codes below
 * in the thread's last error.
 */
#pragma once
// The WinINet subset the updater calls: sessions, HTTP requests with a
// movable read position, and FTP connections (directory change, raw commands,
// file open and size). Implemented over libcurl.

#include <windows.h>

// Opaque to callers; the implementation maps it back to an entry of its handle table.
typedef void* HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

#define INTERNET_SERVICE_FTP 1
#define INTERNET_SERVICE_HTTP 3

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_ASYNC 0x10000000u
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

#define FTP_TRANSFER_TYPE_UNKNOWN 0x00000000u
#define FTP_TRANSFER_TYPE_ASCII 0x00000001u
#define FTP_TRANSFER_TYPE_BINARY 0x00000002u
#define INTERNET_FLAG_TRANSFER_ASCII FTP_TRANSFER_TYPE_ASCII
#define INTERNET_FLAG_TRANSFER_BINARY FTP_TRANSFER_TYPE_BINARY

// The query level sits in the low 16 bits of info_level; OR-ing in HTTP_QUERY_FLAG_NUMBER asks for
// the value as a DWORD instead of text.
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_CONTENT_RANGE 68
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#ifndef GENERIC_READ
// Defined here only when windows.h has not already done so.
#define GENERIC_READ 0x80000000u
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000u
#endif
#ifndef FILE_BEGIN
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#endif
#ifndef INVALID_SET_FILE_POINTER
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#endif

// Codes left in the thread's last error by failing calls, as offsets from INTERNET_ERROR_BASE.
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_EXTENDED_ERROR 12003
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_INVALID_OPERATION 12016
#define ERROR_INTERNET_LOGIN_FAILURE 12015
#define ERROR_INTERNET_OPERATION_CANCELLED 12017
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_SEC_CERT_ERRORS 12055
#define ERROR_FTP_TRANSFER_IN_PROGRESS 12110
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_REDIRECT_FAILED 12156

extern "C" {

HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR proxy_bypass, DWORD flags);
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);
BOOL InternetCloseHandle(HINTERNET handle);

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version,
                           LPCSTR referrer, LPCSTR* accept_types, DWORD flags, DWORD_PTR context);
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length, LPVOID optional,
                      DWORD optional_length);
BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length,
                    LPDWORD index);

// Only records the new position; the next InternetReadFile restarts the request from there, and
// distance_high carries the upper 32 bits of a 64-bit offset.
DWORD InternetSetFilePointer(HINTERNET file, LONG distance, PLONG distance_high, DWORD move_method,
                             DWORD_PTR context);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD to_read, LPDWORD read);

BOOL FtpSetCurrentDirectoryA(HINTERNET connection, LPCSTR directory);
BOOL FtpCommandA(HINTERNET connection, BOOL expect_response, DWORD flags, LPCSTR command,
                 DWORD_PTR context, HINTERNET* command_handle);
HINTERNET FtpOpenFileA(HINTERNET connection, LPCSTR file_name, DWORD access, DWORD flags,
                       DWORD_PTR context);
DWORD FtpGetFileSize(HINTERNET file, LPDWORD size_high);

// The last server response of this thread's FTP operations.
BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD buffer_length);

}  // extern "C"
