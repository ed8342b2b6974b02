#pragma once
// The dialog base of the updater's window: it owns the download job, starts
// one worker thread per download and turns the workers' reports, which arrive
// as registered messages sent to the dialog, into its virtual handlers
// (DownloadEvents), which the update dialog overrides.

#include <afxwin.h>

#include <string>

#include "download.h"

// Takes a download address apart: http, https (secure) and ftp addresses,
// whose file name must be one that can be stored (SplitUrlObject). False, with
// service 0, for every other address.
bool ParseDownloadUrl(const std::string& url, UrlParts& parts);

class DownloadDialog : public CDialog, public DownloadEvents {
 public:
  explicit DownloadDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~DownloadDialog() override;

  // Downloads url into the program folder's "Download\" folder: nothing for
  // an empty address, error 0 for one that names no HTTP(S) or FTP file.
  // With resume false an old temporary file of that name is discarded first
  // (the update description is always fetched afresh).
  void StartDownload(const std::string& url, bool resume = true);
  // Stops the download in progress; no report arrives afterwards.
  void StopDownload();

  const DownloadJob& job() const { return job_; }
  // The folder that holds "Download\" (the program's own folder unless set).
  const std::string& programFolder() const { return program_folder_; }
  void SetProgramFolder(const std::string& folder) { program_folder_ = folder; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  DownloadJob job_{*this};
  std::string program_folder_;
};
