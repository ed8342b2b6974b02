#pragma once
// Linkora ("Linkora.dll"): logs one local user in to a media server over UDP
// and carries opaque audio packets and video frames to the other users that
// asked for them, peer to peer or through the server's relay.
//
// One Linkora_Open makes one client; its handle is valid until
// Linkora_Close. Every export ignores a null handle. Data given to the write
// exports is sent before the call returns and stays the caller's.
//
// Receiving: the callback registered for a remote user and medium runs on a
// Linkora thread (the engine thread for data relayed by the server, the
// user's peer-link thread for direct data) while the client's lock is held.
// The bytes are valid only during the call, and the callback must not call
// into the same client. Once Linkora_StopRecv* or Linkora_Close has returned,
// the callback it replaced is no longer called.
//
// The login result is posted to the window named at Linkora_Open as the
// message named there: wParam AVN_LOGIN_SUCCESS when the server accepted the
// login, AVN_LOGIN_FAILED when it refused it, lParam 0.

#include <windows.h>

#define LINKORA_API extern "C" __attribute__((visibility("default")))

// Codes of the login result message.
#define AVN_LOGIN_SUCCESS 1
#define AVN_LOGIN_FAILED 2

struct LinkoraClient;
typedef LinkoraClient* Linkora_Handle;

// (remote user id, received bytes, their length, the registered user data)
typedef void(CALLBACK* Linkora_RecvCallback)(DWORD userId, const BYTE* data, int length, void* userData);

// A client logged in (asynchronously) as `userId` at room and desk to the
// server at `serverIp` (dotted IPv4 text) and `serverPort` (1 to 65535);
// null when the address or port is refused or nothing can be opened.
LINKORA_API Linkora_Handle WINAPI Linkora_Open(DWORD roomId, DWORD deskId, DWORD userId, const char* serverIp,
                                               int serverPort, HWND notifyWindow, UINT notifyMessage);
LINKORA_API void WINAPI Linkora_Close(Linkora_Handle handle);

// One audio packet (1 to 999 bytes; longer ones are dropped) to every peer
// that asked for this user's audio. Nothing is sent before the login.
LINKORA_API void WINAPI Linkora_WriteAudioData(Linkora_Handle handle, const BYTE* packet, unsigned length);
// One video frame (at most 255 fragments of 1400 bytes) to every peer that
// asked for this user's video. Each call while logged in uses a frame number.
LINKORA_API void WINAPI Linkora_WriteVideoData(Linkora_Handle handle, const BYTE* frame, unsigned length);

// Receive the user's audio (video) through the callback; 1, or 0 for a null
// handle or when no room can be had for the user.
LINKORA_API int WINAPI Linkora_StartRecvAudio(Linkora_Handle handle, DWORD userId, Linkora_RecvCallback callback,
                                              void* userData);
LINKORA_API void WINAPI Linkora_StopRecvAudio(Linkora_Handle handle, DWORD userId);
LINKORA_API int WINAPI Linkora_StartRecvVideo(Linkora_Handle handle, DWORD userId, Linkora_RecvCallback callback,
                                              void* userData);
LINKORA_API void WINAPI Linkora_StopRecvVideo(Linkora_Handle handle, DWORD userId);
