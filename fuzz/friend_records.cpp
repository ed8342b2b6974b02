// Fuzz target: bytes from the friend server's connection, split into records
// by the socket service's framing and passed to the friend service's record
// dispatcher. Every record the dispatcher takes is written again with the
// test friend server's own encoders (written apart from the module's codec);
// the dispatcher must take that body too and read it as the same record, so
// the two sides of the protocol agree on everything a server can send.

#include <cstdint>
#include <string>
#include <string_view>

#include "FriendDispatch.h"
#include "fuzz_check.h"
#include "record_frames.h"
#include "testing/friend_records.h"

namespace {

namespace srv = hall::testing::friendsrv;

srv::Friend ToServer(const FriendEntry& e) {
  return srv::Friend{e.userID, e.userName, e.nickName, e.showID, e.gender, static_cast<uint8_t>(e.online ? 1 : 0)};
}

// Each handler writes the body the server would send for the record it got.
struct Encoder {
  std::string body;

  bool OnNetGetFriendList(const CMD_FS_GetFriendList_Ack* r) {
    std::vector<srv::Friend> friends;
    for (const auto& e : r->friends) friends.push_back(ToServer(e));
    body = srv::FriendListAck(r->version, r->friendCount, friends);
    return true;
  }
  bool OnNetGetOnlineList(const CMD_FS_GetOnlineList_Ack* r) {
    std::vector<srv::OnlineState> states;
    for (const auto& e : r->states) states.push_back(srv::OnlineState{e.userID, e.state});
    body = srv::OnlineListAck(states);
    return true;
  }
  bool OnNetAddContacterSuccess(const CMD_FS_AddFriend_Ack* r) {
    body = srv::AddFriendAck(ToServer(r->entry));
    return true;
  }
  bool OnNetAddContacterFailed(const CMD_FS_AddFriend_NAck* r) {
    body = srv::AddFriendNAck(r->userID);
    return true;
  }
  bool OnNetAddContacterReqNoty(const CMD_FS_Confirm_AddFriend_Req_Noty* r) {
    body = srv::ConfirmReqNoty(ToServer(r->entry), r->verifyText);
    return true;
  }
  bool OnNetAddContacterConfirmAck(const CMD_FS_Confirm_AddFriend_Ack* r) {
    body = srv::ConfirmAck(r->accepted);
    return true;
  }
  bool OnNetDelFriend(const CMD_FS_DelFriend_Ack* r) {
    body = srv::DelFriendAck(r->userID, r->operation);
    return true;
  }
  bool OnNetLoginFailed(const CMD_FS_Login_NAck*) {
    body = srv::LoginNAck();
    return true;
  }
  bool OnNetChatMessage(const CMD_FS_Chat_Ack* r) {
    body = srv::ChatAck(r->fromUserID, r->text);
    return true;
  }
  bool OnNetUpdateState(const CMD_FS_UpdateUserState_Noty* r) {
    body = srv::UserState(r->userID, r->state);
    return true;
  }
  bool OnNetOfflineMassageNoty(const CMD_FS_OfflineMessage_Noty* r) {
    std::vector<srv::OfflineMessage> messages;
    for (const auto& m : r->messages) {
      messages.push_back(srv::OfflineMessage{m.fromUserID, m.toUserID, static_cast<uint64_t>(m.time), m.text});
    }
    body = srv::OfflineMessages(messages);
    return true;
  }
  bool OnNetShakeWindowNoty(const CMD_FS_ShakeWindow_Noty* r) {
    body = srv::ShakeNoty(r->userID);
    return true;
  }
};

bool Dispatch(Encoder& encoder, bool& loggedIn, const CMD_Command& command, std::string_view body) {
  return DispatchFriendRecord(encoder, loggedIn, command, body.empty() ? nullptr : body.data(),
                              static_cast<WORD>(body.size()));
}

void Record(bool& loggedIn, const CMD_Command& command, std::string_view body) {
  FUZZ_CHECK(body.size() <= kMaxRecordBody);
  Encoder first;
  if (!Dispatch(first, loggedIn, command, body) || first.body.empty()) return;
  Encoder again;
  bool ignored = loggedIn;
  FUZZ_CHECK(Dispatch(again, ignored, command, first.body));
  FUZZ_CHECK(again.body == first.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  bool loggedIn = false;
  std::string framed;
  const hall_records::FrameSplit split =
      hall_records::SplitRecordFrames(stream, [&](const CMD_Command& command, std::string_view body) {
        framed += srv::Frame(command.wMainCmdID, command.wSubCmdID, std::string(body));
        Record(loggedIn, command, body);
      });
  // The frames taken are exactly the bytes they came from, and what is left
  // is an incomplete frame unless a malformed one stopped the split.
  FUZZ_CHECK(split.taken <= size);
  FUZZ_CHECK(framed == stream.substr(0, split.taken));
  if (!split.malformed) {
    const size_t rest = size - split.taken;
    FUZZ_CHECK(rest < hall_records::kFrameHeaderSize ||
               rest < hall_records::kFrameHeaderSize + hall_records::FrameU32(stream.data() + split.taken));
  }
  return 0;
}
