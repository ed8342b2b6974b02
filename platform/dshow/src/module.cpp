// The stand-in's in-process server: its classes, their registration, the
// library exports and the test control that is not about cameras.

#include "atl/module.h"

#include "capture_builder.h"
#include "device_enum.h"
#include "filter_graph.h"
#include "renderers.h"
#include "transform_filters.h"
#include "winreg.h"

namespace dshow {

namespace {

// Every class is registered with the Both threading model and an empty version.
atl::ClassInfo Class(const CLSID& clsid, atl::CreatorFunction create, const wchar_t* description) {
  atl::ClassInfo c;
  c.clsid = &clsid;
  c.create = create;
  c.description = description;
  c.threading_model = L"Both";
  c.version.clear();
  return c;
}

// Five classes can be created through the class factory; the video renderer and the colour
// converter are not among them.
atl::ModuleInfo Describe() {
  atl::ModuleInfo info;
  info.classes = {
      Class(CLSID_FilterGraph, &Create<FilterGraph>, L"Filter Graph"),
      Class(CLSID_CaptureGraphBuilder2, &Create<CaptureGraphBuilder>, L"Capture Graph Builder 2"),
      Class(CLSID_SystemDeviceEnum, &Create<SystemDeviceEnum>, L"System Device Enumerator"),
      Class(CLSID_SampleGrabber, &Create<SampleGrabber>, L"SampleGrabber"),
      Class(CLSID_NullRenderer, &Create<NullRenderer>, L"Null Renderer"),
  };
  return info;
}

// Built from Describe when the library is loaded.
atl::Module g_module(Describe());

}  // namespace

}  // namespace dshow

// The library stays loaded while the process runs.
STDAPI DllCanUnloadNow() { return S_FALSE; }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return dshow::g_module.DllGetClassObject(clsid, riid, ppv);
}
STDAPI DllRegisterServer() { return dshow::g_module.DllRegisterServer(false); }
STDAPI DllUnregisterServer() { return dshow::g_module.DllUnregisterServer(false); }

namespace standin::dshow {

// Each counter is loaded separately, so the three numbers together are not one atomic snapshot.
LiveObjects Live() {
  ::dshow::Counters& c = ::dshow::Count();
  return LiveObjects{c.graphs.load(), c.filters.load(), c.windows.load()};
}

void RegisterClasses() { ::dshow::g_module.DllRegisterServer(false); }

// Deletes the whole CLSID\{guid} key tree; 40 characters hold the 38 of a braced GUID plus the
// terminator.
void UnregisterClass(REFCLSID clsid) {
  wchar_t text[40];
  StringFromGUID2(clsid, text, 40);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + text).c_str());
}

// Returns to a single default camera and registers every class again, which undoes
// UnregisterClass.
void Reset() {
  SetCameras({Camera{}});
  RegisterClasses();
}

}  // namespace standin::dshow
