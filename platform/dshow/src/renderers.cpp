// The null renderer and the default video renderer.

#include "renderers.h"

namespace dshow {

namespace {

constexpr char kWindowClass[] = "VideoRenderer";
// Styles that put_WindowStyle refuses with E_INVALIDARG, whatever else the value holds.
constexpr long kRefusedStyles = WS_DISABLED | WS_ICONIC | WS_MAXIMIZE | WS_MINIMIZE | WS_HSCROLL | WS_VSCROLL;

// The class is registered once per process, so later renderers find it and skip registration; its
// windows get only default message handling.
void RegisterWindowClass() {
  WNDCLASSA existing;
  if (GetClassInfoA(nullptr, kWindowClass, &existing)) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
}

}  // namespace

NullRenderer::NullRenderer() : Filter(L"Null Renderer", CLSID_NullRenderer) { AddPin(L"In", PINDIR_INPUT); }

VideoRenderer::VideoRenderer() : Filter(L"Video Renderer", CLSID_VideoRenderer) {
  AddPin(L"Input", PINDIR_INPUT);
  RegisterWindowClass();
  // Created without WS_VISIBLE and without an owner, so it stays hidden at 240x180 until
  // put_Visible and put_Owner act on it; the window counter counts only a window that was actually
  // created.
  hwnd_ =
      CreateWindowExA(0, kWindowClass, "ActiveMovie Window", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                      0, 240, 180, nullptr, nullptr, nullptr, nullptr);
  if (hwnd_) ++Count().windows;
}

VideoRenderer::~VideoRenderer() {
  if (!hwnd_) return;
  // The window may already be gone, for example destroyed along with a parent; the counter is
  // still lowered because it counted the creation.
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  --Count().windows;
}

void* VideoRenderer::Find(REFIID riid) {
  // IDispatch is answered with the IVideoWindow pointer, since that interface derives from
  // IDispatch.
  if (riid == IID_IVideoWindow || riid == IID_IDispatch) return static_cast<IVideoWindow*>(this);
  return FindFilterInterface(riid);
}

HRESULT VideoRenderer::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT VideoRenderer::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT VideoRenderer::put_WindowStyle(long style) {
  if (style & kRefusedStyles) return E_INVALIDARG;
  if (!IsWindow(hwnd_)) return E_FAIL;
  // The caller's WS_VISIBLE bit is ignored and the window's current one kept: passing WS_CHILD |
  // WS_VISIBLE to a hidden window changes its style but leaves it hidden.
  long visible = GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE;
  SetWindowLongA(hwnd_, GWL_STYLE, (style & ~WS_VISIBLE) | visible);
  // The frame follows the new style at once.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return S_OK;
}

HRESULT VideoRenderer::get_WindowStyle(long* style) {
  if (!style) return E_POINTER;
  *style = GetWindowLongA(hwnd_, GWL_STYLE);
  return S_OK;
}

HRESULT VideoRenderer::put_Visible(long visible) {
  // Only OATRUE (-1) and OAFALSE (0) are taken.
  if (visible != OATRUE && visible != OAFALSE) return E_INVALIDARG;
  if (!IsWindow(hwnd_)) return E_FAIL;
  ShowWindow(hwnd_, visible == OATRUE ? SW_SHOWNORMAL : SW_HIDE);
  return S_OK;
}

HRESULT VideoRenderer::get_Visible(long* visible) {
  if (!visible) return E_POINTER;
  *visible = IsWindowVisible(hwnd_) ? OATRUE : OAFALSE;
  return S_OK;
}

HRESULT VideoRenderer::put_Owner(OAHWND owner) {
  HWND parent = reinterpret_cast<HWND>(owner);
  // A null owner is allowed and makes the window top-level again.
  if (parent && !IsWindow(parent)) return E_INVALIDARG;
  if (!IsWindow(hwnd_)) return E_FAIL;
  SetParent(hwnd_, parent);
  return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* owner) {
  if (!owner) return E_POINTER;
  *owner = reinterpret_cast<OAHWND>(GetParent(hwnd_));
  return S_OK;
}

HRESULT VideoRenderer::put_MessageDrain(OAHWND drain) {
  // The value is only stored; nothing in this file sends messages to it.
  drain_ = drain;
  return S_OK;
}

HRESULT VideoRenderer::get_MessageDrain(OAHWND* drain) {
  if (!drain) return E_POINTER;
  *drain = drain_;
  return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(long left, long top, long width, long height) {
  if (!IsWindow(hwnd_)) return E_FAIL;
  return MoveWindow(hwnd_, left, top, width, height, TRUE) ? S_OK : E_FAIL;
}

HRESULT VideoRenderer::GetWindowPosition(long* left, long* top, long* width, long* height) {
  if (!left || !top || !width || !height) return E_POINTER;
  RECT r;
  if (!GetWindowRect(hwnd_, &r)) return E_FAIL;
  // GetWindowRect gives screen coordinates; for a child window they are mapped into the parent's
  // client area, the same space MoveWindow uses in SetWindowPosition, so a set followed by a get
  // returns the same rectangle.
  if (HWND parent = GetParent(hwnd_)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  *left = r.left;
  *top = r.top;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return S_OK;
}

bool VideoRenderer::AcceptsInput(Pin&, const AM_MEDIA_TYPE& type) {
  std::optional<VideoFormat> f = FormatOf(type);
  return f && (f->format == PixelFormat::Rgb24 || f->format == PixelFormat::Rgb32);
}

void VideoRenderer::Receive(Pin&, const Sample& sample) {
  RECT client;
  // A short buffer or a missing window drops the frame.
  if (sample.length < ImageBytes(sample.format) || !GetClientRect(hwnd_, &client)) return;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = sample.format.width;
  // A positive height makes the DIB bottom-up, matching the RGB layout that FromRgb produces.
  h.biHeight = sample.format.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(BitsOf(sample.format.format));
  h.biCompression = BI_RGB;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  // Stretches the whole picture over the whole client area, whatever its size.
  StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, sample.format.width, sample.format.height, sample.data,
                reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(hwnd_, dc);
}

}  // namespace dshow
