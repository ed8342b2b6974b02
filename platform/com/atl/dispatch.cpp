// The type-independent half of the dispatch tables.

#include "atl/dispatch.h"

#include <cstring>

namespace atl {

namespace {

// Compares two null-terminated names ignoring case for ASCII letters only: a to z are folded to
// upper case by subtracting 32, and every other character must match exactly. Reaching both
// terminators together means a match. A name that ends first compares 0 against a nonzero
// character and fails, so "Val" does not match "Value".
bool SameName(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    wchar_t x = *a, y = *b;
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// Returns the first entry that matches both id and kind, so one DISPID can appear once per kind,
// for example a getter and a setter with the same id.
const DispMember* Select(std::span<const DispMember> members, DISPID id, WORD kind) {
  for (const DispMember& m : members) {
    if (m.id == id && m.kind == kind) return &m;
  }
  return nullptr;
}

}  // namespace

HRESULT ConvertArgument(VARIANT* source, VARTYPE vt, VARIANT* out) {
  // A VT_VARIANT parameter takes the argument as it is, with any by-reference indirection removed.
  // Every other type goes through VariantChangeType with no flags.
  if (vt == VT_VARIANT) return VariantCopyInd(out, source);
  return VariantChangeType(out, source, 0, vt);
}

HRESULT FindMemberIds(std::span<const DispMember> members, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  // Every output id starts as DISPID_UNKNOWN, so any parameter names after the first stay unknown
  // even on success.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // Only names[0], the member name, is looked up, and a null one matches nothing.
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (const DispMember& m : members) {
    if (SameName(m.name, names[0])) {
      ids[0] = m.id;
      // Parameter names are not known: any asked for are unknown.
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT InvokeMember(std::span<const DispMember> members, void* self, DISPID id, REFIID riid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // A null params is treated as a call with no arguments.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  // Named arguments are a subset of all the arguments, so there cannot be more of them.
  if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;

  const DispMember* member = nullptr;
  // Both PROPERTYPUT and PROPERTYPUTREF resolve to the DISPATCH_PROPERTYPUT entry. The assigned
  // value must be the single named argument, tagged DISPID_PROPERTYPUT. For example, obj.X = 5
  // arrives with cArgs 1, cNamedArgs 1 and rgdispidNamedArgs[0] == DISPID_PROPERTYPUT.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    member = Select(members, id, DISPATCH_PROPERTYPUT);
    if (member && (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                   params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
      return DISP_E_PARAMNOTFOUND;
    }
  } else {
    // When flags carry both METHOD and PROPERTYGET, a method entry wins and the getter is only the
    // fallback.
    if (flags & DISPATCH_METHOD) member = Select(members, id, DISPATCH_METHOD);
    if (!member && (flags & DISPATCH_PROPERTYGET)) member = Select(members, id, DISPATCH_PROPERTYGET);
    if (member && params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  }
  if (!member) return DISP_E_MEMBERNOTFOUND;

  // The result is emptied before the call, so the member writes into an initialized VARIANT.
  if (result) VariantInit(result);
  HRESULT member_result = S_OK;
  // There are two outcomes. hr is a dispatch-level failure (the member may set arg_err) and is
  // returned unchanged. member_result is the member's own HRESULT.
  HRESULT hr = member->invoke(self, params, result, arg_err, &member_result);
  if (FAILED(hr)) return hr;
  // A failing member becomes DISP_E_EXCEPTION with its code in scode and the rest of EXCEPINFO
  // zeroed. Success codes such as S_FALSE pass straight through.
  if (FAILED(member_result)) {
    if (excep) {
      std::memset(excep, 0, sizeof(*excep));
      excep->scode = member_result;
    }
    return DISP_E_EXCEPTION;
  }
  return member_result;
}

com::TypeInfoDesc DescribeInterface(REFIID iid, const std::wstring& name, std::span<const DispMember> members,
                                    WORD flags, const std::wstring& help) {
  com::TypeInfoDesc t;
  t.guid = iid;
  t.name = name;
  t.kind = TKIND_INTERFACE;
  t.flags = flags;
  t.help = help;
  for (const DispMember& m : members) {
    com::MemberInfo info;
    info.id = m.id;
    info.name = m.name;
    // Any kind other than method or getter is described as a property put.
    info.kind = m.kind == DISPATCH_METHOD ? com::kInvokeFunc
                : m.kind == DISPATCH_PROPERTYGET ? com::kInvokePropertyGet
                                                 : com::kInvokePropertyPut;
    // The member's describe callback fills in the rest of the entry, and a non-null help string
    // then overrides what it set.
    m.describe(&info);
    if (m.help) info.help = m.help;
    t.members.push_back(std::move(info));
  }
  return t;
}

// Prefers the module's type library. If there is no module, no library, or the iid is not in it,
// the function builds a one-type library from the member table and returns that library's type 0.
HRESULT DispatchTypeInfo(REFIID iid, std::span<const DispMember> members, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  ITypeLib* lib = nullptr;
  if (ThisModule() && SUCCEEDED(ThisModule()->GetTypeLib(&lib))) {
    HRESULT hr = lib->GetTypeInfoOfGuid(iid, info);
    lib->Release();
    if (SUCCEEDED(hr)) return hr;
  }
  com::TypeLibDesc desc;
  desc.types.push_back(DescribeInterface(iid, std::wstring(), members));
  HRESULT hr = com::MakeTypeLib(desc, &lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfo(0, info);
  lib->Release();
  return hr;
}

}  // namespace atl
