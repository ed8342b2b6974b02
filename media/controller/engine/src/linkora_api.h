#pragma once
// The network library's eight exports as the controller imports them
// ("Linkora.dll"). A handle is one client from Linkora_Open to Linkora_Close;
// every export ignores a null handle. The login result comes later as the
// notify message posted to the notify window (wParam 1 accepted, 2
// refused). Received packets reach the callback registered for the user and
// medium, on one of the library's threads while it holds its client lock;
// the bytes are valid only during the call.

#include <windows.h>

struct LinkoraClient;
typedef LinkoraClient* Linkora_Handle;
typedef void(CALLBACK* Linkora_RecvCallback)(DWORD userId, const BYTE* data, int length, void* userData);

extern "C" {

Linkora_Handle WINAPI Linkora_Open(DWORD roomId, DWORD deskId, DWORD userId, const char* serverIp, int serverPort,
                                   HWND notifyWindow, UINT notifyMessage);
void WINAPI Linkora_Close(Linkora_Handle handle);
// Sent before the call returns; packets of 1000 bytes or more are dropped.
void WINAPI Linkora_WriteAudioData(Linkora_Handle handle, const BYTE* packet, unsigned length);
// Sent in fragments of 1400 bytes, at most 255 of them.
void WINAPI Linkora_WriteVideoData(Linkora_Handle handle, const BYTE* frame, unsigned length);
// 1; 0 for a null handle.
int WINAPI Linkora_StartRecvAudio(Linkora_Handle handle, DWORD userId, Linkora_RecvCallback callback, void* userData);
void WINAPI Linkora_StopRecvAudio(Linkora_Handle handle, DWORD userId);
int WINAPI Linkora_StartRecvVideo(Linkora_Handle handle, DWORD userId, Linkora_RecvCallback callback, void* userData);
void WINAPI Linkora_StopRecvVideo(Linkora_Handle handle, DWORD userId);

}  // extern "C"
