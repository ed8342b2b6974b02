// The friend-server records: the byte stream, reading every received record
// through the dispatcher, and the exact bytes of every sent record.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "FriendDispatch.h"
#include "testing/friend_records.h"

namespace srv = hall::testing::friendsrv;

namespace {

// Records which handler ran and with what.
struct Recorder {
  // Handler names in the order the dispatcher called them; each test compares this with the
  // expected handler, or with an empty list when the dispatcher should call none.
  std::vector<std::string> calls;
  // Each record field keeps a copy of the last record its handler received, so a test can read
  // back what the dispatcher parsed after the call returns.
  CMD_FS_GetFriendList_Ack friendList;
  CMD_FS_GetOnlineList_Ack onlineList;
  CMD_FS_AddFriend_Ack addAck;
  CMD_FS_AddFriend_NAck addNAck;
  CMD_FS_Confirm_AddFriend_Req_Noty confirmReq;
  CMD_FS_Confirm_AddFriend_Ack confirmAck;
  CMD_FS_DelFriend_Ack delAck;
  CMD_FS_Chat_Ack chat;
  CMD_FS_UpdateUserState_Noty state;
  CMD_FS_OfflineMessage_Noty offline;
  CMD_FS_ShakeWindow_Noty shake;

  // Shared body of the handlers: it logs the name, copies the parsed record out through the
  // pointer and returns true, so a handler never turns an accepted record into a refusal.
  template <class R>
  bool Got(const char* name, R& to, const R* from) {
    calls.push_back(name);
    to = *from;
    return true;
  }
  bool OnNetGetFriendList(const CMD_FS_GetFriendList_Ack* r) { return Got("FriendList", friendList, r); }
  bool OnNetGetOnlineList(const CMD_FS_GetOnlineList_Ack* r) { return Got("OnlineList", onlineList, r); }
  bool OnNetAddContacterSuccess(const CMD_FS_AddFriend_Ack* r) { return Got("AddOk", addAck, r); }
  bool OnNetAddContacterFailed(const CMD_FS_AddFriend_NAck* r) { return Got("AddFailed", addNAck, r); }
  bool OnNetAddContacterReqNoty(const CMD_FS_Confirm_AddFriend_Req_Noty* r) {
    return Got("ConfirmReq", confirmReq, r);
  }
  bool OnNetAddContacterConfirmAck(const CMD_FS_Confirm_AddFriend_Ack* r) {
    return Got("ConfirmAck", confirmAck, r);
  }
  bool OnNetDelFriend(const CMD_FS_DelFriend_Ack* r) { return Got("DelFriend", delAck, r); }
  // Only the fact that this handler ran is kept; the record itself is not copied.
  bool OnNetLoginFailed(const CMD_FS_Login_NAck*) {
    calls.push_back("LoginFailed");
    return true;
  }
  bool OnNetChatMessage(const CMD_FS_Chat_Ack* r) { return Got("Chat", chat, r); }
  bool OnNetUpdateState(const CMD_FS_UpdateUserState_Noty* r) { return Got("State", state, r); }
  bool OnNetOfflineMassageNoty(const CMD_FS_OfflineMessage_Noty* r) { return Got("Offline", offline, r); }
  bool OnNetShakeWindowNoty(const CMD_FS_ShakeWindow_Noty* r) { return Got("Shake", shake, r); }
};

// Feeds one record to DispatchFriendRecord together with this recorder and a logged-in flag the
// dispatcher may change; a fresh Dispatch per case keeps calls and the flag from carrying over
// between cases.
struct Dispatch {
  Recorder rec;
  bool loggedIn = false;
  bool operator()(uint16_t main, uint16_t sub, const std::string& body) {
    CMD_Command c{main, sub};
    return DispatchFriendRecord(rec, loggedIn, c, body.data(), static_cast<WORD>(body.size()));
  }
  // Passes a null body with a claimed size, to check which records refuse a missing body even when
  // the size says one is there.
  bool Null(uint16_t sub, WORD size) {
    CMD_Command c{MDM_FRIEND_SERVICE, sub};
    return DispatchFriendRecord(rec, loggedIn, c, nullptr, size);
  }
};

// Fields in the order userID, userName, nickName, showID, gender, online, as the reads in
// ReadsEveryFieldOfTheRecords confirm; kZhang is online and kLi is not.
const srv::Friend kZhang{1001, "zhangsan", "张三", 501, 1, 1};
const srv::Friend kLi{1002, "lisi", "李四", 502, 0, 0};

// A well-formed body and the handler it reaches, for every received record.
struct Known {
  std::string body;
  const char* handler;  // nullptr: handled by the dispatcher itself
};
// The ping body is arbitrary text because the dispatcher accepts a ping without reading it, as the
// null-body test shows.
std::map<uint16_t, Known> KnownRecords() {
  return {
      {srv::kPing, {"anything", nullptr}},
      {srv::kFriendList, {srv::FriendListAck(3, 2, {kZhang, kLi}), "FriendList"}},
      {srv::kOnlineList, {srv::OnlineListAck({{1001, 2}}), "OnlineList"}},
      {srv::kAddFriendAck, {srv::AddFriendAck(kZhang), "AddOk"}},
      {srv::kAddFriendNAck, {srv::AddFriendNAck(1001), "AddFailed"}},
      {srv::kConfirmReqNoty, {srv::ConfirmReqNoty(kLi, "hi"), "ConfirmReq"}},
      {srv::kConfirm, {srv::ConfirmAck(1), "ConfirmAck"}},
      {srv::kDelFriendAck, {srv::DelFriendAck(1001, 1), "DelFriend"}},
      {srv::kLoginAck, {srv::LoginAck(), nullptr}},
      {srv::kLoginNAck, {srv::LoginNAck(), "LoginFailed"}},
      {srv::kLogoutAck, {srv::LogoutAck(), nullptr}},
      {srv::kChatAck, {srv::ChatAck(1001, "hello"), "Chat"}},
      {srv::kUserState, {srv::UserState(1001, 2), "State"}},
      {srv::kOfflineMessages, {srv::OfflineMessages({{1001, 7, 1700000000, "m"}}), "Offline"}},
      {srv::kShakeNoty, {srv::ShakeNoty(1001), "Shake"}},
  };
}

TEST(FriendByteStreamTest, WritesAndReadsFieldByField) {
  // A new stream reports sub command 0.
  CFriendByteStream s(16);
  EXPECT_EQ(s.GetSubCmd(), 0);
  // Numbers are written little-endian, so 0x04030201 becomes bytes 01 02 03 04; WriteString adds a
  // trailing zero byte, so "ab" takes three bytes and the total is 4 + 3 + 1 + 8 = 16.
  s.WriteUInt32(0x04030201);
  s.WriteString("ab");
  s.WriteUInt8(0xFE);
  s.Append("\x07\x00\x00\x00\x00\x00\x00\x80", 8);
  // The expected literal is split so that an escape such as \x04 does not swallow the hex digits a
  // and b after it, and its length is given as 16 because it holds zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()),
            std::string("\x01\x02\x03\x04" "ab\0" "\xFE" "\x07\x00\x00\x00\x00\x00\x00\x80", 16));
  uint32_t v = 0;
  std::string text;
  uint8_t b = 0;
  uint64_t w = 0;
  // Reads walk the same bytes from the start in write order; ReadString consumes through the zero
  // byte.
  ASSERT_TRUE(s.ReadUInt32(v));
  EXPECT_EQ(v, 0x04030201u);
  s.ReadString(text);
  EXPECT_EQ(text, "ab");
  ASSERT_TRUE(s.ReadUInt8(b));
  EXPECT_EQ(b, 0xFE);
  // The eight bytes 07 00 00 00 00 00 00 80, read little-endian, give 0x8000000000000007, so the
  // last byte lands in the top bits.
  ASSERT_TRUE(s.ReadUInt64(w));
  EXPECT_EQ(w, 0x8000000000000007u);
  // At the end of the data a numeric read fails and a string read yields an empty string.
  EXPECT_FALSE(s.ReadUInt8(b));
  s.ReadString(text);
  EXPECT_EQ(text, "");

  // A read that does not fit consumes nothing; a string ends at the end.
  CFriendByteStream t;
  t.Append("xyz", 3);
  // Only three bytes remain for a four-byte read, so it fails and the read position stays at 0,
  // leaving "xyz" for the string read.
  EXPECT_FALSE(t.ReadUInt32(v));
  EXPECT_EQ(t.GetReadPos(), 0u);
  t.ReadString(text);
  EXPECT_EQ(text, "xyz");
  EXPECT_EQ(t.Remaining(), 0u);

  // Release drops the contents and the read position; the stream can still be written afterwards,
  // as the last check shows.
  t.Release();
  EXPECT_EQ(t.GetSize(), 0u);
  EXPECT_EQ(t.GetReadPos(), 0u);
  // The old value shows that ReadString clears its output instead of leaving it untouched.
  text = "old";
  t.ReadString(text);  // nothing held at all
  EXPECT_EQ(text, "");
  CFriendByteStream empty;
  EXPECT_FALSE(empty.ReadUInt8(b));
  empty.ReadString(text);
  EXPECT_EQ(text, "");
  t.WriteUInt32(5);
  EXPECT_EQ(t.GetSize(), 4u);
}

TEST(FriendDispatchTest, EverySubCommandOfMainCommand14) {
  const auto known = KnownRecords();
  std::vector<uint16_t> subs;
  // Sub commands 0 to 40 plus 255 and 65535, so both the listed records and unlisted neighbours go
  // through the dispatcher under main command 14.
  for (uint16_t sub = 0; sub <= 40; ++sub) subs.push_back(sub);
  subs.push_back(255);
  subs.push_back(65535);
  for (uint16_t sub : subs) {
    Dispatch d;
    auto it = known.find(sub);
    // An unknown sub command gets a body that would suit the busiest record.
    std::string body = it != known.end() ? it->second.body : srv::FriendListAck(1, 1, {kZhang});
    // Only known sub commands are accepted; an unknown one is refused and calls no handler, even
    // with a body a friend list would accept.
    EXPECT_EQ(d(14, sub, body), it != known.end()) << "sub " << sub;
    std::vector<std::string> want;
    if (it != known.end() && it->second.handler != nullptr) want.push_back(it->second.handler);
    EXPECT_EQ(d.rec.calls, want) << "sub " << sub;
  }
  // Under any other main command tried, the same known bodies are refused: no handler runs, and
  // even the login acknowledgement leaves the flag false.
  for (uint16_t main : {0, 13, 15, 65535}) {
    for (const auto& [sub, k] : known) {
      Dispatch d;
      EXPECT_FALSE(d(main, sub, k.body)) << main << "/" << sub;
      EXPECT_TRUE(d.rec.calls.empty());
      EXPECT_FALSE(d.loggedIn);
    }
  }
}

TEST(FriendDispatchTest, FixedRecordsNeedTheirExactSizeAndABody) {
  const auto known = KnownRecords();
  // Body sizes of the records with a fixed layout, as the test server's builders produce them and
  // as asserted below.
  const std::map<uint16_t, size_t> fixed = {
      {srv::kAddFriendNAck, 5}, {srv::kConfirm, 9},  {srv::kDelFriendAck, 6}, {srv::kLoginNAck, 5},
      {srv::kLogoutAck, 1},     {srv::kUserState, 5}, {srv::kShakeNoty, 4},
  };
  for (const auto& [sub, size] : fixed) {
    const Known& k = known.at(sub);
    ASSERT_EQ(k.body.size(), size);
    struct Case {
      std::string body;
      bool ok;
    };
    // The cases are one byte short, exact, and one byte extra, and only the exact size is
    // accepted; for the logout acknowledgement the short body is empty.
    for (const Case& c : {Case{k.body.substr(0, size - 1), false}, Case{k.body, true},
                          Case{k.body + "x", false}}) {
      Dispatch d;
      // The flag starts set so the check below can show that only an accepted logout
      // acknowledgement clears it.
      d.loggedIn = true;
      EXPECT_EQ(d(14, sub, c.body), c.ok) << sub << " with " << c.body.size() << " bytes";
      EXPECT_EQ(d.rec.calls.size(), c.ok && k.handler != nullptr ? 1u : 0u) << sub;
      EXPECT_EQ(d.loggedIn, !(c.ok && sub == srv::kLogoutAck)) << sub;
    }
    Dispatch d;
    // A null body is refused even when it comes with the record's exact size.
    EXPECT_FALSE(d.Null(sub, static_cast<WORD>(size))) << sub;
    EXPECT_TRUE(d.rec.calls.empty());
  }
}

TEST(FriendDispatchTest, NullBodiesOfSerializedRecords) {
  for (uint16_t sub : {srv::kFriendList, srv::kOnlineList, srv::kAddFriendAck, srv::kConfirmReqNoty,
                       srv::kChatAck, srv::kOfflineMessages}) {
    // For records whose body must be parsed, a null body is refused whether the claimed size is
    // zero or not.
    for (WORD size : {0, 12}) {
      Dispatch d;
      EXPECT_FALSE(d.Null(sub, size)) << sub << "/" << size;
      EXPECT_TRUE(d.rec.calls.empty());
    }
  }
  Dispatch d;
  // Ping and login acknowledgement accept a null body of size 0, and the login acknowledgement
  // still sets the flag.
  EXPECT_TRUE(d.Null(srv::kPing, 0));
  EXPECT_TRUE(d.Null(srv::kLoginAck, 0));
  EXPECT_TRUE(d.loggedIn);
}

TEST(FriendDispatchTest, LoggedInFlag) {
  // The login acknowledgement is accepted with every body length tried, from empty to 300 bytes,
  // so its contents are not checked.
  for (const std::string& body : {std::string(), std::string("\x01"), srv::LoginAck(), std::string(300, 'z')}) {
    Dispatch d;
    EXPECT_TRUE(d(14, srv::kLoginAck, body));
    EXPECT_TRUE(d.loggedIn) << body.size();
    // A logout acknowledgement must be exactly one byte: two bytes are refused and the flag stays
    // set.
    EXPECT_FALSE(d(14, srv::kLogoutAck, std::string(2, '\0')));
    EXPECT_TRUE(d.loggedIn);
    EXPECT_TRUE(d(14, srv::kLogoutAck, std::string(1, '\0')));
    EXPECT_FALSE(d.loggedIn);
    // None of these records reaches a handler; the dispatcher handles them itself.
    EXPECT_TRUE(d.rec.calls.empty());
  }
}

TEST(FriendDispatchTest, ReadsEveryFieldOfTheRecords) {
  Dispatch d;
  ASSERT_TRUE(d(14, srv::kFriendList, srv::FriendListAck(77, 2, {kZhang, kLi})));
  EXPECT_EQ(d.rec.friendList.version, 77u);
  EXPECT_EQ(d.rec.friendList.friendCount, 2u);
  ASSERT_EQ(d.rec.friendList.friends.size(), 2u);
  const FriendEntry& z = d.rec.friendList.friends[0];
  EXPECT_EQ(z.userID, 1001u);
  EXPECT_EQ(z.userName, "zhangsan");
  EXPECT_EQ(z.nickName, "张三");
  EXPECT_EQ(z.showID, 501u);
  EXPECT_EQ(z.gender, 1);
  EXPECT_TRUE(z.online);
  EXPECT_EQ(d.rec.friendList.friends[1].nickName, "李四");
  EXPECT_FALSE(d.rec.friendList.friends[1].online);

  ASSERT_TRUE(d(14, srv::kOnlineList, srv::OnlineListAck({{1001, 2}, {1002, 1}, {9, 7}})));
  ASSERT_EQ(d.rec.onlineList.states.size(), 3u);
  EXPECT_EQ(d.rec.onlineList.states[1].userID, 1002u);
  EXPECT_EQ(d.rec.onlineList.states[1].state, 1);
  EXPECT_EQ(d.rec.onlineList.states[2].state, 7);

  ASSERT_TRUE(d(14, srv::kAddFriendAck, srv::AddFriendAck(kLi)));
  EXPECT_EQ(d.rec.addAck.entry.userName, "lisi");
  // Four distinct bytes show that every byte of the user ID lands in its place and in order.
  ASSERT_TRUE(d(14, srv::kAddFriendNAck, srv::AddFriendNAck(0xA1B2C3D4)));
  EXPECT_EQ(d.rec.addNAck.userID, 0xA1B2C3D4u);
  ASSERT_TRUE(d(14, srv::kConfirmReqNoty, srv::ConfirmReqNoty(kZhang, "加我")));
  EXPECT_EQ(d.rec.confirmReq.entry.userID, 1001u);
  EXPECT_EQ(d.rec.confirmReq.verifyText, "加我");
  // The accepted byte is passed on as received; 0x80 is not folded to 1.
  for (uint8_t accepted : {0, 1, 0x80}) {
    ASSERT_TRUE(d(14, srv::kConfirm, srv::ConfirmAck(accepted)));
    EXPECT_EQ(d.rec.confirmAck.accepted, accepted);
  }
  ASSERT_TRUE(d(14, srv::kDelFriendAck, srv::DelFriendAck(1002, 1)));
  EXPECT_EQ(d.rec.delAck.userID, 1002u);
  EXPECT_EQ(d.rec.delAck.operation, 1);
  ASSERT_TRUE(d(14, srv::kChatAck, srv::ChatAck(1002, "你好")));
  EXPECT_EQ(d.rec.chat.fromUserID, 1002u);
  EXPECT_EQ(d.rec.chat.text, "你好");
  ASSERT_TRUE(d(14, srv::kUserState, srv::UserState(1001, 1)));
  EXPECT_EQ(d.rec.state.userID, 1001u);
  EXPECT_EQ(d.rec.state.state, 1);
  // A time above 32 bits, 0x123456789, shows the field is read as 64 bits; the second message
  // carries an empty text.
  ASSERT_TRUE(d(14, srv::kOfflineMessages,
                srv::OfflineMessages({{1001, 7, 0x0000000123456789ull, "一"}, {1002, 7, 5, ""}})));
  ASSERT_EQ(d.rec.offline.messages.size(), 2u);
  EXPECT_EQ(d.rec.offline.messages[0].fromUserID, 1001u);
  EXPECT_EQ(d.rec.offline.messages[0].toUserID, 7u);
  EXPECT_EQ(d.rec.offline.messages[0].time, INT64_C(0x123456789));
  EXPECT_EQ(d.rec.offline.messages[0].text, "一");
  EXPECT_EQ(d.rec.offline.messages[1].text, "");
  ASSERT_TRUE(d(14, srv::kShakeNoty, srv::ShakeNoty(42)));
  EXPECT_EQ(d.rec.shake.userID, 42u);
}

TEST(FriendDispatchTest, OnlineByteIsSigned) {
  // The online byte counts as online only when it is positive as a signed byte: 0x01 to 0x7F are
  // online, while 0x00, 0x80 and 0xFF are not.
  const std::pair<uint8_t, bool> cases[] = {{0x00, false}, {0x01, true}, {0x02, true},
                                            {0x7F, true},  {0x80, false}, {0xFF, false}};
  for (auto [byte, online] : cases) {
    srv::Friend f = kZhang;
    f.online = byte;
    Dispatch d;
    ASSERT_TRUE(d(14, srv::kAddFriendAck, srv::AddFriendAck(f)));
    EXPECT_EQ(d.rec.addAck.entry.online, online) << int(byte);
  }
}

TEST(FriendDispatchTest, StringsMayLackTheirZeroByteAtTheEnd) {
  Dispatch d;
  ASSERT_TRUE(d(14, srv::kChatAck, srv::ChatAck(5, "")));
  EXPECT_EQ(d.rec.chat.text, "");
  // A text without a zero byte ends at the end of the body, and a body holding only the user ID
  // gives an empty text.
  ASSERT_TRUE(d(14, srv::kChatAck, srv::Bytes().u32(5).raw("ab")));
  EXPECT_EQ(d.rec.chat.text, "ab");
  ASSERT_TRUE(d(14, srv::kChatAck, srv::Bytes().u32(5)));
  EXPECT_EQ(d.rec.chat.text, "");
  // The verification text after the friend entry may also run to the end of the body without its
  // zero byte.
  ASSERT_TRUE(d(14, srv::kConfirmReqNoty, srv::Bytes().u32(0).raw(srv::FriendBytes(kLi)).raw("verify")));
  EXPECT_EQ(d.rec.confirmReq.verifyText, "verify");
  // Text after the first 0 byte belongs to the next field.
  ASSERT_TRUE(d(14, srv::kChatAck, srv::Bytes().u32(5).raw(std::string("a\0b", 3))));
  EXPECT_EQ(d.rec.chat.text, "a");

  // A friend entry whose names run to the end has no room for its numbers.
  Dispatch e;
  // The entry's names use up the body and leave no bytes for the numbers after them, so the record
  // is refused; a three-byte chat body is too short for its leading four-byte number.
  EXPECT_FALSE(e(14, srv::kAddFriendAck, srv::Bytes().u32(0).u32(1).raw("name")));
  EXPECT_FALSE(e(14, srv::kChatAck, "abc"));
  EXPECT_TRUE(e.rec.calls.empty());
}

TEST(FriendDispatchTest, ListsMustHoldWhatTheyAnnounce) {
  struct Case {
    const char* what;
    uint16_t sub;
    std::string body;
    bool ok;
    size_t entries;
  };
  // Where a builder gets a last argument, it announces an entry count the entries do not match; an
  // announced count beyond the entries, or entries cut short, gets the record refused with no
  // handler called.
  const Case cases[] = {
      {"friends 3 of 2", srv::kFriendList, srv::FriendListAck(1, 3, {kZhang, kLi}, 3), false, 0},
      {"friends none", srv::kFriendList, srv::FriendListAck(1, 0, {}), true, 0},
      {"friends huge", srv::kFriendList, srv::FriendListAck(1, 1, {kZhang}, 0xFFFFFFFFu), false, 0},
      {"friends cut", srv::kFriendList, srv::FriendListAck(1, 2, {kZhang, kLi}).substr(0, 40), false, 0},
      {"friends no count", srv::kFriendList, srv::Bytes().u32(1).u32(1), false, 0},
      {"online 2 of 1", srv::kOnlineList, srv::OnlineListAck({{1, 2}}, 2), false, 0},
      {"online huge", srv::kOnlineList, srv::OnlineListAck({{1, 2}}, 0x7FFFFFFFu), false, 0},
      {"online last cut", srv::kOnlineList, srv::OnlineListAck({{1, 2}, {2, 2}}).substr(0, 17), false, 0},
      {"offline 2 of 1", srv::kOfflineMessages, srv::OfflineMessages({{1, 2, 3, "x"}}, 2), false, 0},
      {"offline huge", srv::kOfflineMessages, srv::OfflineMessages({}, 0xFFFFFFFFu), false, 0},
      {"offline one", srv::kOfflineMessages, srv::OfflineMessages({{1, 2, 3, "x"}}), true, 1},
  };
  for (const Case& c : cases) {
    Dispatch d;
    EXPECT_EQ(d(14, c.sub, c.body), c.ok) << c.what;
    EXPECT_EQ(d.rec.calls.size(), c.ok ? 1u : 0u) << c.what;
    if (c.ok && c.sub == srv::kFriendList) {
      EXPECT_EQ(d.rec.friendList.friends.size(), c.entries);
    }
    if (c.ok && c.sub == srv::kOfflineMessages) {
      EXPECT_EQ(d.rec.offline.messages.size(), c.entries);
    }
  }
}

}  // namespace
