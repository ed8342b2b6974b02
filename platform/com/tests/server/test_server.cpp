// A small in-process server for the COM tests: one dual-interface class with
// events, safety and class information, and one whose construction fails.

#include "test_server.h"

#include <string>

#include "atl/composite.h"
#include "atl/connection.h"
#include "atl/control.h"
#include "atl/dispatch.h"
#include "atl/module.h"
#include "atl/support.h"

namespace {

// Shared by every class below: constructors, destructors and the FinalConstruct/FinalRelease hooks
// bump these fields, and TestServerCountersGet hands out its address, so the tests read live
// values and compare them against a snapshot rather than against zero.
TestServerCounters g_counters{};

// Dual-interface object behind CLSID_TestThing: the dispatch base routes Invoke through
// DispatchMembers to the ITestThing overrides below, and Ping reaches advised sinks through
// events_, which the connection-point container exposes.
class CTestThing : public atl::Object<CTestThing>,
                   public atl::Dispatch<ITestThing, CTestThing>,
                   public atl::ConnectionPointContainer,
                   public atl::ObjectSafety,
                   public atl::ProvideClassInfo2,
                   public atl::SupportErrorInfo {
 public:
  // The class-info base is given the coclass and its outgoing dispinterface, so GetGUID for the
  // default source returns DIID__ITestThingEvents; the error-info base is given only
  // IID_ITestThing, so the tests expect S_FALSE for IDispatch.
  CTestThing()
      : atl::ProvideClassInfo2(CLSID_TestThing, DIID__ITestThingEvents),
        atl::SupportErrorInfo({IID_ITestThing}),
        events_(this, DIID__ITestThingEvents) {
    // Done in the body because members such as events_ are only fully constructed once the body
    // runs; without this call FindConnectionPoint(DIID__ITestThingEvents) would not find it.
    AddConnectionPoint(&events_);
    ++g_counters.constructed;
  }
  ~CTestThing() { ++g_counters.destroyed; }

  // Counted so the tests can check it runs once per successful creation; returning S_OK lets
  // creation go on, unlike CFailingThing.
  HRESULT FinalConstruct() {
    ++g_counters.final_constructs;
    return S_OK;
  }
  void FinalRelease() { ++g_counters.final_releases; }

  static std::span<const atl::InterfaceEntry> Interfaces() {
    // Order matters: the tests expect the object's IUnknown to equal the ITestThing pointer, and
    // IDispatch is mapped onto ITestThing, so QueryInterface for IDispatch returns that same
    // pointer.
    static const atl::InterfaceEntry map[] = {
        atl::Entry<CTestThing, ITestThing>(),
        atl::Entry<CTestThing, IDispatch, ITestThing>(),
        atl::Entry<CTestThing, IConnectionPointContainer>(),
        atl::Entry<CTestThing, IObjectSafety>(),
        atl::Entry<CTestThing, IProvideClassInfo>(),
        atl::Entry<CTestThing, IProvideClassInfo2>(),
        atl::Entry<CTestThing, ISupportErrorInfo>(),
    };
    return map;
  }

  static std::span<const atl::DispMember> DispatchMembers() {
    // These DISPIDs must agree with the header and with TypeLibrary, which describes ITestThing
    // from this same array. Value has a getter and a setter under DISPID 3, so a plain method call
    // on 3 fails while METHOD|PROPERTYGET succeeds.
    static const atl::DispMember members[] = {
        atl::Method<&ITestThing::Add>(1, L"Add"),
        atl::Method<&ITestThing::Concat>(2, L"Concat"),
        atl::PropGet<&ITestThing::get_Value>(3, L"Value"),
        atl::PropPut<&ITestThing::put_Value>(3, L"Value"),
        atl::Method<&ITestThing::Fail>(4, L"Fail"),
        atl::Method<&ITestThing::Ping>(5, L"Ping"),
        atl::Method<&ITestThing::Describe>(6, L"Describe"),
    };
    return members;
  }

  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    // A null out-pointer returns E_POINTER before anything is written.
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Concat(BSTR a, BSTR b, BSTR* joined) override {
    if (!joined) return E_POINTER;
    // Null BSTRs count as empty, so Concat(nullptr, "cd") gives "cd"; the result is allocated by
    // length and belongs to the caller.
    std::wstring s = std::wstring(a ? a : L"") + (b ? b : L"");
    *joined = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
  }
  HRESULT get_Value(ULONG* value) override {
    if (!value) return E_POINTER;
    *value = value_;
    return S_OK;
  }
  // Any ULONG is accepted; through IDispatch the tests put the string "42", which arrives here
  // already converted to 42.
  HRESULT put_Value(ULONG value) override {
    value_ = value;
    return S_OK;
  }
  // Through IDispatch the tests expect DISP_E_EXCEPTION with this HRESULT in EXCEPINFO::scode.
  HRESULT Fail() override { return E_ACCESSDENIED; }
  HRESULT Ping(LONG code) override {
    // DISPID 1 gets (code, code * 2) in declaration order, so Ping(5) gives sinks (5, 10); S_OK is
    // returned whatever the sinks answer.
    events_.FireLongs(1, {code, code * 2});
    return S_OK;
  }
  HRESULT Describe(SHORT s, ULONG u, VARIANT v, BSTR* text) override {
    if (!text) return E_POINTER;
    // Joins the three values as decimal text, using the VARIANT's type tag rather than its value:
    // (-3, 4000000000, a VT_I4 variant) gives "-3,4000000000,3".
    std::wstring t = std::to_wstring(s) + L"," + std::to_wstring(u) + L"," + std::to_wstring(v.vt);
    *text = SysAllocString(t.c_str());
    return S_OK;
  }

 private:
  // Starts at 7, the value the tests' first property get expects.
  ULONG value_ = 7;
  // Holds the advised sinks for DIID__ITestThingEvents; as a member it lives exactly as long as
  // the object.
  atl::ConnectionPoint events_;
};

// Control class over the control base: the base is given the clsid and kTestControlMiscStatus,
// OnDraw paints the bounds in colour_, and ProcessWindowMessage answers kTestControlMessage.
class CTestControl : public atl::Control<CTestControl>,
                     public atl::Dispatch<ITestControl, CTestControl>,
                     public atl::ConnectionPointContainer,
                     public atl::ProvideClassInfo2 {
 public:
  CTestControl()
      : atl::Control<CTestControl>(CLSID_TestControl, kTestControlMiscStatus),
        atl::ProvideClassInfo2(CLSID_TestControl, DIID__ITestControlEvents),
        events_(this, DIID__ITestControlEvents) {
    AddConnectionPoint(&events_);
    ++g_counters.constructed;
  }
  ~CTestControl() { ++g_counters.destroyed; }
  // Counts, then chains to the control base's FinalRelease so the base still gets its own
  // teardown; dropping the chained call would skip it.
  void FinalRelease() {
    ++g_counters.final_releases;
    atl::Control<CTestControl>::FinalRelease();
  }

  static std::span<const atl::InterfaceEntry> Interfaces() {
    // Built at compile time; ITestControl comes first, then IDispatch mapped onto the dual
    // interface, then the entry sets the control base supplies.
    static constexpr auto map = atl::JoinEntries(
        std::array{atl::Entry<CTestControl, ITestControl>(), atl::Entry<CTestControl, IDispatch, ITestControl>()},
        atl::ControlViewEntries<CTestControl>(), atl::ControlSupportEntries<CTestControl>());
    return map;
  }
  static std::span<const atl::DispMember> DispatchMembers() {
    // Colour has get and put under DISPID 1; WindowOnly and AutoSize have only a put.
    static const atl::DispMember members[] = {
        atl::PropGet<&ITestControl::get_Colour>(1, L"Colour"),
        atl::PropPut<&ITestControl::put_Colour>(1, L"Colour"),
        atl::PropPut<&ITestControl::put_WindowOnly>(2, L"WindowOnly"),
        atl::PropPut<&ITestControl::put_AutoSize>(3, L"AutoSize"),
        atl::PropGet<&ITestControl::get_Messages>(4, L"Messages"),
        atl::Method<&ITestControl::Redraw>(5, L"Redraw"),
    };
    return members;
  }

  HRESULT get_Colour(ULONG* colour) override {
    if (!colour) return E_POINTER;
    *colour = colour_;
    return S_OK;
  }
  HRESULT put_Colour(ULONG colour) override {
    // Stores first, then returns FireViewChange's result, so a caller sees whether the redraw
    // request failed.
    colour_ = colour;
    return FireViewChange();
  }
  HRESULT put_WindowOnly(LONG on) override {
    // Any nonzero value turns it on.
    SetWindowOnly(on != 0);
    return S_OK;
  }
  HRESULT put_AutoSize(LONG on) override {
    SetAutoSize(on != 0);
    return S_OK;
  }
  HRESULT get_Messages(LONG* count) override {
    if (!count) return E_POINTER;
    *count = messages_;
    return S_OK;
  }
  HRESULT Redraw() override {
    // OnRedraw gets the colour as a LONG, e.g. the default 0x0000FF arrives as 255, and then a
    // redraw is requested.
    events_.FireLongs(1, {static_cast<LONG>(colour_)});
    return FireViewChange();
  }

 protected:
  HRESULT OnDraw(const atl::DrawInfo& info) override {
    // A brush is made for each paint and deleted after FillRect, so repeated paints do not pile up
    // GDI objects.
    HBRUSH brush = CreateSolidBrush(colour_);
    FillRect(info.hdc, &info.bounds, brush);
    DeleteObject(brush);
    return S_OK;
  }
  bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) override {
    // Returning false hands every other message back to the base; kTestControlMessage is counted
    // and answered with kTestControlAnswer (42).
    if (msg != kTestControlMessage) return false;
    ++messages_;
    *result = kTestControlAnswer;
    return true;
  }

 private:
  ULONG colour_ = 0x0000FF;  // red
  // Read back through the Messages property.
  LONG messages_ = 0;
  atl::ConnectionPoint events_;
};

// A composite control over the module's dialog template, with the full set
// of control interfaces and IObjectSafety last.
class CTestComposite : public atl::Control<CTestComposite, atl::CompositeControlBase>,
                       public atl::Dispatch<ITestComposite, CTestComposite>,
                       public atl::ConnectionPointContainer,
                       public atl::ProvideClassInfo2,
                       public atl::ObjectSafety {
 public:
  // The dialog id is a parameter so CTestCompositeMissing can pass an id for which Resources
  // registers no template.
  explicit CTestComposite(WORD dialog = kTestCompositeDialog)
      : Control(CLSID_TestComposite, kTestControlMiscStatus, dialog),
        atl::ProvideClassInfo2(CLSID_TestComposite, DIID__ITestCompositeEvents),
        events_(this, DIID__ITestCompositeEvents) {
    AddConnectionPoint(&events_);
    ++g_counters.constructed;
  }
  ~CTestComposite() { ++g_counters.destroyed; }
  void FinalRelease() {
    // Same counting and chaining as CTestControl::FinalRelease.
    ++g_counters.final_releases;
    Control::FinalRelease();
  }

  static std::span<const atl::InterfaceEntry> Interfaces() {
    // ITestComposite stays first so it gives the object's identity, like the other classes.
    static constexpr auto map = atl::JoinEntries(
        std::array{atl::Entry<CTestComposite, ITestComposite>(),
                   atl::Entry<CTestComposite, IDispatch, ITestComposite>()},
        atl::ControlViewEntries<CTestComposite>(), atl::ControlSupportEntries<CTestComposite>(),
        std::array{atl::Entry<CTestComposite, IObjectSafety>()});
    return map;
  }
  static std::span<const atl::DispMember> DispatchMembers() {
    static const atl::DispMember members[] = {
        atl::PropGet<&ITestComposite::get_Messages>(1, L"Messages"),
        atl::PropGet<&ITestComposite::get_InitDialogs>(2, L"InitDialogs"),
    };
    return members;
  }

  HRESULT get_Messages(LONG* count) override {
    if (!count) return E_POINTER;
    *count = messages_;
    return S_OK;
  }
  HRESULT get_InitDialogs(LONG* count) override {
    if (!count) return E_POINTER;
    *count = init_dialogs_;
    return S_OK;
  }

 protected:
  bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) override {
    // WM_INITDIALOG is counted and answered with 0; otherwise kTestControlMessage is handled as in
    // CTestControl and everything else goes back to the base.
    if (msg == WM_INITDIALOG) {
      ++init_dialogs_;
      *result = 0;
      return true;
    }
    if (msg != kTestControlMessage) return false;
    ++messages_;
    *result = kTestControlAnswer;
    return true;
  }

 private:
  LONG messages_ = 0;
  LONG init_dialogs_ = 0;
  atl::ConnectionPoint events_;
};

// Identical to CTestComposite except for kTestCompositeMissingDialog, for which Resources
// registers no template.
class CTestCompositeMissing : public CTestComposite {
 public:
  CTestCompositeMissing() : CTestComposite(kTestCompositeMissingDialog) {}
};

// A class whose FinalConstruct fails; it also refuses aggregation.
class CFailingThing : public atl::Object<CFailingThing>, public IUnknown {
 public:
  // Creating it with an outer object fails with CLASS_E_NOAGGREGATION in the tests.
  static constexpr bool kAggregatable = false;
  CFailingThing() { ++g_counters.constructed; }
  ~CFailingThing() { ++g_counters.destroyed; }
  // Fails creation with this HRESULT; the tests expect the object to be constructed and destroyed
  // once each with no FinalRelease, so CoCreateInstance returns E_OUTOFMEMORY.
  HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
  void FinalRelease() { ++g_counters.final_releases; }
  static std::span<const atl::InterfaceEntry> Interfaces() {
    static const atl::InterfaceEntry map[] = {atl::Entry<CFailingThing, IUnknown>()};
    return map;
  }
};

// Builds the type-library description: ITestThing and ITestControl are described from the same
// DispatchMembers arrays that drive Invoke, so names and DISPIDs agree, and each coclass lists its
// interface and its event dispinterface.
com::TypeLibDesc TypeLibrary() {
  com::TypeLibDesc lib;
  lib.libid = LIBID_ComTestLib;
  lib.name = L"ComTestLib";
  lib.help = L"ComTest 1.0 Type Library";
  lib.types.push_back(atl::DescribeInterface(IID_ITestThing, L"ITestThing", CTestThing::DispatchMembers()));
  com::TypeInfoDesc events;
  events.guid = DIID__ITestThingEvents;
  events.name = L"_ITestThingEvents";
  events.kind = TKIND_DISPATCH;
  // Two VT_I4 parameters, matching Ping's FireLongs(1, {code, code * 2}).
  events.members = {{1, L"OnPing", com::kInvokeFunc, {VT_I4, VT_I4}, VT_EMPTY, L""}};
  lib.types.push_back(events);
  com::TypeInfoDesc coclass;
  coclass.guid = CLSID_TestThing;
  coclass.name = L"TestThing";
  coclass.kind = TKIND_COCLASS;
  // Both entries are default; the source flag marks the events as outgoing.
  coclass.implements = {{IID_ITestThing, IMPLTYPEFLAG_FDEFAULT},
                        {DIID__ITestThingEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  lib.types.push_back(coclass);
  lib.types.push_back(atl::DescribeInterface(IID_ITestControl, L"ITestControl", CTestControl::DispatchMembers()));
  com::TypeInfoDesc control_events;
  control_events.guid = DIID__ITestControlEvents;
  control_events.name = L"_ITestControlEvents";
  control_events.kind = TKIND_DISPATCH;
  // One VT_I4 parameter, matching Redraw's single colour argument.
  control_events.members = {{1, L"OnRedraw", com::kInvokeFunc, {VT_I4}, VT_EMPTY, L""}};
  lib.types.push_back(control_events);
  com::TypeInfoDesc control;
  control.guid = CLSID_TestControl;
  control.name = L"TestControl";
  control.kind = TKIND_COCLASS;
  control.implements = {{IID_ITestControl, IMPLTYPEFLAG_FDEFAULT},
                        {DIID__ITestControlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  lib.types.push_back(control);
  return lib;
}

// Builds the registration table DllRegisterServer writes and DllGetClassObject serves, one
// ClassInfo per creatable class plus the AppID and the type library.
atl::ModuleInfo Describe() {
  atl::ModuleInfo info;
  atl::ClassInfo thing;
  thing.clsid = &CLSID_TestThing;
  thing.create = &atl::Creator<CTestThing>;
  thing.description = L"TestThing Class";
  thing.prog_id = L"ComTest.TestThing.1";
  thing.version_independent_prog_id = L"ComTest.TestThing";
  thing.programmable = true;
  thing.control = true;
  // The tests expect ToolboxBitmap32 to read "<server path>, 103".
  thing.toolbox_bitmap = 103;
  // Written as given; the tests read it back under MiscStatus\1.
  thing.misc_status = 131473;
  info.classes.push_back(thing);
  atl::ClassInfo failing;
  failing.clsid = &CLSID_FailingThing;
  failing.create = &atl::Creator<CFailingThing>;
  failing.description = L"FailingThing Class";
  failing.prog_id = L"ComTest.FailingThing.1";
  failing.version_independent_prog_id = L"ComTest.FailingThing";
  info.classes.push_back(failing);
  atl::ClassInfo control;
  control.clsid = &CLSID_TestControl;
  control.create = &atl::Creator<CTestControl>;
  control.description = L"TestControl Class";
  control.prog_id = L"ComTest.TestControl.1";
  control.version_independent_prog_id = L"ComTest.TestControl";
  control.control = true;
  control.misc_status = kTestControlMiscStatus;
  info.classes.push_back(control);
  atl::ClassInfo composite;
  composite.clsid = &CLSID_TestComposite;
  composite.create = &atl::Creator<CTestComposite>;
  composite.description = L"TestComposite Class";
  composite.prog_id = L"ComTest.TestComposite.1";
  composite.version_independent_prog_id = L"ComTest.TestComposite";
  composite.control = true;
  composite.misc_status = kTestControlMiscStatus;
  info.classes.push_back(composite);
  // Copied so the control flag and misc status carry over; only the identity fields are replaced.
  atl::ClassInfo missing = composite;
  missing.clsid = &CLSID_TestCompositeMissing;
  missing.create = &atl::Creator<CTestCompositeMissing>;
  missing.description = L"TestCompositeMissing Class";
  missing.prog_id = L"ComTest.TestCompositeMissing.1";
  missing.version_independent_prog_id = L"ComTest.TestCompositeMissing";
  info.classes.push_back(missing);
  info.app_id = &APPID_ComTest;
  info.app_name = L"ComTest";
  info.type_library = TypeLibrary();
  return info;
}

// Defined before g_resources in this file, so it is constructed first and destroyed last;
// Resources relies on g_module.Instance() in both its constructor and destructor.
atl::Module g_module(Describe());

// The composite control's dialog, as the module's resource script holds it.
DialogTemplateA CompositeDialog() {
  DialogTemplateA t;
  // DS_SETFONT makes the template's font face and size take effect; sizes are dialog units.
  t.style = DS_SETFONT | WS_CHILD;
  t.cx = kTestCompositeWidth;
  t.cy = kTestCompositeHeight;
  t.font_face = "MS Sans Serif";
  t.font_point_size = 8;
  // One static label with id kTestCompositeLabel at (4, 4), 60 by 10 dialog units.
  DialogItemTemplateA label;
  label.class_name = "Static";
  label.text = "composite";
  label.id = kTestCompositeLabel;
  label.x = 4;
  label.y = 4;
  label.cx = 60;
  label.cy = 10;
  label.style = WS_VISIBLE | SS_LEFT;
  t.items = {label};
  return t;
}

struct Resources {
  Resources() {
    // Registered for the module instance under kTestCompositeDialog only, so
    // kTestCompositeMissingDialog has no template.
    RegisterDialogTemplateA(g_module.Instance(), MAKEINTRESOURCEA(kTestCompositeDialog), CompositeDialog());
  }
  // Removed again at unload, while g_module still exists.
  ~Resources() { UnregisterDialogTemplateA(g_module.Instance(), MAKEINTRESOURCEA(kTestCompositeDialog)); }
} g_resources;

}  // namespace

// The Dll* exports forward to g_module.
STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) { return g_module.DllGetClassObject(clsid, riid, ppv); }
STDAPI DllRegisterServer() { return g_module.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return g_module.DllUnregisterServer(); }
// Returns a pointer, not a copy, so tests see later changes.
STDAPI_(TestServerCounters*) TestServerCountersGet() { return &g_counters; }
