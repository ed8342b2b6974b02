// The Web Browser control stand-in: a windowed ActiveX control that keeps
// and shows the address it was sent to and records its calls.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "atl/control.h"
#include "atl/dispatch.h"
#include "atl/module.h"
#include "standin/shdocvw.h"

// The stand-in's own dual interface, with the Web Browser's DISPIDs.
struct IWebBrowserRecorder : IDispatch {
  // The DISPIDs come from the member table in DispatchMembers, not from the order of these
  // methods.
  virtual HRESULT Navigate(BSTR url, VARIANT flags, VARIANT target, VARIANT post_data, VARIANT headers) = 0;
  virtual HRESULT get_LocationURL(BSTR* url) = 0;
  virtual HRESULT get_Silent(VARIANT_BOOL* silent) = 0;
  virtual HRESULT put_Silent(VARIANT_BOOL silent) = 0;
};
DECLARE_INTERFACE_ID(IWebBrowserRecorder, "6F1D2A30-5B7C-4E8D-9A0B-1C2D3E4F5A60");

namespace {

using standin::shdocvw::BrowserCall;

// The id of the type library built in TypeLibrary.
constexpr GUID kLibId = MakeGuid("6F1D2A31-5B7C-4E8D-9A0B-1C2D3E4F5A60");
// Activate when visible, inside-out, set the client site first, recompose on resize.
constexpr DWORD kMiscStatus = 0x1 | 0x80 | 0x100 | 0x20000;

// State shared by every control in the module: calls and created are guarded by lock, while live
// is atomic so the destructor and LiveBrowsers use it without the lock.
struct Record {
  std::mutex lock;
  std::vector<BrowserCall> calls;
  int created = 0;
  std::atomic<int> live{0};
};

Record& TheRecord() {
  // Never deleted, so controls released during process teardown still find it.
  static auto* record = new Record();  // lives until exit
  return *record;
}

// Converts exactly chars wide characters to the ANSI code page: the first call measures, the
// second fills, so "abc" gives 3 bytes and no trailing NUL. Zero characters return early, and a
// failed measure leaves the result empty.
std::string Narrow(const wchar_t* text, size_t chars) {
  if (chars == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(chars), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(chars), out.data(), bytes, nullptr, nullptr);
  return out;
}

class CWebBrowserControl : public atl::Control<CWebBrowserControl>,
                           public atl::Dispatch<IWebBrowserRecorder, CWebBrowserControl> {
 public:
  // Window-only makes the control refuse windowless activation, as the container test checks. The
  // number is taken under the lock, so the first control after Reset is 1.
  CWebBrowserControl() : atl::Control<CWebBrowserControl>(standin::shdocvw::kWebBrowserClsid, kMiscStatus) {
    SetWindowOnly(true);
    Record& r = TheRecord();
    std::lock_guard<std::mutex> g(r.lock);
    number_ = ++r.created;
    ++r.live;
  }
  // Only live goes down; numbers are not reused until Reset.
  ~CWebBrowserControl() { --TheRecord().live; }

  // Both IWebBrowserRecorder and IDispatch resolve to the recorder's vtable, followed by the
  // entries atl::ControlViewEntries supplies.
  static std::span<const atl::InterfaceEntry> Interfaces() {
    static constexpr auto map = atl::JoinEntries(
        std::array{atl::Entry<CWebBrowserControl, IWebBrowserRecorder>(),
                   atl::Entry<CWebBrowserControl, IDispatch, IWebBrowserRecorder>()},
        atl::ControlViewEntries<CWebBrowserControl>());
    return map;
  }
  // Silent appears twice under one DISPID, once as getter and once as setter, so the invoke kind
  // picks which runs. The same table describes the interface in TypeLibrary; a DISPID missing
  // here, such as 250, is not found.
  static std::span<const atl::DispMember> DispatchMembers() {
    static const atl::DispMember members[] = {
        atl::Method<&IWebBrowserRecorder::Navigate>(standin::shdocvw::kDispNavigate, L"Navigate"),
        atl::PropGet<&IWebBrowserRecorder::get_LocationURL>(standin::shdocvw::kDispLocationUrl, L"LocationURL"),
        atl::PropGet<&IWebBrowserRecorder::get_Silent>(standin::shdocvw::kDispSilent, L"Silent"),
        atl::PropPut<&IWebBrowserRecorder::put_Silent>(standin::shdocvw::kDispSilent, L"Silent"),
    };
    return members;
  }

  // The URL's length comes from the BSTR rather than a terminator. Each option records only its
  // type with VT_BYREF cleared, so VT_BYREF | VT_I4 records as VT_I4. The address is kept for
  // get_LocationURL and drawing, then the call is recorded, and FireViewChange asks the container
  // to redraw.
  HRESULT Navigate(BSTR url, VARIANT flags, VARIANT target, VARIANT post_data, VARIANT headers) override {
    BrowserCall call{BrowserCall::Kind::Navigate, number_, Narrow(url, SysStringLen(url)), {}, false};
    // The arguments stay the caller's.
    for (const VARIANT* v : {&flags, &target, &post_data, &headers}) {
      call.options.push_back(static_cast<VARTYPE>(v->vt & ~VT_BYREF));
    }
    location_ = call.url;
    Add(std::move(call));
    return FireViewChange();
  }
  HRESULT get_LocationURL(BSTR* url) override {
    if (url == nullptr) return E_POINTER;
    // Each byte yields at most one wide character, so size + 1 is enough. An empty location
    // converts nothing, n is 0 and the result is an empty non-null BSTR, which the test reads as
    // L"".
    std::vector<wchar_t> wide(location_.size() + 1);
    const int n = MultiByteToWideChar(CP_ACP, 0, location_.c_str(), static_cast<int>(location_.size()), wide.data(),
                                      static_cast<int>(wide.size()));
    *url = SysAllocStringLen(wide.data(), static_cast<UINT>(n > 0 ? n : 0));
    return *url ? S_OK : E_OUTOFMEMORY;
  }
  // Reads are not recorded; only put_Silent is.
  HRESULT get_Silent(VARIANT_BOOL* silent) override {
    if (silent == nullptr) return E_POINTER;
    *silent = silent_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Silent(VARIANT_BOOL silent) override {
    // Any non-zero VARIANT_BOOL counts as true, and every put is recorded, even one that repeats
    // the current value.
    silent_ = silent != VARIANT_FALSE;
    Add(BrowserCall{BrowserCall::Kind::SetSilent, number_, std::string(), {}, silent_});
    return S_OK;
  }

 protected:
  // White, with the address in grey at the top left.
  HRESULT OnDraw(const atl::DrawInfo& info) override {
    // The whole bounds are filled first, so an empty address leaves plain white.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(info.hdc, &info.bounds, white);
    DeleteObject(white);
    if (!location_.empty()) {
      HGDIOBJ old = SelectObject(info.hdc, GetStockObject(DEFAULT_GUI_FONT));
      const int mode = SetBkMode(info.hdc, TRANSPARENT);
      const COLORREF colour = SetTextColor(info.hdc, RGB(96, 96, 96));
      RECT text = info.bounds;
      // Text starts 6 pixels in from each edge and wraps on words; DT_NOPREFIX keeps an ampersand
      // from turning into an underline.
      InflateRect(&text, -6, -6);
      DrawTextA(info.hdc, location_.c_str(), static_cast<int>(location_.size()), &text,
                DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
      // Text colour, background mode and font are put back in reverse order, leaving the
      // container's DC as it came.
      SetTextColor(info.hdc, colour);
      SetBkMode(info.hdc, mode);
      SelectObject(info.hdc, old);
    }
    return S_OK;
  }

 private:
  // Appends under the lock; Calls copies the list under the same lock.
  static void Add(BrowserCall call) {
    Record& r = TheRecord();
    std::lock_guard<std::mutex> g(r.lock);
    r.calls.push_back(std::move(call));
  }

  // Set once in the constructor; location_ holds the last Navigate address as ANSI bytes.
  int number_ = 0;
  std::string location_;
  bool silent_ = false;
};

com::TypeLibDesc TypeLibrary() {
  com::TypeLibDesc lib;
  lib.libid = kLibId;
  lib.name = L"WebBrowserStandin";
  lib.help = L"Web Browser control stand-in";
  // The interface is described from the same member table the dispatcher uses, so its names and
  // DISPIDs match those Invoke accepts.
  lib.types.push_back(atl::DescribeInterface(IID_IWebBrowserRecorder, L"IWebBrowserRecorder",
                                             CWebBrowserControl::DispatchMembers()));
  com::TypeInfoDesc coclass;
  coclass.guid = standin::shdocvw::kWebBrowserClsid;
  coclass.name = L"WebBrowser";
  coclass.kind = TKIND_COCLASS;
  // The coclass's default interface is the recorder.
  coclass.implements = {{IID_IWebBrowserRecorder, IMPLTYPEFLAG_FDEFAULT}};
  lib.types.push_back(coclass);
  return lib;
}

atl::ModuleInfo Describe() {
  atl::ModuleInfo info;
  atl::ClassInfo browser;
  browser.clsid = &standin::shdocvw::kWebBrowserClsid;
  browser.create = &atl::Creator<CWebBrowserControl>;
  browser.description = L"Web Browser";
  // Once registered, either ProgID or the CLSID string creates the control; the tests use both.
  browser.prog_id = L"Shell.Explorer.2";
  browser.version_independent_prog_id = L"Shell.Explorer";
  browser.control = true;
  // The same misc status the control passes to its base class.
  browser.misc_status = kMiscStatus;
  info.classes.push_back(browser);
  info.type_library = TypeLibrary();
  return info;
}

// Built during the DLL's static initialisation, before any export runs.
atl::Module g_module(Describe());

}  // namespace

namespace standin::shdocvw {

std::vector<BrowserCall> Calls() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> g(r.lock);
  // A copy, so the caller can inspect it while controls keep recording.
  return r.calls;
}

int LiveBrowsers() { return TheRecord().live; }

// live is left alone: controls still alive keep being counted.
void Reset() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> g(r.lock);
  r.calls.clear();
  r.created = 0;
}

// Only S_OK counts as success; S_FALSE or an error gives false.
bool RegisterControl() { return g_module.DllRegisterServer() == S_OK; }

}  // namespace standin::shdocvw

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) { return g_module.DllGetClassObject(clsid, riid, ppv); }
STDAPI DllRegisterServer() { return g_module.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return g_module.DllUnregisterServer(); }
