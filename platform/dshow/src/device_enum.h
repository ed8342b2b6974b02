#pragma once
// The system device enumerator: the video input category lists one moniker
// per scripted camera, in script order; every other category is empty.

#include "filters.h"

namespace dshow {

class SystemDeviceEnum : public ICreateDevEnum {
 public:
  IUnknown* Identity() { return static_cast<ICreateDevEnum*>(this); }
  void* Find(REFIID riid);
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** devices, DWORD flags) override;
};

}  // namespace dshow
