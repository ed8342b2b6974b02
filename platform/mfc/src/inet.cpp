// Internet address splitting.

#include <cctype>

#include "afxinet.h"

namespace {

struct Scheme {
  const char* name;
  DWORD service;
  INTERNET_PORT port;
};

constexpr Scheme kSchemes[] = {
    {"http", AFX_INET_SERVICE_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", AFX_INET_SERVICE_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"ftp", AFX_INET_SERVICE_FTP, INTERNET_DEFAULT_FTP_PORT},
};

// Matches spaces, control characters and DEL; any one of them anywhere rejects the address.
bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %xx escapes decoded; a malformed escape stays as it is.
CString Decode(const CString& in) {
  CString out;
  for (int i = 0; i < in.GetLength(); ++i) {
    const char c = in[i];
    // Needs two hex digits after the '%'. Example: "a%2Fb" becomes "a/b", while "%4" or "%zz" is
    // copied unchanged.
    if (c == '%' && i + 2 < in.GetLength() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool Split(const CString& url, DWORD flags, DWORD* service, CString* server, CString* object, INTERNET_PORT* port,
           CString* user, CString* password) {
  // The scheme is everything before the first "://" and must not be empty; it is lowered and
  // compared against the three known schemes.
  const int sep = url.Find("://");
  if (sep <= 0) return false;
  CString scheme = url.Left(sep);
  scheme.MakeLower();
  const Scheme* found = nullptr;
  for (const Scheme& s : kSchemes) {
    if (scheme == s.name) found = &s;
  }
  if (found == nullptr) return false;
  for (int i = 0; i < url.GetLength(); ++i) {
    if (IsBlankOrControl(static_cast<unsigned char>(url[i]))) return false;
  }

  const CString rest = url.Mid(sep + 3);
  int path = rest.FindOneOf("/?#");
  if (path < 0) path = rest.GetLength();
  CString authority = rest.Left(path);
  CString obj = rest.Mid(path);
  // A missing path becomes "/", and an object that starts with '?' or '#' gets a leading '/'.
  if (obj.IsEmpty() || obj[0] != '/') obj = "/" + obj;

  // The credentials end at the last '@' of the authority.
  CString who;
  const int at = authority.ReverseFind('@');
  if (at >= 0) {
    who = authority.Left(at);
    authority = authority.Mid(at + 1);
  }
  CString host = authority;
  CString port_text;
  // A bracketed host keeps its colons and loses the brackets; in the example the host becomes
  // "::1" and the port text "8080".
  if (!host.IsEmpty() && host[0] == '[') {
    const int close = host.Find(']');
    if (close < 0) return false;
    port_text = host.Mid(close + 1);
    host = host.Mid(1, close - 1);
    if (!port_text.IsEmpty()) {
      if (port_text[0] != ':') return false;
      port_text = port_text.Mid(1);
      if (port_text.IsEmpty()) return false;
    }
  } else {
    // Without brackets, the first colon starts the port.
    const int colon = host.Find(':');
    if (colon >= 0) {
      port_text = host.Mid(colon + 1);
      host = host.Left(colon);
      if (port_text.IsEmpty()) return false;
    }
  }
  if (host.IsEmpty()) return false;
  unsigned long number = found->port;
  if (!port_text.IsEmpty()) {
    // More than five digits, any non-digit, 0, or a value above 65535 rejects the address; with no
    // port given, the scheme's default port is used.
    if (port_text.GetLength() > 5) return false;
    number = 0;
    for (int i = 0; i < port_text.GetLength(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(port_text[i]))) return false;
      number = number * 10 + static_cast<unsigned long>(port_text[i] - '0');
    }
    if (number == 0 || number > 65535) return false;
  }

  CString name, secret;
  if (at >= 0) {
    // The user name ends at the first colon; everything after it, colons included, is the
    // password.
    const int colon = who.Find(':');
    name = colon >= 0 ? who.Left(colon) : who;
    secret = colon >= 0 ? who.Mid(colon + 1) : CString();
  }
  // Only the credentials and the object are decoded; the server never is.
  if (flags & ICU_DECODE) {
    name = Decode(name);
    secret = Decode(secret);
    obj = Decode(obj);
  }
  *service = found->service;
  *server = host;
  *object = obj;
  *port = static_cast<INTERNET_PORT>(number);
  *user = name;
  *password = secret;
  return true;
}

}  // namespace

BOOL AFXAPI AfxParseURLEx(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                          INTERNET_PORT& nPort, CString& strUsername, CString& strPassword, DWORD dwFlags) {
  if (pstrURL != nullptr &&
      Split(CString(pstrURL), dwFlags, &dwServiceType, &strServer, &strObject, &nPort, &strUsername, &strPassword)) {
    return TRUE;
  }
  // On any failure every output is reset, so callers never see partly filled results.
  dwServiceType = AFX_INET_SERVICE_UNK;
  strServer.Empty();
  strObject.Empty();
  nPort = 0;
  strUsername.Empty();
  strPassword.Empty();
  return FALSE;
}

BOOL AFXAPI AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                        INTERNET_PORT& nPort) {
  CString user, password;
  // Credentials are parsed and then discarded, and no decoding is requested.
  return AfxParseURLEx(pstrURL, dwServiceType, strServer, strObject, nPort, user, password, 0);
}
