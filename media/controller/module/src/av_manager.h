#pragma once
// CAVManager: the class behind the AVManager control, a composite control
// over dialog 103 through which the host drives everything. Every member
// passes straight to the process's engine; the control's own window is the
// camera's preview and the target of the network library's and the
// engine's notices (WM_AVNOTIFY), which it turns into events.
//
// Apartment threaded: members, window messages and events run on the
// thread that made the control. Destroying its window shuts the engine's
// work down, whatever other controls remain.

#include "Mavrion.h"
#include "mavrion_control.h"
#include "resource.h"

namespace mavrion {

class CAVManager : public CMavrionControl<CAVManager, IAVManager> {
 public:
  static constexpr WORD IDD = IDD_AVMANAGER;

  CAVManager() : CMavrionControl(CLSID_AVManager, DIID__IAVManagerEvents, IDD) {}

  static std::span<const atl::DispMember> DispatchMembers();

  HRESULT StartVideoCapture(LONG nDevice, LONG nWidth, LONG nHeight, LONG* pVal) override;
  HRESULT StopVideoCapture() override;
  HRESULT SetVideoEncoderParam(LONG lEncoderMode, LONG lQuality, LONG lBitrate, LONG* pVal) override;
  HRESULT ShowVideoPropertyPage(LONG lOwnerWnd) override;
  HRESULT EnableShowLocalVideo(LONG nEnable) override;
  HRESULT StartAudioCapture(LONG nDevice, LONG* pVal) override;
  HRESULT StopAudioCapture() override;
  HRESULT StartAudioPlayer(LONG nDevice, LONG* pVal) override;
  HRESULT StopAudioPlayer() override;
  HRESULT Login(ULONG nRoomID, ULONG nDeskID, ULONG nLocalUserID, BSTR strServerIP, SHORT nServerPort,
                LONG* pVal) override;
  HRESULT Logout() override;
  HRESULT StartRecvVideo(ULONG nDestUserID, LONG* pVal) override;
  HRESULT StopRecvVideo(ULONG nDestUserID) override;
  HRESULT StartRecvAudio(ULONG nDestUserID, LONG* pVal) override;
  HRESULT StopRecvAudio(ULONG nDestUserID) override;
  HRESULT EnableSendVideo(LONG nEnable) override;
  HRESULT EnableSendAudio(LONG nEnable) override;
  HRESULT get_VideoCapDeviceCount(LONG* pVal) override;
  HRESULT get_VideoCapDeviceName(LONG nDevIndex, BSTR* pVal) override;
  HRESULT get_AudioCapDeviceCount(LONG* pVal) override;
  HRESULT get_AudioCapDeviceName(LONG nDevIndex, BSTR* pVal) override;
  HRESULT get_AudioPlayDevCount(LONG* pVal) override;
  HRESULT get_AudioPlayDeviceName(LONG nDevIndex, BSTR* pVal) override;

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  void OnSize(HWND hwnd);
  // WM_AVNOTIFY: the code's event, fired to every sink.
  void OnNotify(WPARAM code, LPARAM user);
};

}  // namespace mavrion
