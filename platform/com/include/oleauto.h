#pragma once
// OLE automation functions: BSTRs, VARIANTs and type library registration.

#include "oaidl.h"

// BSTR: a length-prefixed, zero-terminated OLECHAR string. The 32-bit prefix
// before the first character holds the length in bytes (not counting the
// terminator). OLECHAR is 4 bytes here (see wtypes.h).
STDAPI_(BSTR) SysAllocString(const OLECHAR* text);
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* text, UINT length);
// length bytes, copied from text when it is not null; the result is zero
// terminated after them.
STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR text, UINT length);
STDAPI_(INT) SysReAllocString(BSTR* target, const OLECHAR* text);
STDAPI_(INT) SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
STDAPI_(void) SysFreeString(BSTR text);
STDAPI_(UINT) SysStringLen(BSTR text);
STDAPI_(UINT) SysStringByteLen(BSTR text);

// VARIANTs.
STDAPI_(void) VariantInit(VARIANTARG* v);
STDAPI VariantClear(VARIANTARG* v);
STDAPI VariantCopy(VARIANTARG* dest, const VARIANTARG* source);
STDAPI VariantCopyInd(VARIANT* dest, const VARIANTARG* source);
// flags: VARIANT_NOVALUEPROP (do not read a dispatch object's value),
// VARIANT_ALPHABOOL (booleans as "True"/"False" text).
STDAPI VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt);
STDAPI VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid, USHORT flags,
                           VARTYPE vt);
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04

// Type libraries. RegisterTypeLib writes TypeLib\{libid}\major.minor (the
// help string, "0\win32" = path, FLAGS, HELPDIR) and Interface\{iid} for each
// dual or dispatch interface; UnRegisterTypeLib removes both.
STDAPI RegisterTypeLib(ITypeLib* lib, LPCOLESTR full_path, LPCOLESTR help_dir);
STDAPI UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
// Finds the registered path of a type library (TypeLib\{libid}\major.minor\lcid\win32).
STDAPI QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, BSTR* path);
