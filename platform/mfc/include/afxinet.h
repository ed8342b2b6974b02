#pragma once
// Internet address splitting of the framework's internet classes.

#include "afxwin.h"

typedef WORD INTERNET_PORT;

#ifndef INTERNET_DEFAULT_FTP_PORT
#define INTERNET_DEFAULT_FTP_PORT 21
#endif
#ifndef INTERNET_DEFAULT_HTTP_PORT
#define INTERNET_DEFAULT_HTTP_PORT 80
#endif
#ifndef INTERNET_DEFAULT_HTTPS_PORT
#define INTERNET_DEFAULT_HTTPS_PORT 443
#endif

// Service types.
#define AFX_INET_SERVICE_FTP 1
#define AFX_INET_SERVICE_GOPHER 2
#define AFX_INET_SERVICE_HTTP 3
#define AFX_INET_SERVICE_UNK 0x1000
#define AFX_INET_SERVICE_FILE (AFX_INET_SERVICE_UNK + 1)
#define AFX_INET_SERVICE_HTTPS (AFX_INET_SERVICE_UNK + 11)

// dwFlags: decode %xx escapes in the user name, password and object.
#ifndef ICU_DECODE
#define ICU_DECODE 0x10000000
#endif
#ifndef ICU_NO_ENCODE
#define ICU_NO_ENCODE 0x20000000
#endif

// Splits scheme://[user[:password]@]server[:port][/object] for the schemes
// http, https and ftp (any letter case). The object is "/" when the address
// has none; the port is the scheme's default (80, 443, 21) when none is
// given. An address without a scheme or server, with another scheme, with a
// port that is not a number from 1 to 65535, or with blanks or control
// characters in it is refused: FALSE, service AFX_INET_SERVICE_UNK and
// every other output emptied.
BOOL AFXAPI AfxParseURLEx(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                          INTERNET_PORT& nPort, CString& strUsername, CString& strPassword, DWORD dwFlags = 0);
BOOL AFXAPI AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                        INTERNET_PORT& nPort);
