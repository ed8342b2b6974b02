// Seeds of friend_records and friend_handlers: every record the friend
// server sends, framed as on the connection, one stream per record and one
// with all of them; for friend_handlers behind an options byte, with a
// session's worth of records that moves contacts between the groups.

#include <string>
#include <vector>

#include "seeds/seeds.h"
#include "testing/friend_records.h"

namespace {

namespace srv = hall::testing::friendsrv;

const srv::Friend kA{2001, "user2001", "nick-a", 501, 1, 1};
const srv::Friend kB{2002, "user2002", "nick-b", 502, 0, 0};
const srv::Friend kC{2003, "user2003", "好友丙", 503, 1, 0};

std::vector<std::pair<srv::Sub, std::string>> EveryRecord() {
  return {
      {srv::kPing, ""},
      {srv::kFriendList, srv::FriendListAck(9, 2, {kA, kB})},
      {srv::kOnlineList, srv::OnlineListAck({{2001, 2}, {2002, 1}})},
      {srv::kAddFriendAck, srv::AddFriendAck(kA)},
      {srv::kAddFriendNAck, srv::AddFriendNAck(2003)},
      {srv::kConfirmReqNoty, srv::ConfirmReqNoty(kB, "hello")},
      {srv::kConfirm, srv::ConfirmAck(1)},
      {srv::kDelFriendAck, srv::DelFriendAck(2002, 1)},
      {srv::kLoginAck, srv::LoginAck()},
      {srv::kLoginNAck, srv::LoginNAck()},
      {srv::kLogoutAck, srv::LogoutAck()},
      {srv::kChatAck, srv::ChatAck(2001, "a chat line")},
      {srv::kUserState, srv::UserState(2001, 2)},
      {srv::kOfflineMessages, srv::OfflineMessages({{2001, 12345, 1700000000, "while you were away"}})},
      {srv::kShakeNoty, srv::ShakeNoty(2002)},
  };
}

std::string Frames(const std::vector<std::pair<srv::Sub, std::string>>& records) {
  std::string all;
  for (const auto& [sub, body] : records) all += srv::Frame(srv::kMain, sub, body);
  return all;
}

}  // namespace

FUZZ_SEEDS(friend_records) {
  for (const auto& record : EveryRecord()) sink.Write("sub" + std::to_string(record.first), Frames({record}));
  sink.Write("all", Frames(EveryRecord()));
}

FUZZ_SEEDS(friend_handlers) {
  // Friends come, talk, go to the blacklist and the strangers, and talk
  // again; a list that does not add up to its count; requests and notices.
  const std::string session = Frames({
      {srv::kLoginAck, srv::LoginAck()},
      {srv::kFriendList, srv::FriendListAck(9, 2, {kA, kB})},
      {srv::kOnlineList, srv::OnlineListAck({{2001, 2}, {2002, 1}, {2999, 2}})},
      {srv::kChatAck, srv::ChatAck(2001, "你好")},
      {srv::kDelFriendAck, srv::DelFriendAck(2002, 1)},
      {srv::kChatAck, srv::ChatAck(2002, "from the blacklist")},
      {srv::kOfflineMessages,
       srv::OfflineMessages({{2001, 12345, 1, "one"}, {2002, 12345, 2, "dropped"}, {2004, 12345, 3, "stranger"}})},
      {srv::kAddFriendAck, srv::AddFriendAck(kC)},
      {srv::kConfirmReqNoty, srv::ConfirmReqNoty(kB, "let me in")},
      {srv::kConfirmReqNoty, srv::ConfirmReqNoty(kC, "again")},
      {srv::kUserState, srv::UserState(2001, 1)},
      {srv::kUserState, srv::UserState(2003, 2)},
      {srv::kShakeNoty, srv::ShakeNoty(2002)},
      {srv::kDelFriendAck, srv::DelFriendAck(2001, 0)},
      {srv::kDelFriendAck, srv::DelFriendAck(2001, 0)},
      {srv::kFriendList, srv::FriendListAck(10, 5, {kA, kC})},
      {srv::kOnlineList, srv::OnlineListAck({{2003, 2}})},
      {srv::kChatAck, srv::ChatAck(2003, "back")},
  });
  for (const uint8_t options : {0x00, 0x03, 0x04}) {
    const std::string prefix(1, static_cast<char>(options));
    sink.Write("session" + std::to_string(options), prefix + session);
  }
  for (const auto& record : EveryRecord()) {
    sink.Write("sub" + std::to_string(record.first), std::string(1, '\0') + Frames({record}));
  }
}
