// Seeds of friend_records: every record the friend server sends, framed as
// on the connection, one stream per record and one with all of them.

#include <string>
#include <vector>

#include "seeds/seeds.h"
#include "testing/friend_records.h"

FUZZ_SEEDS(friend_records) {
  namespace srv = hall::testing::friendsrv;
  const srv::Friend a{2001, "user2001", "nick-a", 501, 1, 1};
  const srv::Friend b{2002, "user2002", "nick-b", 502, 0, 0};
  const std::vector<std::pair<srv::Sub, std::string>> records = {
      {srv::kPing, ""},
      {srv::kFriendList, srv::FriendListAck(9, 2, {a, b})},
      {srv::kOnlineList, srv::OnlineListAck({{2001, 2}, {2002, 1}})},
      {srv::kAddFriendAck, srv::AddFriendAck(a)},
      {srv::kAddFriendNAck, srv::AddFriendNAck(2003)},
      {srv::kConfirmReqNoty, srv::ConfirmReqNoty(b, "hello")},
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
  std::string all;
  for (const auto& [sub, body] : records) {
    const std::string frame = srv::Frame(srv::kMain, sub, body);
    sink.Write("sub" + std::to_string(sub), frame);
    all += frame;
  }
  sink.Write("all", all);
}
