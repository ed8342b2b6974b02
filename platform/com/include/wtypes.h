#pragma once
// Base types of COM and OLE automation.
//
// OLECHAR is wchar_t, which is 4 bytes (UTF-32) on Linux, not 2 as on
// Windows: a BSTR's length prefix counts bytes, so SysStringByteLen is four
// times SysStringLen here. Code that needs character counts must use
// SysStringLen, never byte arithmetic with 2.

#include "com/hresult.h"
#include "guiddef.h"
#include "win32/types.h"

typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef uint16_t VARTYPE;
typedef short VARIANT_BOOL;
typedef LONG SCODE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef double DOUBLE;
typedef double DATE;
typedef LONG HREFTYPE;
typedef WCHAR* LPWCHAR;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NEUTRAL 0x0000
#endif

// Calling convention and export helpers (the conventions are empty here).
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define COM_EXPORT __attribute__((visibility("default")))
#define EXTERN_C extern "C"
#define STDAPI extern "C" COM_EXPORT HRESULT
#define STDAPI_(type) extern "C" COM_EXPORT type
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define PURE = 0
#define WINOLEAPI STDAPI
#define WINOLEAPI_(type) STDAPI_(type)
#define WINOLEAUTAPI STDAPI
#define WINOLEAUTAPI_(type) STDAPI_(type)

// Variant types.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

typedef struct tagCLIPDATA CLIPDATA;
typedef WORD CLIPFORMAT;
typedef DWORD LCTYPE;
