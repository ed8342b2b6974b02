#pragma once
// ActiveX controls: the OLE interfaces every full control answers, the
// in-place activation protocol that containers drive, drawing through
// IViewObject and the control's own window, and persistence of the extent.
//
// A control derives from atl::Control<T> (which brings atl::Object<T>),
// from its dual interface (atl::Dispatch), and from the small support
// classes it needs; its interface map uses the entry groups below:
//
//   class CThing : public atl::Control<CThing>,
//                  public atl::Dispatch<IThing, CThing>,
//                  public atl::ConnectionPointContainer,
//                  public atl::ProvideClassInfo2 { ...
//     static std::span<const atl::InterfaceEntry> Interfaces() {
//       static constexpr auto map = atl::JoinEntries(
//           std::array{atl::Entry<CThing, IThing>(), atl::Entry<CThing, IDispatch, IThing>()},
//           atl::ControlViewEntries<CThing>(), atl::ControlSupportEntries<CThing>());
//       return map;
//     }
//     HRESULT OnDraw(const atl::DrawInfo& info) override;
//   };
//
// Activation. A container sets its client site, then calls DoVerb with an
// activating verb. The control asks the client site for an in-place site
// (windowless first, unless the control is window-only and the site
// refuses), and either goes windowless, drawn by the container through
// IViewObject::Draw, or creates its own child window of the site's window at
// the position the site gives. InPlaceDeactivate (also from Close and final
// release) destroys that window and tells the site.
//
// Invalidation (FireViewChange): an in-place active control with a window
// invalidates it with erasing; a windowless one asks its in-place site to
// invalidate the whole control with erasing; a control that is not in-place
// active tells the advise sink given to IViewObject::SetAdvise that its
// content view changed.
//
// Apartment threaded: every call comes on the thread that created the
// control.

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "atl/object.h"
#include "ocidl.h"
#include "oleauto.h"
#include "windows.h"

namespace atl {

// ---- Interface map groups ---------------------------------------------------

// The view, in-place, control, object and stream persistence interfaces,
// in this order: IViewObjectEx, IViewObject2, IViewObject,
// IOleInPlaceObjectWindowless, IOleInPlaceObject, IOleWindow,
// IOleInPlaceActiveObject, IOleControl, IOleObject, IPersistStreamInit,
// IPersist.
template <class T>
constexpr std::array<InterfaceEntry, 11> ControlViewEntries() {
  return {
      Entry<T, IViewObjectEx>(),
      Entry<T, IViewObject2, IViewObjectEx>(),
      Entry<T, IViewObject, IViewObjectEx>(),
      Entry<T, IOleInPlaceObjectWindowless>(),
      Entry<T, IOleInPlaceObject, IOleInPlaceObjectWindowless>(),
      Entry<T, IOleWindow, IOleInPlaceObjectWindowless>(),
      Entry<T, IOleInPlaceActiveObject>(),
      Entry<T, IOleControl>(),
      Entry<T, IOleObject>(),
      Entry<T, IPersistStreamInit>(),
      Entry<T, IPersist, IPersistStreamInit>(),
  };
}

// Events, pages, quick activation, storage persistence, data and class
// information, in this order: IConnectionPointContainer,
// ISpecifyPropertyPages, IQuickActivate, IPersistStorage, IDataObject,
// IProvideClassInfo, IProvideClassInfo2. T derives from
// ConnectionPointContainer and ProvideClassInfo2.
template <class T>
constexpr std::array<InterfaceEntry, 7> ControlSupportEntries() {
  return {
      Entry<T, IConnectionPointContainer>(),
      Entry<T, ISpecifyPropertyPages>(),
      Entry<T, IQuickActivate>(),
      Entry<T, IPersistStorage>(),
      Entry<T, IDataObject>(),
      Entry<T, IProvideClassInfo, IProvideClassInfo2>(),
      Entry<T, IProvideClassInfo2>(),
  };
}

// One interface map out of several groups, in order.
template <size_t... N>
constexpr auto JoinEntries(const std::array<InterfaceEntry, N>&... parts) {
  std::array<InterfaceEntry, (N + ...)> out{};
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
  return out;
}

// ---- Units -------------------------------------------------------------------

// Pixels at the screen's resolution (LOGPIXELSX/Y) in HIMETRIC (0.01 mm),
// rounded to the nearest unit.
SIZEL PixelsToHimetric(SIZE pixels);

// ---- Drawing -------------------------------------------------------------------

struct DrawInfo {
  DWORD aspect = DVASPECT_CONTENT;
  LONG index = -1;
  HDC hdc = nullptr;
  // Where to draw, in the DC's logical coordinates: the client rectangle of
  // the control's window, or the bounds the container passed to Draw.
  RECT bounds{};
  // Drawn by the container through IViewObject::Draw (not a paint of the
  // control's own window).
  bool from_container = false;
};

// Saved properties start with this version word.
inline constexpr DWORD kControlStreamVersion = 0x0710;

// ---- The control base ----------------------------------------------------------

class ControlBase : public IViewObjectEx,
                    public IOleInPlaceObjectWindowless,
                    public IOleInPlaceActiveObject,
                    public IOleControl,
                    public IOleObject,
                    public IPersistStreamInit,
                    public IPersistStorage,
                    public IQuickActivate,
                    public IDataObject,
                    public ISpecifyPropertyPages {
 public:
  // ---- IViewObject, IViewObject2, IViewObjectEx
  HRESULT Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device, HDC target_dev, HDC hdc,
               LPCRECTL bounds, LPCRECTL window_bounds, ViewContinueProc cont, ULONG_PTR cont_arg) override;
  HRESULT GetColorSet(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device, HDC target_dev,
                      LOGPALETTE** colors) override;
  HRESULT Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) override;
  HRESULT Unfreeze(DWORD freeze) override;
  HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) override;
  HRESULT GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override;
  HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  HRESULT GetRect(DWORD aspect, LPRECTL rect) override;
  HRESULT GetViewStatus(DWORD* status) override;
  HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT loc, LONG close_hint, DWORD* hit) override;
  HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT loc, LONG close_hint, DWORD* hit) override;
  HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC target_dev, DVEXTENTINFO* info,
                           LPSIZEL size) override;

  // ---- IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless
  HRESULT GetWindow(HWND* hwnd) override;
  HRESULT ContextSensitiveHelp(BOOL enter) override;
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(LPCRECT pos, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override;
  HRESULT OnWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  HRESULT GetDropTarget(IDropTarget** target) override;

  // ---- IOleInPlaceActiveObject
  HRESULT TranslateAccelerator(tagMSG* msg) override;
  HRESULT OnFrameWindowActivate(BOOL activate) override;
  HRESULT OnDocWindowActivate(BOOL activate) override;
  HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT EnableModeless(BOOL enable) override;

  // ---- IOleControl
  HRESULT GetControlInfo(CONTROLINFO* info) override;
  HRESULT OnMnemonic(tagMSG* msg) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT FreezeEvents(BOOL freeze) override;

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  HRESULT Close(DWORD save_option) override;
  HRESULT SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT DoVerb(LONG verb, tagMSG* msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT pos) override;
  HRESULT EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT Update() override;
  HRESULT IsUpToDate() override;
  HRESULT GetUserClassID(CLSID* clsid) override;
  HRESULT GetUserType(DWORD form, LPOLESTR* type) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT Unadvise(DWORD connection) override;
  HRESULT EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT SetColorScheme(LOGPALETTE* palette) override;

  // ---- IPersist, IPersistStreamInit, IPersistStorage
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clear_dirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;
  HRESULT InitNew(IStorage* storage) override;
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, BOOL same_as_load) override;
  HRESULT SaveCompleted(IStorage* storage) override;
  HRESULT HandsOffStorage() override;

  // ---- IQuickActivate
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT SetContentExtent(LPSIZEL size) override;
  HRESULT GetContentExtent(LPSIZEL size) override;

  // ---- IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) override;
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** e) override;

  // ---- ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  // ---- For the control and its window
  bool InPlaceActive() const { return in_place_active_; }
  bool UIActive() const { return ui_active_; }
  bool Windowless() const { return windowless_; }
  // The control's own window while in-place active with one, else null.
  HWND ControlWindow() const { return hwnd_; }
  // The position the container gave, in its window's client coordinates.
  const RECT& Position() const { return pos_; }
  const SIZEL& Extent() const { return extent_; }
  const SIZEL& NaturalExtent() const { return natural_; }
  // Sets extent and natural size (HIMETRIC) without telling the container.
  void SetExtentAndNaturalSize(const SIZEL& himetric) { extent_ = natural_ = himetric; }
  // An auto-sized control keeps its extent: SetExtent to any other size fails.
  void SetAutoSize(bool on) { auto_size_ = on; }
  bool AutoSize() const { return auto_size_; }
  bool EventsFrozen() const { return freeze_events_ > 0; }

  // The three invalidation paths (see the top of this file).
  HRESULT FireViewChange();
  // Invalidates rect (the whole control when null) of an in-place active
  // control: its window, or through a windowless site. S_FALSE otherwise.
  HRESULT InvalidateControl(const RECT* rect, bool erase);
  // Tells the IViewObject advise sink that the view changed.
  void SendOnViewChange(DWORD aspect = DVASPECT_CONTENT, LONG index = -1);
  // Tells the data advise sinks that the data changed.
  void SendOnDataChange();

  // The window procedure of control windows; the window's first message
  // carries the ControlBase* as its creation parameter.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 protected:
  ControlBase(REFCLSID clsid, DWORD misc_status);
  virtual ~ControlBase();
  ControlBase(const ControlBase&) = delete;
  ControlBase& operator=(const ControlBase&) = delete;

  // Draws the control. The default draws nothing.
  virtual HRESULT OnDraw(const DrawInfo& info);
  // Messages to the control's window, or to a windowless control through
  // OnWindowMessage. True when handled (*result is then the answer). The
  // default handles nothing; WM_PAINT of the control's window is handled by
  // the base, which calls OnDraw.
  virtual bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // Creates the control's window as a child of parent at pos. The default
  // makes a window of the layer's own class (white background, CS_HREDRAW |
  // CS_VREDRAW | CS_DBLCLKS) whose procedure is WindowProc.
  virtual HWND CreateControlWindow(HWND parent, const RECT& pos);
  // VIEWSTATUS_xxx for GetViewStatus and quick activation.
  virtual DWORD ViewStatus() const { return VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE; }
  // A window-only control never activates windowless.
  void SetWindowOnly(bool on) { window_only_ = on; }

  // Deactivates and lets go of the container's objects (sites and sinks);
  // called by Control<T>::FinalRelease.
  void ShutDownControl();

  // What WindowProc does with a message of the control's window: a window
  // made some other way (a dialog) forwards its messages here. WM_NCDESTROY
  // makes the control forget its window; WM_PAINT draws through OnDraw.
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  // The window is being destroyed (WM_NCDESTROY): its messages no longer
  // reach this object, and the control forgets it when it is its own.
  void ForgetWindow(HWND hwnd);

 private:
  IUnknown* Identity();
  HRESULT InPlaceActivate(LONG verb);
  HRESULT UIActivate();
  // The in-place site's frame and document windows (either may be null).
  void WindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos, RECT* clip);
  // Destroys the control's window; with detach, its messages no longer
  // reach this object.
  void DropWindow(bool detach);

  struct AdviseEntry {
    DWORD connection;
    IAdviseSink* sink;
  };
  DWORD AddSink(std::vector<AdviseEntry>* sinks, IAdviseSink* sink);
  static bool RemoveSink(std::vector<AdviseEntry>* sinks, DWORD connection);
  template <class F>
  static void ForEachSink(const std::vector<AdviseEntry>& sinks, F call);
  static void FreeSinks(std::vector<AdviseEntry>* sinks);

  CLSID clsid_;
  DWORD misc_status_;
  bool window_only_ = false;
  bool auto_size_ = false;
  bool dirty_ = false;
  bool in_place_active_ = false;
  bool ui_active_ = false;
  bool windowless_ = false;
  int freeze_events_ = 0;
  // Two inches square, as controls start out.
  SIZEL extent_{5080, 5080};
  SIZEL natural_{5080, 5080};
  RECT pos_{};
  RECT clip_{};
  HWND hwnd_ = nullptr;
  ComPtr<IOleClientSite> client_site_;
  ComPtr<IOleInPlaceSite> in_place_site_;
  // The same site as in_place_site_ when it has the extended interfaces.
  ComPtr<IOleInPlaceSiteEx> in_place_site_ex_;
  // Set while active windowless.
  ComPtr<IOleInPlaceSiteWindowless> windowless_site_;
  ComPtr<IAdviseSink> view_sink_;
  DWORD view_aspects_ = 0;
  DWORD view_advf_ = 0;
  std::vector<AdviseEntry> ole_sinks_;
  std::vector<AdviseEntry> data_sinks_;
  DWORD next_connection_ = 1;
};

// The base of a concrete control class T (see the top of this file). Base
// is ControlBase, or a class derived from it that makes the control's window
// some other way (CompositeControlBase, atl/composite.h); the constructor's
// arguments are Base's.
template <class T, class Base = ControlBase>
class Control : public Object<T>, public Base {
 public:
  // A class that has its own FinalRelease calls this one from it.
  void FinalRelease() { this->ShutDownControl(); }

 protected:
  template <class... A>
  explicit Control(A&&... args) : Base(std::forward<A>(args)...) {}
};

}  // namespace atl
