// WinINet over libcurl.
//
// Handles form a tree: session -> connection -> request (HTTP) or file (FTP).
// Closing a handle closes its children, and closing a handle whose transfer
// is running on another thread aborts that transfer.
//
// Reading is pull-based: a transfer runs on the reading thread inside
// InternetReadFile; when our buffer is full, the write callback pauses the
// transfer and a later read resumes it.

#include <curl/curl.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/detail/handles.h"
#include "standin/wininet.h"

namespace {

using standin::detail::HandleTable;
using standin::detail::HandleValue;
using standin::detail::MakeHandle;

// Read by each new Transfer's constructor, so a change made by SetTimeouts applies only to
// transfers created afterwards.
std::atomic<long> g_connect_timeout_ms{30000};
std::atomic<int> g_reads_in_progress{0};

// Counts threads inside InternetReadFile; the destructor lowers the count again on every return
// path of a read, including failures.
struct ReadScope {
  ReadScope() { ++g_reads_in_progress; }
  ~ReadScope() { --g_reads_in_progress; }
};
// Stall time in milliseconds; libcurl receives it as whole seconds during which less than 1 byte
// per second must arrive before the transfer fails.
std::atomic<long> g_stall_ms{60000};

// Certificates trusted for https (test control); empty: the system's own.
std::mutex g_ca_lock;
// Guarded by g_ca_lock, since a test may change it while another thread is setting up a transfer
// in ApplySession.
std::string g_ca_file;

// Thread-local, so InternetGetLastResponseInfoA reports the FTP server text of the calling
// thread's own last operation.
thread_local std::string t_last_response;

// curl_global_init must run before other libcurl use; call_once runs it exactly once even when
// several threads make their first InternetOpenA call together.
void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Maps a libcurl result to a WinINet error; server refusals of FTP files, commands or types become
// the extended error whose text InternetGetLastResponseInfoA returns, and any unlisted result
// becomes a connection abort.
DWORD ErrorFromCurl(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_LOGIN_DENIED:
      return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
      return ERROR_INTERNET_EXTENDED_ERROR;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// ---- One libcurl transfer, driven by the thread that reads it -------------

class Transfer {
 public:
  // Each transfer owns a multi handle holding its single easy handle, so the reading thread can
  // drive it a step at a time with curl_multi_perform and stop when the buffer is full.
  Transfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) {
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &Transfer::OnDebug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);  // feeds OnDebug with protocol lines
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, g_connect_timeout_ms.load());
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Example: the default 60000 ms gives 60 seconds; the division truncates and the floor is 1
    // second, so 500 ms also gives 1 second.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, std::max(1L, g_stall_ms.load() / 1000));
  }
  // The easy handle has to leave the multi handle before either is cleaned up; added_ records
  // whether Start put it there.
  ~Transfer() {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy() { return easy_; }

  // Follows redirects to http and https addresses, at most kMaxRedirects of
  // them; the head kept is the last response's, the one with the entity.
  void FollowRedirects() {
    // follows_ lets Redirects tell a 3xx head that libcurl will follow from a 3xx response that is
    // final.
    follows_ = true;
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }

  // Only registers the easy handle; no network work happens until WaitHead, RunToEnd or Read drive
  // Step.
  void Start() {
    curl_multi_add_handle(multi_, easy_);
    added_ = true;
  }

  // Aborts a transfer from any thread.
  void Abort() {
    // curl_multi_wakeup interrupts a curl_multi_poll on the reading thread, so it notices the
    // abort at once instead of after the 200 ms poll ends.
    aborted_ = true;
    curl_multi_wakeup(multi_);
  }
  bool aborted() const { return aborted_; }

  // Runs until the response head arrived (or the transfer ended).
  bool WaitHead() {
    while (!head_done_ && !done_) {
      if (!Step()) return false;
    }
    // Success needs a complete final head, or a transfer that ended with CURLE_OK without one; an
    // abort fails either way.
    return !aborted_ && (head_done_ || result_ == CURLE_OK);
  }

  // Runs until the transfer ended; false when it failed or was aborted.
  bool RunToEnd() {
    while (!done_) {
      if (!Step()) return false;
    }
    return result_ == CURLE_OK;
  }

  // Reads up to n bytes, blocking until n bytes, the end, or a failure.
  // Returns the bytes read; *ok is false on failure (bytes read before the
  // failure are still returned; the failure shows at the next call).
  size_t Read(char* out, size_t n, bool* ok) {
    // Serves buffered bytes first and only drives libcurl when the buffer runs dry; e.g. n=10 with
    // 4 bytes buffered copies those 4, then steps until 6 more arrive, the transfer ends, or it is
    // aborted.
    size_t got = 0;
    *ok = true;
    for (;;) {
      size_t take = std::min(n - got, body_.size() - body_pos_);
      if (take > 0) {
        std::memcpy(out + got, body_.data() + body_pos_, take);
        body_pos_ += take;
        got += take;
        // Resetting the consumed buffer keeps body_ from growing with every byte ever received.
        if (body_pos_ == body_.size()) {
          body_.clear();
          body_pos_ = 0;
        }
      }
      if (got == n) return got;
      if (aborted_) {
        *ok = false;
        return got;
      }
      if (done_) {
        // A failed ending is reported only when this call got no bytes, so bytes copied before the
        // failure come back as success and the following call reports the error.
        if (result_ != CURLE_OK && got == 0) *ok = false;
        return got;
      }
      // Reaching here means every buffered byte was taken, so a transfer paused by OnBody can
      // resume; libcurl then delivers again the chunk OnBody refused.
      if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
      }
      if (!Step()) {  // aborted
        *ok = false;
        return got;
      }
    }
  }

  // Discards n body bytes (a server that ignored a range).
  bool Skip(int64_t n) {
    // Reads in 16 KiB chunks: n=40000 takes 16384, 16384 and 7232 bytes; a read of zero bytes
    // means the body ended early and fails the skip.
    char scratch[16384];
    while (n > 0) {
      bool ok;
      size_t got = Read(scratch, static_cast<size_t>(std::min<int64_t>(n, sizeof scratch)), &ok);
      if (!ok || got == 0) return false;
      n -= static_cast<int64_t>(got);
    }
    return true;
  }

  CURLcode result() const { return result_; }
  bool done() const { return done_; }
  long status() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  const std::vector<std::string>& head_lines() const { return head_lines_; }
  // Response lines of the server (FTP) to the last command sent.
  const std::string& last_reply() const { return last_reply_; }
  // Watches for a command (FTP): the reply to it is kept apart.
  void Watch(const std::string& command) { watch_ = command; }
  const std::string& watched_reply() const { return watched_reply_; }

 private:
  // Unread bytes at which OnBody pauses the transfer; it is tested before appending, so the buffer
  // can exceed it by one chunk.
  static constexpr size_t kBufferLimit = 256 * 1024;
  // As many as Windows follows before it reports the redirect as failed.
  static constexpr long kMaxRedirects = 5;

  // One round of libcurl work; false when aborted.
  bool Step() {
    if (aborted_) return false;
    int running = 0;
    curl_multi_perform(multi_, &running);
    CollectDone();
    // No waiting once the transfer ended or was aborted, or while paused with unread bytes: the
    // reader must drain the buffer before libcurl can move on, so a poll would only stall it.
    if (done_ || aborted_ || (paused_ && body_.size() > body_pos_)) return !aborted_;
    // Waits up to 200 ms for socket activity or a wakeup from Abort, then performs another round.
    curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    if (aborted_) return false;
    curl_multi_perform(multi_, &running);
    CollectDone();
    return !aborted_;
  }

  // Drains libcurl's message queue and keeps the final result of this transfer's easy handle.
  void CollectDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t n = size * count;
    if (self->aborted_) return 0;  // ends the transfer with a write error
    // While 256 KiB are unread the chunk is refused with CURL_WRITEFUNC_PAUSE, which makes libcurl
    // hold it until Read resumes the transfer; this is how a full buffer throttles the download.
    if (self->body_.size() - self->body_pos_ >= kBufferLimit) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->body_.append(data, n);
    return n;
  }

  // Called for each header line and, on HTTP, for the blank line ending each head, including
  // interim 1xx heads and heads of redirects being followed.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A status line starts a new response, so lines of an earlier interim or redirect head are
    // dropped and head_lines_ ends up holding the last head only.
    if (line.compare(0, 5, "HTTP/") == 0) {
      self->head_lines_.clear();
      self->head_done_ = false;
    }
    if (line.empty()) {
      // A 1xx interim response is followed by the real one, and so is a
      // redirect that libcurl follows.
      long code = 0;
      curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
      // Example: a "100 Continue" head ends with code 100 and is skipped, a followed 302 is
      // skipped too, and the blank line after "HTTP/1.1 200 OK" sets head_done_.
      if (code >= 200 && !self->Redirects(code)) self->head_done_ = true;
    } else {
      self->head_lines_.push_back(line);
    }
    return n;
  }

  // True when the head just read is a redirect that libcurl goes on to follow.
  bool Redirects(long code) const {
    // Example: with following on, a 302 head containing "Location: /b" returns true; a 302 without
    // a Location line is final, as libcurl has nowhere to go. The length test requires text after
    // the colon.
    if (!follows_ || code < 300 || code > 399) return false;
    for (const auto& line : head_lines_) {
      if (line.size() > 9 && strncasecmp(line.c_str(), "Location:", 9) == 0) return true;
    }
    return false;
  }

  // For FTP, HEADER_OUT carries each command sent and HEADER_IN each reply line; the first reply
  // line after a command replaces last_reply_ and later lines append, so a multi-line reply is
  // kept whole.
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    if (type == CURLINFO_HEADER_OUT) {
      self->reply_pending_ = true;
      // Captures the reply when the outgoing command begins with the watched text, compared byte
      // for byte.
      self->capturing_ = !self->watch_.empty() && size >= self->watch_.size() &&
                         std::memcmp(data, self->watch_.data(), self->watch_.size()) == 0;
      if (self->capturing_) self->watched_reply_.clear();
    } else if (type == CURLINFO_HEADER_IN) {
      if (self->reply_pending_) {
        self->last_reply_.clear();
        self->reply_pending_ = false;
      }
      self->last_reply_.append(data, size);
      if (self->capturing_) {
        self->watched_reply_.append(data, size);
        // "ddd " ends a (possibly multi-line) reply.
        if (size >= 4 && data[3] == ' ') self->capturing_ = false;
      }
    }
    // libcurl requires its debug callback to return 0.
    return 0;
  }

  CURLM* multi_;
  CURL* easy_;
  bool added_ = false;
  bool follows_ = false;
  // Atomic because Abort sets it from a closing thread while the reading thread tests it inside
  // Step, Read and OnBody.
  std::atomic<bool> aborted_{false};
  bool done_ = false;
  bool head_done_ = false;
  bool paused_ = false;
  bool reply_pending_ = false;
  bool capturing_ = false;
  std::string watch_;
  std::string watched_reply_;
  CURLcode result_ = CURLE_OK;
  // Unread body bytes start at body_pos_; those before it were already copied out by Read.
  std::string body_;
  size_t body_pos_ = 0;
  std::vector<std::string> head_lines_;
  std::string last_reply_;
};

// ---- The handle tree --------------------------------------------------------

struct Node {
  // Lookup compares the kind, so a handle of the wrong kind fails with
  // ERROR_INTERNET_INCORRECT_HANDLE_TYPE instead of being cast to the wrong struct.
  enum class Kind { Session, HttpConnection, FtpConnection, Request, FtpFile };
  explicit Node(Kind k) : kind(k) {}
  virtual ~Node() = default;
  // Aborts whatever runs on this handle (called when it is closed).
  virtual void Abort() {}

  Kind kind;
  std::mutex children_lock;
  // Handle values of the nodes created under this one, closed along with it by CloseTree.
  std::vector<uint32_t> children;
  // Set before the children are taken and the work aborted; Lookup, Insert and InternetReadFile
  // treat a closed node as gone even while some caller still holds a pointer to it.
  std::atomic<bool> closed{false};
};

// Allocated once and never freed, so the table stays usable whatever the order of static
// destruction.
HandleTable<Node>& Table() {
  static auto* table = new HandleTable<Node>();
  return *table;
}

struct Session : Node {
  Session() : Node(Kind::Session) {}
  std::string agent;
  // Chooses the proxy handling in ApplySession.
  DWORD access_type = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
};

struct Connection : Node {
  explicit Connection(Kind k) : Node(k) {}
  // Shared ownership keeps the session's agent and proxy reachable by the connection even after
  // the session handle itself was closed.
  std::shared_ptr<Session> session;
  std::string server;
  INTERNET_PORT port = 0;
  std::string user;
  std::string password;
  DWORD flags = 0;
  // FTP: folders below the login folder (or below the root when absolute).
  std::vector<std::string> folder;
  bool absolute = false;
  int64_t pending_offset = 0;  // from a "REST n" command that the server accepted
  // Guards running only, which Abort reads from a closing thread while RunFtp sets and clears it.
  std::mutex op_lock;
  std::shared_ptr<Transfer> running;  // the operation in progress, for aborts

  // Cancels a running login, folder probe or command; open FtpFile children are aborted
  // separately, through CloseTree.
  void Abort() override {
    std::lock_guard<std::mutex> g(op_lock);
    if (running) running->Abort();
  }
};

struct Request : Node {
  Request() : Node(Kind::Request) {}
  std::shared_ptr<Connection> connection;
  std::string verb;
  std::string object;
  DWORD flags = 0;
  std::vector<std::string> accept;
  std::string extra_headers;
  // Set once HttpSendRequestA got a response head; queries, seeks and reads fail with
  // ERROR_INTERNET_INVALID_OPERATION before that.
  bool sent = false;
  int64_t length = -1;    // Content-Length of the response, -1 when unknown
  int64_t position = 0;   // read position in the entity
  // Set by InternetSetFilePointer and consumed by the next InternetReadFile, which restarts the
  // transfer at that position.
  int64_t seek_to = -1;   // position asked for before the next read
  // Guards transfer, which StartHttp replaces on a seek while Abort reads it from a closing
  // thread.
  std::mutex lock;
  std::shared_ptr<Transfer> transfer;

  // Copies the pointer under the lock and aborts outside it, so the lock is not held while waking
  // the transfer.
  void Abort() override {
    std::shared_ptr<Transfer> t;
    {
      std::lock_guard<std::mutex> g(lock);
      t = transfer;
    }
    if (t) t->Abort();
  }
};

struct FtpFile : Node {
  FtpFile() : Node(Kind::FtpFile) {}
  std::shared_ptr<Connection> connection;
  // From the SIZE probe in FtpOpenFileA; 0 when the server reported no size.
  int64_t size = 0;
  std::shared_ptr<Transfer> transfer;
  std::mutex lock;

  void Abort() override {
    std::shared_ptr<Transfer> t;
    {
      std::lock_guard<std::mutex> g(lock);
      t = transfer;
    }
    if (t) t->Abort();
  }
};

// Sets the last error and returns null for an unknown, closed or wrong-kind handle; the static
// cast relies on the kind matching the node's struct.
template <class T>
std::shared_ptr<T> Lookup(HINTERNET h, Node::Kind kind) {
  std::shared_ptr<Node> node = Table().Get(HandleValue(h));
  if (!node || node->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (node->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(node);
}

// Registers a node and links it below its parent; on failure the node is not left in the table and
// null is returned with the last error set.
HINTERNET Insert(const std::shared_ptr<Node>& node, const std::shared_ptr<Node>& parent) {
  uint32_t value = Table().Insert(node);
  // A value of 0 from the table means no handle could be given out.
  if (value == 0) {
    SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
    return nullptr;
  }
  if (parent) {
    std::lock_guard<std::mutex> g(parent->children_lock);
    // A parent closed meanwhile (from another thread) takes no new child:
    // the child would outlive its tree.
    if (parent->closed) {
      // Undoing the registration and aborting the node stops a transfer started before Insert,
      // such as the one FtpOpenFileA starts.
      Table().Remove(value);
      node->closed = true;
      node->Abort();
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Pushed under children_lock, which CloseTree takes only after marking the parent closed, so
    // the child either lands before CloseTree swaps the list out or sees the closed flag and is
    // undone.
    parent->children.push_back(value);
  }
  return MakeHandle<HINTERNET>(value);
}

// Removing from the table first makes a repeated close, or the close of a child already gone,
// return at once; the node is then aborted and its children closed depth first.
void CloseTree(uint32_t value) {
  std::shared_ptr<Node> node = Table().Remove(value);
  if (!node) return;
  node->closed = true;
  node->Abort();
  std::vector<uint32_t> children;
  {
    std::lock_guard<std::mutex> g(node->children_lock);
    // Swapping the list out under the lock lets the recursion run without holding it.
    children.swap(node->children);
  }
  for (uint32_t child : children) CloseTree(child);
}

// A null C string becomes an empty string.
std::string Text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// Percent-encodes one URL path component.
std::string Escape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Unreserved characters stay; every other byte becomes %XX, e.g. "my file" becomes
    // "my%20file", since a space is 0x20, upper nibble 2 and lower 0.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// DIRECT sets an empty proxy, which libcurl takes as no proxy even when the environment names one;
// PROXY uses the string given to InternetOpenA.
void ApplySession(Transfer& t, const Session& s) {
  CURL* e = t.easy();
  curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str());
  if (s.access_type == INTERNET_OPEN_TYPE_DIRECT) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  } else if (s.access_type == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
  }
  // INTERNET_OPEN_TYPE_PRECONFIG: libcurl's own proxy environment.
  // Peers are always verified; a test may only name what is trusted.
  std::lock_guard<std::mutex> g(g_ca_lock);
  // With no file named, libcurl's default CA store stays in effect.
  if (!g_ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g_ca_file.c_str());
}

// ---- FTP helpers ------------------------------------------------------------

std::string FtpBase(const Connection& c) {
  std::string url = "ftp://" + c.server + ":" + std::to_string(c.port) + "/";
  if (c.absolute) url += "%2F";
  for (const auto& part : c.folder) url += Escape(part) + "/";
  return url;
}

std::shared_ptr<Transfer> NewFtpTransfer(const Connection& c, const std::string& url) {
  auto t = std::make_shared<Transfer>();
  ApplySession(*t, *c.session);
  CURL* e = t->easy();
  // Stored copies: libcurl keeps pointers only for the lifetime of the call.
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // An empty user name logs in as anonymous.
  curl_easy_setopt(e, CURLOPT_USERNAME, c.user.empty() ? "anonymous" : c.user.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, c.password.c_str());
  // Changes into the whole folder path with one CWD before the file or command.
  curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  return t;
}

// Runs a control-connection operation to its end on the calling thread.
bool RunFtp(Connection& c, const std::shared_ptr<Transfer>& t) {
  {
    std::lock_guard<std::mutex> g(c.op_lock);
    // Registered under op_lock so Connection::Abort from a closing thread can reach the operation.
    c.running = t;
  }
  // A close that came before the operation was registered aborts it too.
  if (c.closed) t->Abort();
  t->Start();
  // Blocks the caller until the operation ends; a hang is bounded by the connect and stall
  // time-outs or by a close from another thread.
  bool ok = t->RunToEnd();
  {
    std::lock_guard<std::mutex> g(c.op_lock);
    c.running.reset();
  }
  // Kept on success too, for InternetGetLastResponseInfoA.
  t_last_response = t->last_reply();
  if (!ok) SetLastError(t->aborted() ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorFromCurl(t->result()));
  return ok;
}

// Splits a folder argument and applies it to the connection's folder.
bool ChangeFolder(Connection& c, const std::string& dir, std::vector<std::string>& folder, bool& absolute) {
  // Works on copies so a rejected change leaves the connection unchanged; callers commit the
  // result only after the server accepted it.
  folder = c.folder;
  absolute = c.absolute;
  std::string d = dir;
  for (char& ch : d) {
    if (ch == '\\') ch = '/';
  }
  // A leading slash (or backslash) discards the current folder and starts from the root.
  if (!d.empty() && d[0] == '/') {
    folder.clear();
    absolute = true;
  }
  size_t pos = 0;
  // Using <= handles a last part without a trailing slash; an empty argument yields one empty part
  // and keeps the folder. Example: folder {"pub"} with "..\a/b" becomes {"a", "b"}.
  while (pos <= d.size()) {
    size_t next = d.find('/', pos);
    if (next == std::string::npos) next = d.size();
    std::string part = d.substr(pos, next - pos);
    if (part == "..") {
      // A ".." above the top of the path fails.
      if (folder.empty()) return false;
      folder.pop_back();
    } else if (!part.empty() && part != ".") {
      folder.push_back(part);
    }
    pos = next + 1;
  }
  return true;
}

// ---- HTTP helpers -------------------------------------------------------------

// Starts (or restarts, from `from`) the request's transfer and waits for the
// response head.
bool StartHttp(Request& r, int64_t from) {
  // Each call builds a fresh Transfer, so a seek discards the old connection and asks the server
  // again with a range.
  const Connection& c = *r.connection;
  auto t = std::make_shared<Transfer>();
  ApplySession(*t, *c.session);
  CURL* e = t->easy();
  const bool secure = (r.flags & INTERNET_FLAG_SECURE) != 0;
  std::string url = std::string(secure ? "https://" : "http://") + c.server + ":" + std::to_string(c.port);
  if (r.object.empty() || r.object[0] != '/') url += "/";
  url += r.object;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // A null custom request restores libcurl's default GET; any other verb is sent as given.
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.verb == "GET" ? nullptr : r.verb.c_str());
  if (r.verb == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  if (!(r.flags & INTERNET_FLAG_NO_AUTO_REDIRECT)) t->FollowRedirects();
  curl_slist* headers = nullptr;
  std::string accept = "Accept: ";
  for (size_t i = 0; i < r.accept.size(); ++i) accept += (i ? ", " : "") + r.accept[i];
  if (!r.accept.empty()) headers = curl_slist_append(headers, accept.c_str());
  if (r.flags & (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE)) {
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
  }
  size_t pos = 0;
  // Extra headers are split at CRLF, empty lines skipped, and a last line without CRLF still
  // taken.
  while (pos < r.extra_headers.size()) {
    size_t end = r.extra_headers.find("\r\n", pos);
    if (end == std::string::npos) end = r.extra_headers.size();
    std::string line = r.extra_headers.substr(pos, end - pos);
    if (!line.empty()) headers = curl_slist_append(headers, line.c_str());
    pos = end + 2;
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  std::string range;
  // An open-ended range "from-" asks for the rest of the entity from that byte.
  if (from > 0) {
    range = std::to_string(from) + "-";
    curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
  }
  {
    std::lock_guard<std::mutex> g(r.lock);
    // The previous transfer is destroyed once no reader still holds it.
    r.transfer = t;
  }
  if (r.closed) t->Abort();  // closed from another thread before the transfer was registered
  t->Start();
  bool ok = t->WaitHead();
  // The head of the final response means every request, including those of followed redirects, was
  // sent, so the list can go; the option is cleared first so libcurl keeps no pointer into freed
  // memory.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  if (!ok) {
    SetLastError(t->aborted() ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorFromCurl(t->result()));
    return false;
  }
  if (from > 0) {
    // 206 means the range was honoured; 200 means the whole entity came, so the bytes before from
    // are read and dropped; any other status cannot be positioned.
    if (t->status() == 206) {
      r.position = from;
    } else if (t->status() == 200) {
      r.position = 0;
      if (!t->Skip(from)) {
        SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
        return false;
      }
      // Example: from=1000 with a 200 reply reads and discards 1000 bytes, then reports position
      // 1000.
      r.position = from;
    } else {
      SetLastError(ERROR_INTERNET_INVALID_OPERATION);
      return false;
    }
  } else {
    r.position = 0;
  }
  return true;
}

// Matches the name case-insensitively, followed directly by a colon, and strips leading blanks and
// tabs of the value; an absent header yields a string starting with byte 0x01, which callers test
// to tell it from an empty value.
std::string HeaderValue(const Transfer& t, const char* name) {
  const size_t n = std::strlen(name);
  for (const auto& line : t.head_lines()) {
    if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0) {
      size_t b = line.find_first_not_of(" \t", n + 1);
      return b == std::string::npos ? std::string() : line.substr(b);
    }
  }
  return std::string("\x01");  // absent
}

BOOL CopyOut(const std::string& value, LPVOID buffer, LPDWORD length) {
  if (!length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With no buffer or too small a one, reports the size needed including the NUL; on success
  // reports the length without it. Example: "200" needs 4 and then reports 3.
  if (!buffer || *length < value.size() + 1) {
    *length = static_cast<DWORD>(value.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  *length = static_cast<DWORD>(value.size());
  return TRUE;
}

}  // namespace

namespace standin::wininet {

size_t LiveHandles() { return Table().Count(); }

int ReadsInProgress() { return g_reads_in_progress.load(); }

void SetTimeouts(long connect_ms, long stall_ms) {
  g_connect_timeout_ms = connect_ms;
  g_stall_ms = stall_ms;
}

void TrustCertificates(const std::string& pem_file) {
  std::lock_guard<std::mutex> g(g_ca_lock);
  g_ca_file = pem_file;
}

void Reset() {
  // Children are closed again after their parents; CloseTree returns at once for values already
  // removed.
  for (auto& entry : Table().Snapshot()) CloseTree(entry.first);
  SetTimeouts(30000, 60000);
  TrustCertificates(std::string());
}

}  // namespace standin::wininet

extern "C" {

// The proxy bypass list is ignored; only synchronous operation is supported.
HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR, DWORD flags) {
  InitCurl();
  if (flags & INTERNET_FLAG_ASYNC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_shared<Session>();
  s->agent = Text(agent);
  s->access_type = access_type;
  s->proxy = Text(proxy);
  return Insert(s, nullptr);
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR) {
  auto s = Lookup<Session>(session, Node::Kind::Session);
  if (!s) return nullptr;
  if (!server || !*server || (service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool ftp = service == INTERNET_SERVICE_FTP;
  auto c = std::make_shared<Connection>(ftp ? Node::Kind::FtpConnection : Node::Kind::HttpConnection);
  c->session = s;
  c->server = server;
  // Port 0 picks the service's default, 21 for FTP and 80 for HTTP.
  c->port = port != INTERNET_INVALID_PORT_NUMBER ? port : (ftp ? INTERNET_DEFAULT_FTP_PORT : INTERNET_DEFAULT_HTTP_PORT);
  c->user = Text(user);
  c->password = Text(password);
  c->flags = flags;
  // In the tree before an FTP login, so that closing the session from
  // another thread aborts a login that hangs.
  HINTERNET handle = Insert(c, s);
  // An FTP connection logs in at once, so a handle that is returned belongs to a logged-in
  // session.
  if (handle && ftp) {
    // Log in now, as an FTP connection handle stands for a logged-in session.
    if (!RunFtp(*c, NewFtpTransfer(*c, FtpBase(*c)))) {
      // The login's error is saved and restored around closing the half-made handle.
      const DWORD error = GetLastError();
      CloseTree(HandleValue(handle));
      SetLastError(error);
      return nullptr;
    }
  }
  return handle;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  uint32_t value = HandleValue(handle);
  // A handle already closed is no longer in the table and fails here.
  if (!Table().Get(value)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  CloseTree(value);
  return TRUE;
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR, LPCSTR,
                           LPCSTR* accept_types, DWORD flags, DWORD_PTR) {
  auto c = Lookup<Connection>(connection, Node::Kind::HttpConnection);
  if (!c) return nullptr;
  auto r = std::make_shared<Request>();
  r->connection = c;
  // A null or empty verb means GET, a null or empty object means "/".
  r->verb = verb && *verb ? verb : "GET";
  r->object = object && *object ? object : "/";
  r->flags = flags;
  // accept_types is a null-terminated array; a null array adds no Accept header.
  for (LPCSTR* a = accept_types; a && *a; ++a) r->accept.push_back(*a);
  return Insert(r, c);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length, LPVOID, DWORD) {
  auto r = Lookup<Request>(request, Node::Kind::Request);
  if (!r) return FALSE;
  if (headers) {
    // A length of 0xFFFFFFFF means the headers are NUL-terminated.
    r->extra_headers = headers_length == 0xFFFFFFFFu ? std::string(headers) : std::string(headers, headers_length);
  }
  if (!StartHttp(*r, 0)) return FALSE;
  r->sent = true;
  // Read once here; length stays -1 for a missing, empty, non-numeric or negative Content-Length,
  // so FILE_END seeks then fail and seeks past the end are not bounded.
  std::string len = HeaderValue(*r->transfer, "Content-Length");
  r->length = -1;
  if (!len.empty() && len[0] != '\x01') {
    char* end = nullptr;
    long long v = std::strtoll(len.c_str(), &end, 10);
    if (end && *end == '\0' && v >= 0) r->length = v;
  }
  return TRUE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length, LPDWORD) {
  auto r = Lookup<Request>(request, Node::Kind::Request);
  if (!r) return FALSE;
  if (!r->sent || !r->transfer) {
    SetLastError(ERROR_INTERNET_INVALID_OPERATION);
    return FALSE;
  }
  const Transfer& t = *r->transfer;
  const DWORD level = info_level & 0xFFFF;
  std::string value;
  switch (level) {
    case HTTP_QUERY_STATUS_CODE:
      value = std::to_string(t.status());
      break;
    case HTTP_QUERY_STATUS_TEXT: {
      // Takes what follows the second space; e.g. "HTTP/1.1 404 Not Found" gives "Not Found", and
      // a status line with fewer than two spaces gives an empty text.
      const std::string& status_line = t.head_lines().empty() ? std::string() : t.head_lines().front();
      size_t sp = status_line.find(' ');
      sp = sp == std::string::npos ? sp : status_line.find(' ', sp + 1);
      value = sp == std::string::npos ? std::string() : status_line.substr(sp + 1);
      break;
    }
    case HTTP_QUERY_CONTENT_LENGTH:
      value = HeaderValue(t, "Content-Length");
      break;
    case HTTP_QUERY_CONTENT_RANGE:
      value = HeaderValue(t, "Content-Range");
      break;
    case HTTP_QUERY_ETAG:
      value = HeaderValue(t, "ETag");
      break;
    case HTTP_QUERY_LAST_MODIFIED:
      value = HeaderValue(t, "Last-Modified");
      break;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
      // Each line ends in CRLF and a blank line closes the head.
      for (const auto& line : t.head_lines()) value += line + "\r\n";
      value += "\r\n";
      break;
    default:
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return FALSE;
  }
  // The absence marker from HeaderValue.
  if (!value.empty() && value[0] == '\x01') {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (info_level & HTTP_QUERY_FLAG_NUMBER) {
    char* end = nullptr;
    unsigned long v = std::strtoul(value.c_str(), &end, 10);
    // The buffer size is checked before the value, so a too-small buffer reports 4 bytes even for
    // a value that would not parse.
    if (!buffer_length || !buffer || *buffer_length < sizeof(DWORD)) {
      if (buffer_length) *buffer_length = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // The whole value must parse as a decimal number; text after it fails the query.
    if (value.empty() || !end || *end != '\0') {
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return FALSE;
    }
    // Values above 32 bits are cut to their low 32 bits.
    DWORD number = static_cast<DWORD>(v);
    std::memcpy(buffer, &number, sizeof number);
    *buffer_length = sizeof(DWORD);
    return TRUE;
  }
  return CopyOut(value, buffer, buffer_length);
}

DWORD InternetSetFilePointer(HINTERNET file, LONG distance, PLONG distance_high, DWORD move_method, DWORD_PTR) {
  auto r = Lookup<Request>(file, Node::Kind::Request);
  if (!r) return INVALID_SET_FILE_POINTER;
  if (!r->sent) {
    SetLastError(ERROR_INTERNET_INVALID_OPERATION);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t offset = distance;
  // Example: distance_high 1 and distance 0 give 4294967296; the low part is taken as unsigned.
  if (distance_high) offset = (static_cast<int64_t>(*distance_high) << 32) | static_cast<uint32_t>(distance);
  // Relative moves count from a pending seek not yet read, so two FILE_CURRENT moves of 10 from
  // position 0 reach 20.
  const int64_t current = r->seek_to >= 0 ? r->seek_to : r->position;
  int64_t target;
  switch (move_method) {
    case FILE_BEGIN: target = offset; break;
    case FILE_CURRENT: target = current + offset; break;
    case FILE_END:
      if (r->length < 0) {
        SetLastError(ERROR_INTERNET_INVALID_OPERATION);
        return INVALID_SET_FILE_POINTER;
      }
      // Example: length 1000 and offset -100 give 900.
      target = r->length + offset;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  // Targets before the start or, with a known length, past the end fail.
  if (target < 0 || (r->length >= 0 && target > r->length)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Nothing is fetched now; moving to the current position cancels any pending seek.
  r->seek_to = target == r->position ? -1 : target;
  if (distance_high) *distance_high = static_cast<LONG>(target >> 32);
  // The low 32 bits are returned, the high ones through distance_high.
  return static_cast<DWORD>(target);
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD to_read, LPDWORD read) {
  // A zero-byte read may pass a null buffer.
  if (!read || (!buffer && to_read > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *read = 0;
  std::shared_ptr<Node> node = Table().Get(HandleValue(file));
  if (!node || node->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<Transfer> t;
  if (node->kind == Node::Kind::Request) {
    auto r = std::static_pointer_cast<Request>(node);
    if (!r->sent) {
      SetLastError(ERROR_INTERNET_INVALID_OPERATION);
      return FALSE;
    }
    if (r->seek_to >= 0) {
      const int64_t target = r->seek_to;
      r->seek_to = -1;
      // A seek to exactly the end drops the transfer, and later reads return TRUE with 0 bytes.
      if (r->length >= 0 && target == r->length) {
        // Nothing left to read: no request needed.
        std::lock_guard<std::mutex> g(r->lock);
        r->transfer.reset();
        r->position = target;
        return TRUE;
      }
      // Any other target restarts the request with a range, which blocks until the new head
      // arrives.
      if (!StartHttp(*r, target)) return FALSE;
    }
    {
      std::lock_guard<std::mutex> g(r->lock);
      t = r->transfer;
    }
    if (!t) return TRUE;  // at the end
    ReadScope scope;
    bool ok;
    size_t got = t->Read(static_cast<char*>(buffer), to_read, &ok);
    // The position advances by the bytes delivered even when the read then fails.
    r->position += static_cast<int64_t>(got);
    *read = static_cast<DWORD>(got);
    if (!ok) {
      // A closed node counts as cancelled, as CloseTree aborts the transfer of a reader still
      // blocked in Read.
      SetLastError(t->aborted() || node->closed ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorFromCurl(t->result()));
      return FALSE;
    }
    return TRUE;
  }
  if (node->kind == Node::Kind::FtpFile) {
    auto f = std::static_pointer_cast<FtpFile>(node);
    {
      std::lock_guard<std::mutex> g(f->lock);
      t = f->transfer;
    }
    // The transfer was started by FtpOpenFileA, but bytes only move while a read drives it.
    ReadScope scope;
    bool ok;
    size_t got = t->Read(static_cast<char*>(buffer), to_read, &ok);
    *read = static_cast<DWORD>(got);
    if (!ok) {
      // Keeps the server's reply to the failed transfer for InternetGetLastResponseInfoA.
      t_last_response = t->last_reply();
      SetLastError(t->aborted() || node->closed ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorFromCurl(t->result()));
      return FALSE;
    }
    return TRUE;
  }
  SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  return FALSE;
}

BOOL FtpSetCurrentDirectoryA(HINTERNET connection, LPCSTR directory) {
  auto c = Lookup<Connection>(connection, Node::Kind::FtpConnection);
  if (!c) return FALSE;
  if (!directory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> folder;
  bool absolute;
  if (!ChangeFolder(*c, directory, folder, absolute)) {
    SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
    // A made-up refusal in FTP reply form, as no server command was sent.
    t_last_response = "550 No such directory.\r\n";
    return FALSE;
  }
  // libcurl logs in and changes into the folder of the probe URL, then transfers nothing, so a
  // missing folder fails here; the connection keeps its old folder unless the probe succeeded.
  Connection probe(Node::Kind::FtpConnection);
  probe.session = c->session;
  probe.server = c->server;
  probe.port = c->port;
  probe.folder = folder;
  probe.absolute = absolute;
  auto t = NewFtpTransfer(*c, FtpBase(probe));
  curl_easy_setopt(t->easy(), CURLOPT_NOBODY, 1L);
  if (!RunFtp(*c, t)) return FALSE;
  c->folder = folder;
  c->absolute = absolute;
  return TRUE;
}

BOOL FtpCommandA(HINTERNET connection, BOOL expect_response, DWORD, LPCSTR command, DWORD_PTR,
                 HINTERNET* command_handle) {
  auto c = Lookup<Connection>(connection, Node::Kind::FtpConnection);
  if (!c) return FALSE;
  if (command_handle) *command_handle = nullptr;
  // Only commands without a data connection are accepted, so expect_response must be FALSE.
  if (!command || !*command || expect_response) {
    // Commands that open a data connection are not supported here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Sent once libcurl has changed to the connection's current folder, as
  // on the one control connection of Windows.
  auto t = NewFtpTransfer(*c, FtpBase(*c));
  curl_easy_setopt(t->easy(), CURLOPT_NOBODY, 1L);
  curl_slist* quote = curl_slist_append(nullptr, command);
  // A command the server rejects fails the whole operation, which reports the extended error.
  curl_easy_setopt(t->easy(), CURLOPT_POSTQUOTE, quote);
  t->Watch(command);
  bool ok = RunFtp(*c, t);
  t_last_response = t->watched_reply();
  // The option is cleared before the list is freed so libcurl keeps no pointer into freed memory.
  curl_easy_setopt(t->easy(), CURLOPT_POSTQUOTE, nullptr);
  curl_slist_free_all(quote);
  if (!ok) return FALSE;
  // Remember an accepted restart offset for the next file transfer.
  long long offset = 0;
  char tail = 0;
  // sscanf returns 1 only when nothing follows the number: "REST 100" answered with 350 stores
  // 100, while "REST 100x" returns 2 and is ignored.
  if (strncasecmp(command, "REST ", 5) == 0 && std::sscanf(command + 5, "%lld%c", &offset, &tail) == 1 &&
      offset >= 0 && t->watched_reply().compare(0, 3, "350") == 0) {
    // Used by the next FtpOpenFileA on this connection, then cleared.
    c->pending_offset = offset;
  }
  return TRUE;
}

HINTERNET FtpOpenFileA(HINTERNET connection, LPCSTR file_name, DWORD access, DWORD, DWORD_PTR) {
  auto c = Lookup<Connection>(connection, Node::Kind::FtpConnection);
  if (!c) return nullptr;
  // Only reading is supported.
  if (!file_name || !*file_name || access != GENERIC_READ) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::string> folder;
  bool absolute;
  std::string name = file_name;
  std::string dir;
  // Example: "pub/a.bin" splits into "pub/" and "a.bin"; a name ending in a slash leaves an empty
  // name, which fails.
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) {
    dir = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
  }
  // The folder part is taken relative to the connection's current folder, which itself is not
  // changed.
  if (name.empty() || !ChangeFolder(*c, dir.empty() ? std::string() : dir, folder, absolute)) {
    SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
    return nullptr;
  }
  Connection where(Node::Kind::FtpConnection);
  where.server = c->server;
  where.port = c->port;
  where.folder = folder;
  where.absolute = absolute;
  // The file name is escaped as one path component and appended to the folder URL.
  const std::string url = FtpBase(where) + Escape(name);

  // The size first (SIZE); a missing file fails here.
  auto probe = NewFtpTransfer(*c, url);
  // A body-less run asks only for the size, so a missing file fails here before a handle exists.
  curl_easy_setopt(probe->easy(), CURLOPT_NOBODY, 1L);
  if (!RunFtp(*c, probe)) return nullptr;
  curl_off_t size = -1;
  // libcurl reports -1 when the size is unknown; that is stored as 0.
  curl_easy_getinfo(probe->easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);

  auto f = std::make_shared<FtpFile>();
  f->connection = c;
  f->size = size < 0 ? 0 : size;
  f->transfer = NewFtpTransfer(*c, url);
  // Binary transfer, with no line-end conversion.
  curl_easy_setopt(f->transfer->easy(), CURLOPT_TRANSFERTEXT, 0L);
  if (c->pending_offset > 0) {
    curl_easy_setopt(f->transfer->easy(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(c->pending_offset));
  }
  // The offset applies to this one file only and is cleared whether or not it was used.
  c->pending_offset = 0;
  // Registered with libcurl only; the download proceeds as InternetReadFile drives it.
  f->transfer->Start();
  return Insert(f, c);
}

DWORD FtpGetFileSize(HINTERNET file, LPDWORD size_high) {
  auto f = Lookup<FtpFile>(file, Node::Kind::FtpFile);
  if (!f) return 0xFFFFFFFFu;
  // Example: 5000000000 bytes give high 1 and low 705032704.
  if (size_high) *size_high = static_cast<DWORD>(static_cast<uint64_t>(f->size) >> 32);
  return static_cast<DWORD>(f->size & 0xFFFFFFFF);
}

BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD buffer_length) {
  if (!buffer_length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No error number is kept, so 0 is reported.
  if (error) *error = 0;
  const std::string& text = t_last_response;
  // Same size rules as CopyOut: needed size with the NUL on failure, length without it on success.
  if (!buffer || *buffer_length < text.size() + 1) {
    *buffer_length = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *buffer_length = static_cast<DWORD>(text.size());
  return TRUE;
}

}  // extern "C"
