/*
 * Declares IUnknown, whose lookup and reference counting every other interface inherits, and the
 * class factory that CoCreateInstance asks to build each object.
 */
#pragma once
// IUnknown and IClassFactory.

#include "wtypes.h"

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
DECLARE_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046");
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
DECLARE_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046");
typedef IClassFactory* LPCLASSFACTORY;
