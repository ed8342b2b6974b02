#pragma once
// The network library's eight exports as the controller imports them
// ("Linkora.dll"). A handle is one logged-in client from Linkora_Open to
// Linkora_Close; every export ignores a null handle. The login result comes
// later as the notify message posted to the notify window (wParam 1
// accepted, 2 refused). Received packets reach the callback registered for
// the user and medium, on one of the library's threads while it holds its
// client lock; the bytes are valid only during the call.

#include <windows.h>

typedef void* Linkora_Handle;
typedef void(__stdcall* Linkora_RecvCallback)(unsigned int remoteUserId, const unsigned char* data, int length,
                                               void* userData);

extern "C" {

Linkora_Handle __stdcall Linkora_Open(unsigned int roomId, unsigned int deskId, unsigned int localUserId,
                                      const char* serverIp, int serverPort, HWND notifyWnd, UINT notifyMsg);
void __stdcall Linkora_Close(Linkora_Handle handle);
// Sent before the call returns; packets of 1000 bytes or more are dropped.
void __stdcall Linkora_WriteAudioData(Linkora_Handle handle, const BYTE* packet, unsigned int length);
// Sent in fragments of 1400 bytes, at most 255 of them.
void __stdcall Linkora_WriteVideoData(Linkora_Handle handle, const BYTE* frame, unsigned int length);
// 1; 0 for a null handle.
int __stdcall Linkora_StartRecvAudio(Linkora_Handle handle, unsigned int remoteUserId, Linkora_RecvCallback callback,
                                     void* userData);
void __stdcall Linkora_StopRecvAudio(Linkora_Handle handle, unsigned int remoteUserId);
int __stdcall Linkora_StartRecvVideo(Linkora_Handle handle, unsigned int remoteUserId, Linkora_RecvCallback callback,
                                     void* userData);
void __stdcall Linkora_StopRecvVideo(Linkora_Handle handle, unsigned int remoteUserId);

}  // extern "C"

// The longest video frame the library sends: 255 fragments of 1400 bytes.
inline constexpr unsigned int kLinkoraMaxVideoFrame = 255u * 1400u;
