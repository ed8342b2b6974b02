// The system device enumerator over the scripted cameras: one moniker per
// camera, binding to its capture filter, with a property bag holding its
// "FriendlyName".

#include "device_enum.h"

#include <cwchar>

#include "capture_filter.h"
#include "oleauto.h"

namespace dshow {

namespace {

// Property bag that BindToStorage hands out. It holds the camera state through the shared pointer
// and answers only one property.
class PropertyBag : public IPropertyBag {
 public:
  explicit PropertyBag(std::shared_ptr<CameraState> camera) : camera_(std::move(camera)) {}
  IUnknown* Identity() { return static_cast<IPropertyBag*>(this); }
  void* Find(REFIID riid) { return riid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr; }

  // Succeeds only for the name "FriendlyName", and only when the camera's script sets one; any
  // other name, or a camera without a scripted name, gives E_INVALIDARG. The variant must arrive
  // empty or as a BSTR. On success the caller owns the new BSTR.
  HRESULT Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override {
    if (!name || !var) return E_POINTER;
    const std::optional<std::wstring>& friendly = camera_->Script().friendly_name;
    if (std::wcscmp(name, L"FriendlyName") != 0 || !friendly) return E_INVALIDARG;
    if (var->vt != VT_EMPTY && var->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    var->vt = VT_BSTR;
    var->bstrVal = SysAllocStringLen(friendly->data(), static_cast<UINT>(friendly->size()));
    return var->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_FAIL; }

 private:
  std::shared_ptr<CameraState> camera_;
};

// Moniker for the camera at one script index. It keeps only the index, so every bind looks the
// camera up again and fails once it is gone.
class DeviceMoniker : public IMoniker {
 public:
  explicit DeviceMoniker(int index) : index_(index) {}
  IUnknown* Identity() { return static_cast<IMoniker*>(this); }
  void* Find(REFIID riid) {
    return riid == IID_IMoniker || riid == IID_IPersistStream || riid == IID_IPersist ? static_cast<IMoniker*>(this)
                                                                                      : nullptr;
  }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = MakeGuid("4315D437-5B8C-11D0-BD3B-00A0C911CE86");  // the device moniker class
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  // The camera's capture filter; fails when the camera went away.
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::shared_ptr<CameraState> camera = CameraAt(index_);
    if (!camera) return E_FAIL;
    // Each bind makes a new filter, so two binds of one moniker give two filters over the same
    // camera state. QueryInterface adds the caller's reference and the Release drops the creation
    // reference, so an unsupported riid destroys the filter and returns the error.
    CaptureFilter* filter = New<CaptureFilter>(camera);
    HRESULT hr = filter->Identity()->QueryInterface(riid, ppv);
    filter->Identity()->Release();
    return hr;
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::shared_ptr<CameraState> camera = CameraAt(index_);
    if (!camera) return E_FAIL;
    // The camera check comes first, so a vanished camera gives E_FAIL even for an interface the
    // moniker would not offer.
    if (riid != IID_IPropertyBag) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyBag*>(New<PropertyBag>(camera));
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override {
    // Equal only to another DeviceMoniker with the same index; any other moniker, or null, gives
    // S_FALSE. Hash uses the same index, so equal monikers hash alike.
    auto* o = dynamic_cast<DeviceMoniker*>(other);
    return o && o->index_ == index_ ? S_OK : S_FALSE;
  }
  HRESULT Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    *hash = static_cast<DWORD>(index_);
    return S_OK;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name) return E_POINTER;
    // The name is a fixed prefix followed by the decimal index; for index 3 it ends in "#3". The
    // copy includes the terminator, and the caller frees it with CoTaskMemFree.
    std::wstring text = L"@device:pnp:\\\\?\\hallcam#" + std::to_wstring(index_);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::wmemcpy(*name, text.c_str(), text.size() + 1);
    return S_OK;
  }

 private:
  int index_;
};

}  // namespace

void* SystemDeviceEnum::Find(REFIID riid) {
  return riid == IID_ICreateDevEnum ? static_cast<ICreateDevEnum*>(this) : nullptr;
}

HRESULT SystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** devices, DWORD) {
  if (!devices) return E_POINTER;
  *devices = nullptr;
  // Only the video input category has devices. Any other category, like a script with no cameras,
  // leaves the out pointer null and returns S_FALSE.
  int count = category == CLSID_VideoInputDeviceCategory ? CameraCount() : 0;
  if (count == 0) return S_FALSE;
  std::vector<IMoniker*> monikers;
  for (int i = 0; i < count; ++i) monikers.push_back(New<DeviceMoniker>(i));
  *devices = New<PointerEnum<IEnumMoniker, IMoniker>>(monikers);
  // Each moniker was made with one reference; that creation reference is dropped once the
  // enumerator has been built from the list.
  for (IMoniker* m : monikers) m->Release();
  return S_OK;
}

}  // namespace dshow
