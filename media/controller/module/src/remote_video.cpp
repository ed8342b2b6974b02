/*
 * Implements RemoteVideo's two properties over the process's engine: UserID picks whose video is
 * received and where the engine's receiver draws, Visible whether that receiver shows frames. A
 * new UserID first stops and removes the previous user's receiver, then starts the new user and
 * attaches a receiver to the control's window. Window messages complete the cycle: WM_INITDIALOG
 * attaches a receiver for a user set before the window existed, WM_SIZE fits it to the client
 * area, WM_DESTROY detaches it. Without an engine the values are only stored.
 */
#include "remote_video.h"

#include "base/log_file.h"
#include "control_support.h"

namespace mavrion {

std::span<const atl::DispMember> CRemoteVideo::DispatchMembers() {
  static const atl::DispMember members[] = {
      atl::PropGet<&IRemoteVideo::get_UserID>(1, L"UserID"),
      atl::PropPut<&IRemoteVideo::put_UserID>(1, L"UserID"),
      atl::PropGet<&IRemoteVideo::get_Visible>(2, L"Visible"),
      atl::PropPut<&IRemoteVideo::put_Visible>(2, L"Visible"),
  };
  return members;
}

HRESULT CRemoteVideo::get_UserID(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_nUserID;
  return S_OK;
}

HRESULT CRemoteVideo::put_UserID(ULONG newVal) {
  // The same id again makes no engine call and logs nothing.
  if (newVal == m_nUserID) return S_OK;
  CAVEngine* engine = GetEngine();
  // The previous user goes before the new one starts, so 5 then 6 gives StopRecvVideo 5 then
  // StartRecvVideo 6; 0 stops without starting anything.
  if (m_nUserID != 0 && engine) {
    engine->StopRecvVideo(m_nUserID);
    engine->RemoveVideoReceiver(m_nUserID);
  }
  m_nUserID = newVal;
  if (m_nUserID != 0 && engine) {
    engine->StartRecvVideo(m_nUserID);  // its result does not matter: receiving may start with a later login
    AttachReceiver(ControlWindow());
  }
  MAV_LOG("set remote video userid = %u.\n", static_cast<unsigned>(newVal));
  return S_OK;
}

HRESULT CRemoteVideo::get_Visible(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_bVisible;
  return S_OK;
}

HRESULT CRemoteVideo::put_Visible(LONG newVal) {
  // Only a change from shown to hidden needs a repaint; without a user the value is kept for
  // AttachReceiver to apply later.
  const bool hiding = m_bVisible && !newVal;
  m_bVisible = newVal;
  if (m_nUserID == 0) return S_OK;
  MAV_LOG("set remote video visible,userid = %u,visible = %d.\n", static_cast<unsigned>(m_nUserID), newVal);
  if (CAVEngine* engine = GetEngine()) engine->SetVideoVisible(m_nUserID, newVal);
  // The last picture drawn goes with the video: the white background shows.
  if (hiding && ControlWindow()) InvalidateRect(ControlWindow(), nullptr, TRUE);
  return S_OK;
}

void CRemoteVideo::AttachReceiver(HWND hwnd) {
  CAVEngine* engine = GetEngine();
  // Before the window exists this does nothing; WM_INITDIALOG calls it again once the window is
  // made.
  if (!hwnd || !engine || m_nUserID == 0) return;
  engine->AttachVideoReceiver(m_nUserID, hwnd);
  engine->SetVideoVisible(m_nUserID, m_bVisible);
}

bool CRemoteVideo::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_INITDIALOG: AttachReceiver(hwnd); return true;
    case WM_SIZE: OnSize(hwnd); return true;
    case WM_ERASEBKGND: EraseWhite(hwnd, reinterpret_cast<HDC>(wparam)); return true;
    case WM_DESTROY: OnDestroy(hwnd); return true;
    default: return false;
  }
}

void CRemoteVideo::OnSize(HWND hwnd) {
  if (m_nUserID == 0) return;
  RECT client;
  GetClientRect(hwnd, &client);
  if (CAVEngine* engine = GetEngine()) engine->ResizeVideoReceiver(m_nUserID, &client);
}

void CRemoteVideo::OnDestroy(HWND hwnd) {
  // No receiver may draw into a window that is gone.
  if (CAVEngine* engine = GetEngine(); engine && m_nUserID != 0) engine->DetachVideoReceiver(m_nUserID, hwnd);
}

}  // namespace mavrion
