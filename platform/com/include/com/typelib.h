#pragma once
// Type libraries described in code. There is no type library compiler here:
// a server describes its library (identifier, version, interfaces with their
// members, coclasses with what they implement) and gets an ITypeLib over the
// description, which RegisterTypeLib, IProvideClassInfo and containers use.

#include <string>
#include <vector>

#include "oaidl.h"

namespace com {

// What a member is, as INVOKEKIND: method, property get, property put.
enum InvokeKind : WORD { kInvokeFunc = 1, kInvokePropertyGet = 2, kInvokePropertyPut = 4 };

struct MemberInfo {
  DISPID id = 0;
  std::wstring name;
  WORD kind = kInvokeFunc;
  std::vector<VARTYPE> params;  // [in] parameters in declaration order
  VARTYPE retval = VT_EMPTY;    // the [out, retval] parameter's type, VT_EMPTY for none
  std::wstring help;
};

struct ImplementedType {
  GUID iid;
  INT flags = 0;  // IMPLTYPEFLAG_*
};

struct TypeInfoDesc {
  GUID guid{};
  std::wstring name;
  TYPEKIND kind = TKIND_DISPATCH;
  WORD flags = 0;  // TYPEFLAG_*
  std::wstring help;
  std::vector<MemberInfo> members;        // interfaces and dispinterfaces
  std::vector<ImplementedType> implements;  // coclasses
};

struct TypeLibDesc {
  GUID libid{};
  std::wstring name;
  WORD major = 1;
  WORD minor = 0;
  LCID lcid = 0;
  std::wstring help;
  std::vector<TypeInfoDesc> types;
};

// A type library over a copy of desc. S_OK and *lib with one reference.
HRESULT MakeTypeLib(const TypeLibDesc& desc, ITypeLib** lib);

}  // namespace com
