#pragma once
// An ActiveX control container for tests. It creates a control through COM
// (by CLSID or ProgID), gives it a client site that is also a windowless
// in-place site, a frame, a control site and an advise sink, activates it in
// place in a host window (windowed or windowless), calls its members through
// IDispatch by name or by DISPID (or hands out its interfaces for calls
// through the vtable), records its events, invalidations and the paints of
// its window, and draws it into a memory DC.
//
// The calling thread must have entered a COM apartment. Messages are
// dispatched by the test (standin::win32::PumpUntilIdle).

#include <functional>
#include <string>
#include <vector>

#include "atl/object.h"
#include "ocidl.h"
#include "oleauto.h"
#include "standin/gdi.h"
#include "windows.h"

namespace hall::testing {

// One argument of a dispatch call, owning its value.
class DispArg {
 public:
  DispArg(LONG value);                  // VT_I4
  DispArg(const wchar_t* text);         // VT_BSTR
  DispArg(const std::wstring& text);    // VT_BSTR
  explicit DispArg(const VARIANT& value);  // a copy
  DispArg(const DispArg& other);
  DispArg& operator=(const DispArg&) = delete;
  ~DispArg();
  const VARIANT& Value() const { return value_; }

 private:
  VARIANT value_;
};

class ControlContainer {
 public:
  enum class Activation {
    Windowed,    // the site refuses windowless activation
    Windowless,  // the site offers windowless activation
  };

  // An event the control fired at the sink connected by ConnectEvents.
  struct Event {
    DISPID id;
    std::vector<DispArg> args;  // in declaration order
  };

  // A request of the control to be redrawn.
  struct Invalidation {
    enum class Path {
      SiteInvalidate,  // IOleInPlaceSiteWindowless::InvalidateRect / InvalidateRgn
      ViewChange,      // IAdviseSink::OnViewChange
    };
    Path path;
    bool whole = true;  // no rectangle given: the whole control
    RECT rect{};
    bool erase = false;
    DWORD aspect = 0;  // ViewChange
  };

  // A WM_PAINT of the control's own window.
  struct WindowPaint {
    bool erased = false;  // WM_ERASEBKGND came during it
  };

  // The host window: a visible top-level window of width x height client
  // pixels at the screen's top-left corner.
  explicit ControlContainer(int width = 320, int height = 240);
  // A site on a window made elsewhere (a page holding several controls);
  // the window stays its maker's. Windowless controls are not drawn there.
  explicit ControlContainer(HWND host);
  ~ControlContainer();  // Destroy(), then the host window goes when it is the container's
  ControlContainer(const ControlContainer&) = delete;
  ControlContainer& operator=(const ControlContainer&) = delete;

  // ---- Creation and activation ---------------------------------------------
  // "{clsid}" or a ProgID. Creates the control, sets the client site first
  // when its misc status asks for that, initialises it (IPersistStreamInit),
  // then sets the site (if not yet) and the view advise sink.
  HRESULT Create(const std::wstring& clsid_or_prog_id);
  HRESULT Create(REFCLSID clsid);
  // Creates the control the quick way: IQuickActivate with the container's
  // client site, advise sink and event sink (the control's default source
  // interface, from IProvideClassInfo2). *out gets the control's answer.
  HRESULT CreateQuick(const std::wstring& clsid_or_prog_id, QACONTROL* out);
  IUnknown* Control() const { return control_; }
  // QueryInterface on the control (null when it lacks the interface).
  template <class I>
  atl::ComPtr<I> Query() const {
    atl::ComPtr<I> p;
    if (control_) control_->QueryInterface(IID_PPV_ARGS(&p));
    return p;
  }

  // IOleObject::DoVerb(verb) with the control at pos (host client
  // coordinates); the site allows windowless activation or not.
  HRESULT Activate(const RECT& pos, Activation how = Activation::Windowed, LONG verb = OLEIVERB_INPLACEACTIVATE);
  // IOleInPlaceObject::SetObjectRects with the new position.
  HRESULT Move(const RECT& pos);
  // IOleInPlaceObject::InPlaceDeactivate.
  HRESULT Deactivate();
  // IOleObject::Close.
  HRESULT Close();
  // Closes the control, takes back the sites and sinks, releases it.
  void Destroy();
  // Releases the container's references without closing or taking anything
  // back: what the control holds of the container it must let go by itself.
  void Drop();

  HWND HostWindow() const { return host_; }
  // IOleWindow::GetWindow of the control (null when it has none).
  HWND ControlWindow() const;
  // The in-place state as the site was told it.
  bool SiteInPlaceActive() const { return in_place_active_; }
  bool SiteWindowless() const { return windowless_; }
  bool SiteUIActive() const { return ui_active_; }
  const RECT& Position() const { return pos_; }
  // References the control (and anything it handed them to) holds on the
  // container's site and event sink objects.
  long SiteReferences() const { return site_refs_; }
  long SinkReferences() const { return sink_refs_; }
  // The active object the control gave the frame (null when none).
  IOleInPlaceActiveObject* ActiveObject() const { return active_object_; }

  // ---- Calls -------------------------------------------------------------------
  // IDispatch::GetIDsOfNames of one name (DISPID_UNKNOWN when unknown).
  DISPID IdOfName(const std::wstring& name) const;
  // IDispatch::Invoke; args in declaration order (passed reversed). The
  // result, when wanted, is the caller's to clear.
  HRESULT Call(DISPID id, const std::vector<DispArg>& args = {}, VARIANT* result = nullptr,
               WORD flags = DISPATCH_METHOD, EXCEPINFO* excep = nullptr);
  HRESULT Call(const std::wstring& name, const std::vector<DispArg>& args = {}, VARIANT* result = nullptr,
               WORD flags = DISPATCH_METHOD);

  // ---- Events ------------------------------------------------------------------
  // Connects the container's sink to the control's default source interface
  // (from IProvideClassInfo2).
  HRESULT ConnectEvents();
  const std::vector<Event>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }

  // ---- Invalidations and paints -----------------------------------------------
  const std::vector<Invalidation>& Invalidations() const { return invalidations_; }
  const std::vector<WindowPaint>& ControlWindowPaints() const { return window_paints_; }
  // Draws of a windowless control by the host window's paint.
  int WindowlessDraws() const { return windowless_draws_; }
  void ClearRecords();
  // Called for every invalidation as it is recorded.
  void OnInvalidation(std::function<void(const Invalidation&)> callback) { on_invalidation_ = std::move(callback); }

  // ---- Drawing -----------------------------------------------------------------
  // IViewObject::Draw into a width x height memory DC first filled with
  // background, the control drawn into bounds. *out gets the pixels.
  HRESULT DrawToMemory(int width, int height, const RECT& bounds, standin::gdi::Image* out,
                       COLORREF background = RGB(255, 255, 255));
  // The host window as it shows, with the control's window over it.
  standin::gdi::Image Picture() const;
  // Only the control's part of Picture() (its position).
  standin::gdi::Image ControlPicture() const;

 private:
  class Site;
  class Sink;
  friend class Site;
  friend class Sink;
  static LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  // Destroy(), then CoCreateInstance into control_.
  HRESULT Instantiate(const std::wstring& clsid_or_prog_id);
  HRESULT Instantiate(REFCLSID clsid);
  void Record(const Invalidation& invalidation);
  void SubclassControlWindow();

  HWND host_ = nullptr;
  bool owns_host_ = true;
  IUnknown* control_ = nullptr;
  Site* site_ = nullptr;
  Sink* sink_ = nullptr;
  long site_refs_ = 0;
  long sink_refs_ = 0;
  bool allow_windowless_ = false;
  bool in_place_active_ = false;
  bool windowless_ = false;
  bool ui_active_ = false;
  RECT pos_{};
  IOleInPlaceActiveObject* active_object_ = nullptr;
  IID events_iid_{};
  DWORD events_cookie_ = 0;
  std::vector<Event> events_;
  std::vector<Invalidation> invalidations_;
  std::vector<WindowPaint> window_paints_;
  int windowless_draws_ = 0;
  HWND subclassed_ = nullptr;
  WNDPROC control_proc_ = nullptr;
  bool in_control_paint_ = false;
  bool erase_seen_ = false;
  std::function<void(const Invalidation&)> on_invalidation_;
};

}  // namespace hall::testing
