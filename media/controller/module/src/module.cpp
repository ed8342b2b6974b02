// Mavrion's module: the COM module with both controls, their registration
// and the type library; what the library does when a process loads and
// unloads it; and the four exports.

#include "Mavrion.h"
#include "atl/module.h"
#include "av_manager.h"
#include "base/log_file.h"
#include "divx_library.h"
#include "remote_video.h"
#include "resource.h"
#include "xvid_codec.h"

namespace mavrion {

namespace {

// Describes a control's event dispinterface; each member's dispid is the number the control fires
// it under, so OnLoginResult is 1.
com::TypeInfoDesc EventInterface(REFIID iid, const wchar_t* name, std::vector<com::MemberInfo> members) {
  com::TypeInfoDesc events;
  events.guid = iid;
  events.name = name;
  events.kind = TKIND_DISPATCH;
  events.members = std::move(members);
  return events;
}

// Describes a creatable control coclass: the control's interface and its event interface are both
// marked default, the second also as the source, which is how a host finds the events to sink.
com::TypeInfoDesc CoClass(REFCLSID clsid, const wchar_t* name, const wchar_t* help, REFIID iface, REFIID events) {
  com::TypeInfoDesc coclass;
  coclass.guid = clsid;
  coclass.name = name;
  coclass.kind = TKIND_COCLASS;
  coclass.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
  coclass.help = help;
  coclass.implements = {{iface, IMPLTYPEFLAG_FDEFAULT}, {events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  return coclass;
}

// Type library 1.0 in locale 1033 with six entries: for each control its dual interface, built
// from its DispatchMembers table, its event dispinterface and its coclass.
com::TypeLibDesc TypeLibrary() {
  com::TypeLibDesc lib;
  lib.libid = LIBID_MAVRIONLib;
  lib.name = L"MAVRIONLib";
  lib.major = 1;
  lib.minor = 0;
  lib.lcid = 1033;
  lib.help = L"Mavrion 1.0 Type Library";
  lib.types.push_back(atl::DescribeInterface(IID_IAVManager, L"IAVManager", CAVManager::DispatchMembers()));
  // AVManager's three events: OnLoginResult carries one long, and the two receive results carry
  // two longs each.
  lib.types.push_back(EventInterface(DIID__IAVManagerEvents, L"_IAVManagerEvents",
                                     {{1, L"OnLoginResult", com::kInvokeFunc, {VT_I4}, VT_EMPTY, L""},
                                      {2, L"OnRecvAudioResult", com::kInvokeFunc, {VT_I4, VT_I4}, VT_EMPTY, L""},
                                      {3, L"OnRecvVideoResult", com::kInvokeFunc, {VT_I4, VT_I4}, VT_EMPTY, L""}}));
  lib.types.push_back(
      CoClass(CLSID_AVManager, L"AVManager", L"AVManager Class", IID_IAVManager, DIID__IAVManagerEvents));
  lib.types.push_back(atl::DescribeInterface(IID_IRemoteVideo, L"IRemoteVideo", CRemoteVideo::DispatchMembers()));
  // RemoteVideo declares an event interface with no members, so it fires nothing.
  lib.types.push_back(EventInterface(DIID__IRemoteVideoEvents, L"_IRemoteVideoEvents", {}));
  lib.types.push_back(
      CoClass(CLSID_RemoteVideo, L"RemoteVideo", L"RemoteVideo Class", IID_IRemoteVideo, DIID__IRemoteVideoEvents));
  return lib;
}

// Registry description of one control, e.g. name "AVManager" gives description "AVManager Class",
// ProgID "Mavrion.AVManager.1" and version-independent ProgID "Mavrion.AVManager"; the misc status
// is the same constant the controls report at run time.
atl::ClassInfo ControlClass(const CLSID* clsid, atl::CreatorFunction create, const wchar_t* name, int bitmap) {
  atl::ClassInfo c;
  c.clsid = clsid;
  c.create = create;
  c.description = std::wstring(name) + L" Class";
  c.prog_id = std::wstring(L"Mavrion.") + name + L".1";
  c.version_independent_prog_id = std::wstring(L"Mavrion.") + name;
  c.threading_model = L"Apartment";
  c.programmable = true;
  c.control = true;
  c.insertable = true;
  c.toolbox_bitmap = bitmap;
  c.misc_status = kControlMiscStatus;
  c.version = L"1.0";
  return c;
}

// The module's object map: both controls, each with its creator and toolbox bitmap, plus the type
// library.
atl::ModuleInfo Describe() {
  atl::ModuleInfo info;
  info.classes.push_back(ControlClass(&CLSID_AVManager, &atl::Creator<CAVManager>, L"AVManager", IDB_AVMANAGER));
  info.classes.push_back(
      ControlClass(&CLSID_RemoteVideo, &atl::Creator<CRemoteVideo>, L"RemoteVideo", IDB_REMOTEVIDEO));
  info.type_library = TypeLibrary();
  return info;
}

// The COM module with its object map and type library, made first.
atl::Module g_module(Describe());

// What the library does as a process loads it and as it unloads it, in the
// order the system has always done it.
class Library {
 public:
  // Runs while the library loads: the dialog templates are registered first so either control can
  // build its window, and thread attach and detach notices are turned off for the module.
  Library() {
    HINSTANCE self = g_module.Instance();
    RegisterMavrionResources(self);
    DisableThreadLibraryCalls(self);
    g_XvidGlobal.Start();
    LoadDivx(self);  // without a usable codec the camera only previews
    StartProcessLog();
  }
  // Runs as the library unloads: the codec state ends and is unloaded, the log stops, and the
  // dialog templates are taken back last.
  ~Library() {
    g_XvidGlobal.End();
    UnloadDivx();
    StopProcessLog();
    UnregisterMavrionResources(g_module.Instance());
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// Defined after g_module in the same file, so it is constructed after g_module, whose Instance()
// its constructor uses, and destroyed before it.
Library g_library;

}  // namespace

}  // namespace mavrion

// Each export passes straight to the module; the tests expect DllCanUnloadNow to give S_OK once
// every control on the page is gone.
STDAPI DllCanUnloadNow() { return mavrion::g_module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return mavrion::g_module.DllGetClassObject(clsid, riid, ppv);
}
// Registration writes the keys ControlClass describes together with the type library;
// unregistration removes them.
STDAPI DllRegisterServer() { return mavrion::g_module.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return mavrion::g_module.DllUnregisterServer(); }
