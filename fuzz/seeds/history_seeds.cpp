// Seeds of chat_history: lines into a new history, one by one and as a
// pending list; tables of other shapes and values; a view by the table's
// name; and a history file as SQLite writes it, as raw bytes.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packets.h"
#include "seeds/seeds.h"
#include "testing/le_bytes.h"

namespace {

struct Line {
  int64_t time;
  std::string from, to, message;
};

std::string Int64(int64_t value) { return hall::testing::LeBytes().u64(static_cast<uint64_t>(value)); }

std::string Lines(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) {
    const std::string packet = Int64(l.time) + l.from + '\0' + l.to + '\0' + l.message;
    fuzz_packets::Append(out, {reinterpret_cast<const uint8_t*>(packet.data()), packet.size()});
  }
  return out;
}

// Flags: shape (0 new, 1 raw bytes, 2 described), 4 for the pending list,
// page size - 1 above.
std::string Flags(int shape, bool pending, int pageSize) {
  return std::string(1, static_cast<char>(shape | (pending ? 4 : 0) | (pageSize - 1) << 3));
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// A table: its column types (0 none, 1 INTEGER, 2 TEXT, 3 REAL, 4 BLOB) and
// the number of rows; the values follow.
std::string Table(std::initializer_list<int> types, int rows) {
  return Bytes({static_cast<int>(types.size())}) + Bytes(types) + Bytes({rows});
}
std::string Text(const std::string& s) { return Bytes({3, static_cast<int>(s.size())}) + s; }
std::string Blob(const std::string& s) { return Bytes({4, static_cast<int>(s.size())}) + s; }
std::string Integer(int64_t v) { return Bytes({1}) + Int64(v); }
std::string Real(int64_t bits) { return Bytes({2}) + Int64(bits); }
const std::string kNull = Bytes({0});

// A history file written by SQLite, as bytes.
std::string HistoryFileBytes() {
  char path[] = "/tmp/history-seed-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  sqlite3* db = nullptr;
  sqlite3_open(path, &db);
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS [chat_history] ([From] VARCHAR(32), [To] VARCHAR(32), [Time] "
               "INTEGER default 0, [Message] VARCHAR(512));"
               "INSERT INTO chat_history VALUES('a', 'b', 1700000000, 'hello');"
               "INSERT INTO chat_history VALUES('b', 'a', 1700000001, 'hi');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  return bytes;
}

}  // namespace

FUZZ_SEEDS(chat_history) {
  const std::vector<Line> lines = {
      {1700000000, "我自己", "张三", "你好，在吗？"},
      {1700000001, "张三", "我自己", "在"},
      {-1, "", "", ""},
      {INT64_MAX, "a'b", "\"c\"", "'); DROP TABLE chat_history; --"},
      {0, "\x81\x30", "\xFF", "half a character \xB0"},
  };
  sink.Write("one_by_one", Flags(0, false, 2) + Lines(lines));
  sink.Write("pending", Flags(0, true, 20) + Lines(lines));
  // Four columns of the history's types; two columns; six of mixed types;
  // a view.
  sink.Write("table4", Flags(2, false, 2) + Table({2, 2, 1, 2}, 2) + Text("a") + Text("b") + Integer(5) + Text("m") +
                           kNull + kNull + kNull + kNull + Lines({lines[0]}));
  sink.Write("table2", Flags(2, false, 3) + Table({2, 1}, 1) + Text("x") + Integer(9) + Lines({lines[1]}));
  sink.Write("table6", Flags(2, true, 1) + Table({0, 1, 2, 3, 4, 2}, 1) + Integer(-3) + Text("t") +
                           Real(0x400921FB54442D18) + Blob("zz") + kNull + Text("q") + Lines(lines));
  sink.Write("view", Flags(2, false, 4) + Bytes({0}) + Lines({lines[0]}));
  sink.Write("file", Flags(1, false, 1) + HistoryFileBytes());
}
