// A peer of the NAT test bed: one network engine in a host namespace of the
// bed, driven by lines on standard input and reporting on standard output.
// The engine's own diagnostics go to standard output too; the helper's
// reports are the lines that start with "@".
//
//   netclient_peer_helper <server ip> <server port> <user> <clock scale>
//
// Commands:  connect U | disconnect U | send U TEXT (a 'T' payload over the
//            link) | relay-want U (ask the server for U's audio) |
//            relay-send TEXT (a 'T' payload through the server, once it
//            asked for it) | source U | links | quit
// Reports:   @login R | @link U 0|1 | @data U TEXT | @relay U TEXT |
//            @source U IP:PORT | @links N | @blocked N | @error TEXT
//
// The engine's owner here is a small stand-in for the media client: it
// answers the server's requests for media and passes relayed media on.

#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "net_engine.h"
#include "standin/win32.h"
#include "standin/winsock.h"

namespace {

std::mutex g_out;

void Report(const std::string& line) {
  std::lock_guard<std::mutex> g(g_out);
  std::printf("@%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Text(const unsigned char* data, unsigned length) {
  return std::string(reinterpret_cast<const char*>(data), length);
}

class HelperSink : public IEngineSink {
 public:
  HelperSink(uint32_t user, INetEngine& engine) : m_user(user), m_engine(engine) {}

  void OnLoginResult(int result) override { Report("login " + std::to_string(result)); }
  void OnConnectUser(unsigned user, int connected) override {
    Report("link " + std::to_string(user) + " " + std::to_string(connected));
  }
  void OnPeerData(unsigned user, const unsigned char* payload, unsigned length) override {
    if (auto packet = wire::ParseAudioData({payload, length})) {
      Report("data " + std::to_string(user) + " " + Text(packet->data(), static_cast<unsigned>(packet->size())));
    }
  }
  void OnServerMessage(const unsigned char* data, unsigned length) override {
    const std::span<const uint8_t> d(data, length);
    if (auto req = wire::ParseSendReq(d)) {
      if (req->media == MEDIA_AUDIO) m_serverWantsAudio = req->send != 0;
      const auto rep = wire::BuildSendRep(kRoom, kDesk, m_user, req->media, req->send);
      m_engine.SendToServer(rep.data(), static_cast<int>(rep.size()));
      return;
    }
    if (auto relay = wire::ParseMediaRelay(d)) {
      if (auto packet = wire::ParseAudioData(relay->payload)) {
        Report("relay " + std::to_string(relay->user) + " " +
               Text(packet->data(), static_cast<unsigned>(packet->size())));
      }
    }
  }

  bool ServerWantsAudio() const { return m_serverWantsAudio.load(); }

  static constexpr uint32_t kRoom = 1, kDesk = 1;

 private:
  const uint32_t m_user;
  INetEngine& m_engine;
  std::atomic<bool> m_serverWantsAudio{false};
};

std::string Endpoint(const link_rules::Endpoint& e) {
  in_addr a{};
  a.s_addr = e.ip;
  return std::string(inet_ntoa(a)) + ":" + std::to_string(e.port);
}

// A 'T' payload: the text as the audio packet.
std::string AudioPayload(const std::string& text) {
  std::string payload(1, static_cast<char>(P2P_AUDIO_DATA));
  payload += text;
  return payload;
}

void Command(const std::string& line, uint32_t me, CNetEngine& engine, HelperSink& sink) {
  std::istringstream in(line);
  std::string verb;
  uint32_t user = 0;
  in >> verb;
  if (verb == "connect" && in >> user) {
    engine.ConnectPeer(user);
  } else if (verb == "disconnect" && in >> user) {
    engine.DisconnectPeer(user);
  } else if (verb == "send" && in >> user) {
    std::string text;
    in >> text;
    const std::string payload = AudioPayload(text);
    engine.SendToPeer(user, reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
  } else if (verb == "relay-want" && in >> user) {
    const auto req = wire::BuildRecvReq(HelperSink::kRoom, HelperSink::kDesk, me, user, MEDIA_AUDIO, 1);
    engine.SendToServer(req.data(), static_cast<int>(req.size()));
  } else if (verb == "relay-send") {
    std::string text;
    in >> text;
    if (!sink.ServerWantsAudio()) return Report("error the server did not ask for audio");
    uint8_t datagram[kMaxDatagram];
    const std::string payload = AudioPayload(text);
    const size_t size = wire::BuildMediaRelay(datagram, HelperSink::kRoom, HelperSink::kDesk, me, MEDIA_AUDIO,
                                              {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
    engine.SendToServer(datagram, static_cast<int>(size));
  } else if (verb == "source" && in >> user) {
    Report("source " + std::to_string(user) + " " + Endpoint(engine.GetPeerSource(user)));
  } else if (verb == "links") {
    Report("links " + std::to_string(engine.GetLinkCount()));
  } else {
    Report("error unknown command: " + line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <server ip> <server port> <user> <clock scale>\n", argv[0]);
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Sends stay inside the bed: loopback and the bed's documentation ranges,
  // and those only because this process runs in a namespace of the bed.
  standin::winsock::RestrictSendsToLoopback(true);
  if (!standin::winsock::AllowNetworksInsideNamespace({{inet_addr("192.0.2.0"), 24},
                                                       {inet_addr("198.51.100.0"), 24},
                                                       {inet_addr("203.0.113.0"), 24}})) {
    Report("error not inside a network namespace of the bed");
    return 3;
  }
  standin::win32::SetClockScale(std::atof(argv[4]));
  standin::win32::SetClockMode(standin::win32::ClockMode::Scaled);

  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const uint32_t me = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  int status = 0;
  {
    CNetEngine engine;
    HelperSink sink(me, engine);
    if (!engine.Open(&sink, 0) ||
        !engine.Login(argv[1], std::atoi(argv[2]), HelperSink::kRoom, HelperSink::kDesk, me)) {
      Report("error the engine did not open");
      return 4;
    }
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") Command(line, me, engine, sink);
    engine.Close();
  }
  const uint64_t blocked = standin::winsock::BlockedSendCount();
  Report("blocked " + std::to_string(blocked));
  if (blocked) status = 5;
  WSACleanup();
  return status;
}
