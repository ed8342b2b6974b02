/*
 * Declares the interfaces between an OLE control and its container. Events flow through connection
 * points: FindConnectionPoint on the container gives the point for one outgoing interface, Advise
 * hands it a sink and returns a cookie that Unadvise takes back, and the enumerators list
 * connections as CONNECTDATA pairs. Class information gives the coclass ITypeInfo, and
 * IProvideClassInfo2 adds the default source interface. Windowless activation moves window work to
 * the site, which the control calls for capture, focus, drawing and default message handling;
 * quick activation hands all container state over in one QACONTAINER and returns the control's
 * state in a QACONTROL.
 */
#pragma once
// OLE controls: connection points, class information, windowless in-place
// activation, extended views, quick activation and persistence.

#include "oaidl.h"
#include "oleidl.h"

struct IConnectionPointContainer;
struct IEnumConnections;

typedef struct tagCONNECTDATA {
  // A CONNECTDATA from Next carries a reference on pUnk that the caller releases.
  IUnknown* pUnk;
  DWORD dwCookie;
} CONNECTDATA, *LPCONNECTDATA;

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // The cookie written here is the only handle Unadvise accepts for this connection.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};
DECLARE_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnections : IUnknown {
  // Fewer than count connections fetched gives S_FALSE, and *fetched reports how many were
  // written.
  virtual HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** clone) = 0;
};
DECLARE_INTERFACE_ID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** clone) = 0;
};
DECLARE_INTERFACE_ID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};
DECLARE_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");

struct IProvideClassInfo : IUnknown {
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};
DECLARE_INTERFACE_ID(IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07");

// The kind value passed to GetGUID; this one asks for the IID of the default outgoing dispatch
// interface.
enum GUIDKIND { GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1 };

struct IProvideClassInfo2 : IProvideClassInfo {
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};
DECLARE_INTERFACE_ID(IProvideClassInfo2, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");

typedef struct tagCONTROLINFO {
  // The caller sets cb to the size of the structure before calling GetControlInfo.
  ULONG cb;
  HACCEL hAccel;
  // The number of entries in the hAccel table.
  USHORT cAccel;
  DWORD dwFlags;
} CONTROLINFO, *LPCONTROLINFO;

struct IOleControl : IUnknown {
  virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT OnMnemonic(tagMSG* msg) = 0;
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;
};
DECLARE_INTERFACE_ID(IOleControl, "B196B288-BAB4-101A-B69C-00AA00341D07");

struct IOleControlSite : IUnknown {
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
  virtual HRESULT OnFocus(BOOL got_focus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;
};
DECLARE_INTERFACE_ID(IOleControlSite, "B196B289-BAB4-101A-B69C-00AA00341D07");

struct IPropertyNotifySink : IUnknown {
  // S_OK lets the property change; S_FALSE refuses it.
  virtual HRESULT OnChanged(DISPID id) = 0;
  virtual HRESULT OnRequestEdit(DISPID id) = 0;
};
DECLARE_INTERFACE_ID(IPropertyNotifySink, "9BFBBC02-EFF1-101A-84ED-00AA00341D07");

struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  // Callers use InitNew or Load, once, before the object is used.
  virtual HRESULT InitNew() = 0;
};
DECLARE_INTERFACE_ID(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713");

typedef struct tagCAUUID {
  ULONG cElems;
  GUID* pElems;  // CoTaskMemAlloc'd
} CAUUID;

// GetPages fills the CAUUID; the caller frees pElems with CoTaskMemFree.
struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};
DECLARE_INTERFACE_ID(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07");

// Property bags: named values of an object, such as a device's
// "FriendlyName".
struct IErrorLog;
struct IPropertyBag : IUnknown {
  // A value of the wanted type (var->vt on entry; VT_EMPTY takes any).
  virtual HRESULT Read(LPCOLESTR name, VARIANT* var, IErrorLog* log) = 0;
  // Stores var under name, replacing any value already there.
  virtual HRESULT Write(LPCOLESTR name, VARIANT* var) = 0;
};
DECLARE_INTERFACE_ID(IPropertyBag, "55272A00-42CB-11CE-8135-00AA004BB851");

// Extended views.
enum VIEWSTATUS {
  // Bits, combined in the value GetViewStatus returns.
  VIEWSTATUS_OPAQUE = 1,
  VIEWSTATUS_SOLIDBKGND = 2,
  VIEWSTATUS_DVASPECTOPAQUE = 4,
  VIEWSTATUS_DVASPECTTRANSPARENT = 8,
};
// Ordered from no hit to a direct hit; CLOSE means the point lies within close_hint of the object.
enum HITRESULT { HITRESULT_OUTSIDE = 0, HITRESULT_TRANSPARENT = 1, HITRESULT_CLOSE = 2, HITRESULT_HIT = 3 };

enum DVEXTENTMODE { DVEXTENT_CONTENT = 0, DVEXTENT_INTEGRAL = 1 };

typedef struct tagExtentInfo {
  ULONG cb;
  // A DVEXTENTMODE value; sizelProposed is the size the container suggests.
  DWORD dwExtentMode;
  SIZEL sizelProposed;
} DVEXTENTINFO;

struct IViewObjectEx : IViewObject2 {
  virtual HRESULT GetRect(DWORD aspect, LPRECTL rect) = 0;
  virtual HRESULT GetViewStatus(DWORD* status) = 0;
  virtual HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT loc, LONG close_hint, DWORD* hit) = 0;
  virtual HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT loc, LONG close_hint, DWORD* hit) = 0;
  virtual HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC target_dev,
                                   DVEXTENTINFO* info, LPSIZEL size) = 0;
};
DECLARE_INTERFACE_ID(IViewObjectEx, "3AF24292-0C96-11CE-A0CF-00AA00600AB8");

// Windowless in-place activation.
struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  // S_FALSE means the control did not handle the message.
  virtual HRESULT OnWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
  virtual HRESULT GetDropTarget(IDropTarget** target) = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceObjectWindowless, "1C2056CC-5EF4-101B-8BC8-00AA003E3B29");

// A flag bit for OnInPlaceActivateEx, telling the site that the control is activating without a
// window.
#define ACTIVATE_WINDOWLESS 1

struct IOleInPlaceSiteEx : IOleInPlaceSite {
  // The site sets *no_redraw to TRUE when the control need not redraw itself on activation.
  virtual HRESULT OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) = 0;
  virtual HRESULT OnInPlaceDeactivateEx(BOOL no_redraw) = 0;
  virtual HRESULT RequestUIActivate() = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceSiteEx, "9C2CAD80-3424-11CF-B670-00AA004CD6D8");

struct IOleInPlaceSiteWindowless : IOleInPlaceSiteEx {
  // S_OK allows the control to activate without a window.
  virtual HRESULT CanWindowlessActivate() = 0;
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(BOOL capture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(BOOL focus) = 0;
  // Every DC from GetDC goes back through ReleaseDC.
  virtual HRESULT GetDC(LPCRECT rect, DWORD flags, HDC* hdc) = 0;
  virtual HRESULT ReleaseDC(HDC hdc) = 0;
  virtual HRESULT InvalidateRect(LPCRECT rect, BOOL erase) = 0;
  virtual HRESULT InvalidateRgn(HRGN rgn, BOOL erase) = 0;
  virtual HRESULT ScrollRect(INT dx, INT dy, LPCRECT scroll, LPCRECT clip) = 0;
  virtual HRESULT AdjustRect(LPRECT rect) = 0;
  // The control calls this for default handling of a message it did not process itself.
  virtual HRESULT OnDefWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceSiteWindowless, "922EADA0-3424-11CF-B670-00AA004CD6D8");

// Quick activation.
typedef struct tagQACONTAINER {
  // cbSize is set to the size of the structure so the control can tell how many fields are filled.
  ULONG cbSize;
  IOleClientSite* pClientSite;
  IAdviseSink* pAdviseSink;
  IPropertyNotifySink* pPropertyNotifySink;
  IUnknown* pUnkEventSink;
  DWORD dwAmbientFlags;
  COLORREF colorFore;
  COLORREF colorBack;
  IUnknown* pFont;
  IUnknown* pUndoMgr;
  DWORD dwAppearance;
  LONG lcid;
  HPALETTE hpal;
  IUnknown* pBindHost;
  IOleControlSite* pOleControlSite;
  IUnknown* pServiceProvider;
} QACONTAINER;

typedef struct tagQACONTROL {
  ULONG cbSize;
  DWORD dwMiscStatus;
  DWORD dwViewStatus;
  // The cookies from the Advise calls the control made on the container's event and
  // property-notify sinks.
  DWORD dwEventCookie;
  DWORD dwPropNotifyCookie;
  DWORD dwPointerActivationPolicy;
} QACONTROL;

struct IQuickActivate : IUnknown {
  // One call hands over the client site, the sinks and the ambient values that would otherwise
  // take separate calls.
  virtual HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) = 0;
  virtual HRESULT SetContentExtent(LPSIZEL size) = 0;
  virtual HRESULT GetContentExtent(LPSIZEL size) = 0;
};
DECLARE_INTERFACE_ID(IQuickActivate, "CF51ED10-62FE-11CF-BF86-00A0C9034836");
