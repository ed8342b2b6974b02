// The eight exports of "Linkora.dll" over CMediaClient, and the library's
// entry point: Windows Sockets 2.2 from the library's load to its unload.

#include <winsock2.h>

#include <memory>
#include <new>

#include "Linkora.h"
#include "media_client.h"
#include "standin/detail/modules.h"

namespace {

// A handle is the CMediaClient pointer itself, cast back with no check; only Linkora_Open makes
// one.
CMediaClient* ClientOf(Linkora_Handle handle) { return reinterpret_cast<CMediaClient*>(handle); }

}  // namespace

// Starts Windows Sockets when the library attaches and cleans up when it detaches; it always
// returns TRUE.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  } else if (reason == DLL_PROCESS_DETACH) {
    WSACleanup();
  }
  return TRUE;
}

namespace {

// What the loader does on Windows: the entry point runs when the library is
// attached to the process and when it is detached.
struct ProcessAttachment {
  // A global object: its constructor runs during the library's static initialisation and its
  // destructor at unload, giving DllMain the two calls the loader would make.
  ProcessAttachment() { DllMain(Module(), DLL_PROCESS_ATTACH, nullptr); }
  ~ProcessAttachment() { DllMain(Module(), DLL_PROCESS_DETACH, nullptr); }
  HINSTANCE Module() const { return standin::detail::ModuleFromAddress(this); }
} g_attachment;

}  // namespace

Linkora_Handle WINAPI Linkora_Open(DWORD roomId, DWORD deskId, DWORD userId, const char* serverIp, int serverPort,
                                   HWND notifyWindow, UINT notifyMessage) {
  // Nothrow new turns an allocation failure into a null handle rather than an exception crossing
  // the C boundary.
  std::unique_ptr<CMediaClient> client(new (std::nothrow) CMediaClient);
  if (!client) return nullptr;
  if (!client->Open(roomId, deskId, userId, serverIp, serverPort, notifyWindow, notifyMessage)) {
    // Close runs even after a failed Open, before unique_ptr deletes the client, so whatever Open
    // started is shut down.
    client->Close();
    return nullptr;
  }
  return reinterpret_cast<Linkora_Handle>(client.release());
}

void WINAPI Linkora_Close(Linkora_Handle handle) {
  if (!handle) return;
  // Ownership returns to unique_ptr, which deletes the client after Close returns; the handle is
  // invalid from then on.
  std::unique_ptr<CMediaClient> client(ClientOf(handle));
  client->Close();
}

void WINAPI Linkora_WriteAudioData(Linkora_Handle handle, const BYTE* packet, unsigned length) {
  if (handle) ClientOf(handle)->WriteAudioData(packet, length);
}

void WINAPI Linkora_WriteVideoData(Linkora_Handle handle, const BYTE* frame, unsigned length) {
  if (handle) ClientOf(handle)->WriteVideoData(frame, length);
}

int WINAPI Linkora_StartRecvAudio(Linkora_Handle handle, DWORD userId, Linkora_RecvCallback callback,
                                  void* userData) {
  // A null handle gives 0, as the header states for this case.
  return handle ? ClientOf(handle)->StartRecvAudio(userId, callback, userData) : 0;
}

void WINAPI Linkora_StopRecvAudio(Linkora_Handle handle, DWORD userId) {
  if (handle) ClientOf(handle)->StopRecvAudio(userId);
}

int WINAPI Linkora_StartRecvVideo(Linkora_Handle handle, DWORD userId, Linkora_RecvCallback callback,
                                  void* userData) {
  return handle ? ClientOf(handle)->StartRecvVideo(userId, callback, userData) : 0;
}

void WINAPI Linkora_StopRecvVideo(Linkora_Handle handle, DWORD userId) {
  if (handle) ClientOf(handle)->StopRecvVideo(userId);
}
