#pragma once
// Downloads of the updater: one worker thread per download (HTTP, HTTPS or
// FTP through WinINet) writes "<name>.tmp" in the Download folder, resumes it
// on the next attempt, and moves it over "<name>" when it is complete. The
// worker reports to a window with registered messages sent synchronously;
// the window's thread routes them through DownloadJob::Dispatch to the
// DownloadEvents handlers.

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Codes of the error report.
enum DownloadError : int32_t {
  kDownloadNotStarted = 0,        // not an HTTP(S) or FTP file, or no thread
  kDownloadSessionFailed = 1,     // InternetOpenA
  kDownloadConnectFailed = 2,     // HTTP: InternetConnectA
  kDownloadRequestFailed = 3,     // HTTP: HttpOpenRequestA
  kDownloadSendFailed = 4,        // HTTP: HttpSendRequestA
  kDownloadStatusFailed = 5,      // HTTP: the status code could not be read
  kDownloadNotFound = 6,          // HTTP: 404
  kDownloadLengthFailed = 7,      // HTTP: no usable Content-Length
  kDownloadCreateFailed = 8,      // creating the temporary file; FTP: "REST n" or opening the remote file
  kDownloadOpenTempFailed = 9,    // opening an existing temporary file for writing
  kDownloadFtpFolderFailed = 10,  // FTP: the connection or the change of folder
  kDownloadBadStatus = 11,        // HTTP: a status other than 200 (or 206 after a seek) and 404
  kDownloadIncomplete = 12,       // the transfer ended short of the size; the .tmp is kept for a resume
  kDownloadStoreFailed = 13,      // writing the temporary file or moving it into place failed
};

// Service types as the URL parser reports them.
constexpr DWORD kUrlServiceFtp = 1;
constexpr DWORD kUrlServiceHttp = 3;

// One URL taken apart.
struct UrlParts {
  DWORD service = 0;  // kUrlServiceHttp (https too, with `secure`), kUrlServiceFtp, 0 otherwise
  bool secure = false;
  std::string server;
  std::string object;     // the path on the server, as in the URL ("/pkg/a.exe")
  std::string directory;  // FTP: the object's folder relative to the login folder ("pkg/"), "" at the top
  INTERNET_PORT port = 0;
  std::string fileName;  // the last component of the object: the local file name
  std::string user;
  std::string password;
};

// Takes the folder and file name from parts.object (split at '/' and '\',
// GBK-aware). False, with fileName and directory empty, when the object holds
// a control character or its last component is empty, ".", ".." or holds a
// colon: such a name cannot be stored safely in the Download folder.
bool SplitUrlObject(UrlParts& parts);

// The registered message ids, registered by name on first use.
struct DownloadMessages {
  UINT checkTime;
  UINT finished;
  UINT proxyValidate;
  UINT error;
  UINT start;
  UINT progress;
};
const DownloadMessages& DownloadMessageIds();

// The wParam record of every download message (for the check-time message:
// a pointer to two text pointers instead).
struct DownloadNotice {
  const char* url;        // the worker's own copy of the URL
  int32_t first = 0;      // error: the code
  int64_t second = 0;     // progress: the total size in bytes
  int64_t third = 0;      // progress: the speed in bytes per millisecond
  int64_t downloaded = 0; // progress: bytes in the temporary file
  const void* source = nullptr;  // the worker that sent it
};

// What a download reports; everything runs on the window's thread.
class DownloadEvents {
 public:
  virtual ~DownloadEvents() = default;
  virtual void OnCheckTime(const std::string& first, const std::string& second);
  virtual void OnFinished(const std::string& url, int32_t first, int64_t second);
  virtual void OnProxyValidate(const std::string& url, int32_t first, int64_t second);
  virtual void OnError(const std::string& url, int32_t code);
  virtual void OnStart(const std::string& url);
  virtual void OnProgress(const std::string& url, int64_t downloaded, int64_t total, int64_t speed);
};

// Reading pace and progress reports: at most kChunk bytes per kPause ms, a
// progress report once more than kReportAfter ms passed since the last one.
class ProgressMeter {
 public:
  static constexpr DWORD kChunk = 10240;
  static constexpr DWORD kPause = 100;
  static constexpr DWORD kReportAfter = 1000;

  explicit ProgressMeter(DWORD now) : last_(now) {}
  // Counts bytes read at `now`; true when a report is due, with *speed the
  // bytes per ms since the last report.
  bool Add(int64_t bytes, DWORD now, int64_t* speed);

 private:
  DWORD last_;
  int64_t since_ = 0;
};

class DownloadWorker;

// The download of one window: at most one worker reports at a time.
class DownloadJob {
 public:
  explicit DownloadJob(DownloadEvents& events);
  ~DownloadJob();  // stops every worker
  DownloadJob(const DownloadJob&) = delete;
  DownloadJob& operator=(const DownloadJob&) = delete;

  // Downloads `url` (taken apart in `parts`) into program_folder + "Download\",
  // reporting to `window`. Nothing for an empty URL. With resume false an old
  // temporary file is discarded first. A URL that names no HTTP(S) or FTP
  // file, or a thread that cannot start, reports error 0 at once. May be
  // called from a handler of the previous download's end.
  void Start(const std::string& url, const UrlParts& parts, const std::string& program_folder, HWND window,
             bool resume = true);
  // Stops every download: asks each worker to stop, aborts its transfer and
  // waits for it while running the messages other threads send to this one.
  // No report reaches the handlers once Stop was called.
  void Stop();
  // Routes a message of the window: true (handled, result 0) for the six
  // download messages, false for every other message.
  bool Dispatch(UINT msg, WPARAM wparam);

  const std::string& url() const { return url_; }
  const UrlParts& parts() const { return parts_; }
  bool Running() const;
  DWORD startTime() const;
  int64_t downloaded() const;
  int64_t total() const;
  int64_t speed() const;

 private:
  void Retire();
  void Join(const std::shared_ptr<DownloadWorker>& worker);

  DownloadEvents& events_;
  std::string url_;
  UrlParts parts_;
  std::shared_ptr<DownloadWorker> current_;
  std::vector<std::shared_ptr<DownloadWorker>> retired_;
  const DownloadWorker* dispatching_ = nullptr;
};
