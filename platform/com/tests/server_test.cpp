// Activation of an in-process server and the ATL-like layer: registration,
// creation by ProgID (also from another process), QueryInterface, module
// locks, FinalConstruct/FinalRelease, aggregation, IDispatch by name and by
// DISPID, connection points, IObjectSafety and class information.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <objbase.h>
#include <objsafe.h>
#include <stdlib.h>
#include <winreg.h>

#include <functional>
#include <string>
#include <vector>

#include "server/test_server.h"
#include "standin/com.h"
#include "testing/command_cases.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"

namespace {

// Resolves the server next to the working directory to an absolute path, or returns an empty
// string when it cannot be resolved; registration stores this path.
std::string ServerHostPath() {
  char resolved[PATH_MAX];
  return realpath("./comtest.dll", resolved) ? resolved : "";
}

// Swaps each '/' for '\\', e.g. "/tmp/b/comtest.dll" becomes "\\tmp\\b\\comtest.dll", the form the
// tests expect in InprocServer32 and TypeLib keys.
std::string WinForm(std::string host) {
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  return host;
}

// Signature of the parameterless Dll* exports.
typedef HRESULT (*ExportProc)();

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty registry file name selects the in-memory registry, which is emptied before each
    // test.
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = dlopen(ServerHostPath().c_str(), RTLD_NOW);
    ASSERT_NE(module_, nullptr) << dlerror();
    // Every test starts with the server registered.
    ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
    counters_ = reinterpret_cast<TestServerCountersProc>(dlsym(module_, "TestServerCountersGet"))();
    // Snapshot so tests compare differences rather than absolute counts.
    start_ = *counters_;
  }
  void TearDown() override {
    // After COM is torn down, DllCanUnloadNow must answer S_OK, i.e. every object and server lock
    // the test made was released; the registry is then emptied for the next test.
    CoUninitialize();
    if (module_) {
      EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK) << "an object or lock was left behind";
      dlclose(module_);
    }
    standin::com::ResetRegistry();
  }
  // Looks up an export by name in the loaded server.
  ExportProc Export(const char* name) { return reinterpret_cast<ExportProc>(dlsym(module_, name)); }

  // Reads one value under HKEY_CLASSES_ROOT; a null name means the key's default value. "<no key>"
  // and "<no value>" tell a missing key from a key without that value.
  static std::string Text(const std::string& path, const char* name = nullptr) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[1024];
    DWORD size = sizeof(buf);
    LSTATUS s = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return s == ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }

  // Uses EXPECT, so on failure it returns null and callers must check before use.
  ITestThing* Create() {
    ITestThing* thing = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&thing)), S_OK);
    return thing;
  }

  void* module_ = nullptr;
  TestServerCounters* counters_ = nullptr;
  TestServerCounters start_{};
};

// Each row is (key, value name, expected text); the ClassInfo has programmable and control set, so
// those keys exist without a value while Insertable is absent.
TEST_F(ServerTest, RegistrationWritesTheClassKeysAndUnregistrationRemovesThem) {
  const std::string clsid = "CLSID\\{5B0E6F4C-1C2D-4E3F-9A8B-7C6D5E4F3A21}";
  const std::string path = WinForm(ServerHostPath());
  struct {
    std::string key;
    const char* name;
    std::string value;
  } expected[] = {
      {"ComTest.TestThing.1", nullptr, "TestThing Class"},
      {"ComTest.TestThing.1\\CLSID", nullptr, "{5B0E6F4C-1C2D-4E3F-9A8B-7C6D5E4F3A21}"},
      {"ComTest.TestThing", nullptr, "TestThing Class"},
      {"ComTest.TestThing\\CLSID", nullptr, "{5B0E6F4C-1C2D-4E3F-9A8B-7C6D5E4F3A21}"},
      {"ComTest.TestThing\\CurVer", nullptr, "ComTest.TestThing.1"},
      {clsid, nullptr, "TestThing Class"},
      {clsid, "AppID", "{5B0E6F4F-1C2D-4E3F-9A8B-7C6D5E4F3A21}"},
      {clsid + "\\ProgID", nullptr, "ComTest.TestThing.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "ComTest.TestThing"},
      {clsid + "\\Programmable", nullptr, "<no value>"},
      {clsid + "\\Control", nullptr, "<no value>"},
      {clsid + "\\Insertable", nullptr, "<no key>"},
      {clsid + "\\InprocServer32", nullptr, path},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ToolboxBitmap32", nullptr, path + ", 103"},
      {clsid + "\\MiscStatus", nullptr, "0"},
      {clsid + "\\MiscStatus\\1", nullptr, "131473"},
      {clsid + "\\TypeLib", nullptr, "{5B0E6F4E-1C2D-4E3F-9A8B-7C6D5E4F3A21}"},
      {clsid + "\\Version", nullptr, "1.0"},
      {"AppID\\{5B0E6F4F-1C2D-4E3F-9A8B-7C6D5E4F3A21}", nullptr, "ComTest"},
      {"AppID\\comtest.dll", "AppID", "{5B0E6F4F-1C2D-4E3F-9A8B-7C6D5E4F3A21}"},
      {"TypeLib\\{5B0E6F4E-1C2D-4E3F-9A8B-7C6D5E4F3A21}\\1.0\\0\\win32", nullptr, path},
      {"Interface\\{5B0E6F4A-1C2D-4E3F-9A8B-7C6D5E4F3A21}", nullptr, "ITestThing"},
      {"Interface\\{5B0E6F4B-1C2D-4E3F-9A8B-7C6D5E4F3A21}", nullptr, "_ITestThingEvents"},
  };
  for (const auto& e : expected) EXPECT_EQ(Text(e.key, e.name), e.value) << e.key << " " << (e.name ? e.name : "");

  ASSERT_EQ(Export("DllUnregisterServer")(), S_OK);
  // Only the key is read here; "<no key>" shows the key itself went, not just its value.
  for (const auto& e : expected) EXPECT_EQ(Text(e.key), "<no key>") << e.key;
  EXPECT_EQ(Export("DllUnregisterServer")(), S_OK) << "a second unregistration finds nothing to do";
}

// Each activation failure must map to the HRESULT Windows gives for it.
TEST_F(ServerTest, ActivationFailuresAreReportedAsOnWindows) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(L"No.Such.Class", &clsid), CO_E_CLASSSTRING);
  void* p = nullptr;
  const CLSID unknown = MakeGuid("00000000-1111-2222-3333-444444444444");
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  // A registered class whose library is missing.
  HKEY key;
  // Registers the unknown class with a path that does not exist, turning "not registered" into
  // "library not found".
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char missing[] = "\\no\\such\\library.dll";
  // sizeof includes the terminating NUL, which REG_SZ data counts.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(missing), sizeof(missing));
  RegCloseKey(key);
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_DLLNOTFOUND);
  // TestThing is registered only in-process, so a local-server request finds no class.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  // The object is created and then refused; p must come back null and the object must go through
  // its normal FinalRelease.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(counters_->final_releases - start_.final_releases, 1) << "the refused object was released normally";
  LPOLESTR prog_id = nullptr;
  // The versioned ProgID is returned, in memory the caller frees with CoTaskMemFree.
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestThing, &prog_id), S_OK);
  EXPECT_EQ(std::wstring(prog_id), L"ComTest.TestThing.1");
  CoTaskMemFree(prog_id);
}

// The registry is shared only through the file: one tool run registers into it, this process reads
// it, and further tool runs create from it.
TEST_F(ServerTest, CreatedInAnotherProcessFromThePersistedRegistry) {
  hall::testing::TempDir dir;
  std::string file = dir.File("registry.txt");
  // One process registers...
  ASSERT_EQ(hall::testing::RunProgram({"./com_activate_tool", file, "register", ServerHostPath()}), 0);
  // ...this one creates by ProgID...
  standin::com::UseRegistryFile(file);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"ComTest.TestThing", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestThing);
  ITestThing* thing = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&thing)), S_OK);
  LONG sum = 0;
  EXPECT_EQ(thing->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  thing->Release();
  // ...and so does a third, which prints the class id or calls a method.
  wchar_t clsid_text[40];
  // The GUID text is 38 characters plus NUL; each ASCII character is narrowed to build the line
  // the tool prints.
  StringFromGUID2(CLSID_TestThing, clsid_text, 40);
  const std::string clsid_line = std::string(clsid_text, clsid_text + 38) + "\n";
  // Rows are (arguments, exit code, standard output, standard error): "add -7 49" prints 42, and
  // create without a method prints the class id.
  hall::testing::ExpectCommands("./com_activate_tool", {
      {{file, "create", "ComTest.TestThing.1", "add", "2", "3"}, 0, "5\n", ""},
      {{file, "create", "ComTest.TestThing", "add", "-7", "49"}, 0, "42\n", ""},
      {{file, "create", "ComTest.TestThing"}, 0, clsid_line, ""},
  });
  // Back to the in-memory registry so TearDown and later tests do not use the file.
  standin::com::UseRegistryFile("");
}

// Wrong arguments get the usage on standard error and 2, --help the usage on
// standard output and 0; a failure says what failed and ends with 1.
TEST_F(ServerTest, ActivateToolSaysHowToUseItAndWhatFailed) {
  // The file is never written here, so creating from it reports the class as not registered.
  hall::testing::TempDir dir;
  const std::string file = dir.File("registry.txt");
  const std::string usage = "usage: com_activate_tool REGISTRY_FILE register SERVER";
  hall::testing::ExpectCommands("./com_activate_tool", {
      {{}, 2, "", usage},
      {{file}, 2, "", usage},
      {{file, "create"}, 2, "", usage},
      {{file, "register"}, 2, "", usage},
      {{file, "register", ServerHostPath(), "more"}, 2, "", usage},
      {{file, "remove", "ComTest.TestThing"}, 2, "", usage},
      {{file, "create", "ComTest.TestThing", "add", "two", "3"}, 2, "", usage},
      {{"--help"}, 0, usage, ""},
      {{file, "create", "ComTest.TestThing"}, 1, "", "ComTest.TestThing is not registered"},
      {{file, "register", dir.File("none.dll")}, 1, "", "cannot load"},
  });
}

// One object must have one IUnknown, keep the module loaded while alive, and run FinalRelease and
// its destructor only on the last Release.
TEST_F(ServerTest, InterfaceMapIdentityLocksAndFinalRelease) {
  ITestThing* thing = Create();
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_FALSE);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  IConnectionPointContainer* cpc = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_PPV_ARGS(&cpc)), S_OK);
  ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(cpc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b) << "one identity";
  EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(thing)) << "the first map entry is the identity";
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(cpc->QueryInterface(IID_PPV_ARGS(&dispatch)), S_OK);
  EXPECT_EQ(static_cast<void*>(dispatch), static_cast<void*>(thing)) << "IDispatch through the dual interface";
  // Preset to non-null so the test sees a failed QueryInterface clear it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(thing->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  for (IUnknown* u : {a, b, static_cast<IUnknown*>(cpc), static_cast<IUnknown*>(dispatch)}) u->Release();
  // Releasing the extra references leaves the first one, so FinalRelease has not run yet.
  EXPECT_EQ(counters_->final_releases, start_.final_releases);
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(counters_->final_constructs - start_.final_constructs, 1);
  EXPECT_EQ(counters_->final_releases - start_.final_releases, 1);
  EXPECT_EQ(counters_->destroyed - start_.destroyed, 1);
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
  // A class factory by itself leaves DllCanUnloadNow at S_OK; only LockServer(TRUE) holds the
  // module, and it must be undone before TearDown checks.
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK) << "a factory alone does not hold the module";
  factory->LockServer(TRUE);
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_FALSE);
  factory->LockServer(FALSE);
  factory->Release();
}

// The failing class is constructed and destroyed once, never reaches FinalRelease, and hands back
// its FinalConstruct HRESULT.
TEST_F(ServerTest, FailedFinalConstructDeletesWithoutFinalRelease) {
  IUnknown* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FailingThing, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p)), E_OUTOFMEMORY);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(counters_->constructed - start_.constructed, 1);
  EXPECT_EQ(counters_->destroyed - start_.destroyed, 1);
  EXPECT_EQ(counters_->final_releases, start_.final_releases);
}

// An outer object that aggregates a TestThing.
struct Outer : IUnknown {
  // Outer lives on the stack, so its counts only track references and Release never deletes.
  ULONG refs = 1;
  IUnknown* inner = nullptr;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // Everything except IUnknown goes to the inner object's own IUnknown, which must be set before
    // such a query.
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

// An aggregated TestThing answers through the outer object's identity and counts references on it.
TEST_F(ServerTest, AggregationDelegatesToTheOuterObject) {
  Outer outer;
  void* p = nullptr;
  // When aggregating, COM allows only IID_IUnknown to be requested, so this fails before anything
  // useful is made.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, &outer, CLSCTX_INPROC_SERVER, IID_ITestThing, &p),
            CLASS_E_NOAGGREGATION) << "an aggregate is asked for its inner IUnknown only";
  EXPECT_EQ(CoCreateInstance(CLSID_FailingThing, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            CLASS_E_NOAGGREGATION);
  // The pointer received is the inner object's own IUnknown, not delegated to Outer; releasing it
  // later destroys the inner object.
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ITestThing* thing = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_PPV_ARGS(&thing)), S_OK);
  // Outer went from 1 to 2 because the inner interface adds its reference to the outer object.
  EXPECT_EQ(outer.refs, 2u) << "the inner interface counts on the outer object";
  IUnknown* identity = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, &outer) << "the aggregate's identity is the outer object";
  identity->Release();
  thing->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The inner IUnknown held the last reference, so FinalRelease runs once.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(counters_->final_releases - start_.final_releases, 1);
}

// ---- IDispatch ---------------------------------------------------------

struct Args {
  // Args owns its VARIANTs: the copy constructor duplicates them (BSTRs included) so Case rows can
  // be copied, and the destructor clears them; assignment is deleted since it would share strings.
  std::vector<VARIANT> v;  // in declaration order
  Args() = default;
  Args(const Args& o) : v(o.v.size()) {
    for (size_t i = 0; i < v.size(); ++i) {
      VariantInit(&v[i]);
      VariantCopy(&v[i], &o.v[i]);
    }
  }
  Args& operator=(const Args&) = delete;
  ~Args() {
    for (auto& x : v) VariantClear(&x);
  }
  // Appends a VT_I4 argument and returns *this for chaining.
  Args& L(LONG x) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = x;
    v.push_back(a);
    return *this;
  }
  // Appends a BSTR that Args owns and its destructor frees.
  Args& S(const wchar_t* s) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(s);
    v.push_back(a);
    return *this;
  }
  // The arguments as Invoke takes them: reversed.
  std::vector<VARIANT> Reversed() const { return std::vector<VARIANT>(v.rbegin(), v.rend()); }
};

// Invokes one member: a property put adds the single named DISPID_PROPERTYPUT COM requires, and
// rgvarg is null when there are no arguments. Args().S("ab").S("cd") gives rgvarg[0] = "cd",
// rgvarg[1] = "ab".
HRESULT Call(IDispatch* d, DISPID id, WORD flags, const Args& args, VARIANT* result, UINT* arg_err = nullptr,
             EXCEPINFO* excep = nullptr, bool property_put = false) {
  // rev copies the VARIANTs without duplicating BSTRs, so args must outlive Invoke and rev is
  // never cleared.
  std::vector<VARIANT> rev = args.Reversed();
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {rev.empty() ? nullptr : rev.data(), property_put ? &put : nullptr,
                       static_cast<UINT>(rev.size()), property_put ? 1u : 0u};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep, arg_err);
}

TEST_F(ServerTest, DispatchByNameAndByIdWithReversedArguments) {
  ITestThing* thing = Create();
  IDispatch* d = thing;
  UINT count = 0;
  EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
  // Only the dual interface's type information is offered.
  EXPECT_EQ(count, 1u);

  struct {
    const wchar_t* name;
    DISPID id;
  } names[] = {{L"concat", 2}, {L"CONCAT", 2}, {L"Value", 3}, {L"describe", 6}};
  for (const auto& n : names) {
    LPOLESTR list[] = {const_cast<LPOLESTR>(n.name)};
    DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, list, 1, LOCALE_USER_DEFAULT, &id), S_OK) << n.name;
    EXPECT_EQ(id, n.id) << n.name;
  }
  // With several names the later ones count as parameter names; none is known, so every slot is
  // set to DISPID_UNKNOWN.
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Nothing"), const_cast<LPOLESTR>(L"x")};
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, unknown, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  VARIANT r;
  ASSERT_EQ(Call(d, 2, DISPATCH_METHOD, Args().S(L"ab").S(L"cd"), &r), S_OK);
  ASSERT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(r.bstrVal), L"abcd") << "the first argument is the last in rgvarg";
  VariantClear(&r);
  // Arguments are converted to the parameter types.
  ASSERT_EQ(Call(d, 6, DISPATCH_METHOD, Args().S(L"-3").S(L"4000000000").L(9), &r), S_OK);
  EXPECT_EQ(std::wstring(r.bstrVal), L"-3,4000000000,3") << "SHORT, ULONG and the VARIANT's own type";
  VariantClear(&r);
  // No place for the result: the member still runs and its string is freed.
  EXPECT_EQ(Call(d, 2, DISPATCH_METHOD, Args().S(L"x").S(L"y"), nullptr), S_OK);

  // Property get and put.
  ASSERT_EQ(Call(d, 3, DISPATCH_PROPERTYGET, Args(), &r), S_OK);
  // A ULONG property comes back as VT_UI4.
  EXPECT_EQ(r.vt, VT_UI4);
  EXPECT_EQ(r.ulVal, 7u);
  // The string "42" is converted to ULONG for the put.
  ASSERT_EQ(Call(d, 3, DISPATCH_PROPERTYPUT, Args().S(L"42"), nullptr, nullptr, nullptr, true), S_OK);
  ASSERT_EQ(Call(d, 3, DISPATCH_METHOD | DISPATCH_PROPERTYGET, Args(), &r), S_OK) << "as scripts ask";
  EXPECT_EQ(r.ulVal, 42u);
  ULONG direct = 0;
  thing->get_Value(&direct);
  EXPECT_EQ(direct, 42u);
  thing->Release();
}

// Each row gives the expected HRESULT and argument index; ~0u means the index was left alone.
TEST_F(ServerTest, DispatchErrors) {
  ITestThing* thing = Create();
  IDispatch* d = thing;
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    Args args;
    bool put;
    HRESULT hr;
    UINT arg_err;
  };
  // arg_err counts in rgvarg's reversed order: for Add("x", 2) the bad first argument sits at
  // index 1, and for Describe's three arguments the SHORT overflow sits at index 2.
  Case cases[] = {
      {"unknown DISPID", 99, DISPATCH_METHOD, Args(), false, DISP_E_MEMBERNOTFOUND, ~0u},
      {"too few arguments", 1, DISPATCH_METHOD, Args().L(1), false, DISP_E_BADPARAMCOUNT, ~0u},
      {"too many arguments", 4, DISPATCH_METHOD, Args().L(1), false, DISP_E_BADPARAMCOUNT, ~0u},
      {"first argument not a number", 1, DISPATCH_METHOD, Args().S(L"x").L(2), false, DISP_E_TYPEMISMATCH, 1},
      {"second argument not a number", 1, DISPATCH_METHOD, Args().L(1).S(L"y"), false, DISP_E_TYPEMISMATCH, 0},
      {"SHORT overflow", 6, DISPATCH_METHOD, Args().L(70000).L(1).L(1), false, DISP_E_OVERFLOW, 2},
      {"put without the named argument", 3, DISPATCH_PROPERTYPUT, Args().L(1), false, DISP_E_PARAMNOTFOUND, ~0u},
      {"put of a method", 1, DISPATCH_PROPERTYPUT, Args().L(1), true, DISP_E_MEMBERNOTFOUND, ~0u},
      {"get of a method-only member", 4, DISPATCH_PROPERTYGET, Args(), false, DISP_E_MEMBERNOTFOUND, ~0u},
      {"method call of a property", 3, DISPATCH_METHOD, Args(), false, DISP_E_MEMBERNOTFOUND, ~0u},
  };
  for (Case& c : cases) {
    UINT arg_err = ~0u;
    VARIANT r;
    EXPECT_EQ(Call(d, c.id, c.flags, c.args, &r, &arg_err, nullptr, c.put), c.hr) << c.what;
    EXPECT_EQ(arg_err, c.arg_err) << c.what;
  }
  EXCEPINFO excep;
  // The member's own failure comes back wrapped as DISP_E_EXCEPTION, with the member's HRESULT in
  // scode.
  EXPECT_EQ(Call(d, 4, DISPATCH_METHOD, Args(), nullptr, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_ACCESSDENIED) << "the member's own failure";
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // Invoke requires IID_NULL as its reserved interface argument.
  EXPECT_EQ(d->Invoke(4, IID_IUnknown, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // Named arguments are for property puts only.
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = 1;
  DISPID named = 0;
  // One named argument on a method call is refused; only puts take DISPID_PROPERTYPUT.
  DISPPARAMS with_name = {&arg, &named, 1, 1};
  EXPECT_EQ(d->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &with_name, nullptr, nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  thing->Release();
}

// ---- Events ------------------------------------------------------------

struct Sink : IDispatch {
  // Starts at 1 for the stack object; the event test expects each sink back at 1 once its
  // connection is gone.
  ULONG refs = 1;
  std::vector<std::pair<LONG, LONG>> calls;  // (first, second) argument
  // Runs inside Invoke so a test can unadvise or release while an event is being fired.
  std::function<void()> on_call;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Accepting the events dispinterface is what lets Advise connect it; Plain below refuses and
    // is turned down.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__ITestThingEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Checks each event's shape and records it in declaration order: rgvarg[1] is the first
  // argument, so Ping(5) records (5, 10).
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    EXPECT_EQ(id, 1);
    EXPECT_EQ(flags, DISPATCH_METHOD);
    EXPECT_EQ(p->cArgs, 2u);
    EXPECT_EQ(p->rgvarg[0].vt, VT_I4);
    calls.emplace_back(p->rgvarg[1].lVal, p->rgvarg[0].lVal);
    if (on_call) on_call();
    return E_FAIL;  // ignored by the source
  }
};

// Firing works on the sinks connected when it began, even if some are unadvised during it, and
// calls them in Advise order.
TEST_F(ServerTest, EventsReachASnapshotOfTheSinksInConnectionOrder) {
  ITestThing* thing = Create();
  IConnectionPointContainer* cpc = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_PPV_ARGS(&cpc)), S_OK);
  IConnectionPoint* cp = nullptr;
  // Only DIID__ITestThingEvents is a connection point; IDispatch is not.
  EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, &cp), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(cpc->FindConnectionPoint(DIID__ITestThingEvents, &cp), S_OK);
  IID iid;
  cp->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, DIID__ITestThingEvents);

  Sink a, b, c;
  DWORD ca = 0, cb = 0, cc = 0;
  ASSERT_EQ(cp->Advise(&a, &ca), S_OK);
  ASSERT_EQ(cp->Advise(&b, &cb), S_OK);
  ASSERT_EQ(cp->Advise(&c, &cc), S_OK);
  EXPECT_NE(ca, cb);
  std::vector<int> order;
  // Sink a drops itself and b during the first firing; b is still called then, but not on the next
  // Ping.
  a.on_call = [&] {
    order.push_back(1);
    // The first sink drops itself and the second while the event is under way.
    EXPECT_EQ(cp->Unadvise(ca), S_OK);
    EXPECT_EQ(cp->Unadvise(cb), S_OK);
  };
  b.on_call = [&] { order.push_back(2); };
  c.on_call = [&] { order.push_back(3); };
  ASSERT_EQ(thing->Ping(5), S_OK);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "everyone connected when firing began";
  EXPECT_EQ(a.calls, (std::vector<std::pair<LONG, LONG>>{{5, 10}}));
  ASSERT_EQ(thing->Ping(6), S_OK);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 3}));
  EXPECT_EQ(b.calls.size(), 1u);
  // A cookie already unadvised is refused.
  EXPECT_EQ(cp->Unadvise(ca), CONNECT_E_NOCONNECTION);

  IEnumConnections* e = nullptr;
  ASSERT_EQ(cp->EnumConnections(&e), S_OK);
  CONNECTDATA data[2];
  ULONG fetched = 0;
  // Two are requested but only c remains, so S_FALSE with one fetched; the returned pUnk carries a
  // reference that must be released.
  EXPECT_EQ(e->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, cc);
  data[0].pUnk->Release();
  e->Release();

  // Fixed reference counts and no interfaces, so Advise must fail and zero the cookie.
  struct Plain : IUnknown {
    HRESULT QueryInterface(REFIID, void** ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } plain;
  DWORD cookie = 7;
  EXPECT_EQ(cp->Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);

  // A sink that drops the last reference to the object while it is firing.
  c.on_call = [&] {
    // Drops the test's last references from inside the event; the object stays alive until the
    // firing ends and is destroyed after Ping returns.
    cp->Release();
    cpc->Release();
    EXPECT_EQ(thing->Release(), 1u) << "the firing object holds itself";
  };
  int destroyed = counters_->destroyed;
  thing->Ping(1);
  EXPECT_EQ(counters_->destroyed, destroyed + 1);
  // Destroying the object releases its connection's reference to c.
  EXPECT_EQ(c.refs, 1u) << "the connection's reference went with the object";
  EXPECT_EQ(a.refs, 1u);
  EXPECT_EQ(b.refs, 1u);
}

// Only INTERFACESAFE_FOR_UNTRUSTED_CALLER (mask bit 1) is supported; asking to set bit 2 fails,
// while clearing it succeeds.
TEST_F(ServerTest, ObjectSafetyClassInfoAndErrorInfo) {
  ITestThing* thing = Create();
  IObjectSafety* safety = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_PPV_ARGS(&safety)), S_OK);
  struct {
    const char* what;
    const IID* iid;
    DWORD mask, enabled;
    HRESULT hr;
  } sets[] = {
      {"safe for untrusted callers", &IID_IDispatch, 1, 1, S_OK},
      {"safe for untrusted data", &IID_IDispatch, 2, 2, E_FAIL},
      {"both at once", &IID_ITestThing, 3, 3, E_FAIL},
      {"clearing the unsupported one", &IID_IDispatch, 2, 0, S_OK},
      {"an interface it does not have", &IID_IStream, 1, 1, E_NOINTERFACE},
  };
  for (const auto& s : sets) {
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*s.iid, s.mask, s.enabled), s.hr) << s.what;
  }
  DWORD supported = 0, enabled = 0;
  // The first row enabled bit 1 and nothing later cleared it.
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER));
  EXPECT_EQ(enabled, static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER));
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IStream, &supported, &enabled), E_NOINTERFACE);
  safety->Release();

  IProvideClassInfo2* info = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
  GUID guid;
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
  EXPECT_EQ(guid, DIID__ITestThingEvents);
  // Only the default-source dispinterface kind is answered.
  EXPECT_EQ(info->GetGUID(2, &guid), E_INVALIDARG);
  ITypeInfo* type = nullptr;
  // The class information is the TestThing coclass from TypeLibrary.
  ASSERT_EQ(info->GetClassInfo(&type), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, CLSID_TestThing);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  type->ReleaseTypeAttr(attr);
  type->Release();
  info->Release();

  ISupportErrorInfo* errors = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_PPV_ARGS(&errors)), S_OK);
  // ITestThing is the only interface the error-info base was given.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ITestThing), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  errors->Release();

  // The dual interface's type information names its members.
  ITypeInfo* dual = nullptr;
  ASSERT_EQ(thing->GetTypeInfo(0, LOCALE_USER_DEFAULT, &dual), S_OK);
  BSTR name = nullptr;
  // Member id 2 is Concat in the type information built from DispatchMembers.
  ASSERT_EQ(dual->GetDocumentation(2, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"Concat");
  SysFreeString(name);
  dual->Release();
  thing->Release();
}

}  // namespace
