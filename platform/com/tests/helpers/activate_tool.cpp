// Activation helper for the cross-process tests.
//   activate_tool <registry file> register <server path>   DllRegisterServer of the server
//   activate_tool <registry file> create <ProgID>          creates it, calls Add(2, 3) by name, prints the sum

#include <dlfcn.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "standin/com.h"

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  standin::com::UseRegistryFile(argv[1]);
  std::string op = argv[2];
  if (op == "register") {
    void* module = dlopen(argv[3], RTLD_NOW);
    if (!module) return 2;
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    return reg && reg() == S_OK ? 0 : 3;
  }
  if (op != "create") return 64;
  CoInitialize(nullptr);
  std::wstring prog_id;
  for (const char* p = argv[3]; *p; ++p) prog_id += static_cast<wchar_t>(*p);
  CLSID clsid;
  if (CLSIDFromProgID(prog_id.c_str(), &clsid) != S_OK) return 4;
  IDispatch* object = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)) != S_OK) {
    return 5;
  }
  wchar_t name[] = L"add";
  LPOLESTR names[] = {name};
  DISPID id;
  if (object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) != S_OK) return 6;
  VARIANT args[2];
  args[0].vt = VT_I4;  // the last argument comes first
  args[0].lVal = 3;
  args[1].vt = VT_I4;
  args[1].lVal = 2;
  DISPPARAMS params = {args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  if (object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr) != S_OK) {
    return 7;
  }
  std::printf("%d", static_cast<int>(result.lVal));
  object->Release();
  CoUninitialize();
  return 0;
}
