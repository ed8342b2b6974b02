/*
 * Declares IObjectSafety, through which a host asks a control which INTERFACESAFE bits it supports
 * for an interface and switches some of them on.
 */
#pragma once
// Safety options of scriptable controls.

#include "unknwn.h"

#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002
#define INTERFACE_USES_DISPEX 0x00000004
#define INTERFACE_USES_SECURITY_MANAGER 0x00000008

struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) = 0;
  // Only the bits set in mask change; enabled gives their new values.
  virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) = 0;
};
DECLARE_INTERFACE_ID(IObjectSafety, "CB5BDC81-93C1-11CF-8F20-00805F2CD064");
