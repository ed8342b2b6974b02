/*
 * Connects the download address parser to the dialog's download job. StartDownload parses the
 * address, then hands the address, its parts, the program folder and the dialog's window to the
 * job, whose reports come back through WindowProc. The job is stopped on WM_DESTROY, on
 * StopDownload and in the destructor, so no report reaches a window that is gone.
 */
#include "download_dialog.h"

#include <afxinet.h>

#include "process_functions.h"

bool ParseDownloadUrl(const std::string& url, UrlParts& parts) {
  // Reset first, so that a return before the fields are filled leaves nothing of an earlier
  // address behind.
  parts = UrlParts();
  DWORD service = 0;
  CString server, object, user, password;
  INTERNET_PORT port = 0;
  if (!AfxParseURLEx(url.c_str(), service, server, object, port, user, password, 0)) return false;
  if (service != AFX_INET_SERVICE_HTTP && service != AFX_INET_SERVICE_HTTPS && service != AFX_INET_SERVICE_FTP) {
    return false;
  }
  // HTTPS counts as the HTTP service with secure set; FTP keeps a service of its own.
  parts.service = service == AFX_INET_SERVICE_FTP ? kUrlServiceFtp : kUrlServiceHttp;
  parts.secure = service == AFX_INET_SERVICE_HTTPS;
  parts.server = static_cast<const char*>(server);
  parts.object = static_cast<const char*>(object);
  parts.port = port;
  parts.user = static_cast<const char*>(user);
  parts.password = static_cast<const char*>(password);
  if (SplitUrlObject(parts)) return true;
  parts.service = 0;
  return false;
}

DownloadDialog::DownloadDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), program_folder_(GetProgramFolder()) {}

DownloadDialog::~DownloadDialog() { job_.Stop(); }

void DownloadDialog::StartDownload(const std::string& url, bool resume) {
  UrlParts parts;
  ParseDownloadUrl(url, parts);  // an address it refuses reports error 0
  job_.Start(url, parts, program_folder_, m_hWnd, resume);
}

void DownloadDialog::StopDownload() { job_.Stop(); }

LRESULT DownloadDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The job's report messages are consumed here before MFC's own dispatch sees them.
  if (job_.Dispatch(message, wParam)) return 0;
  if (message == WM_DESTROY) job_.Stop();
  return CDialog::WindowProc(message, wParam, lParam);
}
