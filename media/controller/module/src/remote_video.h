#pragma once
// CRemoteVideo: the class behind the RemoteVideo control, a composite
// control over dialog 109 that shows one remote user's video. Setting
// UserID starts that user's video and hands the control's window to the
// engine's receiver for the user; Visible says whether frames are drawn.
//
// A receiver draws into the control's window only while that window exists:
// a UserID set before the control has a window starts the user's video and
// attaches the receiver when the window is made; when the window goes, the
// receiver drawing into it goes too (one moved on to another control's
// window stays).
//
// Apartment threaded.

#include "Mavrion.h"
#include "mavrion_control.h"
#include "resource.h"

namespace mavrion {

class CRemoteVideo : public CMavrionControl<CRemoteVideo, IRemoteVideo> {
 public:
  static constexpr WORD IDD = IDD_REMOTEVIDEO;

  CRemoteVideo() : CMavrionControl(CLSID_RemoteVideo, DIID__IRemoteVideoEvents, IDD) {}

  static std::span<const atl::DispMember> DispatchMembers();

  HRESULT get_UserID(ULONG* pVal) override;
  HRESULT put_UserID(ULONG newVal) override;
  HRESULT get_Visible(LONG* pVal) override;
  HRESULT put_Visible(LONG newVal) override;

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  // The user's receiver drawing into the window, shown or hidden as
  // Visible says.
  void AttachReceiver(HWND hwnd);
  void OnSize(HWND hwnd);
  void OnDestroy(HWND hwnd);

  ULONG m_nUserID = 0;
  LONG m_bVisible = 1;
};

}  // namespace mavrion
