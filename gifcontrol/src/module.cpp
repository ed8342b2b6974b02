// Glimmet's module: the application object (GDI+ for the library's
// lifetime), the COM module with its class, registration and type library,
// and the four exports.

#include <afxwin.h>
#include <gdiplus.h>

#include "Glimmet.h"
#include "atl/module.h"
#include "gif_image.h"

namespace glimmet {

namespace {

// The AppID that Describe registers for the library, under both its GUID and the "Glimmet.DLL"
// name.
constexpr GUID kAppId = MakeGuid("CD3ABAF5-77F5-494C-9091-A7CD184BF719");

// The library's application object: GDI+ runs from the library's start
// until it is unloaded.
class GifModuleApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
    // A failed start-up leaves the token 0, so ExitInstance skips the shutdown. Images loaded by
    // GifPlayer need GDI+ running.
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
    return CWinApp::InitInstance();
  }
  int ExitInstance() override {
    if (token_) Gdiplus::GdiplusShutdown(token_);
    token_ = 0;
    return CWinApp::ExitInstance();
  }

 private:
  ULONG_PTR token_ = 0;
};

GifModuleApp theApp;
AFX_DLL_APP(theApp)

com::TypeLibDesc TypeLibrary() {
  // The type library is described from code. IGifImage is a dual interface whose members come from
  // the same table IDispatch uses, so type info and late binding agree. The event dispinterface
  // has no members, and the coclass ties the two together.
  com::TypeLibDesc lib;
  lib.libid = LIBID_GlimmetLib;
  lib.name = L"GlimmetLib";
  lib.major = 1;
  lib.minor = 0;
  lib.help = L"Glimmet 1.0 类型库";
  lib.types.push_back(atl::DescribeInterface(IID_IGifImage, L"IGifImage", CGifImage::DispatchMembers(),
                                             TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION,
                                             L"IGifImage 接口"));
  com::TypeInfoDesc events;
  events.guid = DIID__IGifImageEvents;
  events.name = L"_IGifImageEvents";
  events.kind = TKIND_DISPATCH;
  events.help = L"_IGifImage事件接口";
  lib.types.push_back(events);
  com::TypeInfoDesc coclass;
  coclass.guid = CLSID_GifImage;
  coclass.name = L"GifImage";
  coclass.kind = TKIND_COCLASS;
  coclass.flags = TYPEFLAG_FCANCREATE;
  coclass.help = L"GifImage Class";
  coclass.implements = {{IID_IGifImage, IMPLTYPEFLAG_FDEFAULT},
                        {DIID__IGifImageEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  lib.types.push_back(coclass);
  return lib;
}

atl::ModuleInfo Describe() {
  // The registry data for the one class: both ProgIDs, apartment threading, and the programmable
  // and control keys. It also names toolbox bitmap resource 103.
  atl::ModuleInfo info;
  atl::ClassInfo gif;
  gif.clsid = &CLSID_GifImage;
  gif.create = &atl::Creator<CGifImage>;
  gif.description = L"GifImage Class";
  gif.prog_id = L"Glimmet.GifImage.1";
  gif.version_independent_prog_id = L"Glimmet.GifImage";
  gif.threading_model = L"Apartment";
  gif.programmable = true;
  gif.control = true;
  gif.toolbox_bitmap = 103;
  // The same constant the control reports from GetMiscStatus, so the registry and the live object
  // agree.
  gif.misc_status = kGifImageMiscStatus;
  gif.version = L"1.0";
  info.classes.push_back(gif);
  info.app_id = &kAppId;
  info.app_name = L"Glimmet";
  info.app_key = L"Glimmet.DLL";
  info.type_library = TypeLibrary();
  return info;
}

// Built during static initialization. Each export below forwards to this object.
atl::Module g_module(Describe());

}  // namespace

}  // namespace glimmet

// The library stays loaded while the process runs.
STDAPI DllCanUnloadNow() { return S_FALSE; }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return glimmet::g_module.DllGetClassObject(clsid, riid, ppv);
}
STDAPI DllRegisterServer() { return glimmet::g_module.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return glimmet::g_module.DllUnregisterServer(); }
