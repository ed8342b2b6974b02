// IObjectSafety, IProvideClassInfo2.

#include "atl/support.h"

namespace atl {

bool ObjectSafety::Has(REFIID riid) {
  void* p = nullptr;
  // Asks the object's own QueryInterface and releases the reference it gets at once.
  if (FAILED(QueryInterface(riid, &p)) || !p) return false;
  static_cast<IUnknown*>(p)->Release();
  return true;
}

HRESULT ObjectSafety::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  if (!Has(riid)) {
    *supported = *enabled = 0;
    return E_NOINTERFACE;
  }
  *supported = kSupported;
  *enabled = enabled_;
  return S_OK;
}

HRESULT ObjectSafety::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
  if (!Has(riid)) return E_NOINTERFACE;
  // Enabling an option outside kSupported fails. Bits outside mask keep their state: enabled_ 01,
  // mask 11, enabled 10 gives 10.
  if (mask & enabled & ~kSupported) return E_FAIL;
  mask &= kSupported;
  enabled_ = (enabled_ & ~mask) | (enabled & mask);
  return S_OK;
}

HRESULT ProvideClassInfo2::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  ITypeLib* lib = nullptr;
  // Class information needs the module's type library, looked up by clsid_.
  if (!ThisModule()) return E_UNEXPECTED;
  HRESULT hr = ThisModule()->GetTypeLib(&lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(clsid_, info);
  lib->Release();
  return hr;
}

HRESULT ProvideClassInfo2::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  // Only the default source dispinterface is known; any other kind yields GUID_NULL.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = source_;
  return S_OK;
}

}  // namespace atl
