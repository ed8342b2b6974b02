// Helper of Glimmet's cross-process tests.
//   glimmet_tool <registry file> create <ProgID> <image path>
//       creates the control by ProgID, loads the image through IDispatch by
//       name, and prints "<LoadFromFile hr> <extent cx> <extent cy> <ShowGif hr>"
//   glimmet_tool - gdiplus
//       prints GDI+'s start-up count and whether there is an application
//       object, before loading Glimmet.dll, while it is loaded, and after it
//       is unloaded: "<before> <loaded> <unloaded> <app> <app> <app>"

#include <afxwin.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "Glimmet.h"
#include "standin/com.h"
#include "standin/gdiplus.h"

namespace {

std::wstring Wide(const char* text) {
  std::wstring out;
  for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

HRESULT Invoke(IDispatch* object, const wchar_t* name, VARIANT* args, UINT count) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params = {args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

int Create(const char* prog_id, const char* image) {
  if (CoInitialize(nullptr) != S_OK) return 3;
  CLSID clsid;
  if (CLSIDFromProgID(Wide(prog_id).c_str(), &clsid) != S_OK) return 4;
  IDispatch* object = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)) != S_OK) return 5;
  VARIANT path;
  VariantInit(&path);
  path.vt = VT_BSTR;
  path.bstrVal = SysAllocString(Wide(image).c_str());
  HRESULT load = Invoke(object, L"LoadFromFile", &path, 1);
  VariantClear(&path);
  IOleObject* ole = nullptr;
  SIZEL extent{-1, -1};
  if (object->QueryInterface(IID_PPV_ARGS(&ole)) == S_OK) {
    ole->GetExtent(DVASPECT_CONTENT, &extent);
    ole->Release();
  }
  HRESULT show = Invoke(object, L"ShowGif", nullptr, 0);
  std::printf("%d %d %d %d", static_cast<int>(load), static_cast<int>(extent.cx), static_cast<int>(extent.cy),
              static_cast<int>(show));
  object->Release();
  CoUninitialize();
  return 0;
}

int GdiplusAcrossLoading() {
  int before = standin::gdiplus::StartupCount();
  int app_before = AfxGetApp() != nullptr;
  HMODULE module = LoadLibraryA("Glimmet.dll");
  if (!module) return 2;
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
  if (argc == 3 && std::string(argv[2]) == "gdiplus") return GdiplusAcrossLoading();
  if (argc == 5 && std::string(argv[2]) == "create") {
    standin::com::UseRegistryFile(argv[1]);
    return Create(argv[3], argv[4]);
  }
  return 64;
}
