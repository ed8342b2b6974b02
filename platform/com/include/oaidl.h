/*
 * Declares the automation layer: the tagged VARIANT value, the DISPPARAMS argument block and
 * EXCEPINFO error record of IDispatch::Invoke, and the ITypeInfo and ITypeLib interfaces that
 * describe types. A caller maps member names to DISPIDs with GetIDsOfNames, then calls Invoke with
 * DISPATCH_ flags and a DISPPARAMS; the result comes back in a VARIANT, and a failure can fill the
 * EXCEPINFO. Type information is read through TYPEATTR and TLIBATTR blocks, which stay owned by
 * the interface that handed them out and must go back through its matching Release call. The V_
 * macros read union members directly and never check vt.
 */
#pragma once
// OLE automation types: VARIANT, DISPPARAMS, IDispatch and type information.

#include "objidl.h"

struct IDispatch;
struct ITypeInfo;
struct ITypeLib;

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// vt selects which union member holds the value; reading any other member reinterprets the same
// bytes. When the VT_BYREF bit is set, one of the pointer members is live instead of a value
// member.
struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  // The union is as large as its widest member, which is the 8-byte integers and double or a
  // pointer, so every member starts at the same offset after the four WORDs.
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    PVOID byref;
  };
};

// Accessors in the Windows style.
#define V_VT(v) ((v)->vt)
// This yields the masked bit itself, not 0 or 1, so test it for nonzero rather than comparing it
// with 1.
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_INT(v) ((v)->intVal)
#define V_UINT(v) ((v)->uintVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_R8(v) ((v)->dblVal)

typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;          // arguments in reverse order: the last one first
  DISPID* rgdispidNamedArgs;   // DISPIDs of the named arguments (first cNamedArgs of rgvarg)
  // For a call f(a, b) with no named arguments, cArgs is 2, cNamedArgs is 0, rgvarg[0] holds b and
  // rgvarg[1] holds a.
  UINT cArgs;
  // cNamedArgs never exceeds cArgs. A property put passes its new value as one named argument
  // whose DISPID is DISPID_PROPERTYPUT.
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When this is non-null, the callee has deferred the detail and the caller calls it to fill in
  // the remaining fields.
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)

// These are bits, and a caller may combine METHOD with PROPERTYGET when it cannot tell which it
// wants, so test bits rather than compare values.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  // arg_err receives the rgvarg index of the argument that failed a type or parameter check.
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, UINT* arg_err) = 0;
};
DECLARE_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046");
typedef IDispatch* LPDISPATCH;

// ---- Type information (the part that registration, class information and
// containers use) ----

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
};

// These go into TYPEATTR::wTypeFlags, a WORD; every value fits in 16 bits.
enum TYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
};

// GetImplTypeFlags reports these for each interface a coclass implements; FDEFAULT together with
// FSOURCE marks the default event interface.
enum IMPLTYPEFLAGS {
  IMPLTYPEFLAG_FDEFAULT = 0x1,
  IMPLTYPEFLAG_FSOURCE = 0x2,
  IMPLTYPEFLAG_FRESTRICTED = 0x4,
  IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8,
};

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum LIBFLAGS { LIBFLAG_FRESTRICTED = 0x1, LIBFLAG_FCONTROL = 0x2, LIBFLAG_FHIDDEN = 0x4 };

// GetTypeAttr hands this out still owned by the ITypeInfo, so return it with that object's
// ReleaseTypeAttr. Indices 0 to cImplTypes - 1 are the valid ones for GetRefTypeOfImplType and
// GetImplTypeFlags.
typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
} TYPEATTR;

// Like TYPEATTR, this goes back through ReleaseTLibAttr on the library that gave it out.
typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR;

struct ITypeInfo : IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  // At most max names are written, and count receives how many; each returned BSTR is the caller's
  // to free.
  virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  virtual HRESULT Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* arg_err) = 0;
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context,
                                   BSTR* help_file) = 0;
  // Turns an HREFTYPE from GetRefTypeOfImplType into the ITypeInfo of that implemented interface.
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
};
DECLARE_INTERFACE_ID(ITypeInfo, "00020401-0000-0000-C000-000000000046");

struct ITypeLib : IUnknown {
  // The count comes back directly instead of as an HRESULT; valid indices run from 0 to count - 1.
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context,
                                   BSTR* help_file) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;
};
DECLARE_INTERFACE_ID(ITypeLib, "00020402-0000-0000-C000-000000000046");

struct ISupportErrorInfo : IUnknown {
  // S_OK means that the methods of riid set error information on failure.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
DECLARE_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");
