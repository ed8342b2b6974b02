#pragma once
// Mavrion's type library MAVRIONLib: the AVManager control, through which a
// host drives the camera, microphone, speaker, login and receiving, and the
// RemoteVideo control, one per remote user whose video is shown; their dual
// interfaces and events, and the window message by which the network
// library and the engine report to the AVManager control's window.

#include <ocidl.h>
#include <oleauto.h>

// Every member returns S_OK, or a failure when its [out, retval] pointer is
// missing (see each); those with a pVal report the engine operation's
// outcome there as 1 or 0, those without return the engine's HRESULT.
struct IAVManager : IDispatch {
  virtual HRESULT StartVideoCapture(LONG nDevice, LONG nWidth, LONG nHeight, LONG* pVal) = 0;  // 1
  virtual HRESULT StopVideoCapture() = 0;                                                       // 2
  virtual HRESULT SetVideoEncoderParam(LONG lEncoderMode, LONG lQuality, LONG lBitrate, LONG* pVal) = 0;  // 3
  virtual HRESULT ShowVideoPropertyPage(LONG lOwnerWnd) = 0;                                    // 4
  virtual HRESULT EnableShowLocalVideo(LONG nEnable) = 0;                                       // 5
  virtual HRESULT StartAudioCapture(LONG nDevice, LONG* pVal) = 0;                              // 6
  virtual HRESULT StopAudioCapture() = 0;                                                       // 7
  virtual HRESULT StartAudioPlayer(LONG nDevice, LONG* pVal) = 0;                               // 8
  virtual HRESULT StopAudioPlayer() = 0;                                                        // 9
  // The port's 16 bits are read unsigned (40000 may come as -25536).
  virtual HRESULT Login(ULONG nRoomID, ULONG nDeskID, ULONG nLocalUserID, BSTR strServerIP, SHORT nServerPort,
                        LONG* pVal) = 0;                                                        // 10
  virtual HRESULT Logout() = 0;                                                                 // 11
  virtual HRESULT StartRecvVideo(ULONG nDestUserID, LONG* pVal) = 0;                            // 12
  virtual HRESULT StopRecvVideo(ULONG nDestUserID) = 0;                                         // 13
  virtual HRESULT StartRecvAudio(ULONG nDestUserID, LONG* pVal) = 0;                            // 14
  virtual HRESULT StopRecvAudio(ULONG nDestUserID) = 0;                                         // 15
  virtual HRESULT EnableSendVideo(LONG nEnable) = 0;                                            // 16
  virtual HRESULT EnableSendAudio(LONG nEnable) = 0;                                            // 17
  // The device properties give E_INVALIDARG for a null pVal or an index
  // that names no device.
  virtual HRESULT get_VideoCapDeviceCount(LONG* pVal) = 0;                                      // 18
  virtual HRESULT get_VideoCapDeviceName(LONG nDevIndex, BSTR* pVal) = 0;                       // 19
  virtual HRESULT get_AudioCapDeviceCount(LONG* pVal) = 0;                                      // 20
  virtual HRESULT get_AudioCapDeviceName(LONG nDevIndex, BSTR* pVal) = 0;                       // 21
  virtual HRESULT get_AudioPlayDevCount(LONG* pVal) = 0;                                        // 22
  virtual HRESULT get_AudioPlayDeviceName(LONG nDevIndex, BSTR* pVal) = 0;                      // 23
};
DECLARE_INTERFACE_ID(IAVManager, "A4078929-B568-4E03-A2BC-47022EE61575");
// Events: OnLoginResult(bResult) 1, OnRecvAudioResult(nUserID, bResult) 2,
// OnRecvVideoResult(nUserID, bResult) 3; every argument a long (VT_I4).
DECLARE_DISPINTERFACE_ID(_IAVManagerEvents, "235F85E3-44BD-4C63-8A04-9E45C59A131D");
DECLARE_CLASS_ID(AVManager, "075083C0-5319-4938-8E1E-734023126D72");

struct IRemoteVideo : IDispatch {
  virtual HRESULT get_UserID(ULONG* pVal) = 0;  // 1; 0 = no user
  virtual HRESULT put_UserID(ULONG newVal) = 0;
  virtual HRESULT get_Visible(LONG* pVal) = 0;  // 2
  virtual HRESULT put_Visible(LONG newVal) = 0;
};
DECLARE_INTERFACE_ID(IRemoteVideo, "7D35F413-8B46-4D8E-A77C-2D6404E553CC");
DECLARE_DISPINTERFACE_ID(_IRemoteVideoEvents, "087789AF-F4EA-4729-A155-A0ED2D17ACAB");
DECLARE_CLASS_ID(RemoteVideo, "4994C1B7-684C-4818-B61B-4D9011F6E8BD");

inline constexpr GUID LIBID_MAVRIONLib = MakeGuid("106E1209-7FCA-4628-8978-1E10FC65ECC8");

// Posted to the AVManager control's window: wParam the code, lParam 0 for
// the login codes, else the remote user.
#define WM_AVNOTIFY (WM_USER + 100)
#ifndef AVN_LOGIN_SUCCESS
#define AVN_LOGIN_SUCCESS 1  // OnLoginResult(1)
#define AVN_LOGIN_FAILED 2   // OnLoginResult(0)
#endif
#ifndef AVN_RECV_AUDIO_SUCCESS
#define AVN_RECV_AUDIO_SUCCESS 3  // OnRecvAudioResult(user, 1)
#define AVN_RECV_AUDIO_FAILED 4   // OnRecvAudioResult(user, 0)
#define AVN_RECV_VIDEO_SUCCESS 5  // OnRecvVideoResult(user, 1)
#define AVN_RECV_VIDEO_FAILED 6   // OnRecvVideoResult(user, 0)
#endif
