// Registers in-process servers and creates their objects from the command
// line, over a registry kept in a file (see kUsage); the cross-process tests
// run it too.

#include <dlfcn.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standin/com.h"
#include "testing/tool.h"

namespace {

const char kUsage[] =
    "usage: com_activate_tool REGISTRY_FILE register SERVER\n"
    "       com_activate_tool REGISTRY_FILE create PROGID [METHOD [NUMBER...]]\n"
    "\n"
    "Keeps the registry in REGISTRY_FILE (made when missing), the file a host\n"
    "program reads when HALL_REGISTRY_FILE names it.\n"
    "  register  loads the in-process server SERVER (its path on this machine,\n"
    "            e.g. build/release/bin/Glimmet.dll) and runs its DllRegisterServer\n"
    "  create    creates the object PROGID names (\"Glimmet.GifImage\") in this\n"
    "            process, from the server the registry gives, and prints its class\n"
    "            id; with METHOD, calls that method through IDispatch with the whole\n"
    "            NUMBERs as its arguments and prints what it returns instead\n"
    "Ends with 0 when done, 1 when it failed (saying why), 2 on wrong arguments.\n";

constexpr char kTool[] = "com_activate_tool";

// Hands the HRESULT to the shared reporter and returns its exit code, which main passes on as the
// tool's status.
int Fail(const std::string& what, HRESULT hr) { return hall::testing::Failed(kTool, what, hr); }

std::string Narrow(const wchar_t* text) {
  std::string out;
  // Each wide character is cast to char, so characters above 0xFF keep only their low byte; a null
  // pointer gives an empty string.
  for (const wchar_t* p = text; p && *p; ++p) out += static_cast<char>(*p);
  return out;
}

bool IsNumber(const char* text) {
  char* end = nullptr;
  std::strtol(text, &end, 10);
  // strtol stops at the first character it cannot use, so text counts as a number only when it is
  // nonempty and end reached the terminator: "12" passes, while "" and "12x" fail.
  return *text && !*end;
}

int Register(const char* server) {
  // RTLD_NOW resolves every symbol at load time, so a server with unresolved imports fails here
  // with dlerror's message.
  void* module = dlopen(server, RTLD_NOW);
  if (!module) {
    return hall::testing::Failed(kTool, std::string("cannot load ") + server + ": " + dlerror());
  }
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  if (!reg) return hall::testing::Failed(kTool, std::string(server) + " has no DllRegisterServer");
  const HRESULT hr = reg();
  // Only an exact S_OK counts as success, so another success code such as S_FALSE is reported as a
  // failure.
  return hr == S_OK ? 0 : Fail(std::string(server) + ": DllRegisterServer failed", hr);
}

// Calls `method` with the numbers as arguments and prints its result.
int Call(IDispatch* object, const char* method, const std::vector<LONG>& numbers) {
  std::wstring name = hall::testing::Wide(method);
  // GetIDsOfNames takes an array of names; with one name it fills the single DISPID.
  LPOLESTR names[] = {name.data()};
  DISPID id;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (hr != S_OK) return Fail(std::string("no method ") + method, hr);
  std::vector<VARIANT> args(numbers.size());
  // Arguments go in reverse order, so the numbers 7 8 9 are stored as args 9, 8, 7.
  for (size_t i = 0; i < numbers.size(); ++i) {
    VARIANT& arg = args[numbers.size() - 1 - i];  // the last argument comes first
    arg.vt = VT_I4;
    arg.lVal = numbers[i];
  }
  // Positional call with no named arguments, so the name-id array is null and its count is 0.
  DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  VariantInit(&result);
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  if (hr != S_OK) return Fail(std::string(method) + " failed", hr);
  VARIANT text;
  VariantInit(&text);
  // The result is converted into a separate VARIANT so any type that converts to BSTR can be
  // printed; an empty result, or one that does not convert, prints nothing and still ends with 0.
  if (result.vt != VT_EMPTY && VariantChangeType(&text, &result, 0, VT_BSTR) == S_OK) {
    std::printf("%s\n", Narrow(text.bstrVal).c_str());
  }
  // Both are cleared: text owns the BSTR from the conversion, and result may own whatever the
  // method returned.
  VariantClear(&text);
  VariantClear(&result);
  return 0;
}

int Create(const char* prog_id, const char* method, const std::vector<LONG>& numbers) {
  // Activation needs an apartment on this thread, so one is opened before the ProgID lookup and
  // CoCreateInstance.
  CoInitialize(nullptr);
  CLSID clsid;
  // The ProgID is looked up in the registry file main chose with UseRegistryFile before calling
  // here.
  HRESULT hr = CLSIDFromProgID(hall::testing::Wide(prog_id).c_str(), &clsid);
  if (hr != S_OK) return Fail(std::string(prog_id) + " is not registered", hr);
  IDispatch* object = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (hr != S_OK) return Fail(std::string("cannot create ") + prog_id, hr);
  int code = 0;
  if (method) {
    code = Call(object, method, numbers);
  } else {
    wchar_t text[40];
    // 40 is one more than the 39 the braced form needs with its terminator.
    StringFromGUID2(clsid, text, 40);
    std::printf("%s\n", Narrow(text).c_str());
  }
  object->Release();
  CoUninitialize();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return hall::testing::Usage(kUsage, true);
  if (argc < 4) return hall::testing::Usage(kUsage, false);
  const std::string op = argv[2];
  if (op == "register" && argc == 4) {
    standin::com::UseRegistryFile(argv[1]);
    return Register(argv[3]);
  }
  if (op != "create") return hall::testing::Usage(kUsage, false);
  std::vector<LONG> numbers;
  // NUMBERs start at argv[5], after METHOD at argv[4]; all are checked before UseRegistryFile, so
  // a bad number ends with the usage text and never touches the file.
  for (int i = 5; i < argc; ++i) {
    if (!IsNumber(argv[i])) return hall::testing::Usage(kUsage, false);
    numbers.push_back(static_cast<LONG>(std::strtol(argv[i], nullptr, 10)));
  }
  standin::com::UseRegistryFile(argv[1]);
  // With exactly four arguments there is no METHOD, so Create prints the class id instead.
  return Create(argv[3], argc > 4 ? argv[4] : nullptr, numbers);
}
