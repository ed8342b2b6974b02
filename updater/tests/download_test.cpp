/*
 * Tests the downloader in two layers: first the pure helpers (splitting a URL object into folder
 * and file, pacing progress reports, checking Content-Range answers and choosing validators,
 * writing and reading resume records), then whole DownloadJob runs against loopback HTTP and FTP
 * servers in a temporary folder. Each fixture test creates a window whose procedure hands messages
 * to the job through g_job, so worker reports reach the Recorder, which turns each callback into
 * an Event. Run starts one job and pumps messages until a finished or error event has arrived and
 * the worker has ended; the helpers then read the result from the recorded events and the files
 * under "Download/". Resume cases first prepare a temporary file as described by Partial, then
 * check the resumed byte count, the stored file, that no .tmp or .resume file remains, and the
 * Range headers the server saw.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "download.h"
#include "resume_record.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "standin/wininet.h"
#include "testing/ftp_server.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using hall::testing::FtpServer;
using hall::testing::HttpServer;
using hall::testing::TempDir;
using hall::testing::WaitUntil;
using standin::win32::PumpUntil;

namespace {

// ---- Pure rules -----------------------------------------------------------------

TEST(SplitUrlObjectTest, TakesAFolderAndASafeFileName) {
  // One row per object: whether SplitUrlObject accepts it and the directory and file name it must
  // leave; every rejected row expects both to be empty.
  struct Case {
    const char* object;
    bool ok;
    const char* directory;
    const char* file;
  } cases[] = {
      {"/pkg/game.exe", true, "pkg/", "game.exe"},
      {"/game.exe", true, "", "game.exe"},
      {"game.exe", true, "", "game.exe"},
      {"//a/b/c.exe", true, "a/b/", "c.exe"},
      {"/a\\b/c.exe", true, "a\\b/", "c.exe"},
      {"/pkg/..\\..\\evil.exe", true, "pkg/..\\..\\", "evil.exe"},
      {"/乗/乗.exe", true, "乗/", "乗.exe"},  // the second byte of this character is '\'
      {"/pkg/乗", true, "pkg/", "乗"},
      {"", false, "", ""},
      {"/", false, "", ""},
      {"/pkg/", false, "", ""},
      {"/pkg\\", false, "", ""},
      {"/pkg/.", false, "", ""},
      {"/pkg/..", false, "", ""},
      {"/pkg/a\\..", false, "", ""},
      {"/pkg/c:evil.exe", false, "", ""},
      {"/pkg/game.exe:stream", false, "", ""},
      {"/pkg/a\x01.exe", false, "", ""},
      {"/p\r\nkg/a.exe", false, "", ""},
      {"/pkg/a\x7f.exe", false, "", ""},
  };
  // Both output fields start as "stale", so a rejected object must clear them rather than leave
  // whatever was there before.
  for (const Case& c : cases) {
    UrlParts parts;
    parts.object = c.object;
    parts.directory = "stale";
    parts.fileName = "stale";
    // Streaming the object into each expectation names the failing row in the test output.
    EXPECT_EQ(SplitUrlObject(parts), c.ok) << c.object;
    EXPECT_EQ(parts.directory, c.directory) << c.object;
    EXPECT_EQ(parts.fileName, c.file) << c.object;
  }
}

// Worked numbers: 11 reads of 10240 bytes make 112640 bytes in 1100 ms, and 112640 / 1100 = 102 in
// integer division, so the speed is bytes per millisecond; the second report repeats that figure,
// so the count restarts after each report.
TEST(ProgressMeterTest, ReportsOnceMoreThanASecondPassed) {
  // Reads of 10240 bytes every 100 ms: the first report comes with the 11th
  // read (1100 ms), the next 11 reads later; the clock may wrap.
  for (DWORD start : {0u, 0xFFFFFF00u}) {
    // With start 0xFFFFFF00 the timestamps pass 2^32 after the third read, so the same reports are
    // required across the wrap of the 32-bit clock.
    ProgressMeter meter(start);
    std::vector<int> reports;
    std::vector<int64_t> speeds;
    for (int i = 1; i <= 30; ++i) {
      // Preset to -1 so a report that leaves the speed unwritten shows up in the comparison.
      int64_t speed = -1;
      if (meter.Add(10240, start + 100u * static_cast<DWORD>(i), &speed)) {
        reports.push_back(i);
        speeds.push_back(speed);
      }
    }
    EXPECT_EQ(reports, (std::vector<int>{11, 22}));
    EXPECT_EQ(speeds, (std::vector<int64_t>{112640 / 1100, 112640 / 1100}));
  }
  // Exactly 1000 ms is not enough; at 1001 ms the 10000 bytes give 10000 / 1001 = 9.
  ProgressMeter exact(0);
  int64_t speed = 0;
  EXPECT_FALSE(exact.Add(5000, 1000, &speed));
  EXPECT_TRUE(exact.Add(5000, 1001, &speed));
  EXPECT_EQ(speed, 9);
}

// ContentRangeContinues accepts only a header that runs from the requested offset to the last byte
// of an entity of the recorded length; the false rows vary one part at a time, including an
// unknown total, a trailing space, the unsatisfied form and an offset equal to the length.
TEST(ResumeRecordTest, ContinuationsAndValidators) {
  struct Range {
    const char* header;
    int64_t from;
    int64_t length;
    bool continues;
  } ranges[] = {
      {"bytes 25000-59999/60000", 25000, 60000, true},
      {"bytes 0-59999/60000", 0, 60000, true},
      {"bytes 59999-59999/60000", 59999, 60000, true},
      {"bytes 1000-59999/60000", 25000, 60000, false},   // another place
      {"bytes 25000-59998/60000", 25000, 60000, false},  // not to the end
      {"bytes 25000-69999/70000", 25000, 60000, false},  // another entity
      {"bytes 25000-59999/*", 25000, 60000, false},
      {"bytes 25000-59999/60000 ", 25000, 60000, false},
      {"bytes */60000", 25000, 60000, false},
      {"", 25000, 60000, false},
      {"bytes 60000-59999/60000", 60000, 60000, false},
  };
  // The header and offset are printed with a failure so the row can be found.
  for (const Range& r : ranges) {
    EXPECT_EQ(ContentRangeContinues(r.header, r.from, r.length), r.continues) << r.header << " from " << r.from;
  }
  // A strong ETag is preferred; a weak one (W/ prefix) or none falls back to the Last-Modified
  // date, and with no date either the result is empty, meaning no validator.
  EXPECT_EQ(HttpValidator("\"abc\"", "Sat, 01 Jan 2000 00:00:00 GMT"), "\"abc\"");
  EXPECT_EQ(HttpValidator("W/\"abc\"", "Sat, 01 Jan 2000 00:00:00 GMT"), "Sat, 01 Jan 2000 00:00:00 GMT");
  EXPECT_EQ(HttpValidator("", "Sat, 01 Jan 2000 00:00:00 GMT"), "Sat, 01 Jan 2000 00:00:00 GMT");
  EXPECT_EQ(HttpValidator("W/\"abc\"", ""), "");
}

// A round trip of a record, with a non-ASCII URL, followed by inputs that must be refused on
// writing or on reading.
TEST(ResumeRecordTest, ReadsOnlyWhatItWrote) {
  TempDir dir;
  const std::string path = dir.WinPath() + "game.exe.tmp.resume";
  // The record lives beside the temporary file, its name extended by ".resume".
  EXPECT_EQ(ResumeRecordPath(dir.WinPath() + "game.exe.tmp"), path);
  const ResumeRecord record{"http://127.0.0.1/pkg/游戏.exe", "\"0123abcd\"", 60000};
  ASSERT_TRUE(WriteResumeRecord(path, record));
  EXPECT_EQ(ReadResumeRecord(path), record);
  // A successful write leaves no ".resume.new" file behind.
  EXPECT_FALSE(dir.Exists("game.exe.tmp.resume.new"));
  // What cannot be written back as it was is not written at all.
  EXPECT_FALSE(WriteResumeRecord(path, {"http://a/b", "\"x\"\r\nRange: bytes=0-", 5}));
  // The refused write creates no record file at all.
  EXPECT_FALSE(dir.Exists("game.exe.tmp.resume"));
  // A record without a validator is refused as well, since it could never prove the entity is the
  // same.
  EXPECT_FALSE(WriteResumeRecord(path, {"http://a/b", "", 5}));
  // Each text breaks one rule of the three-line form (URL, validator, decimal length, each ending
  // in a newline), and each must read back as no record.
  struct Damaged {
    const char* what;
    std::string text;
  } damaged[] = {
      {"empty", ""},
      {"no length", "http://a/b\n\"x\"\n"},
      {"length with a sign", "http://a/b\n\"x\"\n-5\n"},
      {"length with a tail", "http://a/b\n\"x\"\n5x\n"},
      {"a fourth line", "http://a/b\n\"x\"\n5\nmore\n"},
      {"no validator", "http://a/b\n\n5\n"},
      {"a control character", "http://a/b\n\"x\"\r\n5\n"},
      {"too large", std::string(9000, 'u') + "\n\"x\"\n5\n"},
  };
  for (const Damaged& d : damaged) {
    dir.Write("game.exe.tmp.resume", d.text);
    EXPECT_EQ(ReadResumeRecord(path), std::nullopt) << d.what;
  }
  // A missing file reads as no record too, not as an error.
  EXPECT_EQ(ReadResumeRecord(dir.WinPath() + "absent.resume"), std::nullopt);
}

// ---- Workers against loopback servers ----------------------------------------------

std::string Payload(size_t n, unsigned seed = 7) {
  // Bytes repeat every 256 positions through i * 131, and i >> 9 shifts the pattern every 512
  // bytes, so a slice joined at the wrong offset differs from the body; another seed gives a body
  // of the same size with other content.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed + (i >> 9)) & 0xFF);
  return s;
}

// One recorded callback; code holds the first value of a finished report or the code of an error.
struct Event {
  std::string kind;
  std::string url;
  int64_t code = 0;
  int64_t downloaded = 0;  // progress: as reported; start: the job's count (what was resumed)
  int64_t total = 0;
  int64_t speed = 0;
};

// Keeps every download callback in arrival order so tests can count kinds and inspect the first of
// each.
class Recorder : public DownloadEvents {
 public:
  // The third argument is not recorded.
  void OnFinished(const std::string& url, int32_t first, int64_t) override {
    events.push_back({"finished", url, first, 0, 0, 0});
    // Lets a test react inside the finished report, for example by starting another download.
    if (on_finished) on_finished(url);
  }
  void OnError(const std::string& url, int32_t code) override { events.push_back({"error", url, code, 0, 0, 0}); }
  void OnStart(const std::string& url) override {
    // Reads the job at the moment of the start report, so downloaded is the byte count the job
    // continues from.
    events.push_back({"start", url, 0, job->downloaded(), job->total(), 0});
  }
  void OnProgress(const std::string& url, int64_t downloaded, int64_t total, int64_t speed) override {
    events.push_back({"progress", url, 0, downloaded, total, speed});
  }
  void OnCheckTime(const std::string& a, const std::string& b) override {
    // Both strings go into the kind, so one comparison checks them.
    events.push_back({"checktime " + a + " " + b, "", 0, 0, 0, 0});
  }

  size_t Count(const std::string& kind) const {
    size_t n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
  }
  // True once either final report has arrived.
  bool Ended() const { return Count("finished") + Count("error") > 0; }
  const Event* First(const std::string& kind) const {
    for (const Event& e : events) {
      if (e.kind == kind) return &e;
    }
    return nullptr;
  }

  // Must point at the fixture's job before any start report arrives; SetUp sets it.
  DownloadJob* job = nullptr;
  std::vector<Event> events;
  std::function<void(const std::string&)> on_finished;
};

// The window procedure has no other path to the fixture's job; it is cleared in TearDown before
// the window is destroyed.
DownloadJob* g_job = nullptr;

// Messages the job recognises are consumed here; all others get default handling.
LRESULT CALLBACK ReportWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (g_job && g_job->Dispatch(msg, wparam)) return 0;
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

class DownloadTest : public ::testing::Test {
 protected:
  // Every test starts with fresh internet handles, a fast scaled clock and a new report window
  // wired to the recorder.
  void SetUp() override {
    standin::wininet::Reset();
    // Reading waits 100 ms between chunks on the stand-in clock; run it fast.
    standin::win32::SetClockMode(standin::win32::ClockMode::Scaled);
    standin::win32::SetClockScale(1000);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ReportWindowProc;
    wc.lpszClassName = "KestrupDownloadTest";
    RegisterClassA(&wc);
    // The window belongs to the test thread, so a report a worker sends to it runs only while this
    // thread retrieves messages.
    window_ = CreateWindowExA(0, "KestrupDownloadTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    recorder_.job = &job_;
    g_job = &job_;
  }
  void TearDown() override {
    // The job is stopped first so no worker is left sending to the window that is destroyed next.
    job_.Stop();
    g_job = nullptr;
    DestroyWindow(window_);
    standin::win32::ResetUser();
    standin::win32::ResetKernel();
    // Every internet handle opened during the test must have been closed by now.
    EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
    standin::wininet::Reset();
  }

  // Builds parts for the loopback HTTP server; SplitUrlObject fills directory and fileName, and an
  // object it refuses fails the test.
  UrlParts Http(const std::string& object) {
    UrlParts parts;
    parts.service = kUrlServiceHttp;
    parts.server = "127.0.0.1";
    parts.port = http_.port();
    parts.object = object;
    EXPECT_TRUE(SplitUrlObject(parts));
    return parts;
  }
  UrlParts Ftp(const FtpServer& server, const std::string& object, const std::string& password = "") {
    UrlParts parts;
    parts.service = kUrlServiceFtp;
    parts.server = "127.0.0.1";
    parts.port = server.port();
    parts.object = object;
    parts.user = server.user();
    // An empty password means the server's own, so a test can pass a wrong one.
    parts.password = password.empty() ? server.password() : password;
    EXPECT_TRUE(SplitUrlObject(parts));
    return parts;
  }

  // Runs one download to its report and until its worker has ended.
  void Run(const UrlParts& parts, bool resume = true) {
    // Clearing the events makes every helper below see only this run.
    recorder_.events.clear();
    // The URL string reported back is "url:" plus the object, which the tests compare against.
    job_.Start("url:" + parts.object, parts, dir_.WinPath(), window_, resume);
    // Waits for the final report and for the worker to end, with a 60-second limit.
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Ended() && !job_.Running(); }, std::chrono::seconds(60)));
  }
  // The single error code of a failed download, -1 when it did not fail.
  int64_t ErrorCode() const {
    const Event* e = recorder_.First("error");
    return e && recorder_.Count("error") == 1 && recorder_.Count("finished") == 0 ? e->code : -1;
  }
  bool Finished() const { return recorder_.Count("finished") == 1 && recorder_.Count("error") == 0; }
  int64_t Resumed() const {
    // -1 when no start report arrived, as happens for failures before the body.
    const Event* e = recorder_.First("start");
    return e ? e->downloaded : -1;
  }
  std::string Stored(const std::string& name) const { return dir_.Read("Download/" + name); }
  bool Exists(const std::string& name) const { return dir_.Exists("Download/" + name); }

  TempDir dir_;
  HttpServer http_;
  HWND window_ = nullptr;
  Recorder recorder_;
  // Declared after recorder_, so the recorder is built before the job and outlives it.
  DownloadJob job_{recorder_};
};

// ---- HTTP -------------------------------------------------------------------------------

TEST_F(DownloadTest, HttpFreshDownloadReportsStartProgressAndFinish) {
  // 150000 bytes take 15 reads of at most 10240 bytes.
  const std::string body = Payload(150000);
  http_.Serve("/pkg/game.exe", body);
  Run(Http("/pkg/game.exe"));
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Stored("game.exe"), body);
  EXPECT_FALSE(Exists("game.exe.tmp"));

  const auto& events = recorder_.events;
  EXPECT_EQ(events.front().kind, "start");
  EXPECT_EQ(events.front().url, "url:/pkg/game.exe");
  EXPECT_EQ(events.front().downloaded, 0);
  EXPECT_EQ(events.front().total, 150000);
  EXPECT_EQ(events.back().kind, "finished");
  EXPECT_EQ(events.back().code, 0);
  // 15 reads of at most 10240 bytes, 100 ms apart on the clock: at least one
  // report, never faster than the pace allows.
  ASSERT_GE(recorder_.Count("progress"), 1u);
  int64_t last = 0;
  for (const Event& e : events) {
    if (e.kind != "progress") continue;
    EXPECT_EQ(e.total, 150000);
    // Each report must show more bytes than the one before.
    EXPECT_GT(e.downloaded, last);
    // 10240 bytes per 100 ms is at most 102 bytes per millisecond.
    EXPECT_LE(e.speed, 10240 / 100);
    last = e.downloaded;
  }

  auto requests = http_.Requests();
  // A fresh download makes one request and asks for no range.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // Header names are looked up in lower case.
  EXPECT_EQ(requests[0].headers["user-agent"], "Http Downloader");
  EXPECT_EQ(requests[0].headers["accept"], "*/*");
  EXPECT_EQ(requests[0].headers.count("range"), 0u);
}

// How the temporary file of a case came to be.
enum class Partial {
  None,         // there is none
  Interrupted,  // a first download ended short (its record beside it)
  Whole,        // a first download was complete but could not be moved into place
  Leftover,     // bytes of unknown origin, without a record
};

// A partial download is continued only when it is the beginning of the very
// entity the server offers now, and only with the 206 that continues it.
TEST_F(DownloadTest, HttpResumesOnlyTheBeginningOfTheSameEntity) {
  using V = HttpServer::Validator;
  // Both bodies are 60000 bytes, so only the validator tells the replaced package apart.
  const std::string body = Payload(60000);
  const std::string replaced = Payload(60000, 99);  // a new package of the same name and size
  struct Case {
    const char* name;
    Partial partial;
    HttpServer::Behaviour first;  // the server during the first download
    std::string served;           // the server's bytes for the second download
    HttpServer::Behaviour second;
    bool other_url;  // the second download has another URL with the same file name
    bool resume;
    int64_t resumed;
    bool ranged;      // the second download asked for the rest, if the entity is the same
    // Requests counted from the start of the second download only.
    size_t requests;  // of the second download
  } cases[] = {
      {"interrupted, the same entity", Partial::Interrupted, {}, body, {}, false, true, 25000, true, 1},
      {"interrupted, the same entity by its date", Partial::Interrupted, {.validator = V::LastModified}, body,
       {.validator = V::LastModified}, false, true, 25000, true, 1},
      {"interrupted, replaced on the server", Partial::Interrupted, {}, replaced, {}, false, true, 0, true, 1},
      {"interrupted, replaced on a server that dates it", Partial::Interrupted, {.validator = V::LastModified},
       replaced, {.validator = V::LastModified}, false, true, 0, true, 1},
      {"interrupted, the server ignores Range", Partial::Interrupted, {}, body, {.ignore_range = true}, false, true, 0,
       true, 1},
      {"interrupted, a 206 from another place", Partial::Interrupted, {}, body, {.range_from = 1000}, false, true, 0,
       true, 2},
      {"interrupted, no validator", Partial::Interrupted, {.validator = V::None}, body, {.validator = V::None}, false,
       true, 0, false, 1},
      {"interrupted, another URL", Partial::Interrupted, {}, body, {}, true, true, 0, false, 1},
      {"interrupted, description: always afresh", Partial::Interrupted, {}, body, {}, false, false, 0, false, 1},
      {"whole, the same entity", Partial::Whole, {}, body, {}, false, true, 60000, false, 1},
      {"whole, replaced on the server", Partial::Whole, {}, replaced, {}, false, true, 0, false, 1},
      {"a leftover without a record", Partial::Leftover, {}, body, {}, false, true, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row uses its own file name (c0.exe, c1.exe, …) so files left by one row cannot affect
    // another.
    const std::string name = "c" + std::to_string(&c - cases) + ".exe";
    const std::string path = "/pkg/" + name;
    // The first download always gets the original body.
    http_.Serve(path, body);
    HttpServer::Behaviour first = c.first;
    switch (c.partial) {
      case Partial::None:
        break;
      case Partial::Interrupted:
        // The server closes after 25000 bytes, leaving a 25000-byte temporary file and its record.
        first.close_after = 25000;
        http_.SetBehaviour(path, first);
        Run(Http(path));
        ASSERT_EQ(ErrorCode(), kDownloadIncomplete);
        break;
      case Partial::Whole:
        http_.SetBehaviour(path, first);
        // A folder holding the final name makes the move fail, so the complete 60000-byte
        // temporary file stays; the folder is removed again before the second run.
        dir_.Write("Download/" + name + "/inside", "a folder holds the name");
        Run(Http(path));
        ASSERT_EQ(ErrorCode(), kDownloadStoreFailed);
        std::filesystem::remove_all(dir_.File("Download/" + name));
        break;
      case Partial::Leftover:
        // 25000 correct bytes but no record, so nothing proves where they came from.
        dir_.Write("Download/" + name + ".tmp", body.substr(0, 25000));
        break;
    }
    http_.Serve(path, c.served);
    http_.SetBehaviour(path, c.second);
    // Taken after the second behaviour is set, so it is the validator the second download sees.
    const std::string validator = http_.ValidatorLine(path);
    const std::string moved = "/old/" + name;
    if (c.other_url) http_.Serve(moved, c.served);
    const size_t before = http_.RequestCount();
    Run(Http(c.other_url ? moved : path), c.resume);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Resumed(), c.resumed);
    EXPECT_EQ(Stored(name), c.served);
    EXPECT_FALSE(Exists(name + ".tmp"));
    EXPECT_FALSE(Exists(name + ".tmp.resume"));
    auto requests = http_.Requests();
    // Two requests only when a 206 answers from another offset: the job asks again for the whole
    // file.
    ASSERT_EQ(requests.size(), before + c.requests);
    auto& asked = requests[before].headers;
    // With the interrupted file at 25000 bytes the expected header is "bytes=25000-"; rows with
    // ranged false expect none.
    EXPECT_EQ(asked.count("range") ? asked["range"] : "", c.ranged ? "bytes=25000-" : "");
    if (c.ranged && c.partial == Partial::Interrupted && c.served == body) {
      // The validator line is "Name: value"; skipping the colon and the following space leaves the
      // value If-Range must carry.
      EXPECT_EQ(asked["if-range"], validator.substr(validator.find(':') + 2));
    }
    if (c.requests > 1) {
      // The repeated request asks for the whole file.
      EXPECT_EQ(requests.back().headers.count("range"), 0u);  // asked again, whole
    }
  }
}

// A package behind a redirect is fetched from where it went, and resumed
// there.
TEST_F(DownloadTest, HttpFollowsARedirectToThePackage) {
  // Four requests in all: redirect and mirror in the first run, redirect and ranged mirror in the
  // second.
  const std::string body = Payload(60000);
  http_.Serve("/pkg/game.exe", "moved");
  http_.SetBehaviour("/pkg/game.exe", {.redirect_to = "/mirror/game.exe"});
  http_.Serve("/mirror/game.exe", body);
  http_.SetBehaviour("/mirror/game.exe", {.close_after = 25000});
  Run(Http("/pkg/game.exe"));
  EXPECT_EQ(ErrorCode(), kDownloadIncomplete);
  http_.SetBehaviour("/mirror/game.exe", {});
  Run(Http("/pkg/game.exe"));
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Resumed(), 25000);
  EXPECT_EQ(Stored("game.exe"), body);
  auto requests = http_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].target, "/mirror/game.exe");
  // The resume is asked of the mirror, the place the redirect led to.
  EXPECT_EQ(requests[3].headers["range"], "bytes=25000-");
}

TEST_F(DownloadTest, HttpFailuresStoreNothing) {
  const std::string body = Payload(30000);
  http_.Serve("/pkg/fail.exe", body);
  http_.Serve("/pkg/chunked.exe", body);
  // A 500 and a 204 are both bad statuses; a chunked answer carries no length, which is a length
  // failure.
  http_.SetBehaviour("/pkg/fail.exe", {.force_status = 500});
  http_.SetBehaviour("/pkg/chunked.exe", {.chunked = true});
  http_.Serve("/pkg/moved.exe", body);
  http_.SetBehaviour("/pkg/moved.exe", {.force_status = 204});
  // Lengths that are not plain digits.
  const char* lengths[] = {"30000x", "+30000", "0x7530", "30000.0"};
  for (size_t i = 0; i < std::size(lengths); ++i) {
    const std::string path = "/pkg/length" + std::to_string(i) + ".exe";
    http_.Serve(path, body);
    http_.SetBehaviour(path, {.length_header = lengths[i]});
  }
  struct Case {
    const char* object;
    int64_t code;
  } cases[] = {
      {"/pkg/missing.exe", kDownloadNotFound},
      {"/pkg/fail.exe", kDownloadBadStatus},
      {"/pkg/moved.exe", kDownloadBadStatus},
      {"/pkg/chunked.exe", kDownloadLengthFailed},
      {"/pkg/length0.exe", kDownloadLengthFailed},
      {"/pkg/length1.exe", kDownloadLengthFailed},
      {"/pkg/length2.exe", kDownloadLengthFailed},
      {"/pkg/length3.exe", kDownloadLengthFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // Every case fails before the body, so no start report and no files.
    Run(Http(c.object));
    EXPECT_EQ(ErrorCode(), c.code);
    EXPECT_EQ(recorder_.Count("start"), 0u);
    // Dropping the five characters "/pkg/" leaves the file name.
    const std::string name = std::string(c.object).substr(5);
    EXPECT_FALSE(Exists(name));
    EXPECT_FALSE(Exists(name + ".tmp"));
  }

  // A failing answer leaves an earlier partial download as it was.
  dir_.Write("Download/fail.exe.tmp", body.substr(0, 1000));
  Run(Http("/pkg/fail.exe"));
  EXPECT_EQ(ErrorCode(), kDownloadBadStatus);
  // The 1000 bytes written above are unchanged and no final file appears.
  EXPECT_EQ(Stored("fail.exe.tmp"), body.substr(0, 1000));
  EXPECT_FALSE(Exists("fail.exe"));
}

TEST_F(DownloadTest, HttpRefusedConnection) {
  // Binding to port 0 takes a free port, and closing the socket leaves that port with no listener,
  // so the connection is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // nothing listens there now
  UrlParts parts = Http("/pkg/game.exe");
  parts.port = ntohs(addr.sin_port);
  Run(parts);
  // A refused connection reports the send failure and creates no temporary file.
  EXPECT_EQ(ErrorCode(), kDownloadSendFailed);
  EXPECT_FALSE(Exists("game.exe.tmp"));
}

TEST_F(DownloadTest, HttpsSpeaksTlsToTheServer) {
  // A server that answers in clear text: a TLS client cannot go on, so the
  // request fails instead of taking the clear answer as the file.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Reads whatever the client sends first, then answers with clear HTTP; each wait is capped at 20
  // seconds so the thread ends even without a client.
  std::thread server([fd] {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return;
    int client = accept(fd, nullptr, nullptr);
    char hello[512];
    p = {client, POLLIN, 0};
    if (poll(&p, 1, 20000) == 1 && read(client, hello, sizeof hello) > 0) {
      const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nplain";
      (void)!send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
    }
    close(client);
  });
  UrlParts parts = Http("/pkg/game.exe");
  parts.port = ntohs(addr.sin_port);
  parts.secure = true;
  Run(parts);
  // The thread is joined before its listening socket is closed.
  server.join();
  close(fd);
  // The clear answer must not be stored as the 5-byte file.
  EXPECT_EQ(ErrorCode(), kDownloadSendFailed);
  EXPECT_FALSE(Exists("game.exe"));
}

TEST_F(DownloadTest, HttpServerClosingMidBodyKeepsThePartForTheResume) {
  const std::string body = Payload(80000);
  http_.Serve("/pkg/game.exe", body);
  // The server closes after 33333 bytes; those bytes stay in the temporary file for the next run.
  http_.SetBehaviour("/pkg/game.exe", {.close_after = 33333});
  Run(Http("/pkg/game.exe"));
  EXPECT_EQ(ErrorCode(), kDownloadIncomplete);
  EXPECT_EQ(recorder_.Count("start"), 1u);
  EXPECT_FALSE(Exists("game.exe"));
  EXPECT_EQ(Stored("game.exe.tmp"), body.substr(0, 33333));

  http_.SetBehaviour("/pkg/game.exe", {});
  Run(Http("/pkg/game.exe"));
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Resumed(), 33333);
  EXPECT_EQ(Stored("game.exe"), body);
  // The resume asks from exactly the stored length.
  EXPECT_EQ(http_.Requests().back().headers["range"], "bytes=33333-");
}

TEST_F(DownloadTest, AFinishedFileThatCannotBeMovedIntoPlaceIsAnError) {
  const std::string body = Payload(5000);
  http_.Serve("/pkg/game.exe", body);
  dir_.Write("Download/game.exe/inside", "a folder holds the name");
  Run(Http("/pkg/game.exe"));
  EXPECT_EQ(ErrorCode(), kDownloadStoreFailed);
  // The move fails, but the complete temporary file is kept.
  EXPECT_EQ(Stored("game.exe.tmp"), body);  // complete, and kept
}

TEST_F(DownloadTest, UrlsThatNameNoDownloadReportErrorZeroAtOnce) {
  UrlParts none;
  // A service that is neither HTTP nor FTP.
  none.service = 0x1000 + 2;  // e.g. mailto
  none.object = "/x.exe";
  // Only the file-name fields matter here; the result is not checked.
  SplitUrlObject(none);
  UrlParts unsafe = Http("/pkg/game.exe");
  // A safe split with its file name cleared stands for an object no file can be made from.
  unsafe.fileName.clear();
  for (const UrlParts& parts : {none, unsafe}) {
    recorder_.events.clear();
    job_.Start("url", parts, dir_.WinPath(), window_);
    ASSERT_EQ(recorder_.events.size(), 1u);  // reported inside Start
    EXPECT_EQ(ErrorCode(), kDownloadNotStarted);
    EXPECT_FALSE(job_.Running());
  }
  recorder_.events.clear();
  // An empty URL reports nothing and sends no request.
  job_.Start("", Http("/pkg/game.exe"), dir_.WinPath(), window_);
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_EQ(http_.RequestCount(), 0u);
}

TEST_F(DownloadTest, ANewDownloadCanStartFromTheFinishedHandler) {
  const std::string first = Payload(20000, 1);
  const std::string second = Payload(30000, 2);
  http_.Serve("/pkg/update.xml", first);
  http_.Serve("/pkg/game.exe", second);
  // Starts the second download from within the first one's finished report.
  recorder_.on_finished = [&](const std::string& url) {
    if (url == "url:/pkg/update.xml") job_.Start("url:/pkg/game.exe", Http("/pkg/game.exe"), dir_.WinPath(), window_);
  };
  // The first download runs without resume; the second uses the default.
  job_.Start("url:/pkg/update.xml", Http("/pkg/update.xml"), dir_.WinPath(), window_, false);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("finished") == 2 && !job_.Running(); }, std::chrono::seconds(60)));
  EXPECT_EQ(recorder_.Count("error"), 0u);
  EXPECT_EQ(Stored("update.xml"), first);
  EXPECT_EQ(Stored("game.exe"), second);
}

// A download replaced while its last report waits to be handled: that
// report belongs to no current download and reaches no handler.
TEST_F(DownloadTest, AReplacedDownloadsLastReportIsDropped) {
  http_.Serve("/pkg/first.exe", Payload(3000, 1));
  http_.Serve("/pkg/second.exe", Payload(4000, 2));
  job_.Start("url:first", Http("/pkg/first.exe"), dir_.WinPath(), window_);
  // Hand over the first worker's reports until the one it sends waits with
  // the file already in place: its last one.
  bool last_waits = false;
  for (int round = 0; round < 100 && !last_waits; ++round) {
    // Waits until a worker report is pending for this thread without handling it.
    ASSERT_TRUE(WaitUntil([] { return (GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) != 0; }));
    // Once the final file exists, the pending report is the first download's last one.
    last_waits = Exists("first.exe");
    if (!last_waits) {
      MSG msg;
      // Peeking handles pending sent messages, which runs that report.
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // runs the report sent to this thread
    }
  }
  ASSERT_TRUE(last_waits);
  const size_t before = recorder_.events.size();
  // Replaces the first download while its last report is still waiting.
  job_.Start("url:second", Http("/pkg/second.exe"), dir_.WinPath(), window_);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("finished") + recorder_.Count("error") > 0 && !job_.Running(); },
                        std::chrono::seconds(60)));
  // Handles whatever is left so a late report from the first download would be recorded.
  standin::win32::PumpUntilIdle();
  // Every event after the replacement must belong to the second download.
  for (size_t i = before; i < recorder_.events.size(); ++i) {
    EXPECT_EQ(recorder_.events[i].url, "url:second") << recorder_.events[i].kind;
  }
  EXPECT_EQ(recorder_.Count("finished"), 1u);
  EXPECT_EQ(Stored("second.exe"), Payload(4000, 2));
}

TEST_F(DownloadTest, UnsentMessagesAreHandledAndOthersPassOn) {
  const char* texts[] = {"a", "b"};
  // The check-time message carries two strings through WPARAM and is handled at once, returning 0.
  EXPECT_EQ(SendMessageA(window_, DownloadMessageIds().checkTime, reinterpret_cast<WPARAM>(texts), 0), 0);
  ASSERT_EQ(recorder_.events.size(), 1u);
  EXPECT_EQ(recorder_.events[0].kind, "checktime a b");
  // A report that no running worker sent is dropped.
  DownloadNotice forged;
  forged.url = "url";
  // Its source points to itself, not to any worker the job started.
  forged.source = &forged;
  // The message is consumed (true) but produces no event.
  EXPECT_TRUE(job_.Dispatch(DownloadMessageIds().finished, reinterpret_cast<WPARAM>(&forged)));
  EXPECT_EQ(recorder_.events.size(), 1u);
  // A message the job does not know returns false so the window can pass it on.
  EXPECT_FALSE(job_.Dispatch(WM_USER, 0));
}

// ---- Stopping ---------------------------------------------------------------------------

TEST_F(DownloadTest, StoppingAWorkerBlockedInARead) {
  const std::string body = Payload(100000);
  http_.Serve("/pkg/game.exe", body);
  // The server stops sending after 30000 bytes, leaving the worker blocked in a read.
  http_.SetBehaviour("/pkg/game.exe", {.stall_after = 30000});
  job_.Start("url", Http("/pkg/game.exe"), dir_.WinPath(), window_);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("start") == 1 && standin::wininet::ReadsInProgress() == 1; }));
  // Stop must return although the read never completes, and close every handle.
  job_.Stop();
  EXPECT_FALSE(job_.Running());
  EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
  standin::win32::PumpUntilIdle();
  // A stopped download reports neither finished nor error.
  EXPECT_FALSE(recorder_.Ended());
  // What arrived stays for a resume.
  const std::string part = Stored("game.exe.tmp");
  EXPECT_EQ(part, body.substr(0, part.size()));
  EXPECT_FALSE(Exists("game.exe"));
  // Lets the stalled server connection finish so the server can shut down.
  http_.ReleaseStalled();
}

TEST_F(DownloadTest, StoppingAWorkerWaitingForItsReportToBeHandled) {
  http_.Serve("/pkg/game.exe", Payload(50000));
  job_.Start("url", Http("/pkg/game.exe"), dir_.WinPath(), window_);
  // The worker sends its start report; this thread does not handle it yet.
  ASSERT_TRUE(WaitUntil([] { return (GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) != 0; }));
  // Stop must end a worker still waiting for its first report to be handled; that report is never
  // recorded.
  job_.Stop();
  EXPECT_FALSE(job_.Running());
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(DownloadTest, StoppingAWorkerInItsPauseWhileTheClockStandsStill) {
  http_.Serve("/pkg/game.exe", Payload(50000));
  // With the clock stopped the pause between reads never ends on its own.
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  job_.Start("url", Http("/pkg/game.exe"), dir_.WinPath(), window_);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("start") == 1; }));
  job_.Stop();  // the pause would never end by itself
  EXPECT_FALSE(job_.Running());
  standin::win32::PumpUntilIdle();
  // Only the start report remains.
  EXPECT_EQ(recorder_.events.size(), 1u);
}

// ---- FTP -------------------------------------------------------------------------------------

class FtpDownloadTest : public DownloadTest {
 protected:
  // The server's root folder holds pkg/game.exe with 70000 bytes.
  void SetUp() override {
    DownloadTest::SetUp();
    body_ = Payload(70000, 3);
    root_.Write("pkg/game.exe", body_);
  }
  TempDir root_;
  std::string body_;
};

// As over HTTP: only the beginning of the same file (its modification time
// and size) is continued.
TEST_F(FtpDownloadTest, FreshAndResumedDownloads) {
  // Three servers on the same root: one cutting transfers at 35000 bytes, one that resumes, one
  // that cannot.
  FtpServer truncating(root_.path(), FtpServer::Mode::Truncating);
  FtpServer resumable(root_.path(), FtpServer::Mode::Resumable);
  FtpServer no_resume(root_.path(), FtpServer::Mode::NoResume);
  const std::string replaced = Payload(70000, 98);
  // Kept so every row restores the same modification time, making the file the same by time and
  // size.
  const auto served = std::filesystem::last_write_time(root_.File("pkg/game.exe"));
  struct Case {
    const char* name;
    Partial partial;
    const FtpServer& server;
    bool replace;  // the file on the server is replaced before the second download
    bool resume;
    int64_t resumed;
  } cases[] = {
      {"fresh", Partial::None, resumable, false, true, 0},
      {"interrupted, the same file", Partial::Interrupted, resumable, false, true, 35000},
      {"interrupted, replaced on the server", Partial::Interrupted, resumable, true, true, 0},
      {"interrupted, on a server that cannot resume", Partial::Interrupted, no_resume, false, true, 0},
      {"interrupted, description: always afresh", Partial::Interrupted, resumable, false, false, 0},
      {"whole, the same file", Partial::Whole, resumable, false, true, 70000},
      {"a leftover without a record", Partial::Leftover, resumable, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share game.exe, so the files of the previous row are removed first.
    for (const char* left : {"game.exe", "game.exe.tmp", "game.exe.tmp.resume"}) {
      std::filesystem::remove(dir_.File(std::string("Download/") + left));
    }
    root_.Write("pkg/game.exe", body_);
    std::filesystem::last_write_time(root_.File("pkg/game.exe"), served);
    if (c.partial == Partial::Interrupted || c.partial == Partial::Whole) {
      Run(Ftp(truncating, "/pkg/game.exe"));
      ASSERT_EQ(ErrorCode(), kDownloadIncomplete);
    }
    // After the truncated run the record exists; the temporary file is then filled to the full
    // 70000 bytes.
    if (c.partial == Partial::Whole) dir_.Write("Download/game.exe.tmp", body_);
    if (c.partial == Partial::Leftover) dir_.Write("Download/game.exe.tmp", body_.substr(0, 35000));
    std::string expected = body_;
    if (c.replace) {
      expected = replaced;
      root_.Write("pkg/game.exe", replaced);
      // Same size as before, so only the later modification time marks the file as replaced.
      std::filesystem::last_write_time(root_.File("pkg/game.exe"), served + std::chrono::hours(1));
    }
    Run(Ftp(c.server, "/pkg/game.exe"), c.resume);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Resumed(), c.resumed);
    EXPECT_EQ(Stored("game.exe"), expected);
    EXPECT_FALSE(Exists("game.exe.tmp"));
    EXPECT_FALSE(Exists("game.exe.tmp.resume"));
  }
  // A file in the login folder itself.
  root_.Write("top.exe", body_.substr(0, 3000));
  Run(Ftp(resumable, "/top.exe"));
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Stored("top.exe"), body_.substr(0, 3000));
}

TEST_F(FtpDownloadTest, FolderLoginAndFileFailures) {
  FtpServer server(root_.path(), FtpServer::Mode::Resumable);
  struct Case {
    const char* name;
    UrlParts parts;
    int64_t code;
  } cases[] = {
      {"missing folder", Ftp(server, "/nowhere/game.exe"), kDownloadFtpFolderFailed},
      {"wrong password", Ftp(server, "/pkg/game.exe", "wrong"), kDownloadFtpFolderFailed},
      {"missing file", Ftp(server, "/pkg/absent.exe"), kDownloadCreateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.parts);
    EXPECT_EQ(ErrorCode(), c.code);
    EXPECT_FALSE(Exists(c.parts.fileName));
    EXPECT_FALSE(Exists(c.parts.fileName + ".tmp"));
  }
}

TEST_F(FtpDownloadTest, ATruncatedTransferIsAnErrorAndTheResumeCompletesIt) {
  {
    FtpServer truncating(root_.path(), FtpServer::Mode::Truncating);
    Run(Ftp(truncating, "/pkg/game.exe"));
    EXPECT_EQ(ErrorCode(), kDownloadIncomplete);
    EXPECT_FALSE(Exists("game.exe"));
    EXPECT_EQ(Stored("game.exe.tmp"), body_.substr(0, 35000));
  }
  FtpServer resumable(root_.path(), FtpServer::Mode::Resumable);
  Run(Ftp(resumable, "/pkg/game.exe"));
  ASSERT_TRUE(Finished());
  // The resume continues from the 35000 bytes the truncated transfer left.
  EXPECT_EQ(Resumed(), 35000);
  EXPECT_EQ(Stored("game.exe"), body_);
}

}  // namespace
