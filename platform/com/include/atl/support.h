#pragma once
// Small interfaces every control answers: IObjectSafety,
// IProvideClassInfo2 and ISupportErrorInfo.

#include "atl/module.h"
#include "objsafe.h"
#include "ocidl.h"

namespace atl {

// Safe for untrusted callers is the one option supported. For an interface
// the object has: the supported options are INTERFACESAFE_FOR_UNTRUSTED_CALLER
// and a request that enables any other option fails with E_FAIL; an interface
// the object lacks gives E_NOINTERFACE.
class ObjectSafety : public IObjectSafety {
 public:
  static constexpr DWORD kSupported = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) override;

 private:
  bool Has(REFIID riid);
  DWORD enabled_ = 0;
};

// Class information from this module's type library; the default source
// interface is the events' IID.
class ProvideClassInfo2 : public IProvideClassInfo2 {
 public:
  ProvideClassInfo2(REFCLSID clsid, REFIID source) : clsid_(clsid), source_(source) {}
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD kind, GUID* guid) override;

 private:
  CLSID clsid_;
  IID source_;
};

// Error information is supported for the interfaces listed.
class SupportErrorInfo : public ISupportErrorInfo {
 public:
  explicit SupportErrorInfo(std::initializer_list<IID> supported) : supported_(supported) {}
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    for (const IID& iid : supported_) {
      if (iid == riid) return S_OK;
    }
    return S_FALSE;
  }

 private:
  std::vector<IID> supported_;
};

}  // namespace atl
