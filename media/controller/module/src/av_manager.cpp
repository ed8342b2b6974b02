/*
 * Implements the AVManager control's members by handing each one to the engine with a lambda that
 * receives the CAVEngine, through ReportResult for members with a pVal and ForwardResult
 * otherwise. DispatchMembers maps the automation DISPIDs 1 to 23 onto these members, so late-bound
 * callers reach the same code. Camera names come from the engine, while microphone and speaker
 * counts and names are read from the wave API directly and need no engine. Login gives the engine
 * the control's window and WM_AVNOTIFY. Notices posted there come back through
 * ProcessWindowMessage to OnNotify, which turns each code into one of the three events.
 */
#include "av_manager.h"

#include "control_support.h"

namespace mavrion {

namespace {

// _IAVManagerEvents.
constexpr DISPID kOnLoginResult = 1;
// These match the event numbers in the header's _IAVManagerEvents list, and OnNotify fires with
// them.
constexpr DISPID kOnRecvAudioResult = 2;
constexpr DISPID kOnRecvVideoResult = 3;

// The characters of a camera name the device property reads.
constexpr int kDeviceNameChars = 260;

// A wave device's product name: E_INVALIDARG for a null pVal or an index
// that is not a device, E_FAIL when its capabilities cannot be read.
template <class Caps, class GetCaps>
HRESULT WaveDeviceName(LONG index, UINT count, BSTR* pVal, GetCaps get_caps) {
  // The negative test runs before the cast, and the index is checked against the count the caller
  // just read: with two devices, indexes 0 and 1 pass, and 2 or -1 give E_INVALIDARG.
  if (!pVal || index < 0 || static_cast<UINT>(index) >= count) return E_INVALIDARG;
  Caps caps{};
  // Any error from the capability query maps to E_FAIL and leaves *pVal unset.
  if (get_caps(static_cast<UINT>(index), &caps, sizeof caps) != MMSYSERR_NOERROR) return E_FAIL;
  *pVal = SysAllocString(caps.szPname);
  return S_OK;
}

}  // namespace

// The table is built on the first call and kept static, so the returned span points at storage
// that outlives every call; each number matches the one beside the member in IAVManager.
std::span<const atl::DispMember> CAVManager::DispatchMembers() {
  static const atl::DispMember members[] = {
      atl::Method<&IAVManager::StartVideoCapture>(1, L"StartVideoCapture"),
      atl::Method<&IAVManager::StopVideoCapture>(2, L"StopVideoCapture"),
      atl::Method<&IAVManager::SetVideoEncoderParam>(3, L"SetVideoEncoderParam"),
      atl::Method<&IAVManager::ShowVideoPropertyPage>(4, L"ShowVideoPropertyPage"),
      atl::Method<&IAVManager::EnableShowLocalVideo>(5, L"EnableShowLocalVideo"),
      atl::Method<&IAVManager::StartAudioCapture>(6, L"StartAudioCapture"),
      atl::Method<&IAVManager::StopAudioCapture>(7, L"StopAudioCapture"),
      atl::Method<&IAVManager::StartAudioPlayer>(8, L"StartAudioPlayer"),
      atl::Method<&IAVManager::StopAudioPlayer>(9, L"StopAudioPlayer"),
      atl::Method<&IAVManager::Login>(10, L"Login"),
      atl::Method<&IAVManager::Logout>(11, L"Logout"),
      atl::Method<&IAVManager::StartRecvVideo>(12, L"StartRecvVideo"),
      atl::Method<&IAVManager::StopRecvVideo>(13, L"StopRecvVideo"),
      atl::Method<&IAVManager::StartRecvAudio>(14, L"StartRecvAudio"),
      atl::Method<&IAVManager::StopRecvAudio>(15, L"StopRecvAudio"),
      atl::Method<&IAVManager::EnableSendVideo>(16, L"EnableSendVideo"),
      atl::Method<&IAVManager::EnableSendAudio>(17, L"EnableSendAudio"),
      atl::PropGet<&IAVManager::get_VideoCapDeviceCount>(18, L"VideoCapDeviceCount"),
      atl::PropGet<&IAVManager::get_VideoCapDeviceName>(19, L"VideoCapDeviceName"),
      atl::PropGet<&IAVManager::get_AudioCapDeviceCount>(20, L"AudioCapDeviceCount"),
      atl::PropGet<&IAVManager::get_AudioCapDeviceName>(21, L"AudioCapDeviceName"),
      atl::PropGet<&IAVManager::get_AudioPlayDevCount>(22, L"AudioPlayDevCount"),
      atl::PropGet<&IAVManager::get_AudioPlayDeviceName>(23, L"AudioPlayDeviceName"),
  };
  return members;
}

// ---- Camera -------------------------------------------------------------------------

HRESULT CAVManager::StartVideoCapture(LONG nDevice, LONG nWidth, LONG nHeight, LONG* pVal) {
  // pVal goes to ReportResult, so the engine's outcome is reported there, while the control's own
  // window is handed to the engine with the device and size.
  return ReportResult(pVal, [&](CAVEngine* e) { return e->StartVideoCapture(nDevice, nWidth, nHeight, ControlWindow()); });
}

HRESULT CAVManager::StopVideoCapture() {
  return ForwardResult([](CAVEngine* e) { return e->StopVideoCapture(); });
}

HRESULT CAVManager::SetVideoEncoderParam(LONG lEncoderMode, LONG lQuality, LONG lBitrate, LONG* pVal) {
  return ReportResult(pVal, [&](CAVEngine* e) { return e->SetVideoEncoderParam(lEncoderMode, lQuality, lBitrate); });
}

HRESULT CAVManager::ShowVideoPropertyPage(LONG lOwnerWnd) {
  // WindowFromLong turns the owner window, which automation passes as a LONG, back into an HWND.
  return ForwardResult([&](CAVEngine* e) { return e->ShowVideoPropertyPage(WindowFromLong(lOwnerWnd)); });
}

HRESULT CAVManager::EnableShowLocalVideo(LONG nEnable) {
  return ForwardResult([&](CAVEngine* e) { return e->EnableShowLocalVideo(nEnable); });
}

HRESULT CAVManager::EnableSendVideo(LONG nEnable) {
  return ForwardResult([&](CAVEngine* e) { return e->EnableSendVideo(nEnable); });
}

// ---- Microphone and speaker ----------------------------------------------------------

HRESULT CAVManager::StartAudioCapture(LONG nDevice, LONG* pVal) {
  return ReportResult(pVal, [&](CAVEngine* e) { return e->StartAudioCapture(nDevice); });
}

HRESULT CAVManager::StopAudioCapture() {
  return ForwardResult([](CAVEngine* e) { return e->StopAudioCapture(); });
}

HRESULT CAVManager::StartAudioPlayer(LONG nDevice, LONG* pVal) {
  return ReportResult(pVal, [&](CAVEngine* e) { return e->StartAudioPlayer(nDevice); });
}

HRESULT CAVManager::StopAudioPlayer() {
  return ForwardResult([](CAVEngine* e) { return e->StopAudioPlayer(); });
}

HRESULT CAVManager::EnableSendAudio(LONG nEnable) {
  return ForwardResult([&](CAVEngine* e) { return e->EnableSendAudio(nEnable); });
}

// ---- Login and receiving ----------------------------------------------------------------

HRESULT CAVManager::Login(ULONG nRoomID, ULONG nDeskID, ULONG nLocalUserID, BSTR strServerIP, SHORT nServerPort,
                          LONG* pVal) {
  // Without a window yet, the login's notices reach no control.
  return ReportResult(pVal, [&](CAVEngine* e) {
    // Notices arrive at the control's window as WM_AVNOTIFY, which ProcessWindowMessage routes to
    // OnNotify; the port goes on as the SHORT received.
    return e->Login(nRoomID, nDeskID, nLocalUserID, strServerIP, nServerPort, ControlWindow(), WM_AVNOTIFY);
  });
}

HRESULT CAVManager::Logout() {
  return ForwardResult([](CAVEngine* e) { return e->Logout(); });
}

HRESULT CAVManager::StartRecvVideo(ULONG nDestUserID, LONG* pVal) {
  return ReportResult(pVal, [&](CAVEngine* e) { return e->StartRecvVideo(nDestUserID); });
}

HRESULT CAVManager::StopRecvVideo(ULONG nDestUserID) {
  return ForwardResult([&](CAVEngine* e) { return e->StopRecvVideo(nDestUserID); });
}

HRESULT CAVManager::StartRecvAudio(ULONG nDestUserID, LONG* pVal) {
  return ReportResult(pVal, [&](CAVEngine* e) { return e->StartRecvAudio(nDestUserID); });
}

HRESULT CAVManager::StopRecvAudio(ULONG nDestUserID) {
  return ForwardResult([&](CAVEngine* e) { return e->StopRecvAudio(nDestUserID); });
}

// ---- Devices ---------------------------------------------------------------------------

HRESULT CAVManager::get_VideoCapDeviceCount(LONG* pVal) {
  // pVal is checked before the engine lookup, so a null pointer gives E_INVALIDARG even when there
  // is no engine, and a missing engine gives E_FAIL.
  if (!pVal) return E_INVALIDARG;
  CAVEngine* engine = GetEngine();
  if (!engine) return E_FAIL;
  *pVal = engine->GetDevicesCount();
  return S_OK;
}

HRESULT CAVManager::get_VideoCapDeviceName(LONG nDevIndex, BSTR* pVal) {
  if (!pVal) return E_INVALIDARG;
  CAVEngine* engine = GetEngine();
  if (!engine) return E_FAIL;
  // Any index that finds no camera, negative ones included, reads as a failed
  // lookup, as a name too long for the buffer does.
  wchar_t name[kDeviceNameChars];
  // The name is read into a 260-character stack buffer, and on failure *pVal is left unset.
  if (!engine->GetDevicesName(nDevIndex, name, kDeviceNameChars)) return E_OUTOFMEMORY;
  *pVal = SysAllocString(name);
  return S_OK;
}

HRESULT CAVManager::get_AudioCapDeviceCount(LONG* pVal) {
  if (!pVal) return E_INVALIDARG;
  *pVal = static_cast<LONG>(waveInGetNumDevs());
  return S_OK;
}

HRESULT CAVManager::get_AudioCapDeviceName(LONG nDevIndex, BSTR* pVal) {
  // The device count is read again on each call, so the index is checked against the devices
  // present at that moment.
  return WaveDeviceName<WAVEINCAPSW>(nDevIndex, waveInGetNumDevs(), pVal, waveInGetDevCapsW);
}

HRESULT CAVManager::get_AudioPlayDevCount(LONG* pVal) {
  if (!pVal) return E_INVALIDARG;
  *pVal = static_cast<LONG>(waveOutGetNumDevs());
  return S_OK;
}

HRESULT CAVManager::get_AudioPlayDeviceName(LONG nDevIndex, BSTR* pVal) {
  return WaveDeviceName<WAVEOUTCAPSW>(nDevIndex, waveOutGetNumDevs(), pVal, waveOutGetDevCapsW);
}

// ---- Window --------------------------------------------------------------------------------

bool CAVManager::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  *result = 0;
  // Returning true marks the message handled with *result left at 0; any other message returns
  // false and is left for default handling.
  switch (msg) {
    case WM_INITDIALOG: return true;
    // Stops the engine's work as the window goes away; the lambda returns S_OK only to fit
    // ForwardResult, and that result is dropped.
    case WM_DESTROY: ForwardResult([](CAVEngine* e) { e->ShutdownWork(); return S_OK; }); return true;
    case WM_SIZE: OnSize(hwnd); return true;
    // For WM_ERASEBKGND, wParam is the device context to paint.
    case WM_ERASEBKGND: EraseWhite(hwnd, reinterpret_cast<HDC>(wparam)); return true;
    case WM_AVNOTIFY: OnNotify(wparam, lparam); return true;
    default: return false;
  }
}

// Keeps the local preview sized to the control's whole client area; the RECT lives on this stack
// frame and is lent to the engine only for the call.
void CAVManager::OnSize(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  ForwardResult([&](CAVEngine* e) { return e->SetPreviewRect(&client); });
}

void CAVManager::OnNotify(WPARAM code, LPARAM user) {
  // Narrowed to LONG because every event argument is VT_I4, so user 3000000000 arrives as
  // -1294967296.
  const LONG id = static_cast<LONG>(user);
  switch (code) {
    // Login codes carry lParam 0, so id is unused for them.
    case AVN_LOGIN_SUCCESS: events_.FireLongs(kOnLoginResult, {1}); break;
    case AVN_LOGIN_FAILED: events_.FireLongs(kOnLoginResult, {0}); break;
    case AVN_RECV_AUDIO_SUCCESS: events_.FireLongs(kOnRecvAudioResult, {id, 1}); break;
    case AVN_RECV_AUDIO_FAILED: events_.FireLongs(kOnRecvAudioResult, {id, 0}); break;
    case AVN_RECV_VIDEO_SUCCESS: events_.FireLongs(kOnRecvVideoResult, {id, 1}); break;
    case AVN_RECV_VIDEO_FAILED: events_.FireLongs(kOnRecvVideoResult, {id, 0}); break;
    // Codes not listed here fire no event.
    default: break;
  }
}

}  // namespace mavrion
