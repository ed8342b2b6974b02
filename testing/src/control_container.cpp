/*
 * Hosts one COM control in a window for tests, doing the container's side of creating, activating,
 * moving, calling and tearing it down, and keeps a record of what happened: invalidations, paints
 * of the control's window, windowless draws and fired events. The Site object holds every
 * container-side interface and writes activation state straight into the container's fields, and
 * the Sink turns event calls into entries of events_. The usual order is Create or CreateQuick,
 * then Activate, then Move, Call or the picture methods. Destroy, which the destructor and each
 * new instantiation call first, releases the control, so a container holds at most one.
 */
#include "testing/control_container.h"

#include <algorithm>

#include "objbase.h"
#include "olectl.h"

namespace hall::testing {

namespace {

// Registered once per process: the constructor checks whether the class exists before registering
// it.
constexpr char kHostClass[] = "HallControlContainer";
// Property on the control's own window that points back to the container, so ControlWindowProc can
// find it.
constexpr char kContainerProp[] = "HallControlContainer";

}  // namespace

// ---- DispArg --------------------------------------------------------------------

DispArg::DispArg(LONG value) {
  // VariantInit leaves the value VT_EMPTY, so the destructor's VariantClear is valid whatever the
  // later steps did.
  VariantInit(&value_);
  value_.vt = VT_I4;
  value_.lVal = value;
}

DispArg::DispArg(const wchar_t* text) {
  VariantInit(&value_);
  value_.vt = VT_BSTR;
  value_.bstrVal = SysAllocString(text);
}

DispArg::DispArg(const std::wstring& text) {
  VariantInit(&value_);
  value_.vt = VT_BSTR;
  // Passing the length keeps any embedded null characters of the string, which the pointer
  // overload would stop at.
  value_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

DispArg::DispArg(const VARIANT& value) {
  VariantInit(&value_);
  // VariantCopy copies deeply (a BSTR is duplicated, an interface gets AddRef), so each DispArg
  // owns its own value and clears only that.
  VariantCopy(&value_, &value);
}

// Delegates to the VARIANT constructor, so copies inside a std::vector<DispArg> are deep as well.
DispArg::DispArg(const DispArg& other) : DispArg(other.value_) {}

DispArg::~DispArg() { VariantClear(&value_); }

// ---- The site ---------------------------------------------------------------------
// Client site, windowless in-place site, frame, control site, advise sink and
// ambient properties in one object owned by the container.

class ControlContainer::Site final : public IOleClientSite,
                                     public IOleInPlaceSiteWindowless,
                                     public IOleInPlaceFrame,
                                     public IOleControlSite,
                                     public IAdviseSink,
                                     public IDispatch {
 public:
  // The site does not own the container; the container deletes the site in its destructor.
  explicit Site(ControlContainer* owner) : owner_(owner) {}

  // IUnknown is always answered through the IOleClientSite base, so every query for identity
  // returns the same pointer; IOleWindow goes through the windowless site, whose GetWindow also
  // serves the frame.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *ppv = static_cast<IOleClientSite*>(this);
    } else if (riid == IID_IOleInPlaceSite || riid == IID_IOleInPlaceSiteEx ||
               riid == IID_IOleInPlaceSiteWindowless || riid == IID_IOleWindow) {
      *ppv = static_cast<IOleInPlaceSiteWindowless*>(this);
    } else if (riid == IID_IOleInPlaceFrame || riid == IID_IOleInPlaceUIWindow) {
      *ppv = static_cast<IOleInPlaceFrame*>(this);
    } else if (riid == IID_IOleControlSite) {
      *ppv = static_cast<IOleControlSite*>(this);
    } else if (riid == IID_IAdviseSink) {
      *ppv = static_cast<IAdviseSink*>(this);
    } else if (riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Counts are only tallied in the container's site_refs_; nothing is freed at zero, since the
  // container's destructor deletes this object.
  ULONG AddRef() override { return static_cast<ULONG>(++owner_->site_refs_); }
  ULONG Release() override { return static_cast<ULONG>(--owner_->site_refs_); }

  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  // Output pointers are set to null before failing so callers never read an uninitialised
  // interface.
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (site and frame)
  HRESULT GetWindow(HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = owner_->host_;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT CanInPlaceActivate() override { return S_OK; }
  // The plain activation path means a windowed control, so windowless_ is cleared here;
  // OnInPlaceActivateEx sets it from its flags.
  HRESULT OnInPlaceActivate() override {
    owner_->in_place_active_ = true;
    owner_->windowless_ = false;
    return S_OK;
  }
  HRESULT OnUIActivate() override {
    owner_->ui_active_ = true;
    return S_OK;
  }
  // The site serves as the frame too, AddRef'd because the caller releases it; there is no
  // document window, the position is the rectangle last given to Activate or Move, the clip is the
  // host's client area, and no accelerators are offered.
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                           LPOLEINPLACEFRAMEINFO info) override {
    if (!frame || !doc || !pos || !clip) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *doc = nullptr;
    *pos = owner_->pos_;
    ::GetClientRect(owner_->host_, clip);
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = owner_->host_;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override {
    owner_->ui_active_ = false;
    return S_OK;
  }
  HRESULT OnInPlaceDeactivate() override {
    owner_->in_place_active_ = false;
    owner_->windowless_ = false;
    return S_OK;
  }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return owner_->Deactivate(); }
  // The control asks for a new rectangle; the container grants it through Move, which calls the
  // control's SetObjectRects back.
  HRESULT OnPosRectChange(LPCRECT pos) override {
    if (!pos) return E_POINTER;
    return owner_->Move(*pos);
  }

  // IOleInPlaceSiteEx
  HRESULT OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) override {
    if (no_redraw) *no_redraw = FALSE;
    owner_->in_place_active_ = true;
    owner_->windowless_ = (flags & ACTIVATE_WINDOWLESS) != 0;
    // A windowless control has no window of its own, so the host's rectangle is invalidated and
    // the next WM_PAINT in HostProc draws it.
    if (owner_->windowless_) ::InvalidateRect(owner_->host_, &owner_->pos_, TRUE);
    return S_OK;
  }
  HRESULT OnInPlaceDeactivateEx(BOOL) override { return OnInPlaceDeactivate(); }
  HRESULT RequestUIActivate() override { return S_OK; }

  // IOleInPlaceSiteWindowless
  HRESULT CanWindowlessActivate() override { return owner_->allow_windowless_ ? S_OK : S_FALSE; }
  HRESULT GetCapture() override { return S_FALSE; }
  HRESULT SetCapture(BOOL) override { return S_OK; }
  HRESULT GetFocus() override { return S_FALSE; }
  HRESULT SetFocus(BOOL) override { return S_OK; }
  // A windowless control draws straight into the host window's device context.
  HRESULT GetDC(LPCRECT, DWORD, HDC* hdc) override {
    if (!hdc) return E_POINTER;
    *hdc = ::GetDC(owner_->host_);
    return *hdc ? S_OK : E_FAIL;
  }
  HRESULT ReleaseDC(HDC hdc) override {
    ::ReleaseDC(owner_->host_, hdc);
    return S_OK;
  }
  // Records before invalidating so the test's callback sees the request first; a null rectangle
  // means the whole control, so the host invalidates pos_ rather than its entire client area.
  HRESULT InvalidateRect(LPCRECT rect, BOOL erase) override {
    Invalidation i{Invalidation::Path::SiteInvalidate};
    i.whole = rect == nullptr;
    if (rect) i.rect = *rect;
    i.erase = erase != FALSE;
    owner_->Record(i);
    ::InvalidateRect(owner_->host_, rect ? rect : &owner_->pos_, erase);
    return S_OK;
  }
  HRESULT InvalidateRgn(HRGN rgn, BOOL erase) override {
    // A region is reduced to its bounding box; a null region is recorded as the whole control.
    RECT box{};
    if (rgn) GetRgnBox(rgn, &box);
    return InvalidateRect(rgn ? &box : nullptr, erase);
  }
  HRESULT ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  HRESULT AdjustRect(LPRECT rect) override { return rect ? S_OK : E_POINTER; }
  HRESULT OnDefWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    // Default handling is DefWindowProcA for the host window, not HostProc.
    LRESULT r = DefWindowProcA(owner_->host_, msg, wparam, lparam);
    if (result) *result = r;
    return S_OK;
  }

  // IOleInPlaceUIWindow, IOleInPlaceFrame
  HRESULT GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  // The new object is AddRef'd before the old one is released, so passing the same object again
  // never drops it to zero in between.
  HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    if (object) object->AddRef();
    if (owner_->active_object_) owner_->active_object_->Release();
    owner_->active_object_ = object;
    return S_OK;
  }
  HRESULT InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT RemoveMenus(HMENU) override { return S_OK; }
  HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT TranslateAccelerator(tagMSG*, WORD) override { return S_FALSE; }

  // IOleControlSite
  HRESULT OnControlInfoChanged() override { return S_OK; }
  HRESULT LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT GetExtendedControl(IDispatch** control) override {
    if (control) *control = nullptr;
    return E_NOTIMPL;
  }
  HRESULT OnFocus(BOOL) override { return S_OK; }
  HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }

  // IAdviseSink
  void OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  // View changes are only recorded, with their aspect; they invalidate nothing.
  void OnViewChange(DWORD aspect, LONG) override {
    Invalidation i{Invalidation::Path::ViewChange};
    i.aspect = aspect;
    owner_->Record(i);
  }
  void OnRename(IUnknown*) override {}
  void OnSave() override {}
  void OnClose() override {}

  // IDispatch: the ambient properties (user mode, white background).
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  // Answers the ambient properties the control asks for: user mode is true and the back colour is
  // white as a COLORREF; any other id gets DISP_E_MEMBERNOTFOUND, which a control takes as "use
  // your default".
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!result) return E_POINTER;
    VariantInit(result);
    switch (id) {
      case DISPID_AMBIENT_USERMODE:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      case DISPID_AMBIENT_BACKCOLOR:
        result->vt = VT_I4;
        result->lVal = 0x00FFFFFF;
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  ControlContainer* owner_;
};

// ---- The event sink --------------------------------------------------------------------

class ControlContainer::Sink final : public IDispatch {
 public:
  explicit Sink(ControlContainer* owner) : owner_(owner) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Also accepts the control's event interface (events_iid_, filled by ConnectEvents or
    // CreateQuick), since connecting the sink queries for it.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == owner_->events_iid_) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++owner_->sink_refs_); }
  ULONG Release() override { return static_cast<ULONG>(--owner_->sink_refs_); }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Every call becomes one Event; nothing is returned to the control.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    Event e{id, {}};
    if (params) {
      // rgvarg holds the arguments last-first, so counting down restores declaration order: with
      // cArgs 2, rgvarg[1] is taken before rgvarg[0]. Each is deep-copied through DispArg, as
      // params belong to the caller.
      for (UINT i = params->cArgs; i > 0; --i) e.args.emplace_back(params->rgvarg[i - 1]);
    }
    owner_->events_.push_back(std::move(e));
    return S_OK;
  }

 private:
  ControlContainer* owner_;
};

// ---- The container ------------------------------------------------------------------------

ControlContainer::ControlContainer(int width, int height) {
  // Both constructors make the site and the sink, so every other method can hand them out
  // unchecked.
  site_ = new Site(this);
  sink_ = new Sink(this);
  WNDCLASSA existing;
  // Later containers in the same process reuse the class registered by the first.
  if (!GetClassInfoA(nullptr, kHostClass, &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ControlContainer::HostProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kHostClass;
    RegisterClassA(&wc);
  }
  // this goes in as the creation parameter; HostProc stores it at WM_NCCREATE so painting can find
  // the container. WS_CLIPCHILDREN keeps the host's painting off a windowed control's child
  // window.
  host_ = CreateWindowExA(0, kHostClass, "control container", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                          height, nullptr, nullptr, nullptr, this);
}

// The window is the caller's: it keeps the caller's window procedure, so HostProc's windowless
// drawing does not run on it, and the destructor leaves it alone.
ControlContainer::ControlContainer(HWND host) : host_(host), owns_host_(false) {
  site_ = new Site(this);
  sink_ = new Sink(this);
}

ControlContainer::~ControlContainer() {
  // The control is closed first, while its host window still exists.
  Destroy();
  if (owns_host_ && host_ && IsWindow(host_)) {
    // Clearing the stored pointer first means messages sent during DestroyWindow see no container.
    SetWindowLongPtrA(host_, GWLP_USERDATA, 0);
    DestroyWindow(host_);
  }
  delete sink_;
  delete site_;
}

LRESULT CALLBACK ControlContainer::HostProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE comes among the first messages; any message before it finds a null pointer and
  // goes to DefWindowProcA.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ControlContainer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when nothing is drawn, since an unvalidated region would
    // keep WM_PAINT coming.
    HDC dc = BeginPaint(hwnd, &ps);
    // Only a windowless, in-place active control is drawn here; a windowed one paints its own
    // window.
    if (dc && self->control_ && self->in_place_active_ && self->windowless_) {
      atl::ComPtr<IViewObject> view = self->Query<IViewObject>();
      if (view) {
        RECT bounds = self->pos_;
        view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
        ++self->windowless_draws_;
      }
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

HRESULT ControlContainer::Instantiate(const std::wstring& clsid_or_prog_id) {
  CLSID clsid;
  // CLSIDFromString accepts either a braced CLSID or a ProgID.
  HRESULT hr = CLSIDFromString(clsid_or_prog_id.c_str(), &clsid);
  return FAILED(hr) ? hr : Instantiate(clsid);
}

HRESULT ControlContainer::Instantiate(REFCLSID clsid) {
  // Any previous control is torn down first; only IUnknown is asked for, and Query fetches other
  // interfaces when needed.
  Destroy();
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control_));
}

HRESULT ControlContainer::Create(const std::wstring& clsid_or_prog_id) {
  CLSID clsid;
  HRESULT hr = CLSIDFromString(clsid_or_prog_id.c_str(), &clsid);
  return FAILED(hr) ? hr : Create(clsid);
}

// Sets the client site before or after InitNew as the control's OLEMISC_SETCLIENTSITEFIRST asks,
// then registers the site as view sink so OnViewChange records arrive. Results of these steps are
// not checked: S_OK follows once the control exists.
HRESULT ControlContainer::Create(REFCLSID clsid) {
  HRESULT hr = Instantiate(clsid);
  if (FAILED(hr)) return hr;
  atl::ComPtr<IOleObject> object = Query<IOleObject>();
  DWORD misc = 0;
  if (object) object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  if (object && (misc & OLEMISC_SETCLIENTSITEFIRST)) object->SetClientSite(site_);
  if (atl::ComPtr<IPersistStreamInit> persist = Query<IPersistStreamInit>()) persist->InitNew();
  if (object && !(misc & OLEMISC_SETCLIENTSITEFIRST)) object->SetClientSite(site_);
  if (atl::ComPtr<IViewObject> view = Query<IViewObject>()) view->SetAdvise(DVASPECT_CONTENT, 0, site_);
  return S_OK;
}

// Quick activation hands over the site, advise sink, control site and event sink in one call.
// events_iid_ is read beforehand so the Sink accepts the event interface when the control connects
// it; the cookie is kept so Destroy can disconnect, and *out is filled even when activation
// failed.
HRESULT ControlContainer::CreateQuick(const std::wstring& clsid_or_prog_id, QACONTROL* out) {
  HRESULT hr = Instantiate(clsid_or_prog_id);
  if (FAILED(hr)) return hr;
  atl::ComPtr<IQuickActivate> quick = Query<IQuickActivate>();
  if (!quick) return E_NOINTERFACE;
  if (atl::ComPtr<IProvideClassInfo2> info = Query<IProvideClassInfo2>()) {
    info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events_iid_);
  }
  QACONTAINER container{};
  container.cbSize = sizeof(container);
  container.pClientSite = site_;
  container.pAdviseSink = site_;
  container.pUnkEventSink = sink_;
  container.pOleControlSite = site_;
  QACONTROL control{};
  control.cbSize = sizeof(control);
  hr = quick->QuickActivate(&container, &control);
  if (SUCCEEDED(hr)) events_cookie_ = control.dwEventCookie;
  if (out) *out = control;
  return hr;
}

HRESULT ControlContainer::Activate(const RECT& pos, Activation how, LONG verb) {
  atl::ComPtr<IOleObject> object = Query<IOleObject>();
  if (!object) return E_NOINTERFACE;
  pos_ = pos;
  // Set before DoVerb, because the control asks CanWindowlessActivate during it.
  allow_windowless_ = how == Activation::Windowless;
  HRESULT hr = object->DoVerb(verb, nullptr, site_, 0, host_, &pos_);
  // A control that reports a window of its own gets it subclassed, so its paints are recorded.
  if (SUCCEEDED(hr)) SubclassControlWindow();
  return hr;
}

HRESULT ControlContainer::Move(const RECT& pos) {
  atl::ComPtr<IOleInPlaceObject> object = Query<IOleInPlaceObject>();
  if (!object) return E_NOINTERFACE;
  // For a windowless control both the old and the new rectangle are invalidated, so the host
  // repaints the area it left and the area it moved to.
  if (windowless_) ::InvalidateRect(host_, &pos_, TRUE);
  pos_ = pos;
  RECT clip;
  GetClientRect(host_, &clip);
  HRESULT hr = object->SetObjectRects(&pos_, &clip);
  if (windowless_) ::InvalidateRect(host_, &pos_, TRUE);
  return hr;
}

HRESULT ControlContainer::Deactivate() {
  atl::ComPtr<IOleInPlaceObject> object = Query<IOleInPlaceObject>();
  if (!object) return E_NOINTERFACE;
  return object->InPlaceDeactivate();
}

HRESULT ControlContainer::Close() {
  atl::ComPtr<IOleObject> object = Query<IOleObject>();
  if (!object) return E_NOINTERFACE;
  return object->Close(OLECLOSE_NOSAVE);
}

// Teardown order: disconnect events while the connection point is still reachable, close without
// saving, detach the site, remove the view sink, then release. The flags are reset whatever
// callbacks the control made.
void ControlContainer::Destroy() {
  if (!control_) return;
  if (events_cookie_) {
    atl::ComPtr<IConnectionPointContainer> points = Query<IConnectionPointContainer>();
    atl::ComPtr<IConnectionPoint> point;
    if (points && SUCCEEDED(points->FindConnectionPoint(events_iid_, &point))) point->Unadvise(events_cookie_);
    events_cookie_ = 0;
  }
  if (atl::ComPtr<IOleObject> object = Query<IOleObject>()) {
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
  if (atl::ComPtr<IViewObject> view = Query<IViewObject>()) view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  Drop();
  in_place_active_ = windowless_ = ui_active_ = false;
}

void ControlContainer::Drop() {
  // std::exchange nulls each pointer before Release, so code reached from inside Release finds no
  // control.
  if (active_object_) std::exchange(active_object_, nullptr)->Release();
  if (control_) std::exchange(control_, nullptr)->Release();
  events_cookie_ = 0;
  subclassed_ = nullptr;
}

HWND ControlContainer::ControlWindow() const {
  atl::ComPtr<IOleWindow> window = Query<IOleWindow>();
  HWND hwnd = nullptr;
  if (window && SUCCEEDED(window->GetWindow(&hwnd))) return hwnd;
  return nullptr;
}

void ControlContainer::SubclassControlWindow() {
  HWND hwnd = ControlWindow();
  // A window already subclassed is skipped; subclassing it again would store ControlWindowProc as
  // its own original procedure and make it call itself.
  if (!hwnd || hwnd == subclassed_) return;
  subclassed_ = hwnd;
  // The property is set before the procedure is swapped, so the first message to ControlWindowProc
  // already finds the container.
  SetPropA(hwnd, kContainerProp, reinterpret_cast<HANDLE>(this));
  control_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlContainer::ControlWindowProc)));
}

LRESULT CALLBACK ControlContainer::ControlWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<ControlContainer*>(GetPropA(hwnd, kContainerProp));
  WNDPROC proc = self ? self->control_proc_ : nullptr;
  // Without a container or an original procedure the message falls back to DefWindowProcA.
  if (!proc) return DefWindowProcA(hwnd, msg, wparam, lparam);
  // WM_NCDESTROY is the window's last message: the property and subclassed_ are cleared so nothing
  // later refers to the dead window.
  if (msg == WM_NCDESTROY) {
    RemovePropA(hwnd, kContainerProp);
    if (self->subclassed_ == hwnd) self->subclassed_ = nullptr;
    return CallWindowProcA(proc, hwnd, msg, wparam, lparam);
  }
  // BeginPaint inside the control's own WM_PAINT sends WM_ERASEBKGND, so an erase seen during a
  // paint is tied to it; each paint becomes one entry noting whether its background was erased.
  if (msg == WM_ERASEBKGND && self->in_control_paint_) self->erase_seen_ = true;
  if (msg != WM_PAINT) return CallWindowProcA(proc, hwnd, msg, wparam, lparam);
  self->in_control_paint_ = true;
  self->erase_seen_ = false;
  LRESULT r = CallWindowProcA(proc, hwnd, msg, wparam, lparam);
  self->in_control_paint_ = false;
  self->window_paints_.push_back({self->erase_seen_});
  return r;
}

void ControlContainer::Record(const Invalidation& invalidation) {
  invalidations_.push_back(invalidation);
  if (on_invalidation_) on_invalidation_(invalidation);
}

// Events are not cleared here, only the paint and invalidation records.
void ControlContainer::ClearRecords() {
  invalidations_.clear();
  window_paints_.clear();
  windowless_draws_ = 0;
}

DISPID ControlContainer::IdOfName(const std::wstring& name) const {
  atl::ComPtr<IDispatch> dispatch = Query<IDispatch>();
  DISPID id = DISPID_UNKNOWN;
  if (!dispatch) return id;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
  // The id is reset on failure rather than trusting what the control left in it.
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

// IDispatch takes arguments last-first, so args {a, b} are passed as rgvarg {b, a}. A property put
// needs the single named argument DISPID_PROPERTYPUT, or the control would reject it.
HRESULT ControlContainer::Call(DISPID id, const std::vector<DispArg>& args, VARIANT* result, WORD flags,
                               EXCEPINFO* excep) {
  atl::ComPtr<IDispatch> dispatch = Query<IDispatch>();
  if (!dispatch) return E_NOINTERFACE;
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Value());
  DISPID put = DISPID_PROPERTYPUT;
  const bool is_put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), is_put ? &put : nullptr,
                       static_cast<UINT>(reversed.size()), is_put ? 1u : 0u};
  UINT arg_err = 0;
  return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep, &arg_err);
}

HRESULT ControlContainer::Call(const std::wstring& name, const std::vector<DispArg>& args, VARIANT* result,
                               WORD flags) {
  DISPID id = IdOfName(name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return Call(id, args, result, flags);
}

// Finds the control's default event interface, which the Sink then accepts, and connects the sink
// to it; the cookie lets Destroy disconnect.
HRESULT ControlContainer::ConnectEvents() {
  atl::ComPtr<IProvideClassInfo2> info = Query<IProvideClassInfo2>();
  if (!info) return E_NOINTERFACE;
  HRESULT hr = info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events_iid_);
  if (FAILED(hr)) return hr;
  atl::ComPtr<IConnectionPointContainer> points = Query<IConnectionPointContainer>();
  if (!points) return E_NOINTERFACE;
  atl::ComPtr<IConnectionPoint> point;
  hr = points->FindConnectionPoint(events_iid_, &point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink_, &events_cookie_);
}

HRESULT ControlContainer::DrawToMemory(int width, int height, const RECT& bounds, standin::gdi::Image* out,
                                       COLORREF background) {
  atl::ComPtr<IViewObject> view = Query<IViewObject>();
  if (!view) return E_NOINTERFACE;
  HDC screen = ::GetDC(nullptr);
  // Device context and bitmap match the screen's format; the bitmap is filled with the background
  // first, so anything the control leaves undrawn shows it.
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  RECTL where = bounds;
  HRESULT hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &where, nullptr, nullptr, 0);
  // The bitmap is deselected before it is read back, as GetDIBits-style reading needs a bitmap
  // that is not selected into a device context.
  SelectObject(memory, old);
  if (out) *out = standin::gdi::ReadBitmap(bitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return hr;
}

standin::gdi::Image ControlContainer::Picture() const { return standin::gdi::ReadWindow(host_, true); }

standin::gdi::Image ControlContainer::ControlPicture() const {
  standin::gdi::Image all = Picture();
  standin::gdi::Image part;
  // The control's rectangle is clipped to the window picture: pos_ {-10, 5, 50, 40} on a 40 x 30
  // picture gives {0, 5, 40, 30}, a 40 x 25 part. A rectangle wholly outside gives an empty
  // picture.
  RECT r{std::max<LONG>(0, pos_.left), std::max<LONG>(0, pos_.top), std::min<LONG>(all.width, pos_.right),
         std::min<LONG>(all.height, pos_.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return part;
  part.width = r.right - r.left;
  part.height = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y) {
    // Pixels are copied row by row, left to right, top row first.
    for (int x = r.left; x < r.right; ++x) part.pixels.push_back(all.At(x, y));
  }
  return part;
}

}  // namespace hall::testing
