// The control base: in-place activation, views, drawing, persistence of the
// extent and the remaining OLE control interfaces.

#include "atl/control.h"

#include <cstdio>
#include <utility>

#include "atl/module.h"
#include "objbase.h"

namespace atl {

namespace {

// HIMETRIC units are hundredths of a millimetre, which gives 2540 per inch.
constexpr LONG kHimetricPerInch = 2540;

// The screen's pixels per logical inch (x, y).
SIZE ScreenResolution() {
  HDC screen = GetDC(nullptr);
  // 96 is used when no screen DC is available or a reported resolution is not positive.
  SIZE dpi{96, 96};
  if (screen) {
    dpi.cx = GetDeviceCaps(screen, LOGPIXELSX);
    dpi.cy = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  if (dpi.cx <= 0) dpi.cx = 96;
  if (dpi.cy <= 0) dpi.cy = 96;
  return dpi;
}

void PutLong(BYTE* out, DWORD v) {
  // Writes little endian: 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD GetLong(const BYTE* in) {
  return static_cast<DWORD>(in[0]) | (static_cast<DWORD>(in[1]) << 8) | (static_cast<DWORD>(in[2]) << 16) |
         (static_cast<DWORD>(in[3]) << 24);
}

// The class of control windows, one per server module.
const char* ControlWindowClass() {
  static char name[64] = "";
  if (name[0]) {
    WNDCLASSA existing;
    // If the class was registered earlier but has since disappeared, it is registered again under
    // the same name.
    if (GetClassInfoA(ThisModule() ? ThisModule()->Instance() : nullptr, name, &existing)) return name;
  }
  // The name holds this function's address, so each module that links this code registers its own
  // class.
  std::snprintf(name, sizeof(name), "AtlControlWindow:%p", reinterpret_cast<const void*>(&ControlWindowClass));
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = &ControlBase::WindowProc;
  wc.hInstance = ThisModule() ? ThisModule()->Instance() : nullptr;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system color index plus one stands for that color's brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
  return name;
}

}  // namespace

SIZEL PixelsToHimetric(SIZE pixels) {
  SIZE dpi = ScreenResolution();
  // Example: 96 pixels at 96 dpi gives MulDiv(96, 2540, 96) = 2540 HIMETRIC.
  return {MulDiv(pixels.cx, kHimetricPerInch, dpi.cx), MulDiv(pixels.cy, kHimetricPerInch, dpi.cy)};
}

ControlBase::ControlBase(REFCLSID clsid, DWORD misc_status) : clsid_(clsid), misc_status_(misc_status) {}

ControlBase::~ControlBase() {
  // Normally done by ShutDownControl already; a window left over must not
  // reach this half-destroyed object any more.
  DropWindow(true);
  // The sink lists are emptied before each Release, so a sink that calls back finds no list to
  // change.
  FreeSinks(&ole_sinks_);
  FreeSinks(&data_sinks_);
}

IUnknown* ControlBase::Identity() { return static_cast<IOleObject*>(this); }

void ControlBase::FreeSinks(std::vector<AdviseEntry>* sinks) {
  std::vector<AdviseEntry> old;
  old.swap(*sinks);
  for (AdviseEntry& e : old) e.sink->Release();
}

void ControlBase::ShutDownControl() {
  // Deactivation runs first, while the client site is still held, so the site's callbacks still
  // reach it.
  InPlaceDeactivate();
  client_site_.Reset();
  view_sink_.Reset();
  FreeSinks(&ole_sinks_);
  FreeSinks(&data_sinks_);
}

void ControlBase::DropWindow(bool detach) {
  // hwnd_ is cleared before DestroyWindow, so ForgetWindow during destruction finds nothing left
  // to clear.
  HWND hwnd = std::exchange(hwnd_, nullptr);
  if (!hwnd || !IsWindow(hwnd)) return;
  // The user data is cleared only if it still points at this object. After that, the window's last
  // messages go to DefWindowProc.
  if (detach && reinterpret_cast<ControlBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) == this) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  }
  DestroyWindow(hwnd);
}

DWORD ControlBase::AddSink(std::vector<AdviseEntry>* sinks, IAdviseSink* sink) {
  sink->AddRef();
  // OLE and data sinks share one counter, so a connection number is unique across both lists.
  DWORD connection = next_connection_++;
  sinks->push_back({connection, sink});
  return connection;
}

bool ControlBase::RemoveSink(std::vector<AdviseEntry>* sinks, DWORD connection) {
  for (auto it = sinks->begin(); it != sinks->end(); ++it) {
    if (it->connection == connection) {
      IAdviseSink* sink = it->sink;
      // The entry is erased before Release, so a sink that unadvises itself from Release finds no
      // entry.
      sinks->erase(it);
      sink->Release();
      return true;
    }
  }
  return false;
}

template <class F>
void ControlBase::ForEachSink(const std::vector<AdviseEntry>& sinks, F call) {
  // A snapshot, each sink held for its call: sinks may unadvise meanwhile.
  std::vector<IAdviseSink*> snapshot;
  for (const AdviseEntry& e : sinks) {
    e.sink->AddRef();
    snapshot.push_back(e.sink);
  }
  for (IAdviseSink* sink : snapshot) {
    call(sink);
    sink->Release();
  }
}

HRESULT ControlBase::OnDraw(const DrawInfo&) { return S_OK; }

// Returning false leaves the message to the default handling in HandleWindowMessage or to S_FALSE
// in OnWindowMessage.
bool ControlBase::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }

// ---- Window ---------------------------------------------------------------------

HWND ControlBase::CreateControlWindow(HWND parent, const RECT& pos) {
  // The control pointer travels as the create parameter, and WindowProc stores it on WM_NCCREATE.
  return CreateWindowExA(0, ControlWindowClass(), "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                         pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, parent, nullptr,
                         ThisModule() ? ThisModule()->Instance() : nullptr, static_cast<ControlBase*>(this));
}

LRESULT CALLBACK ControlBase::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Messages sent before WM_NCCREATE find no user data and go straight to DefWindowProcA.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    if (create && create->lpCreateParams) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
  }
  auto* control = reinterpret_cast<ControlBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!control) return DefWindowProcA(hwnd, msg, wparam, lparam);
  return control->HandleWindowMessage(hwnd, msg, wparam, lparam);
}

LRESULT ControlBase::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (msg == WM_NCDESTROY) {
    // WM_NCDESTROY is a window's last message, so the link to the control is cut here whoever
    // destroyed the window.
    ForgetWindow(hwnd);
    return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
  // A subclass sees each message first; the base draws on WM_PAINT only when the subclass did not
  // handle it.
  if (ProcessWindowMessage(hwnd, msg, wparam, lparam, &result)) return result;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    DrawInfo info;
    info.hdc = dc;
    GetClientRect(hwnd, &info.bounds);
    // BeginPaint and EndPaint stay paired even without a DC, so the update region is still
    // validated.
    if (dc) OnDraw(info);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

void ControlBase::ForgetWindow(HWND hwnd) {
  // Destroyed from outside (its parent went away) or by DropWindow.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  if (hwnd_ == hwnd) hwnd_ = nullptr;
}

// ---- Invalidation -----------------------------------------------------------------

HRESULT ControlBase::InvalidateControl(const RECT* rect, bool erase) {
  if (!in_place_active_) return S_FALSE;
  // A windowed control invalidates its own window, while a windowless one asks its site. Inactive
  // controls get S_FALSE.
  if (hwnd_) return ::InvalidateRect(hwnd_, rect, erase) ? S_OK : E_FAIL;
  if (windowless_ && windowless_site_) return windowless_site_->InvalidateRect(rect, erase);
  return S_FALSE;
}

HRESULT ControlBase::FireViewChange() {
  if (in_place_active_) {
    InvalidateControl(nullptr, true);
  } else {
    // When not active, the view sink is told that the whole content changed, with index -1 for
    // every piece.
    SendOnViewChange(DVASPECT_CONTENT, -1);
  }
  return S_OK;
}

void ControlBase::SendOnViewChange(DWORD aspect, LONG index) {
  // Held for the call: the sink may drop itself.
  if (ComPtr<IAdviseSink> sink = view_sink_) sink->OnViewChange(aspect, index);
}

void ControlBase::SendOnDataChange() {
  ForEachSink(data_sinks_, [](IAdviseSink* sink) {
    // The notice carries an empty format and a TYMED_NULL medium, so sinks learn only that
    // something changed.
    FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_NULL;
    sink->OnDataChange(&format, &medium);
  });
}

// ---- Activation ---------------------------------------------------------------------

void ControlBase::WindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos, RECT* clip) {
  *frame = nullptr;
  *doc = nullptr;
  // The cached rectangles are the fallback when there is no site or GetWindowContext fails.
  RECT p = pos_, c = clip_;
  OLEINPLACEFRAMEINFO info{};
  info.cb = sizeof(info);
  if (in_place_site_ && SUCCEEDED(in_place_site_->GetWindowContext(frame, doc, &p, &c, &info))) {
    if (pos) *pos = p;
    if (clip) *clip = c;
  } else {
    if (pos) *pos = pos_;
    if (clip) *clip = clip_;
  }
}

HRESULT ControlBase::InPlaceActivate(LONG verb) {
  if (!client_site_) return E_UNEXPECTED;
  // Sites may call back or drop the control while it activates.
  ComPtr<IUnknown> hold(Identity());
  if (!in_place_active_) {
    ComPtr<IOleInPlaceSiteWindowless> windowless;
    ComPtr<IOleInPlaceSiteEx> ex;
    ComPtr<IOleInPlaceSite> site;
    // Interfaces are asked for from the most capable site downward, and a windowless site also
    // serves as the Ex and plain site.
    client_site_->QueryInterface(IID_PPV_ARGS(&windowless));
    if (windowless) {
      ex = windowless.get();
    } else {
      client_site_->QueryInterface(IID_PPV_ARGS(&ex));
    }
    if (ex) {
      site = ex.get();
    } else {
      client_site_->QueryInterface(IID_PPV_ARGS(&site));
    }
    if (!site || site->CanInPlaceActivate() != S_OK) return E_FAIL;
    // Windowless activation needs a windowless site that agrees and a control not forced to
    // window_only_.
    const bool go_windowless = windowless && !window_only_ && windowless->CanWindowlessActivate() == S_OK;
    in_place_site_ = site;
    in_place_site_ex_ = ex;
    windowless_site_ = go_windowless ? windowless : nullptr;
    windowless_ = go_windowless;
    // State is set before the site is notified because OnInPlaceActivate may call back, even into
    // InPlaceDeactivate, which the check below catches.
    in_place_active_ = true;
    if (in_place_site_ex_) {
      BOOL no_redraw = FALSE;
      in_place_site_ex_->OnInPlaceActivateEx(&no_redraw, windowless_ ? ACTIVATE_WINDOWLESS : 0);
    } else {
      in_place_site_->OnInPlaceActivate();
    }
    if (!in_place_active_) return E_FAIL;  // the site deactivated it at once
  }

  RECT pos{}, clip{};
  {
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> doc;
    // The frame and document are released as soon as their rectangles are read.
    WindowContext(&frame, &doc, &pos, &clip);
  }
  if (!windowless_) {
    if (!hwnd_) {
      HWND parent = nullptr;
      // Any failure to get a parent or create the window undoes the activation, so the site is
      // always told of a deactivation.
      if (FAILED(in_place_site_->GetWindow(&parent)) || !parent) {
        InPlaceDeactivate();
        return E_FAIL;
      }
      pos_ = pos;
      hwnd_ = CreateControlWindow(parent, pos);
      if (!hwnd_) {
        InPlaceDeactivate();
        return E_FAIL;
      }
    } else {
      // A window hidden by OLEIVERB_HIDE is shown again on reactivation.
      ShowWindow(hwnd_, SW_SHOW);
    }
  }
  SetObjectRects(&pos, &clip);

  HRESULT hr = S_OK;
  // Only the primary and UI-activate verbs go UI-active. OLEIVERB_SHOW and
  // OLEIVERB_INPLACEACTIVATE stay in place.
  if (verb == OLEIVERB_PRIMARY || verb == OLEIVERB_UIACTIVATE) hr = UIActivate();
  // The site callbacks above may have cleared client_site_, hence the check.
  if (client_site_) client_site_->ShowObject();
  return hr;
}

HRESULT ControlBase::UIActivate() {
  // A second call does nothing, so the site gets OnUIActivate once per activation.
  if (ui_active_ || !in_place_site_) return S_OK;
  ui_active_ = true;
  in_place_site_->OnUIActivate();
  if (hwnd_) SetFocus(hwnd_);
  ComPtr<IOleInPlaceFrame> frame;
  ComPtr<IOleInPlaceUIWindow> doc;
  WindowContext(&frame, &doc, nullptr, nullptr);
  auto* active = static_cast<IOleInPlaceActiveObject*>(this);
  if (frame) {
    frame->SetActiveObject(active, nullptr);
    // A null border space asks the frame and document for no tool space.
    frame->SetBorderSpace(nullptr);
  }
  if (doc) {
    doc->SetActiveObject(active, nullptr);
    doc->SetBorderSpace(nullptr);
  }
  return S_OK;
}

HRESULT ControlBase::UIDeactivate() {
  if (!ui_active_) return S_OK;
  ui_active_ = false;
  {
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> doc;
    WindowContext(&frame, &doc, nullptr, nullptr);
    // The active object is withdrawn in the reverse of UIActivate's order, before the site hears
    // OnUIDeactivate. FALSE there means no undo state.
    if (doc) doc->SetActiveObject(nullptr, nullptr);
    if (frame) frame->SetActiveObject(nullptr, nullptr);
  }
  if (in_place_site_) in_place_site_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT ControlBase::InPlaceDeactivate() {
  if (!in_place_active_) return S_OK;
  ComPtr<IUnknown> hold(Identity());
  UIDeactivate();
  // The flag is cleared before the window goes and before the site is told, so a call that comes
  // back in returns at the top.
  in_place_active_ = false;
  // DropWindow(false) leaves the user data in place, and WM_NCDESTROY clears it through
  // ForgetWindow.
  DropWindow(false);
  // The sites are moved out before notification, so code run by the callbacks sees the control
  // with no site. The local pointers keep the sites alive until then.
  ComPtr<IOleInPlaceSite> site = std::move(in_place_site_);
  ComPtr<IOleInPlaceSiteEx> ex = std::move(in_place_site_ex_);
  windowless_site_.Reset();
  windowless_ = false;
  if (ex) {
    ex->OnInPlaceDeactivateEx(TRUE);
  } else if (site) {
    site->OnInPlaceDeactivate();
  }
  return S_OK;
}

HRESULT ControlBase::SetObjectRects(LPCRECT pos, LPCRECT clip) {
  if (!pos) return E_POINTER;
  pos_ = *pos;
  // With no clip rectangle, the position serves as the clip.
  clip_ = clip ? *clip : *pos;
  if (hwnd_) {
    SetWindowPos(hwnd_, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

HRESULT ControlBase::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT ControlBase::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = hwnd_;
  return hwnd_ ? S_OK : E_FAIL;
}

HRESULT ControlBase::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT ControlBase::OnWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Only windowless controls take messages this way. Windowed ones get theirs through WindowProc,
  // and ProcessWindowMessage sees a null window here.
  if (!windowless_) return E_UNEXPECTED;
  LRESULT answer = 0;
  bool handled = ProcessWindowMessage(nullptr, msg, wparam, lparam, &answer);
  if (result) *result = answer;
  return handled ? S_OK : S_FALSE;
}

HRESULT ControlBase::GetDropTarget(IDropTarget** target) {
  if (!target) return E_POINTER;
  *target = nullptr;
  return E_NOTIMPL;
}

// ---- IOleInPlaceActiveObject --------------------------------------------------------

HRESULT ControlBase::TranslateAccelerator(tagMSG*) { return S_FALSE; }
HRESULT ControlBase::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT ControlBase::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT ControlBase::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT ControlBase::EnableModeless(BOOL) { return S_OK; }

// ---- IOleControl ---------------------------------------------------------------------

HRESULT ControlBase::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->cb = sizeof(CONTROLINFO);
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT ControlBase::OnMnemonic(tagMSG*) { return E_NOTIMPL; }
HRESULT ControlBase::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT ControlBase::FreezeEvents(BOOL freeze) {
  if (freeze) {
    // Freezes nest as a counter, and an unfreeze at zero is ignored, so the count never goes
    // negative.
    ++freeze_events_;
  } else if (freeze_events_ > 0) {
    --freeze_events_;
  }
  return S_OK;
}

// ---- IOleObject ------------------------------------------------------------------------

HRESULT ControlBase::SetClientSite(IOleClientSite* site) {
  // Clearing the site while active deactivates first, so the old site still hears
  // OnInPlaceDeactivate.
  if (!site && in_place_active_) InPlaceDeactivate();
  client_site_ = site;
  return S_OK;
}

HRESULT ControlBase::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = ComPtr<IOleClientSite>(client_site_).Detach();
  return S_OK;
}

HRESULT ControlBase::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT ControlBase::Close(DWORD) {
  ComPtr<IUnknown> hold(Identity());
  InPlaceDeactivate();
  // The identity hold keeps the control alive while sinks handle OnClose.
  ForEachSink(ole_sinks_, [](IAdviseSink* sink) { sink->OnClose(); });
  return S_OK;
}

HRESULT ControlBase::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT ControlBase::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT ControlBase::GetClipboardData(DWORD, IDataObject** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::DoVerb(LONG verb, tagMSG*, IOleClientSite* site, LONG, HWND, LPCRECT) {
  // A site given here is adopted only when none is set yet.
  if (site && !client_site_) SetClientSite(site);
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      return InPlaceActivate(verb);
    case OLEIVERB_HIDE:
      UIDeactivate();
      if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
      return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
    case OLEIVERB_OPEN:
    case OLEIVERB_PROPERTIES:
      return E_NOTIMPL;
    default:
      if (verb > 0) {
        // Verbs this control does not have run the primary one.
        HRESULT hr = InPlaceActivate(OLEIVERB_PRIMARY);
        // Example: verb 5 runs the primary verb and returns OLEOBJ_S_INVALIDVERB if that succeeds.
        // Unknown negative verbs return E_NOTIMPL.
        return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
      }
      return E_NOTIMPL;
  }
}

HRESULT ControlBase::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  // OLE_S_USEREG tells the caller to take the verbs from the registry.
  return OLE_S_USEREG;
}

HRESULT ControlBase::Update() { return S_OK; }
HRESULT ControlBase::IsUpToDate() { return S_OK; }

HRESULT ControlBase::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT ControlBase::GetUserType(DWORD, LPOLESTR* type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  return OLE_S_USEREG;
}

HRESULT ControlBase::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  // With auto size on, only the current extent is accepted. Asking for 2540 x 1270 when that is
  // already the extent gives S_OK, and any other size gives E_FAIL.
  if (auto_size_) return size->cx == extent_.cx && size->cy == extent_.cy ? S_OK : E_FAIL;
  extent_ = *size;
  dirty_ = true;
  // The data and view sinks hear of a resize only for controls whose status has
  // OLEMISC_RECOMPOSEONRESIZE.
  if (misc_status_ & OLEMISC_RECOMPOSEONRESIZE) {
    SendOnDataChange();
    FireViewChange();
  }
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = extent_;
  return S_OK;
}

HRESULT ControlBase::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  if (!sink) return E_INVALIDARG;
  *connection = AddSink(&ole_sinks_, sink);
  return S_OK;
}

HRESULT ControlBase::Unadvise(DWORD connection) {
  return RemoveSink(&ole_sinks_, connection) ? S_OK : OLE_E_NOCONNECTION;
}

HRESULT ControlBase::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise) return E_POINTER;
  *advise = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? misc_status_ : 0;
  return S_OK;
}

HRESULT ControlBase::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- Views -----------------------------------------------------------------------------

HRESULT ControlBase::Draw(DWORD aspect, LONG index, void*, DVTARGETDEVICE*, HDC, HDC hdc, LPCRECTL bounds,
                          LPCRECTL, ViewContinueProc, ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!hdc) return E_INVALIDARG;
  DrawInfo info;
  info.aspect = aspect;
  info.index = index;
  info.hdc = hdc;
  info.from_container = true;
  // The container's rectangle wins. Without one, only an active windowless control can draw, using
  // its position; all other cases fail.
  if (bounds) {
    info.bounds = *bounds;
  } else if (in_place_active_ && windowless_) {
    info.bounds = pos_;
  } else {
    return E_INVALIDARG;
  }
  return OnDraw(info);
}

HRESULT ControlBase::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (!colors) return E_POINTER;
  *colors = nullptr;
  return S_FALSE;
}

HRESULT ControlBase::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }
HRESULT ControlBase::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT ControlBase::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) {
  // A null sink clears the view advise. The aspects and flags are only stored for GetAdvise to
  // report.
  view_sink_ = sink;
  view_aspects_ = aspects;
  view_advf_ = advf;
  return S_OK;
}

HRESULT ControlBase::GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) {
  if (aspects) *aspects = view_aspects_;
  if (advf) *advf = view_advf_;
  if (sink) {
    *sink = ComPtr<IAdviseSink>(view_sink_).Detach();
  }
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

HRESULT ControlBase::GetRect(DWORD aspect, LPRECTL rect) {
  if (!rect) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // The rectangle is known only while in place, since pos_ is set during activation.
  if (!in_place_active_) return E_NOTIMPL;
  *rect = pos_;
  return S_OK;
}

HRESULT ControlBase::GetViewStatus(DWORD* status) {
  if (!status) return E_POINTER;
  *status = ViewStatus();
  return S_OK;
}

HRESULT ControlBase::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT loc, LONG, DWORD* hit) {
  if (!bounds || !hit) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *hit = PtInRect(bounds, loc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT loc, LONG, DWORD* hit) {
  if (!bounds || !loc || !hit) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  RECT common;
  *hit = IntersectRect(&common, bounds, loc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* info, LPSIZEL size) {
  if (!info || !size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // Only the content extent mode is answered, with natural_ as it stands.
  if (info->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
  *size = natural_;
  return S_OK;
}

// ---- Persistence ------------------------------------------------------------------------

HRESULT ControlBase::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT ControlBase::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// The saved properties: the version word, then the extent's width and height
// in HIMETRIC, each 32 bits little endian.
HRESULT ControlBase::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  BYTE data[12];
  ULONG read = 0;
  HRESULT hr = stream->Read(data, sizeof(data), &read);
  if (FAILED(hr)) return hr;
  if (read != sizeof(data)) return E_FAIL;
  // Streams from a newer version are rejected. Older and equal versions are read with the same
  // layout.
  if (GetLong(data) > kControlStreamVersion) return E_FAIL;
  extent_.cx = static_cast<LONG>(GetLong(data + 4));
  extent_.cy = static_cast<LONG>(GetLong(data + 8));
  // A freshly loaded control matches its stream, so it is not dirty.
  dirty_ = false;
  return S_OK;
}

HRESULT ControlBase::Save(IStream* stream, BOOL clear_dirty) {
  if (!stream) return E_POINTER;
  BYTE data[12];
  PutLong(data, kControlStreamVersion);
  PutLong(data + 4, static_cast<DWORD>(extent_.cx));
  PutLong(data + 8, static_cast<DWORD>(extent_.cy));
  ULONG written = 0;
  HRESULT hr = stream->Write(data, sizeof(data), &written);
  if (FAILED(hr)) return hr;
  // A short write fails, and the dirty flag stays set, since it is cleared only after the full 12
  // bytes are written.
  if (written != sizeof(data)) return STG_E_MEDIUMFULL;
  if (clear_dirty) dirty_ = false;
  return S_OK;
}

HRESULT ControlBase::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // The saved form is always exactly 12 bytes: three 32-bit words.
  size->QuadPart = 12;
  return S_OK;
}

HRESULT ControlBase::InitNew() { return S_OK; }

// There is no structured storage here: a storage can start a control but
// holds nothing of it.
HRESULT ControlBase::InitNew(IStorage* storage) { return storage ? S_OK : E_POINTER; }
HRESULT ControlBase::Load(IStorage* storage) { return storage ? E_NOTIMPL : E_POINTER; }
HRESULT ControlBase::Save(IStorage* storage, BOOL) { return storage ? E_NOTIMPL : E_POINTER; }
HRESULT ControlBase::SaveCompleted(IStorage*) { return S_OK; }
HRESULT ControlBase::HandsOffStorage() { return S_OK; }

// ---- Quick activation ---------------------------------------------------------------------

HRESULT ControlBase::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  // Structures smaller than this build knows are refused, since fields would be read or written
  // past their end.
  if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
  SetClientSite(container->pClientSite);
  if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  control->cbSize = sizeof(QACONTROL);
  control->dwMiscStatus = misc_status_;
  control->dwViewStatus = ViewStatus();
  // Both cookies stay zero unless the event sink is advised below, which writes the event cookie.
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  if (container->pUnkEventSink) {
    // The default source interface's connection point takes the event sink.
    ComPtr<IProvideClassInfo2> info;
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    IID source{};
    // Each step needs the previous one. If the control lacks class info, the connection point
    // container or a matching point, the event sink is silently not connected.
    if (SUCCEEDED(Identity()->QueryInterface(IID_PPV_ARGS(&info))) &&
        SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source)) &&
        SUCCEEDED(Identity()->QueryInterface(IID_PPV_ARGS(&points))) &&
        SUCCEEDED(points->FindConnectionPoint(source, &point))) {
      point->Advise(container->pUnkEventSink, &control->dwEventCookie);
    }
  }
  return S_OK;
}

HRESULT ControlBase::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT ControlBase::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

// ---- Data ---------------------------------------------------------------------------------

HRESULT ControlBase::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  // No data format is offered, so every request reports an unknown format once its pointers are
  // checked.
  return DV_E_FORMATETC;
}

HRESULT ControlBase::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  return DV_E_FORMATETC;
}

HRESULT ControlBase::QueryGetData(FORMATETC* format) { return format ? DV_E_FORMATETC : E_POINTER; }

HRESULT ControlBase::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (!out) return E_POINTER;
  // The target device is cleared so callers never see a stale pointer.
  out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT ControlBase::EnumFormatEtc(DWORD, IEnumFORMATETC** e) {
  if (!e) return E_POINTER;
  *e = nullptr;
  return OLE_S_USEREG;
}

HRESULT ControlBase::DAdvise(FORMATETC*, DWORD, IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  if (!sink) return E_INVALIDARG;
  *connection = AddSink(&data_sinks_, sink);
  return S_OK;
}

HRESULT ControlBase::DUnadvise(DWORD connection) {
  return RemoveSink(&data_sinks_, connection) ? S_OK : OLE_E_NOCONNECTION;
}

HRESULT ControlBase::EnumDAdvise(IEnumSTATDATA** e) {
  if (!e) return E_POINTER;
  *e = nullptr;
  return E_NOTIMPL;
}

// ---- Property pages ------------------------------------------------------------------------

HRESULT ControlBase::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // An empty list: the control has no property pages.
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

}  // namespace atl
