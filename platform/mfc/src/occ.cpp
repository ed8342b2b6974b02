// ActiveX controls in framework windows: the site a window gives its
// control, creation and in-place activation, and calls through IDispatch.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "afxdisp.h"
#include "afximpl.h"
#include "objbase.h"
#include "ocidl.h"
#include "olectl.h"
#include "oleauto.h"
#include "ole2.h"

IMPLEMENT_DYNAMIC(COleException, CException)

BOOL COleException::GetErrorMessage(LPTSTR buffer, UINT max, PUINT) {
  if (buffer == nullptr || max == 0) return FALSE;
  // Shows the status code as eight hex digits; snprintf truncates and terminates within max.
  std::snprintf(buffer, max, "OLE error 0x%08X", static_cast<unsigned>(m_sc));
  return TRUE;
}

void AFXAPI AfxThrowOleException(SCODE sc) { throw new COleException(sc); }

namespace {

// Per thread because OLE is initialised for each thread separately.
thread_local bool t_ole_entered = false;

void EnterOle() {
  if (t_ole_entered) return;
  // The flag is set only on success, so a failed attempt is retried on the next call.
  if (SUCCEEDED(::OleInitialize(nullptr))) t_ole_entered = true;
}

}  // namespace

void AFXAPI AfxEnableControlContainer() { EnterOle(); }

namespace afx {

// Client site, in-place site, frame and control site of one control, with
// the ambient properties. Reference counted: the window object holds one
// reference, the control the others.
class ControlSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IOleControlSite,
                          public IDispatch {
 public:
  // Starts with one reference, which belongs to the creator.
  ControlSite(HWND parent, const RECT& pos) : parent_(parent), pos_(pos) {}

  // Creates, initialises and activates the control; false (nothing held)
  // when any step fails.
  bool Create(REFCLSID clsid) {
    if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&object_)))) {
      return false;
    }
    DWORD misc = 0;
    object_->GetMiscStatus(DVASPECT_CONTENT, &misc);
    // Some controls need their site before initialisation; the misc status says which, and the
    // site is set before or after InitNew accordingly.
    const bool site_first = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (site_first) object_->SetClientSite(this);
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(object_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
      // Gives the control fresh default state when it supports stream persistence; other controls
      // skip this step.
      persist->InitNew();
      persist->Release();
    }
    if (!site_first) object_->SetClientSite(this);
    // Activates in place in the parent window at pos_, with this object as the site.
    if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, parent_, &pos_))) {
      Close();
      return false;
    }
    IOleWindow* window = nullptr;
    // Asks for the control's own window; without one there is nothing to subclass, so the control
    // is closed and creation fails.
    if (SUCCEEDED(object_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
      window->GetWindow(&hwnd_);
      window->Release();
    }
    if (hwnd_ == nullptr) {
      Close();
      return false;
    }
    // Optional: a control without IDispatch still succeeds, but InvokeHelper then throws
    // E_NOINTERFACE.
    object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    return true;
  }

  // Deactivates and closes the control (its window goes), takes the site
  // back and lets go of it.
  void Close() {
    // Each pointer is cleared before its Release, so calls back into this site during release see
    // it gone, and a second Close does nothing more.
    if (dispatch_) std::exchange(dispatch_, nullptr)->Release();
    if (object_) {
      IOleObject* object = std::exchange(object_, nullptr);
      // Closing without saving takes down the control's window; taking back the client site lets
      // the control drop its references to this site.
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    if (active_object_) std::exchange(active_object_, nullptr)->Release();
    hwnd_ = nullptr;
  }

  HWND Window() const { return hwnd_; }
  IUnknown* Unknown() const { return object_; }
  IDispatch* Dispatch() const { return dispatch_; }

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // IUnknown goes through one fixed base so every query for it returns the same pointer, as COM
    // identity requires.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *ppv = static_cast<IOleClientSite*>(this);
    } else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow) {
      *ppv = static_cast<IOleInPlaceSite*>(this);
    } else if (riid == IID_IOleInPlaceFrame || riid == IID_IOleInPlaceUIWindow) {
      *ppv = static_cast<IOleInPlaceFrame*>(this);
    } else if (riid == IID_IOleControlSite) {
      *ppv = static_cast<IOleControlSite*>(this);
    } else if (riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The caller owns the reference handed out.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    // Deletes at zero; the destructor is private, so only Release frees the site.
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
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

  // IOleWindow (site and frame): the parent window.
  HRESULT GetWindow(HWND* hwnd) override {
    if (hwnd == nullptr) return E_POINTER;
    *hwnd = parent_;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                           LPOLEINPLACEFRAMEINFO info) override {
    if (frame == nullptr || doc == nullptr || pos == nullptr || clip == nullptr) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *doc = nullptr;
    *pos = pos_;
    ::GetClientRect(parent_, clip);
    if (info != nullptr) {
      info->fMDIApp = FALSE;
      // The top-level window that contains the parent.
      info->hwndFrame = ::GetAncestor(parent_, GA_ROOT);
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(LPCRECT pos) override {
    if (pos == nullptr) return E_POINTER;
    // Stores the new rectangle and passes it back, with the parent's client area as clip, so the
    // control moves its window.
    pos_ = *pos;
    IOleInPlaceObject* in_place = nullptr;
    if (object_ && SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place)))) {
      RECT clip;
      ::GetClientRect(parent_, &clip);
      in_place->SetObjectRects(&pos_, &clip);
      in_place->Release();
    }
    return S_OK;
  }

  // IOleInPlaceUIWindow, IOleInPlaceFrame: no tools, menus or status line.
  HRESULT GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    // AddRef before Release so passing the already active object again doesn't free it in between;
    // null clears it.
    if (object) object->AddRef();
    if (active_object_) active_object_->Release();
    active_object_ = object;
    return S_OK;
  }
  HRESULT InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT RemoveMenus(HMENU) override { return S_OK; }
  HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE: keystrokes are never handled here, so the control processes them itself.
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

  // IDispatch: the ambient properties of a running program.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (result == nullptr) return E_POINTER;
    ::VariantInit(result);
    // Only user mode is answered, as TRUE; for any other ambient property DISP_E_MEMBERNOTFOUND
    // lets the control use its default.
    switch (id) {
      case DISPID_AMBIENT_USERMODE:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  // Close here also covers a site whose last reference goes without ReleaseControlSite.
  ~ControlSite() { Close(); }

  long refs_ = 1;
  HWND parent_;
  RECT pos_;
  HWND hwnd_ = nullptr;
  IOleObject* object_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  IOleInPlaceActiveObject* active_object_ = nullptr;
};

// Clears the caller's pointer, closes the control, and drops the reference the caller held.
void ReleaseControlSite(ControlSite*& site) {
  if (site == nullptr) return;
  ControlSite* s = std::exchange(site, nullptr);
  s->Close();
  s->Release();
}

}  // namespace afx

// ---- CWnd ------------------------------------------------------------------------------------------

BOOL CWnd::CreateControl(REFCLSID clsid, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                         UINT nID) {
  // Fails if this window already exists or hosts a control, or if the parent has no window.
  if (m_hWnd != nullptr || m_pCtrlSite != nullptr || pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr) {
    return FALSE;
  }
  EnterOle();
  // The site starts with one reference; on success m_pCtrlSite keeps it.
  auto* site = new afx::ControlSite(pParentWnd->m_hWnd, rect);
  // SubclassWindow binds this CWnd to the control's own window.
  if (!site->Create(clsid) || !SubclassWindow(site->Window())) {
    site->Close();
    // Drops the only reference, which deletes the site.
    site->Release();
    return FALSE;
  }
  m_pCtrlSite = site;
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID));
  if (pszWindowName != nullptr) ::SetWindowTextA(m_hWnd, pszWindowName);
  ::ShowWindow(m_hWnd, (dwStyle & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}

BOOL CWnd::CreateControl(LPCTSTR pszClass, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                         UINT nID) {
  if (pszClass == nullptr) return FALSE;
  // Each input byte gives at most one UTF-16 unit, so strlen plus one holds the text and its
  // terminator.
  std::vector<OLECHAR> wide(std::strlen(pszClass) + 1);
  ::MultiByteToWideChar(CP_ACP, 0, pszClass, -1, wide.data(), static_cast<int>(wide.size()));
  CLSID clsid;
  // Fails when the string doesn't parse as a class ID.
  if (FAILED(::CLSIDFromString(wide.data(), &clsid))) return FALSE;
  return CreateControl(clsid, pszWindowName, dwStyle, rect, pParentWnd, nID);
}

IUnknown* CWnd::GetControlUnknown() { return m_pCtrlSite ? m_pCtrlSite->Unknown() : nullptr; }

namespace {

// One argument of the kind a VTS_ code names, taken from the list.
void TakeArgument(BYTE code, va_list& args, VARIANT* out) {
  ::VariantInit(out);
  // Each code names the VARIANT type set in its branch; an unknown code throws.
  switch (code) {
    case 0x02:
      out->vt = VT_I2;
      // Short values arrive promoted to int in a variable argument list.
      out->iVal = static_cast<SHORT>(va_arg(args, int));
      break;
    case 0x03:
      out->vt = VT_I4;
      out->lVal = va_arg(args, LONG);
      break;
    case 0x08: {
      const char* text = va_arg(args, const char*);
      // A null pointer becomes an empty string.
      const std::string narrow = text ? text : "";
      std::vector<OLECHAR> wide(narrow.size() + 1);
      const int n = ::MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), static_cast<int>(narrow.size()), wide.data(),
                                          static_cast<int>(wide.size()));
      out->vt = VT_BSTR;
      // The length excludes the terminator, e.g. "abc": n is 3 and the BSTR holds 3 characters; a
      // failed conversion gives an empty BSTR.
      out->bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(n > 0 ? n : 0));
      break;
    }
    case 0x0B:
      out->vt = VT_BOOL;
      out->boolVal = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case 0x0C: {
      const VARIANT* value = va_arg(args, const VARIANT*);
      // Deep copy, so the caller's VARIANT is untouched when the arguments are cleared; a null
      // pointer leaves the argument empty.
      if (value) ::VariantCopy(out, value);
      break;
    }
    case 0x13:
      out->vt = VT_UI4;
      out->ulVal = va_arg(args, ULONG);
      break;
    case 0x4C:
      out->vt = VT_BYREF | VT_VARIANT;
      // Keeps the caller's pointer so the control can write back through it.
      out->pvarVal = va_arg(args, VARIANT*);
      break;
    default:
      AfxThrowInvalidArgException();
  }
}

// Stores the call's result where the caller wants it.
void StoreResult(VARTYPE vtRet, VARIANT& result, void* pvRet) {
  // Nothing is stored when no result type is wanted or there is nowhere to put it.
  if (vtRet == VT_EMPTY || pvRet == nullptr) return;
  if (vtRet == VT_VARIANT) {
    ::VariantCopy(static_cast<VARIANT*>(pvRet), &result);
    return;
  }
  VARIANT converted;
  ::VariantInit(&converted);
  // Converts the returned value to the wanted type; a conversion that can't be made throws as an
  // OLE exception.
  const HRESULT hr = ::VariantChangeType(&converted, &result, 0, vtRet);
  if (FAILED(hr)) AfxThrowOleException(hr);
  switch (vtRet) {
    case VT_BOOL:
      *static_cast<BOOL*>(pvRet) = converted.boolVal != VARIANT_FALSE;
      break;
    case VT_I2:
      *static_cast<short*>(pvRet) = converted.iVal;
      break;
    case VT_I4:
      *static_cast<LONG*>(pvRet) = converted.lVal;
      break;
    case VT_UI4:
      *static_cast<ULONG*>(pvRet) = converted.ulVal;
      break;
    case VT_BSTR: {
      const BSTR text = converted.bstrVal;
      const int chars = static_cast<int>(::SysStringLen(text));
      std::string narrow;
      if (chars > 0) {
        // The first call measures the bytes needed and the second converts; chars is the exact
        // length, so no terminator is written, and the std::string supplies one.
        const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
        narrow.resize(static_cast<size_t>(bytes > 0 ? bytes : 0));
        ::WideCharToMultiByte(CP_ACP, 0, text, chars, narrow.data(), bytes, nullptr, nullptr);
      }
      *static_cast<CString*>(pvRet) = narrow.c_str();
      break;
    }
    default:
      ::VariantClear(&converted);
      // Unsupported result types throw after freeing the conversion.
      AfxThrowInvalidArgException();
  }
  ::VariantClear(&converted);
}

void Invoke(IDispatch* dispatch, DISPID id, WORD flags, VARTYPE vtRet, void* pvRet, const BYTE* info,
            va_list& args) {
  if (dispatch == nullptr) AfxThrowOleException(E_NOINTERFACE);
  std::vector<VARIANT> values;
  // A null info list means no arguments; the list ends at a zero code.
  for (const BYTE* p = info; p != nullptr && *p != 0; ++p) {
    values.emplace_back();
    TakeArgument(*p, args, &values.back());
  }
  // IDispatch::Invoke takes arguments last first: info {0x03, 0x08, 0} reads a LONG then a string,
  // giving rgvarg [string, LONG]; reversed holds plain copies of the same VARIANTs, so only values
  // is cleared and each BSTR is freed once.
  std::vector<VARIANT> reversed(values.rbegin(), values.rend());
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  DISPID named = DISPID_PROPERTYPUT;
  // A property put must name its value argument as DISPID_PROPERTYPUT.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  VARIANT result;
  ::VariantInit(&result);
  EXCEPINFO excep{};
  UINT arg_error = 0;
  // No result buffer is passed when the caller wants none.
  const HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, flags, &params, vtRet == VT_EMPTY ? nullptr : &result,
                                      &excep, &arg_error);
  for (VARIANT& v : values) ::VariantClear(&v);  // by-reference values stay the caller's
  // The callee allocates these strings; they are freed whether or not the call failed.
  if (excep.bstrSource) ::SysFreeString(excep.bstrSource);
  if (excep.bstrDescription) ::SysFreeString(excep.bstrDescription);
  if (excep.bstrHelpFile) ::SysFreeString(excep.bstrHelpFile);
  // Failure throws after freeing any result.
  if (FAILED(hr)) {
    ::VariantClear(&result);
    AfxThrowOleException(hr);
  }
  // StoreResult can throw; the result is freed on both paths.
  try {
    StoreResult(vtRet, result, pvRet);
  } catch (...) {
    ::VariantClear(&result);
    throw;
  }
  ::VariantClear(&result);
}

}  // namespace

void CWnd::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo, ...) {
  va_list args;
  va_start(args, pbParamInfo);
  // va_end must run on every path, including when Invoke throws.
  try {
    // Without a site or a dispatch interface, Invoke throws E_NOINTERFACE.
    Invoke(m_pCtrlSite ? m_pCtrlSite->Dispatch() : nullptr, dwDispID, wFlags, vtRet, pvRet, pbParamInfo, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void CWnd::SetProperty(DISPID dwDispID, VARTYPE vtProp, ...) {
  // The type doubles as the argument code, except that a by-reference VARIANT uses code 0x4C,
  // which TakeArgument reads as a pointer; the zero ends a one-argument list.
  const BYTE info[2] = {static_cast<BYTE>(vtProp == (VT_BYREF | VT_VARIANT) ? 0x4C : vtProp), 0};
  va_list args;
  va_start(args, vtProp);
  try {
    Invoke(m_pCtrlSite ? m_pCtrlSite->Dispatch() : nullptr, dwDispID, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, info,
           args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void CWnd::GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const {
  // A null info list means no arguments; const_cast because InvokeHelper is not const.
  const_cast<CWnd*>(this)->InvokeHelper(dwDispID, DISPATCH_PROPERTYGET, vtProp, pvProp, nullptr);
}
