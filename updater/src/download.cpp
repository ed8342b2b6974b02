#include "download.h"

#include <cstring>
#include <mutex>

#include "resume_record.h"

// ---- URL parts ----------------------------------------------------------------

bool SplitUrlObject(UrlParts& parts) {
  parts.directory.clear();
  parts.fileName.clear();
  const std::string& object = parts.object;
  // The last separator, stepping over the two bytes of each GBK character
  // (whose second byte may be '\').
  size_t cut = 0;  // start of the last component
  for (size_t i = 0; i < object.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(object[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x81 && c <= 0xFE && i + 1 < object.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') cut = i + 1;
  }
  const std::string name = object.substr(cut);
  if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) return false;
  // The folder relative to the login folder: no leading separators.
  std::string folder = object.substr(0, cut);
  const size_t first = folder.find_first_not_of("/\\");
  parts.directory = first == std::string::npos ? std::string() : folder.substr(first);
  parts.fileName = name;
  return true;
}

// ---- Messages and handlers -------------------------------------------------------

const DownloadMessages& DownloadMessageIds() {
  static const DownloadMessages ids = {
      RegisterWindowMessageA("WMU_DLF_CHECKTIME"), RegisterWindowMessageA("WMU_DLF_FINISHED"),
      RegisterWindowMessageA("WMU_DLF_PROXYVALIDATE"), RegisterWindowMessageA("WMU_DLF_ERROR"),
      RegisterWindowMessageA("WMU_DLF_START"), RegisterWindowMessageA("WMU_DLF_PROGRESS"),
  };
  return ids;
}

void DownloadEvents::OnCheckTime(const std::string&, const std::string&) {}
void DownloadEvents::OnFinished(const std::string&, int32_t, int64_t) {}
void DownloadEvents::OnProxyValidate(const std::string&, int32_t, int64_t) {}
void DownloadEvents::OnError(const std::string&, int32_t) {}
void DownloadEvents::OnStart(const std::string&) {}
void DownloadEvents::OnProgress(const std::string&, int64_t, int64_t, int64_t) {}

bool ProgressMeter::Add(int64_t bytes, DWORD now, int64_t* speed) {
  since_ += bytes;
  const DWORD elapsed = now - last_;
  if (elapsed <= kReportAfter) return false;
  *speed = since_ / elapsed;
  since_ = 0;
  last_ = now;
  return true;
}

// ---- The worker ---------------------------------------------------------------------

namespace {

int64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size;
  size.QuadPart = 0;
  return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

bool SeekTo(HANDLE file, int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

}  // namespace

class DownloadWorker {
 public:
  DownloadWorker(const std::string& url, const UrlParts& parts, const std::string& program_folder, HWND window,
                 bool resume)
      : url_(url),
        parts_(parts),
        folder_(program_folder + "Download\\"),
        temp_(folder_ + parts.fileName + ".tmp"),
        record_(ResumeRecordPath(temp_)),
        final_(folder_ + parts.fileName),
        window_(window),
        ids_(DownloadMessageIds()),
        resume_(resume),
        stop_event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    start_time = GetTickCount();
  }
  ~DownloadWorker() {
    if (thread) CloseHandle(thread);
    if (stop_event_) CloseHandle(stop_event_);
  }

  static DWORD WINAPI ThreadMain(LPVOID param) {
    std::unique_ptr<std::shared_ptr<DownloadWorker>> self(static_cast<std::shared_ptr<DownloadWorker>*>(param));
    (*self)->Run();
    return 0;
  }

  // From the owner's thread: no message is sent after this, and a transfer
  // in progress is aborted.
  void RequestStop() {
    stop_ = true;
    if (stop_event_) SetEvent(stop_event_);
    HINTERNET session;
    {
      std::lock_guard<std::mutex> g(lock_);
      session = session_;
      session_ = nullptr;
    }
    if (session) InternetCloseHandle(session);
  }
  bool StopRequested() const { return stop_; }
  // True once the final report (finished or error) is under way: the worker
  // then holds no file and no connection any more.
  bool Done() const { return done_; }

  HANDLE thread = nullptr;
  std::atomic<DWORD> start_time{0};
  std::atomic<int64_t> downloaded{0};
  std::atomic<int64_t> total{0};
  std::atomic<int64_t> speed{0};

 private:
  enum class End { Complete, ReadFailed, WriteFailed, Stopped };

  // The partial download that may be continued: its size (0 when there is
  // none) and the record of the entity it is the beginning of.
  struct Partial {
    int64_t size = 0;
    ResumeRecord record;
  };

  void Run() {
    if (!resume_) Discard();
    CreateDirectoryA(folder_.c_str(), nullptr);
    if (parts_.service == kUrlServiceFtp) {
      RunFtp();
    } else {
      RunHttp();
    }
  }

  void Discard() {
    DeleteFileA(temp_.c_str());
    DeleteFileA(record_.c_str());
  }

  // A temporary file with a record of this URL, no larger than the entity
  // the record names.
  Partial FindPartial() const {
    Partial partial;
    const std::optional<ResumeRecord> record = ReadResumeRecord(record_);
    if (!record || record->url != url_) return partial;
    HANDLE file = CreateFileA(temp_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return partial;
    const int64_t size = SizeOf(file);
    CloseHandle(file);
    if (size <= 0 || size > record->length) return partial;
    partial.size = size;
    partial.record = *record;
    return partial;
  }

  // Starts the temporary file afresh, with the record of the entity it
  // receives (none without a validator: such a download is never resumed).
  HANDLE StartTemp(const std::string& validator, int64_t length) {
    DeleteFileA(record_.c_str());
    HANDLE file = CreateTemp();
    if (file != INVALID_HANDLE_VALUE && !validator.empty()) WriteResumeRecord(record_, {url_, validator, length});
    return file;
  }

  // Opens the temporary file at the end of the partial download.
  HANDLE ContinueTemp(const Partial& partial) {
    HANDLE file = OpenTemp();
    if (file != INVALID_HANDLE_VALUE && !SeekTo(file, partial.size)) {
      CloseHandle(file);
      return INVALID_HANDLE_VALUE;
    }
    return file;
  }

  // Keeps the session where RequestStop can close it; false (session
  // closed) when a stop came first.
  bool Hold(HINTERNET session) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!stop_) {
        session_ = session;
        return true;
      }
    }
    InternetCloseHandle(session);
    return false;
  }

  // Closes the worker's handles (the session last) and the file.
  void CloseAll(std::initializer_list<HINTERNET*> handles, HANDLE* file) {
    for (HINTERNET* h : handles) {
      if (*h) InternetCloseHandle(*h);
      *h = nullptr;
    }
    HINTERNET session;
    {
      std::lock_guard<std::mutex> g(lock_);
      session = session_;
      session_ = nullptr;
    }
    if (session) InternetCloseHandle(session);
    if (file && *file != INVALID_HANDLE_VALUE) {
      CloseHandle(*file);
      *file = INVALID_HANDLE_VALUE;
    }
  }

  void Send(UINT msg, int32_t first = 0) {
    if (stop_ || !IsWindow(window_)) return;
    DownloadNotice notice;
    notice.url = url_.c_str();
    notice.first = first;
    notice.second = total;
    notice.third = speed;
    notice.downloaded = downloaded;
    notice.source = this;
    SendMessageA(window_, msg, reinterpret_cast<WPARAM>(&notice), 0);
  }

  void Fail(int32_t code) {
    done_ = true;
    Send(ids_.error, code);
  }

  // Reads the transfer into the file at the throttled pace.
  End Transfer(HINTERNET source, HANDLE file) {
    ProgressMeter meter(GetTickCount());
    std::vector<char> buffer(ProgressMeter::kChunk);
    for (;;) {
      if (WaitForSingleObject(stop_event_, ProgressMeter::kPause) == WAIT_OBJECT_0 || stop_) return End::Stopped;
      DWORD got = 0;
      if (!InternetReadFile(source, buffer.data(), ProgressMeter::kChunk, &got)) {
        return stop_ ? End::Stopped : End::ReadFailed;
      }
      if (got == 0) return End::Complete;
      DWORD written = 0;
      if (!WriteFile(file, buffer.data(), got, &written, nullptr) || written != got) return End::WriteFailed;
      downloaded += got;
      int64_t bytes_per_ms = 0;
      if (meter.Add(got, GetTickCount(), &bytes_per_ms)) {
        speed = bytes_per_ms;
        Send(ids_.progress);
      }
    }
  }

  // After the transfer and with every handle closed: reports the outcome.
  void Conclude(End end) {
    if (stop_ || end == End::Stopped) return;
    if (end == End::WriteFailed) return Fail(kDownloadStoreFailed);
    if (downloaded != total) return Fail(kDownloadIncomplete);
    // The complete file replaces the old one in a single rename.
    if (!MoveFileExA(temp_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING)) return Fail(kDownloadStoreFailed);
    HANDLE check = CreateFileA(final_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    const int64_t size = check == INVALID_HANDLE_VALUE ? -1 : SizeOf(check);
    if (check != INVALID_HANDLE_VALUE) CloseHandle(check);
    if (size != total) return Fail(kDownloadStoreFailed);
    DeleteFileA(record_.c_str());
    done_ = true;
    Send(ids_.finished, 0);
  }

  HANDLE CreateTemp() {
    return CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  HANDLE OpenTemp() {
    return CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Sends a GET for the object with `headers`; 0 and the status, or the
  // error code.
  int32_t SendHttp(HINTERNET connection, const std::string& headers, HINTERNET* request, DWORD* status) {
    const char* accept[] = {"*/*", nullptr};
    const DWORD flags = INTERNET_FLAG_RELOAD | (parts_.secure ? INTERNET_FLAG_SECURE : 0);
    *request = HttpOpenRequestA(connection, "GET", parts_.object.c_str(), nullptr, nullptr, accept, flags, 0);
    if (!*request) return kDownloadRequestFailed;
    if (!HttpSendRequestA(*request, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                          nullptr, 0)) {
      return kDownloadSendFailed;
    }
    DWORD length = sizeof *status;
    if (!HttpQueryInfoA(*request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status, &length, nullptr)) {
      return kDownloadStatusFailed;
    }
    return 0;
  }

  // A response header as text, empty when it is missing.
  static std::string Header(HINTERNET request, DWORD query) {
    char text[1024] = {};
    DWORD length = sizeof text;
    return HttpQueryInfoA(request, query, text, &length, nullptr) ? std::string(text, length) : std::string();
  }

  // The rest of the partial file, if the server still has the same entity.
  static std::string RangeHeaders(const Partial& partial) {
    return "Range: bytes=" + std::to_string(partial.size) + "-\r\nIf-Range: " + partial.record.validator + "\r\n";
  }

  // True when a 206 answer is exactly the rest of the partial file's entity.
  static bool Continues(HINTERNET request, const Partial& partial) {
    return ContentRangeContinues(Header(request, HTTP_QUERY_CONTENT_RANGE), partial.size, partial.record.length) &&
           ParseLength(Header(request, HTTP_QUERY_CONTENT_LENGTH).c_str()) == partial.record.length - partial.size;
  }

  // Opens the temporary file for the answer: at the partial file's end for
  // its continuation, else afresh (or as it is, when it holds this whole
  // entity already: *complete). 0, or the error code.
  int32_t OpenHttpTarget(HINTERNET request, const Partial& partial, bool resumed, int64_t length, HANDLE* file,
                         bool* complete) {
    if (resumed) {
      total = partial.record.length;
      downloaded = partial.size;
      *file = ContinueTemp(partial);
      return *file == INVALID_HANDLE_VALUE ? kDownloadOpenTempFailed : 0;
    }
    total = length;
    downloaded = 0;
    const std::string validator =
        HttpValidator(Header(request, HTTP_QUERY_ETAG), Header(request, HTTP_QUERY_LAST_MODIFIED));
    if (partial.size == length && partial.record == ResumeRecord{url_, validator, length}) {
      *file = OpenTemp();
      if (*file == INVALID_HANDLE_VALUE) return kDownloadOpenTempFailed;
      downloaded = length;
      *complete = true;
      return 0;
    }
    *file = StartTemp(validator, length);
    return *file == INVALID_HANDLE_VALUE ? kDownloadCreateFailed : 0;
  }

  void RunHttp() {
    const Partial partial = FindPartial();
    HINTERNET session = InternetOpenA("Http Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return Fail(kDownloadSessionFailed);
    if (!Hold(session)) return;
    HINTERNET connection = nullptr, request = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    auto fail = [&](int32_t code) {
      CloseAll({&request, &connection}, &file);
      if (!stop_) Fail(code);
    };
    connection = InternetConnectA(session, parts_.server.c_str(), parts_.port, nullptr, nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) return fail(kDownloadConnectFailed);

    // Appended bytes come only from a 206 that continues the partial file's
    // entity; any other answer is a whole entity (or, for a 206 at another
    // place, asked for again whole).
    const bool ranged = partial.size > 0 && partial.size < partial.record.length;
    DWORD status = 0;
    if (int32_t code = SendHttp(connection, ranged ? RangeHeaders(partial) : std::string(), &request, &status)) {
      return fail(code);
    }
    const bool resumed = ranged && status == 206 && Continues(request, partial);
    if (ranged && status == 206 && !resumed) {
      InternetCloseHandle(request);
      if (int32_t code = SendHttp(connection, std::string(), &request, &status)) return fail(code);
    }
    if (!resumed && status == 404) return fail(kDownloadNotFound);
    if (!resumed && status != 200) return fail(kDownloadBadStatus);  // never stored as the file

    const int64_t length = ParseLength(Header(request, HTTP_QUERY_CONTENT_LENGTH).c_str());
    if (length < 0) return fail(kDownloadLengthFailed);
    bool complete = false;
    if (int32_t code = OpenHttpTarget(request, partial, resumed, length, &file, &complete)) return fail(code);

    Send(ids_.start);
    const End end = complete ? End::Complete : Transfer(request, file);
    if (!FlushFileBuffers(file) && end == End::Complete) {
      CloseAll({&request, &connection}, &file);
      return Conclude(End::WriteFailed);
    }
    CloseAll({&request, &connection}, &file);
    Conclude(end);
  }

  // The server's modification time of the file ("MDTM"), as its validator;
  // empty when the server gives none.
  std::string FtpValidator(HINTERNET connection) const {
    const std::string command = "MDTM " + parts_.fileName;
    if (!FtpCommandA(connection, FALSE, FTP_TRANSFER_TYPE_ASCII, command.c_str(), 0, nullptr)) return std::string();
    char reply[256] = {};
    DWORD code = 0;
    DWORD length = sizeof reply;
    if (!InternetGetLastResponseInfoA(&code, reply, &length)) return std::string();
    std::string text(reply, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.compare(0, 4, "213 ") == 0 && text.find_first_of("\r\n") == std::string::npos ? text : std::string();
  }

  void RunFtp() {
    start_time = GetTickCount();
    HINTERNET session = InternetOpenA("Ftp Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return Fail(kDownloadSessionFailed);
    if (!Hold(session)) return;
    HINTERNET connection = nullptr, remote = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    auto fail = [&](int32_t code) {
      CloseAll({&remote, &connection}, &file);
      if (!stop_) Fail(code);
    };
    connection = InternetConnectA(session, parts_.server.c_str(), parts_.port, parts_.user.c_str(),
                                  parts_.password.c_str(), INTERNET_SERVICE_FTP, 0, 0);
    if (!connection) return fail(kDownloadFtpFolderFailed);
    if (!parts_.directory.empty() && !FtpSetCurrentDirectoryA(connection, parts_.directory.c_str())) {
      return fail(kDownloadFtpFolderFailed);
    }

    // Whether the server can resume at all.
    bool resumable = FtpCommandA(connection, FALSE, FTP_TRANSFER_TYPE_ASCII, "REST 0", 0, nullptr) != FALSE;
    char reply[2048] = {};
    DWORD code = 0;
    DWORD length = sizeof reply;
    if (!InternetGetLastResponseInfoA(&code, reply, &length)) reply[0] = '\0';
    resumable = resumable && std::strstr(reply, "350") != nullptr;
    if (!resumable) Discard();

    // Only the beginning of this very file is continued.
    const std::string validator = FtpValidator(connection);
    Partial partial = resumable ? FindPartial() : Partial{};
    if (partial.record.validator != validator) partial = Partial{};
    if (partial.size > 0) {
      file = ContinueTemp(partial);
      if (file == INVALID_HANDLE_VALUE) return fail(kDownloadOpenTempFailed);
      const std::string rest = "REST " + std::to_string(partial.size);
      if (!FtpCommandA(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, rest.c_str(), 0, nullptr)) {
        return fail(kDownloadCreateFailed);
      }
    }

    auto open_remote = [&]() -> bool {
      remote = FtpOpenFileA(connection, parts_.fileName.c_str(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
      if (!remote) return false;
      DWORD high = 0;
      const DWORD low = FtpGetFileSize(remote, &high);
      total = (static_cast<int64_t>(high) << 32) | low;
      return true;
    };
    if (!open_remote()) return fail(kDownloadCreateFailed);
    if (partial.size > 0 && partial.record.length != total) {
      // Another file than the one begun: start afresh.
      InternetCloseHandle(remote);
      remote = nullptr;
      partial = Partial{};
      if (!open_remote()) return fail(kDownloadCreateFailed);
    }
    if (partial.size == 0) {
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      file = StartTemp(validator, total);
      if (file == INVALID_HANDLE_VALUE) return fail(kDownloadCreateFailed);
    }
    downloaded = partial.size;

    Send(ids_.start);
    const End end = Transfer(remote, file);
    if (!FlushFileBuffers(file) && end == End::Complete) {
      CloseAll({&remote, &connection}, &file);
      return Conclude(End::WriteFailed);
    }
    CloseAll({&remote, &connection}, &file);
    Conclude(end);
  }

  const std::string url_;
  const UrlParts parts_;
  const std::string folder_;
  const std::string temp_;
  const std::string record_;
  const std::string final_;
  const HWND window_;
  const DownloadMessages ids_;
  const bool resume_;
  HANDLE stop_event_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::mutex lock_;
  HINTERNET session_ = nullptr;
};

// ---- The job --------------------------------------------------------------------------

DownloadJob::DownloadJob(DownloadEvents& events) : events_(events) {}

DownloadJob::~DownloadJob() { Stop(); }

void DownloadJob::Start(const std::string& url, const UrlParts& parts, const std::string& program_folder,
                        HWND window, bool resume) {
  if (url.empty()) return;
  Retire();
  url_ = url;
  parts_ = parts;
  if ((parts.service != kUrlServiceHttp && parts.service != kUrlServiceFtp) || parts.fileName.empty()) {
    events_.OnError(url_, kDownloadNotStarted);
    return;
  }
  auto worker = std::make_shared<DownloadWorker>(url, parts, program_folder, window, resume);
  auto* param = new std::shared_ptr<DownloadWorker>(worker);
  worker->thread = CreateThread(nullptr, 0, &DownloadWorker::ThreadMain, param, CREATE_SUSPENDED, nullptr);
  if (!worker->thread) {
    delete param;
    events_.OnError(url_, kDownloadNotStarted);
    return;
  }
  SetThreadPriority(worker->thread, THREAD_PRIORITY_IDLE);
  current_ = worker;
  ResumeThread(worker->thread);
}

// Puts the current worker aside. One that has made its final report holds
// nothing and ends by itself; one still transferring is stopped and joined,
// so that two workers never write the same temporary file.
void DownloadJob::Retire() {
  // Forget the workers that have ended.
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (WaitForSingleObject((*it)->thread, 0) == WAIT_OBJECT_0) {
      it = retired_.erase(it);
    } else {
      ++it;
    }
  }
  if (!current_) return;
  std::shared_ptr<DownloadWorker> old = std::move(current_);
  current_.reset();
  old->RequestStop();
  if (old->Done() || old.get() == dispatching_) {
    retired_.push_back(old);  // it waits for this thread's handler to return
  } else {
    Join(old);
  }
}

void DownloadJob::Stop() {
  if (current_) {
    retired_.push_back(current_);
    current_.reset();
  }
  for (auto& worker : retired_) worker->RequestStop();
  std::vector<std::shared_ptr<DownloadWorker>> waiting;
  for (auto& worker : retired_) {
    if (worker.get() == dispatching_) {
      waiting.push_back(worker);  // its report is being handled right now
    } else {
      Join(worker);
    }
  }
  retired_.swap(waiting);
}

// Waits for a worker's thread, running the messages that threads send to
// this one meanwhile (the worker may be inside SendMessageA to us).
void DownloadJob::Join(const std::shared_ptr<DownloadWorker>& worker) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &worker->thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
}

bool DownloadJob::Dispatch(UINT msg, WPARAM wparam) {
  const DownloadMessages& ids = DownloadMessageIds();
  if (msg == ids.checkTime) {
    const auto* texts = reinterpret_cast<const char* const*>(wparam);
    events_.OnCheckTime(texts && texts[0] ? texts[0] : "", texts && texts[1] ? texts[1] : "");
    return true;
  }
  if (msg != ids.finished && msg != ids.proxyValidate && msg != ids.error && msg != ids.start &&
      msg != ids.progress) {
    return false;
  }
  const auto* notice = reinterpret_cast<const DownloadNotice*>(wparam);
  if (!notice) return true;
  const std::string url = notice->url ? notice->url : "";
  if (msg == ids.proxyValidate) {
    events_.OnProxyValidate(url, notice->first, notice->second);
    return true;
  }
  // Reports of a worker that was stopped or replaced are dropped.
  if (!current_ || notice->source != current_.get() || current_->StopRequested()) return true;
  const DownloadWorker* previous = dispatching_;
  dispatching_ = current_.get();
  std::shared_ptr<DownloadWorker> keep = current_;
  if (msg == ids.finished) {
    events_.OnFinished(url, notice->first, notice->second);
  } else if (msg == ids.error) {
    events_.OnError(url, notice->first);
  } else if (msg == ids.start) {
    events_.OnStart(url);
  } else {
    events_.OnProgress(url, notice->downloaded, notice->second, notice->third);
  }
  dispatching_ = previous;
  return true;
}

bool DownloadJob::Running() const {
  return current_ && WaitForSingleObject(current_->thread, 0) != WAIT_OBJECT_0;
}
DWORD DownloadJob::startTime() const { return current_ ? current_->start_time.load() : 0; }
int64_t DownloadJob::downloaded() const { return current_ ? current_->downloaded.load() : 0; }
int64_t DownloadJob::total() const { return current_ ? current_->total.load() : 0; }
int64_t DownloadJob::speed() const { return current_ ? current_->speed.load() : 0; }
