// Chat history through the history manager against the same statements
// through the plain SQLite C API, in one run, on histories of 1,000, 10,000
// and 100,000 lines kept on disk and on tmpfs.
//
// Page: the viewer's first page, 20 lines from offset 0 (open the friend's
// file, create the table when missing, select, read the rows into records,
// close). The manager also turns the texts back into GBK, as it must.
// Append: one line stored (open, create, insert, close); the manager is
// given the line in GBK, the reference the same line in UTF-8.
//
// Each benchmark runs rounds of a batch of calls of each side in turn (the
// side that goes first alternates) and keeps each round's time per call. The
// summary prints the medians over the rounds and the median of the rounds'
// ratios ours / reference. Both sides must read the same rows (pages) and
// leave the same rows in their files (appends), else the benchmark fails.
//
// Google Benchmark's options apply (--benchmark_filter=Page/tmpfs,
// --benchmark_repetitions=N for more rounds); any other option, or a filter
// that matches nothing, is an error.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "KvMottrel/SQLite/Connector.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/UserData.h"
#include "standin/hall.h"
#include "testing/bench_times.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using hall::testing::Median;

const char kCreate[] =
    "CREATE TABLE IF NOT EXISTS [chat_history] ([From] VARCHAR(32), [To] VARCHAR(32), [Time] "
    "INTEGER default 0, [Message] VARCHAR(512))";
const char kInsert[] = "INSERT INTO [chat_history] VALUES(:strFrom, :strTo, :nTime, :strMessage )";
const char kPage[] = "SELECT [chat_history].* FROM [chat_history] LIMIT :nLimit Offset :nOffset";

constexpr uint32_t kUser = 10001;
constexpr int kPageLines = 20;
// Short rounds and many of them: on a busy machine a round that another
// process cuts into is one of many, and the two sides of a round run within
// a few milliseconds of each other.
constexpr int kPageBatch = 10;
constexpr int kTmpfsAppendBatch = 4;
constexpr int kRounds = 101;
// A line stored on disk waits for the disk: fewer rounds of one call.
constexpr int kDiskAppendRounds = 41;
constexpr long kTmpfsMagic = 0x01021994;

// ---- Lines ----------------------------------------------------------------------

// UTF-8 text of GBK text, by the C library (not by the code under test).
std::string Utf8(const std::string& gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK converter");
  std::string out(gbk.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size(), out_left = out.size();
  char* dst = out.data();
  size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("text that is not GBK");
  out.resize(out.size() - out_left);
  return out;
}

// Line `i` of every history, in GBK (the program's literals are GBK).
ChatHistoryRecord GbkLine(int i) {
  static const char* const kNames[] = {"小明", "张三丰"};
  static const char* const kMessages[] = {
      "今天晚上一起打牌吗？八点在老地方见。",
      "好的，我先吃饭，等会儿上线。",
      "ok, see you at 8",
      "这局你出得太快了，下次慢一点 :) 不过还是赢了，哈哈哈！",
  };
  return {kNames[i % 2], kNames[(i + 1) % 2], 1700000000 + i,
          std::string(kMessages[i % 4]) + " #" + std::to_string(i)};
}

// The same line in UTF-8, as the file holds it.
ChatHistoryRecord Line(int i) {
  ChatHistoryRecord line = GbkLine(i);
  return {Utf8(line.From), Utf8(line.To), line.Time, Utf8(line.Message)};
}

bool SameLines(const ChatHistoryList& a, const ChatHistoryList& b) {
  auto same = [](const ChatHistoryRecord& x, const ChatHistoryRecord& y) {
    return x.From == y.From && x.To == y.To && x.Time == y.Time && x.Message == y.Message;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// ---- The reference: the plain SQLite C API ---------------------------------------
// (Its calls stay out of line, so that a profile tells the two sides apart.)

struct Db {
  explicit Db(const std::string& path) {
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
  }
  ~Db() { sqlite3_close(db); }
  void Check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
      throw std::runtime_error(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
  }
  sqlite3_stmt* Prepare(const char* sql) const {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
    return st;
  }
  sqlite3* db = nullptr;
};

void BindLine(const Db& db, sqlite3_stmt* st, const ChatHistoryRecord& line) {
  auto text = [&](int i, const std::string& s) {
    db.Check(sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
  };
  text(1, line.From);
  text(2, line.To);
  db.Check(sqlite3_bind_int64(st, 3, line.Time));
  text(4, line.Message);
}

[[gnu::noinline]] void ReferenceAppend(const std::string& path, const ChatHistoryRecord& line) {
  Db db(path);
  db.Check(sqlite3_exec(db.db, kCreate, nullptr, nullptr, nullptr));
  sqlite3_stmt* st = db.Prepare(kInsert);
  BindLine(db, st, line);
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  db.Check(rc);
}

// Every row from `offset` on (all of them with limit -1), as stored.
[[gnu::noinline]] void ReferenceSelect(const std::string& path, int limit, int offset, ChatHistoryList& rows) {
  rows.clear();
  Db db(path);
  db.Check(sqlite3_exec(db.db, kCreate, nullptr, nullptr, nullptr));
  sqlite3_stmt* st = db.Prepare(kPage);
  db.Check(sqlite3_bind_int(st, 1, limit));
  db.Check(sqlite3_bind_int(st, 2, offset));
  auto text = [st](int i, std::string& out) {
    if (const unsigned char* t = sqlite3_column_text(st, i)) {
      out.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
  };
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ChatHistoryRecord r;
    text(0, r.From);
    text(1, r.To);
    r.Time = sqlite3_column_int64(st, 2);
    text(3, r.Message);
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  db.Check(rc);
}

// A history of `lines` lines, written in one transaction.
void Seed(const std::string& path, int lines) {
  Db db(path);
  db.Check(sqlite3_exec(db.db, kCreate, nullptr, nullptr, nullptr));
  db.Check(sqlite3_exec(db.db, "BEGIN", nullptr, nullptr, nullptr));
  sqlite3_stmt* st = db.Prepare(kInsert);
  for (int i = 0; i < lines; ++i) {
    BindLine(db, st, Line(i));
    db.Check(sqlite3_step(st));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  db.Check(sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr));
}

// ---- Where the histories lie -------------------------------------------------------

// A folder of its own below `base`, removed at the end.
class Storage {
 public:
  Storage(std::string name, const std::string& base, bool tmpfs) : name_(std::move(name)) {
    struct statfs fsInfo {};
    if (statfs(base.c_str(), &fsInfo) != 0 || (fsInfo.f_type == kTmpfsMagic) != tmpfs) {
      throw std::runtime_error(base + (tmpfs ? " is not on tmpfs" : " is not on disk"));
    }
    std::string tmpl = base + "/hall-history-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + base);
    root_ = tmpl;
  }
  ~Storage() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::string& name() const { return name_; }
  // The program folder of the manager's side.
  std::string WinRoot() const { return hall::testing::ToWinPath(root_) + "\\"; }
  // The manager's file for a friend, and the reference's own file.
  std::string HistoryFile(uint32_t friendID) const {
    return Folder("Profile/" + std::to_string(kUser) + "/ChatHistory") + "/" + std::to_string(friendID) +
           ".data";
  }
  std::string ReferenceFile(int lines) const { return Folder("reference") + "/" + std::to_string(lines) + ".data"; }

 private:
  std::string Folder(const std::string& relative) const {
    std::string folder = root_ + "/" + relative;
    fs::create_directories(folder);
    return folder;
  }
  std::string name_;
  std::string root_;
};

// ---- Rounds ----------------------------------------------------------------------------

struct Samples {
  std::vector<double> ours_us, reference_us, ratios;
};
std::map<std::string, Samples> g_samples;
CFriendChatHistoryManager* g_history = nullptr;

// One call of each side first, untimed (what either does once per process,
// and the file's pages in the cache); then one round per iteration: `batch`
// calls of each side in turn, the side that goes first alternating. Keeps
// each side's time per call.
template <class Ours, class Reference>
void Interleave(benchmark::State& state, Samples& samples, int batch, Ours ours, Reference reference) {
  ours();
  reference();
  using Clock = std::chrono::steady_clock;
  auto time = [batch](auto& work) {
    auto start = Clock::now();
    for (int i = 0; i < batch; ++i) work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / batch;
  };
  bool ours_first = samples.ratios.size() % 2 == 0;
  for (auto _ : state) {
    double a = 0, b = 0;
    if (ours_first) {
      a = time(ours);
      b = time(reference);
    } else {
      b = time(reference);
      a = time(ours);
    }
    ours_first = !ours_first;
    samples.ours_us.push_back(a);
    samples.reference_us.push_back(b);
    samples.ratios.push_back(a / b);
  }
  // In Google Benchmark's table too (its own time is that of both sides).
  state.counters["ours_us"] = Median(samples.ours_us);
  state.counters["reference_us"] = Median(samples.reference_us);
  state.counters["ratio"] = Median(samples.ratios);
}

void PageBench(benchmark::State& state, const Storage& storage, int lines, const std::string& key) {
  try {
    standin::hall::SetWorkingDirectory(storage.WinRoot());
    const uint32_t friendID = static_cast<uint32_t>(lines);
    const std::string path = storage.HistoryFile(friendID);
    if (!fs::exists(path)) Seed(path, lines);
    ChatHistoryList expected, expected_gbk, reference;
    for (int i = 0; i < kPageLines; ++i) {
      expected.push_back(Line(i));
      expected_gbk.push_back(GbkLine(i));
    }
    const ChatHistoryList* ours = nullptr;
    Interleave(
        state, g_samples[key], kPageBatch, [&] { ours = &g_history->LoadPage(friendID, kPageLines, 0); },
        [&] { ReferenceSelect(path, kPageLines, 0, reference); });
    if (ours == nullptr || !SameLines(*ours, expected_gbk) || !SameLines(reference, expected)) {
      state.SkipWithError("the two sides read different rows");
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void AppendBench(benchmark::State& state, const Storage& storage, int lines, int batch, const std::string& key) {
  try {
    standin::hall::SetWorkingDirectory(storage.WinRoot());
    const uint32_t friendID = static_cast<uint32_t>(lines) + 1;
    const std::string ours_path = storage.HistoryFile(friendID), reference_path = storage.ReferenceFile(lines);
    for (const std::string& path : {ours_path, reference_path}) {
      fs::remove(path);
      Seed(path, lines);
    }
    // The lines both sides append, in order.
    const int calls = static_cast<int>(state.max_iterations) * batch + 1;
    ChatHistoryList utf8, gbk;
    for (int i = 0; i < calls; ++i) {
      utf8.push_back(Line(lines + i));
      gbk.push_back(GbkLine(lines + i));
    }
    int next_ours = 0, next_reference = 0;
    Interleave(
        state, g_samples[key], batch,
        [&] {
          const ChatHistoryRecord& line = gbk[next_ours++];
          g_history->AppendMessage(friendID, line.From, line.To, line.Time, line.Message);
        },
        [&] { ReferenceAppend(reference_path, utf8[next_reference++]); });
    ChatHistoryList ours_rows, reference_rows;
    ReferenceSelect(ours_path, -1, 0, ours_rows);
    ReferenceSelect(reference_path, -1, 0, reference_rows);
    if (ours_rows.size() != static_cast<size_t>(lines + calls) || !SameLines(ours_rows, reference_rows)) {
      state.SkipWithError("the two sides left different rows");
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;

  Storage disk("disk", "/var/tmp", false), tmpfs("tmpfs", "/dev/shm", true);
  KvMottrel::SQLite::Connector::registerConnector();
  tagUserData me{};
  me.userID = kUser;
  CopyUserData(GetOwnUser().user, me);
  CFriendChatHistoryManager history;
  g_history = &history;

  std::vector<std::string> keys;
  for (const char* work : {"Page", "Append"}) {
    for (const Storage* storage : {&disk, &tmpfs}) {
      for (int lines : {1000, 10000, 100000}) {
        std::string key = std::string(work) + "/" + storage->name() + "/" + std::to_string(lines);
        keys.push_back(key);
        benchmark::internal::Benchmark* b;
        int rounds = kRounds;
        if (work[0] == 'P') {
          b = benchmark::RegisterBenchmark(key.c_str(), [=](benchmark::State& s) {
            PageBench(s, *storage, lines, key);
          });
        } else {
          const bool on_disk = storage == &disk;
          if (on_disk) rounds = kDiskAppendRounds;
          b = benchmark::RegisterBenchmark(key.c_str(), [=](benchmark::State& s) {
            AppendBench(s, *storage, lines, on_disk ? 1 : kTmpfsAppendBatch, key);
          });
        }
        b->Iterations(rounds)->Unit(benchmark::kMillisecond);
      }
    }
  }

  hall::testing::TimesReporter reporter;
  const bool ran = hall::testing::RunPicked(&reporter);
  benchmark::Shutdown();
  KvMottrel::SQLite::Connector::unregisterConnector();
  if (!ran) return 2;

  hall::testing::SummaryTable table(
      "\nChat history: the history manager (ours) against the same statements through the plain SQLite "
      "C API\n(reference); microseconds per call, medians of interleaved rounds; ratio = ours / "
      "reference, the median of the rounds' ratios (goal: at most 1.10)\n  %-8s %-6s %7s %7s %10s %10s %7s\n",
      "work", "on", "lines", "rounds", "ours", "reference", "ratio");
  for (const std::string& key : keys) {
    auto it = g_samples.find(key);
    if (it == g_samples.end() || it->second.ratios.empty()) continue;
    const std::vector<std::string>& failed = reporter.Failed();
    if (std::find(failed.begin(), failed.end(), key) != failed.end()) continue;
    const Samples& s = it->second;
    std::string work = key.substr(0, key.find('/'));
    std::string rest = key.substr(work.size() + 1);
    std::string on = rest.substr(0, rest.find('/'));
    table.Row("  %-8s %-6s %7s %7zu %10.1f %10.1f %7.2f\n", work.c_str(), on.c_str(),
              rest.substr(on.size() + 1).c_str(), s.ratios.size(), Median(s.ours_us), Median(s.reference_us),
              Median(s.ratios));
  }
  std::printf("Pages read and lines appended: the same rows on both sides%s.\n",
              reporter.Failed().empty() ? "" : ", except where a benchmark failed");
  for (const std::string& name : reporter.Failed()) std::fprintf(stderr, "failed: %s\n", name.c_str());
  return reporter.Failed().empty() ? 0 : 1;
}
