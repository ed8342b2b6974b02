// Fuzz target: the chat history of one friend, through the chat-history
// manager and its store: a history file found in the profile, chat lines
// written to it, and the whole read back page by page.
//
// The first byte chooses the shape of the file found there (none, the rest
// of the input as the file's bytes, or an SQLite file described by the
// input: a chat_history table of other columns, types and values, or a view
// by that name), whether the lines are written one by one or as a pending
// list in one transaction, and the page size. The rest are the lines, one
// packet each (packets.h): the time (8 bytes, little endian), then sender,
// receiver and message, separated by 0 bytes.
//
// Properties:
// - every page holds at most the page size; the pages give what SQLite
//   itself reads from the file, texts converted to GBK, for every table of
//   at least the four columns; a file the store cannot read is reported;
// - unless the store reported an error, the count grows by the lines
//   written and the history ends with them intact: texts as the conversion
//   to UTF-8 and back gives them (the same text for valid GBK), time exact
//   (in a new file, or a table of four columns that keeps its values);
// - a deleted history counts 0.

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/UserData.h"
#include "KvMottrel/SQLite/Connector.h"
#include "Tessmark/StringUtility.h"
#include "fuzz_check.h"
#include "history_text.h"
#include "packets.h"
#include "standin/hall.h"
#include "testing/temp_dir.h"

namespace {

using fuzz_history::Ansi;
using fuzz_history::Stored;

constexpr uint32_t kMe = 12345;
constexpr uint32_t kFriend = 2001;

// Lines taken from one input: enough for several pages at any page size;
// each line costs a transaction, each page two reads of the file.
constexpr size_t kMostLines = 48;

enum Shape { NewFile = 0, RawBytes = 1, Described = 2, DescribedToo = 3 };

// The profile on a memory file system where the machine has one: every
// line written is a committed SQLite transaction. One for the process.
struct Profile {
  Profile() {
    dir = fuzz_history::MemoryTempDir();
    standin::hall::SetWorkingDirectory(dir->WinPath());
    KvMottrel::SQLite::Connector::registerConnector();
    GetOwnUser().user.userID = kMe;
    history = std::make_unique<CFriendChatHistoryManager>();
    history->CreateHistoryDirectory();
  }
  std::string File() const {
    return dir->File("Profile/" + std::to_string(kMe) + "/ChatHistory/" + std::to_string(kFriend) + ".data");
  }
  std::unique_ptr<hall::testing::TempDir> dir;
  std::unique_ptr<CFriendChatHistoryManager> history;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::string Bytes(size_t n) {
    n = std::min(n, m_size - std::min(m_at, m_size));
    std::string out(reinterpret_cast<const char*>(m_data) + m_at, n);
    m_at += n;
    return out;
  }
  int64_t Int64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
    return static_cast<int64_t>(v);
  }
  const uint8_t* rest() const { return m_data + std::min(m_at, m_size); }
  size_t restSize() const { return m_size - std::min(m_at, m_size); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// An SQLite file whose chat_history has the columns, types and rows the
// input gives; with no columns, the name is a view of one row. True when
// the table keeps what the store writes as it was written: four columns,
// none of which converts it (a REAL time loses digits, a number-like text
// in a numeric column turns into a number).
bool DescribeFile(const std::string& path, Input& in) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  static const char* const kTypes[] = {"", "INTEGER", "TEXT", "REAL", "BLOB"};
  const int columns = in.Byte() % 7;
  if (columns == 0) {
    Exec(db, "CREATE VIEW chat_history AS SELECT 'a', 'b', 7, 'c'");
    sqlite3_close(db);
    return false;
  }
  bool keeps = columns == 4;
  std::string create = "CREATE TABLE chat_history (", insert = "INSERT INTO chat_history VALUES (";
  for (int c = 0; c < columns; ++c) {
    const int type = in.Byte() % 5;
    create += (c ? ", c" : "c") + std::to_string(c) + " " + kTypes[type];
    insert += c ? ", ?" : "?";
    keeps = keeps && type != 3 && (c == 2 || type != 1);
  }
  Exec(db, create + ")");
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  const int rows = in.Byte() % 16;
  for (int r = 0; r < rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      switch (in.Byte() % 5) {
        case 0: sqlite3_bind_null(stmt, c); break;
        case 1: sqlite3_bind_int64(stmt, c, in.Int64()); break;
        case 2: {
          const int64_t bits = in.Int64();
          double value;
          std::memcpy(&value, &bits, sizeof value);
          sqlite3_bind_double(stmt, c, value);
          break;
        }
        case 3: {
          const std::string text = in.Bytes(in.Byte());
          sqlite3_bind_text(stmt, c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          break;
        }
        default: {
          const std::string blob = in.Bytes(in.Byte());
          sqlite3_bind_blob(stmt, c, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
          break;
        }
      }
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) std::abort();
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return keeps;
}

// The page as SQLite itself reads it; nullopt when the file holds no
// readable chat_history of four columns or more.
std::optional<ChatHistoryList> ReadDirectly(const std::string& path, int32_t limit, int32_t offset) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  std::optional<ChatHistoryList> page;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM chat_history LIMIT ? OFFSET ?", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_column_count(stmt) >= 4) {
    sqlite3_bind_int(stmt, 1, limit);
    sqlite3_bind_int(stmt, 2, offset);
    page.emplace();
    auto text = [&](int c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) return std::string();
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      return Ansi(std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ChatHistoryRecord r;
      r.From = text(0);
      r.To = text(1);
      if (sqlite3_column_type(stmt, 2) != SQLITE_NULL) r.Time = sqlite3_column_int64(stmt, 2);
      r.Message = text(3);
      page->push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) page.reset();
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return page;
}

bool Same(const ChatHistoryRecord& a, const ChatHistoryRecord& b) {
  return a.From == b.From && a.To == b.To && a.Time == b.Time && a.Message == b.Message;
}

size_t Boxes() { return standin::hall::MessageBoxes().size(); }

// Every page of what the history holds now.
ChatHistoryList ReadAll(Profile& p, int32_t limit, int32_t count, bool described) {
  ChatHistoryList all;
  for (int32_t offset = 0; offset < count; offset += limit) {
    const size_t boxes = Boxes();
    const ChatHistoryList& page = p.history->LoadPage(kFriend, limit, offset);
    FUZZ_CHECK(page.size() <= static_cast<size_t>(limit));
    std::optional<ChatHistoryList> direct = ReadDirectly(p.File(), limit, offset);
    if (direct) {
      FUZZ_CHECK(Boxes() == boxes);
      FUZZ_CHECK(page.size() == direct->size());
      for (size_t i = 0; i < page.size(); ++i) FUZZ_CHECK(Same(page[i], (*direct)[i]));
    } else if (described) {
      // A table of fewer columns: reported, nothing read.
      FUZZ_CHECK(Boxes() > boxes && page.empty());
    }
    all.insert(all.end(), page.begin(), page.end());
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Profile p;  // its folder goes when the process ends
  Input in(data, size);
  const uint8_t flags = in.Byte();
  const auto shape = static_cast<Shape>(flags & 3);
  const bool pending = flags & 4;
  const int32_t limit = 1 + (flags >> 3);

  p.history->DeleteHistory(kFriend, true);
  standin::hall::ClearMessageBoxes();
  // Whether written lines must come back intact: not from a file of
  // unknown make (it may hold triggers) or of converting columns.
  bool keeps = shape == NewFile;
  if (shape == RawBytes) {
    std::ofstream(p.File(), std::ios::binary) << in.Bytes(in.restSize());
  } else if (shape != NewFile) {
    keeps = DescribeFile(p.File(), in);
  }
  const bool described = shape == Described || shape == DescribedToo;

  const int32_t before = p.history->GetMessageCount(kFriend);
  FUZZ_CHECK(before >= 0);
  ReadAll(p, limit, before, described);

  ChatHistoryList lines;
  for (std::span<const uint8_t> packet : fuzz_packets::Split(in.rest(), in.restSize())) {
    if (lines.size() == kMostLines) break;
    Input line(packet.data(), packet.size());
    ChatHistoryRecord r;
    r.Time = line.Int64();
    std::string* field[] = {&r.From, &r.To, &r.Message};
    for (int f = 0; !line.empty();) {
      const char c = static_cast<char>(line.Byte());
      if (c == '\0' && f < 2) {
        ++f;
      } else if (c != '\0') {
        *field[f] += c;
      }
    }
    lines.push_back(std::move(r));
  }
  const size_t boxes = Boxes();
  if (pending) {
    ChatHistoryList& list = *p.history->GetPendingList(kFriend);
    list = lines;
    FUZZ_CHECK(p.history->FlushPending(kFriend));
  } else {
    for (const ChatHistoryRecord& r : lines) p.history->AppendMessage(kFriend, r.From, r.To, r.Time, r.Message);
  }
  const bool written = keeps && Boxes() == boxes;

  const int32_t after = p.history->GetMessageCount(kFriend);
  if (written) FUZZ_CHECK(after == before + static_cast<int32_t>(lines.size()));
  const ChatHistoryList all = ReadAll(p, limit, after, described);
  if (written && !lines.empty()) {
    FUZZ_CHECK(all.size() >= lines.size());
    const size_t first = all.size() - lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      const ChatHistoryRecord& r = all[first + i];
      bool clean = true;
      for (const auto& [got, wrote] : {std::pair{&r.From, &lines[i].From}, std::pair{&r.To, &lines[i].To},
                                       std::pair{&r.Message, &lines[i].Message}}) {
        FUZZ_CHECK(*got == Stored(*wrote, &clean));
        if (clean) FUZZ_CHECK(*got == *wrote);
      }
      FUZZ_CHECK(r.Time == lines[i].Time);
    }
  }

  p.history->DeleteHistory(kFriend, true);
  FUZZ_CHECK(p.history->GetMessageCount(kFriend) == 0);
  return 0;
}
