#pragma once
// GUIDs: interface, class and library identifiers.
//
// g++ has no __uuidof. An interface or class gets its identifier through the
// InterfaceTraits specialisation that DECLARE_INTERFACE_ID / DECLARE_CLASS_ID
// write, and code asks for it with uuidof<T>(). A type without one fails to
// compile instead of silently taking a base's identifier.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "win32/types.h"

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

namespace com_detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw "not a hexadecimal digit in a GUID literal";
}
template <class T>
constexpr T HexField(const char* s, int digits) {
  T v = 0;
  for (int i = 0; i < digits; ++i) v = static_cast<T>((v << 4) | static_cast<T>(HexDigit(s[i])));
  return v;
}
}  // namespace com_detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
// Used in constant expressions, a malformed literal does not compile.
constexpr GUID MakeGuid(const char* text) {
  const char* s = text[0] == '{' ? text + 1 : text;
  for (int i : {8, 13, 18, 23}) {
    if (s[i] != '-') throw "a GUID literal needs dashes at 8, 13, 18 and 23";
  }
  if (s[36] != '\0' && !(text[0] == '{' && s[36] == '}' && s[37] == '\0')) {
    throw "a GUID literal has 36 characters (38 with braces)";
  }
  GUID g{};
  g.Data1 = com_detail::HexField<uint32_t>(s, 8);
  g.Data2 = com_detail::HexField<uint16_t>(s + 9, 4);
  g.Data3 = com_detail::HexField<uint16_t>(s + 14, 4);
  g.Data4[0] = com_detail::HexField<uint8_t>(s + 19, 2);
  g.Data4[1] = com_detail::HexField<uint8_t>(s + 21, 2);
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = com_detail::HexField<uint8_t>(s + 24 + 2 * i, 2);
  return g;
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
constexpr bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
constexpr bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
// An order for maps and sets keyed by GUID.
inline bool operator<(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

// The classic form: DEFINE_GUID(name, 0x12345678, 0x1234, 0x1234, 0x12, ...).
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

inline constexpr GUID GUID_NULL = {};
inline constexpr IID IID_NULL = {};
inline constexpr CLSID CLSID_NULL = {};

// The identifier of an interface or class type.
template <class T>
struct InterfaceTraits;  // no general definition: a type needs its own

template <class T>
constexpr const GUID& uuidof() {
  return InterfaceTraits<T>::iid;
}

// DECLARE_INTERFACE_ID(IFoo, "...") after struct IFoo: uuidof<IFoo>() and IID_IFoo.
#define DECLARE_INTERFACE_ID(type, text)           \
  template <>                                      \
  struct InterfaceTraits<type> {                   \
    static constexpr GUID iid = MakeGuid(text);    \
  };                                               \
  inline constexpr IID IID_##type = MakeGuid(text)

// DECLARE_DISPINTERFACE_ID(_IFooEvents, "..."): a source dispinterface, DIID_...
#define DECLARE_DISPINTERFACE_ID(type, text)       \
  struct type;                                     \
  template <>                                      \
  struct InterfaceTraits<type> {                   \
    static constexpr GUID iid = MakeGuid(text);    \
  };                                               \
  inline constexpr IID DIID_##type = MakeGuid(text)

// DECLARE_CLASS_ID(Foo, "..."): a coclass, uuidof<Foo>() and CLSID_Foo.
#define DECLARE_CLASS_ID(type, text)               \
  class type;                                      \
  template <>                                      \
  struct InterfaceTraits<type> {                   \
    static constexpr GUID iid = MakeGuid(text);    \
  };                                               \
  inline constexpr CLSID CLSID_##type = MakeGuid(text)

// For QueryInterface and CoCreateInstance: IID_PPV_ARGS(&ptr).
#define IID_PPV_ARGS(pp) \
  uuidof<typename std::remove_pointer<decltype(*(pp))>::type>(), reinterpret_cast<void**>(pp)
