// Creates Glimmet's GifImage control from the command line, over a registry
// kept in a file, and checks GDI+ across loading the library; Glimmet's
// cross-process tests run it too. See kUsage.

#include <afxwin.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Glimmet.h"
#include "standin/com.h"
#include "standin/gdiplus.h"
#include "testing/tool.h"

namespace {

const char kUsage[] =
    "usage: glimmet_tool REGISTRY_FILE create PROGID PICTURE\n"
    "       glimmet_tool - gdiplus\n"
    "\n"
    "create   creates the control PROGID names (\"Glimmet.GifImage\" or\n"
    "         \"Glimmet.GifImage.1\") from the server registered in REGISTRY_FILE\n"
    "         (see com_activate_tool), loads PICTURE (a path in Windows or host form)\n"
    "         through IDispatch and prints \"LOAD CX CY SHOW\": LoadFromFile's\n"
    "         result, the control's extent in HIMETRIC and ShowGif's result\n"
    "gdiplus  loads Glimmet.dll from beside the program and prints GDI+'s start-up\n"
    "         count and whether there is an application object, before loading,\n"
    "         while loaded and after unloading: \"BEFORE LOADED UNLOADED APP APP APP\"\n"
    "Ends with 0 when done, 1 when it failed (saying why), 2 on wrong arguments.\n";

constexpr char kTool[] = "glimmet_tool";

int Fail(const std::string& what, HRESULT hr) { return hall::testing::Failed(kTool, what, hr); }

// Resolves the member's DISPID by name and then calls it as a method with positional arguments
// only. The result VARIANT and exception info are dropped, so the caller sees only the HRESULT
// from the name lookup or from the call.
HRESULT Invoke(IDispatch* object, const wchar_t* name, VARIANT* args, UINT count) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // The fields are the argument array, the named-argument DISPIDs, the argument count and the
  // named count, so every argument is passed positionally.
  DISPPARAMS params = {args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// Each setup failure ends the run through Fail, but LoadFromFile's and ShowGif's results are only
// printed, so the caller decides whether they are acceptable.
int Create(const char* prog_id, const char* image) {
  HRESULT hr = CoInitialize(nullptr);
  // Only S_OK passes here. S_FALSE, which means COM was already initialized on this thread, is
  // reported as a failure too.
  if (hr != S_OK) return Fail("CoInitialize failed", hr);
  CLSID clsid;
  hr = CLSIDFromProgID(hall::testing::Wide(prog_id).c_str(), &clsid);
  if (hr != S_OK) return Fail(std::string(prog_id) + " is not registered", hr);
  IDispatch* object = nullptr;
  // CLSCTX_INPROC_SERVER limits activation to a server loaded into this process.
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object));
  if (hr != S_OK) return Fail(std::string("cannot create ") + prog_id, hr);
  VARIANT path;
  VariantInit(&path);
  path.vt = VT_BSTR;
  // The VARIANT owns this BSTR, and VariantClear frees it once the call returns.
  path.bstrVal = SysAllocString(hall::testing::Wide(image).c_str());
  HRESULT load = Invoke(object, L"LoadFromFile", &path, 1);
  VariantClear(&path);
  IOleObject* ole = nullptr;
  // The extent prints as -1 -1 when the object does not expose IOleObject, which keeps that case
  // apart from a real zero extent.
  SIZEL extent{-1, -1};
  if (object->QueryInterface(IID_PPV_ARGS(&ole)) == S_OK) {
    ole->GetExtent(DVASPECT_CONTENT, &extent);
    ole->Release();
  }
  HRESULT show = Invoke(object, L"ShowGif", nullptr, 0);
  // HRESULTs print as signed decimals, so E_FAIL (0x80004005) appears as -2147467259.
  std::printf("%d %d %d %d", static_cast<int>(load), static_cast<int>(extent.cx), static_cast<int>(extent.cy),
              static_cast<int>(show));
  object->Release();
  CoUninitialize();
  return 0;
}

// Reads the counter and AfxGetApp at three points: before LoadLibrary, between LoadLibrary and
// FreeLibrary, and after FreeLibrary.
int GdiplusAcrossLoading() {
  int before = standin::gdiplus::StartupCount();
  int app_before = AfxGetApp() != nullptr;
  HMODULE module = LoadLibraryA("Glimmet.dll");
  if (!module) return Fail("cannot load Glimmet.dll", HRESULT_FROM_WIN32(GetLastError()));
  int loaded = standin::gdiplus::StartupCount();
  int app_loaded = AfxGetApp() != nullptr;
  FreeLibrary(module);
  int unloaded = standin::gdiplus::StartupCount();
  int app_unloaded = AfxGetApp() != nullptr;
  std::printf("%d %d %d %d %d %d", before, loaded, unloaded, app_before, app_loaded, app_unloaded);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return hall::testing::Usage(kUsage, true);
  // For gdiplus, argv[1] is not read, and the usage text shows "-" in its place.
  if (argc == 3 && std::strcmp(argv[2], "gdiplus") == 0) return GdiplusAcrossLoading();
  if (argc == 5 && std::strcmp(argv[2], "create") == 0) {
    // The registry file is set before Create because CLSIDFromProgID there resolves the ProgID
    // through it.
    standin::com::UseRegistryFile(argv[1]);
    return Create(argv[3], argv[4]);
  }
  return hall::testing::Usage(kUsage, false);
}
