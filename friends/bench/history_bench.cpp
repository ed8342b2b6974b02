// Chat history through the friends module's store against the same
// statements through the plain SQLite C API, in one run: appending one line
// (open, create the table if missing, insert, close) and loading a page of
// 20 lines from a history of 10,000 (open, create, select, read, close).
// Prints the time ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KvMottrel/SQLite/Connector.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/UserData.h"
#include "standin/hall.h"
#include "testing/temp_dir.h"

namespace {

const char kCreate[] =
    "CREATE TABLE IF NOT EXISTS [chat_history] ([From] VARCHAR(32), [To] VARCHAR(32), [Time] "
    "INTEGER default 0, [Message] VARCHAR(512))";
const char kInsert[] = "INSERT INTO [chat_history] VALUES(:strFrom, :strTo, :nTime, :strMessage )";
const char kPage[] = "SELECT [chat_history].* FROM [chat_history] LIMIT :nLimit Offset :nOffset";

constexpr uint32_t kUser = 10001;
constexpr uint32_t kAppendStore = 1;
constexpr uint32_t kAppendPlain = 2;
constexpr uint32_t kLongHistory = 3;
constexpr int kLines = 10000;

hall::testing::TempDir* g_dir = nullptr;
CFriendChatHistoryManager* g_history = nullptr;

std::string HostHistory(uint32_t friendID) {
  return g_dir->File("Profile/" + std::to_string(kUser) + "/ChatHistory/" + std::to_string(friendID) +
                     ".data");
}

const std::string kFrom = "我";
const std::string kTo = "张三";
const std::string kMessage = "今天晚上一起打牌吗？ 八点在老地方见。";

// ---- Appending ---------------------------------------------------------------

void AppendStore(benchmark::State& state) {
  int64_t time = 1700000000;
  for (auto _ : state) g_history->AppendMessage(kAppendStore, kFrom, kTo, time++, kMessage);
}

void AppendPlain(benchmark::State& state) {
  const std::string path = HostHistory(kAppendPlain);
  const std::string from = "\xE6\x88\x91", to = "\xE5\xBC\xA0\xE4\xB8\x89";
  const std::string message(kMessage.size() * 3 / 2, 'm');
  int64_t time = 1700000000;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, from.data(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, to.data(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, time++);
    sqlite3_bind_text(st, 4, message.data(), static_cast<int>(message.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}

// ---- Loading a page ------------------------------------------------------------

void PageStore(benchmark::State& state) {
  const int32_t offset = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    const ChatHistoryList& page = g_history->LoadPage(kLongHistory, 20, offset);
    if (page.size() != 20) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page.data());
  }
}

void PagePlain(benchmark::State& state) {
  const int offset = static_cast<int>(state.range(0));
  const std::string path = HostHistory(kLongHistory);
  ChatHistoryList page;
  auto text = [](sqlite3_stmt* st, int i, std::string& out) {
    const unsigned char* t = sqlite3_column_text(st, i);
    if (t != nullptr) out.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)));
  };
  for (auto _ : state) {
    page.clear();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPage, -1, &st, nullptr);
    sqlite3_bind_int(st, 1, 20);
    sqlite3_bind_int(st, 2, offset);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ChatHistoryRecord r;
      text(st, 0, r.From);
      text(st, 1, r.To);
      r.Time = sqlite3_column_int64(st, 2);
      text(st, 3, r.Message);
      page.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (page.size() != 20) state.SkipWithError("short page");
  }
}

BENCHMARK(AppendStore)->Name("Append/Store");
BENCHMARK(AppendPlain)->Name("Append/SqliteApi");
BENCHMARK(PageStore)->Name("Page/Store")->Arg(0)->Arg(kLines - 20);
BENCHMARK(PagePlain)->Name("Page/SqliteApi")->Arg(0)->Arg(kLines - 20);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  hall::testing::TempDir dir;
  g_dir = &dir;
  standin::hall::SetWorkingDirectory(dir.WinPath());
  KvMottrel::SQLite::Connector::registerConnector();
  tagUserData me{};
  me.userID = kUser;
  CopyUserData(GetOwnUser().user, me);
  CFriendChatHistoryManager history;
  g_history = &history;

  // The long history, written in one transaction.
  CFriendChatHistoryManager::PendingList* pending = history.GetPendingList(kLongHistory);
  for (int i = 0; i < kLines; ++i) pending->push_back({kTo, kFrom, 1700000000 + i, kMessage + std::to_string(i)});
  history.FlushPending(kLongHistory);
  pending->clear();
  history.AppendMessage(kAppendPlain, kFrom, kTo, 0, kMessage);  // folder and file exist
  if (history.GetMessageCount(kLongHistory) != kLines) {
    std::fprintf(stderr, "history not written\n");
    return 1;
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ratio = [&](const std::string& ours, const std::string& plain) {
    auto a = reporter.times.find(ours), b = reporter.times.find(plain);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%-24s %.2fx the plain SQLite C API\n", ours.c_str(), a->second / b->second);
  };
  std::printf("\nRatios (store time / plain API time; aim: within 1.5x)\n");
  ratio("Append/Store", "Append/SqliteApi");
  ratio("Page/Store/0", "Page/SqliteApi/0");
  ratio("Page/Store/" + std::to_string(kLines - 20), "Page/SqliteApi/" + std::to_string(kLines - 20));
  KvMottrel::SQLite::Connector::unregisterConnector();
  return 0;
}
