/*
 * Declares the abstract interfaces a container and an embedded object use to talk to each other:
 * activation, in-place editing and drawing. Every interface holds only pure virtual methods, and
 * DECLARE_INTERFACE_ID pairs each one with its interface identifier text. The container gives the
 * object an IOleClientSite through IOleObject::SetClientSite and drives it with DoVerb and the
 * OLEIVERB_ codes. For in-place editing, the object asks its IOleInPlaceSite for the frame, the
 * document window and its rectangles through GetWindowContext. It then gives its
 * IOleInPlaceActiveObject to those windows through SetActiveObject. Drawing goes through
 * IViewObject and IViewObject2, apart from the activation path.
 */
#pragma once
// OLE embedding: objects, client sites, in-place activation and views.

#include "objidl.h"

// Only declared ahead, so the accelerator and DoVerb methods can take a message pointer without
// pulling in the user part's headers.
struct tagMSG;  // the user part's MSG
typedef struct tagLOGPALETTE LOGPALETTE;
// The L-suffixed names are plain aliases of SIZE, RECT and POINT, so the two spellings are
// interchangeable and share one layout.
typedef SIZE SIZEL;
typedef SIZE* LPSIZEL;
typedef RECT RECTL;
typedef RECT* LPRECTL;
typedef const RECT* LPCRECTL;
typedef POINT POINTL;
// A RECT whose four fields hold border widths rather than coordinates.
typedef RECT BORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;
typedef HGLOBAL HOLEMENU;

// These declare no methods of their own, so only the IUnknown methods can be called through them.
struct IOleContainer : IUnknown {};
DECLARE_INTERFACE_ID(IOleContainer, "0000011B-0000-0000-C000-000000000046");
struct IDropTarget : IUnknown {};
DECLARE_INTERFACE_ID(IDropTarget, "00000122-0000-0000-C000-000000000046");
// An incomplete type here: EnumVerbs can hand the pointer on, but nothing here can call through
// it.
struct IEnumOLEVERB;

// Verbs.
#define OLEIVERB_PRIMARY (0L)
// Negative verbs are the predefined actions for DoVerb; zero is the object's primary verb.
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)
#define OLEIVERB_PROPERTIES (-7L)

// Passed as the DWORD save_option of IOleObject::Close.
enum OLECLOSE { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 };
// Each aspect is a single bit, passed as the aspect argument of GetExtent, SetExtent,
// GetMiscStatus and Draw.
enum DVASPECT { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum USERCLASSTYPE { USERCLASSTYPE_FULL = 1, USERCLASSTYPE_SHORT = 2, USERCLASSTYPE_APPNAME = 3 };

// Each flag is a distinct bit, so GetMiscStatus can report several at once ORed into its status
// output.
enum OLEMISC {
  OLEMISC_RECOMPOSEONRESIZE = 0x1,
  OLEMISC_ONLYICONIC = 0x2,
  OLEMISC_INSERTNOTREPLACE = 0x4,
  OLEMISC_STATIC = 0x8,
  OLEMISC_CANTLINKINSIDE = 0x10,
  OLEMISC_CANLINKBYOLE1 = 0x20,
  OLEMISC_ISLINKOBJECT = 0x40,
  OLEMISC_INSIDEOUT = 0x80,
  OLEMISC_ACTIVATEWHENVISIBLE = 0x100,
  OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200,
  OLEMISC_INVISIBLEATRUNTIME = 0x400,
  OLEMISC_ALWAYSRUN = 0x800,
  OLEMISC_ACTSLIKEBUTTON = 0x1000,
  OLEMISC_ACTSLIKELABEL = 0x2000,
  OLEMISC_NOUIACTIVATE = 0x4000,
  OLEMISC_ALIGNABLE = 0x8000,
  OLEMISC_SIMPLEFRAME = 0x10000,
  OLEMISC_SETCLIENTSITEFIRST = 0x20000,
  OLEMISC_IMEMODE = 0x40000,
};

typedef struct tagOIFI {
  // cb holds the structure's size and is set by the caller before GetWindowContext fills in the
  // other fields.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

typedef struct tagOleMenuGroupWidths {
  // Six menu group counts, filled in through IOleInPlaceFrame::InsertMenus.
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* hwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;
};
DECLARE_INTERFACE_ID(IOleWindow, "00000114-0000-0000-C000-000000000046");

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(LPCRECT pos, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceObject, "00000113-0000-0000-C000-000000000046");

struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : IOleWindow {
  virtual HRESULT TranslateAccelerator(tagMSG* msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  // frame says whether window is the frame window or the document window whose border changed.
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceActiveObject, "00000117-0000-0000-C000-000000000046");

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(LPRECT border) = 0;
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceUIWindow, "00000115-0000-0000-C000-000000000046");

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, HOLEMENU ole_menu, HWND active_object) = 0;
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  // Unlike IOleInPlaceActiveObject::TranslateAccelerator, this also takes a command id.
  virtual HRESULT TranslateAccelerator(tagMSG* msg, WORD id) = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceFrame, "00000116-0000-0000-C000-000000000046");

struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // One call fills all five outputs: the frame, the document window, the position and clip
  // rectangles, and the frame info whose cb field must already be set.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                   LPRECT clip, LPOLEINPLACEFRAMEINFO info) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(LPCRECT pos) = 0;
};
DECLARE_INTERFACE_ID(IOleInPlaceSite, "00000119-0000-0000-C000-000000000046");

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};
DECLARE_INTERFACE_ID(IOleClientSite, "00000118-0000-0000-C000-000000000046");

struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR app, LPCOLESTR object) = 0;
  virtual HRESULT Close(DWORD save_option) = 0;
  virtual HRESULT SetMoniker(DWORD which, IMoniker* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** data) = 0;
  virtual HRESULT DoVerb(LONG verb, tagMSG* msg, IOleClientSite* site, LONG index, HWND parent,
                         LPCRECT pos) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB** verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  virtual HRESULT GetUserType(DWORD form, LPOLESTR* type) = 0;
  // Sizes are kept per aspect; IViewObject2::GetExtent is a separate method that also takes a
  // target device.
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advise) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;
};
DECLARE_INTERFACE_ID(IOleObject, "00000112-0000-0000-C000-000000000046");

// Draw may call this with cont_arg while drawing; a FALSE result ends the drawing early.
typedef BOOL (*ViewContinueProc)(ULONG_PTR);

struct IViewObject : IUnknown {
  virtual HRESULT Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device, HDC target_dev,
                       HDC hdc, LPCRECTL bounds, LPCRECTL window_bounds, ViewContinueProc cont,
                       ULONG_PTR cont_arg) = 0;
  virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device,
                              HDC target_dev, LOGPALETTE** colors) = 0;
  virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) = 0;
  virtual HRESULT Unfreeze(DWORD freeze) = 0;
  virtual HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) = 0;
};
DECLARE_INTERFACE_ID(IViewObject, "0000010D-0000-0000-C000-000000000046");

// Derives from IViewObject, so a pointer to it can be used wherever an IViewObject is expected.
struct IViewObject2 : IViewObject {
  virtual HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) = 0;
};
DECLARE_INTERFACE_ID(IViewObject2, "00000127-0000-0000-C000-000000000046");
