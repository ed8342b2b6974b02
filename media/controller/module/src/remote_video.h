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
// Apartment threaded. Constructing it takes the engine, destroying it gives
// the engine back.

#include "Mavrion.h"
#include "atl/composite.h"
#include "atl/connection.h"
#include "atl/dispatch.h"
#include "atl/support.h"
#include "control_support.h"
#include "resource.h"

namespace mavrion {

class CRemoteVideo : public atl::Control<CRemoteVideo, atl::CompositeControlBase>,
                     public atl::Dispatch<IRemoteVideo, CRemoteVideo>,
                     public atl::ConnectionPointContainer,
                     public atl::ProvideClassInfo2,
                     public atl::ObjectSafety {
 public:
  static constexpr WORD IDD = IDD_REMOTEVIDEO;

  CRemoteVideo();
  ~CRemoteVideo();
  void FinalRelease();

  static std::span<const atl::InterfaceEntry> Interfaces();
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
  atl::ConnectionPoint events_;
};

}  // namespace mavrion
