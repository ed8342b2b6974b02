/*
 * Runs one camera through a DirectShow filter graph and hands each of its frames to OnVideoFrame.
 * StartGraph builds the graph in order: InitDevice makes the graph, the camera filter and the
 * capture graph builder. BuildGraph sets the camera's format, puts a sample grabber that takes
 * 24-bit RGB behind it, ends the stream in a renderer, records the connected format and registers
 * the grabber's callback, and RunGraph then starts it. StopGraph stops the graph and takes it
 * apart, while FreeGraph releases everything at once. Devices are counted the same way for names
 * and for capture, and the registered graph's cookie is kept in one global shared by all
 * instances.
 */
#include "ds_capture.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>

#include <mmsystem.h>

#include "base/log_file.h"
#include "oleauto.h"
#include "olectl.h"

// The running object table's cookie for the registered graph, 0 when none is registered. There is
// one cookie for the process, so a second registration replaces the first.
DWORD g_dwGraphRegister = 0;

namespace {

// Counted in 100-nanosecond units: 666666 is 0.0666666 s per frame, which is 15 frames per second.
constexpr REFERENCE_TIME kFrameTime = 666666;  // 15 frames per second
// GetNumberOfCapabilities must report this record size, or the capabilities are not read at all.
constexpr int kCapabilityRecordSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
// ForceFormat tries the planar choices only for frames narrower than this.
constexpr int kPlanarWidthLimit = 640;
constexpr UINT kPropertyFrameX = 30;
constexpr UINT kPropertyFrameY = 30;

// The pointer is set to null after the release, so calling this again, or later from the
// destructor, releases nothing more.
template <class T>
void ReleaseInterface(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The media type helpers of DirectShow programs: the format block and the
// type itself belong to whoever received them.
void FreeMediaType(AM_MEDIA_TYPE& type) {
  // The format block is freed only when both its size and its pointer are set. Afterwards the type
  // is empty, so a second call frees nothing.
  if (type.cbFormat && type.pbFormat) CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) type.pUnk->Release();
  type.pUnk = nullptr;
}

// For the types that GetStreamCaps and GetFormat allocate: their format block first, then the
// record itself.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

// Both the format type and the block's size are checked before pbFormat is read as a
// VIDEOINFOHEADER.
bool IsVideoInfo(const AM_MEDIA_TYPE& type) {
  return type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat;
}

// A handle or pointer as a log number (they fit 32 bits on the system's
// platform; here the low 32 bits).
unsigned LogNumber(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The friendly name in a device's property bag; false without one.
bool FriendlyName(IMoniker* moniker, std::wstring* name) {
  IPropertyBag* bag = nullptr;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
    return false;
  }
  VARIANT v;
  VariantInit(&v);
  // Setting VT_BSTR asks the bag for the name as a string; the result must still be a non-null
  // string to count.
  v.vt = VT_BSTR;
  bool ok = SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal;
  if (ok) name->assign(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  bag->Release();
  return ok;
}

// Calls visit for each video input device with a friendly name, counted
// from 0, until it returns true. False when the enumerators cannot be made
// (after logging the matching text).
struct WalkTexts {
  const char* no_enumerator;
  const char* no_category;
};
// Devices without a friendly name are skipped and take no number, so index i is the i-th named
// device. A walk that finds no device still returns true.
bool WalkNamedDevices(const WalkTexts& texts, const std::function<bool(IMoniker*, const std::wstring&, int)>& visit) {
  ICreateDevEnum* devices = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devices)))) {
    MAV_LOG("%s", texts.no_enumerator);
    return false;
  }
  IEnumMoniker* monikers = nullptr;
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK || !monikers) {
    MAV_LOG("%s", texts.no_category);
    devices->Release();
    return false;
  }
  IMoniker* moniker = nullptr;
  int index = 0;
  bool done = false;
  while (!done && monikers->Next(1, &moniker, nullptr) == S_OK) {
    std::wstring name;
    // Each moniker is released after its visit, so visit must bind or copy whatever it needs
    // before returning.
    if (FriendlyName(moniker, &name)) done = visit(moniker, name, index++);
    moniker->Release();
  }
  monikers->Release();
  devices->Release();
  return true;
}

}  // namespace

CDSCapture::CDSCapture() = default;

// Releases what is still held; a graph still registered in the running
// object table is revoked, or the table would keep it alive.
CDSCapture::~CDSCapture() {
  if (m_pGraph) RevokeGraph();
  ReleaseInterface(m_pVideoWindow);
  ReleaseInterface(m_pControl);
  ReleaseInterface(m_pGrabber);
  ReleaseInterface(m_pGrabberFilter);
  ReleaseInterface(m_pNullRenderer);
  ReleaseInterface(m_pCapture);
  ReleaseInterface(m_pBuilder);
  ReleaseInterface(m_pGraph);
}

// Answers only for ISampleGrabberCB and IUnknown, with this object seen as ISampleGrabberCB. For
// any other interface it returns E_NOINTERFACE with a null result.
HRESULT CDSCapture::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISampleGrabberCB || riid == IID_IUnknown) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The grabber calls this once per sample, because BuildGraph registered the callback with 1, which
// selects BufferCB. It returns 0, which is S_OK.
HRESULT CDSCapture::BufferCB(double sample_time, BYTE* buffer, long length) {
  OnVideoFrame(sample_time, buffer, length);
  return 0;
}

// This class does nothing with a frame.
void CDSCapture::OnVideoFrame(double, BYTE*, long) {}

// ---- Start and stop -------------------------------------------------------------------

int CDSCapture::StartGraph(int device, int width, int height, HWND preview) {
  MAV_LOG("Start Video Capture,Device = %d,Width = %d,Height = %d,Window = %u.\n", device, width, height,
          LogNumber(preview));
  m_hPreview = preview;
  // Stops at the first step that fails and returns 0. What was already made stays held for
  // StopGraph, FreeGraph or the destructor to release.
  if (FAILED(InitDevice(device)) || FAILED(BuildGraph(width, height, preview)) || FAILED(RunGraph())) return 0;
  // m_vih holds the format the grabber actually connected with, which may differ from the size
  // asked for.
  const BITMAPINFOHEADER& h = m_vih.bmiHeader;
  MAV_LOG("Start Video Capture Success,Device = %d,Width = %d,Height = %d,Bitcount = %d,Compression = %u.\n", device,
          h.biWidth, h.biHeight, h.biBitCount, static_cast<unsigned>(h.biCompression));
  return 1;
}

void CDSCapture::StopGraph() {
  MAV_LOG("Start To stop video capture.\n");
  // The graph is stopped before its filters are disconnected and removed. The camera filter, graph
  // and builder are released last.
  StopView();
  TearDownGraph();
  ReleaseInterface(m_pCapture);
  ReleaseInterface(m_pGraph);
  ReleaseInterface(m_pBuilder);
  MAV_LOG("stop video capture success.\n");
}

HRESULT CDSCapture::InitDevice(int device) {
  // Each failure returns its HRESULT at once and keeps the objects made so far.
  HRESULT hr =
      CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) {
    MAV_LOG("<CDSCapture::InitDevice>,Create filter graph failed!\n");
    return hr;
  }
  // Fails when no named device has this index or the device cannot be bound.
  if (!GetDefaultCapDevice(device, &m_pCapture)) {
    MAV_LOG("<CDSCapture::InitDevice>,Not found video capture device!\n");
    return E_FAIL;
  }
  if (FAILED(hr = m_pGraph->AddFilter(m_pCapture, L"Cap"))) {
    MAV_LOG("<CDSCapture::InitDevice>,Add video capture filter to graph failed!\n");
    return hr;
  }
  hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                        reinterpret_cast<void**>(&m_pBuilder));
  if (FAILED(hr)) {
    MAV_LOG("<CDSCapture::InitDevice>,Create CaptureGraphBuilder2 failed!\n");
    return hr;
  }
  if (FAILED(hr = m_pBuilder->SetFiltergraph(m_pGraph))) {
    MAV_LOG("<CDSCapture::InitDevice>,Setfiltergraph failed!\n");
    return hr;
  }
  return S_OK;
}

// Devices are counted as GetDevicesCount counts them, so an index means the
// same device for the names and for capture.
int CDSCapture::GetDefaultCapDevice(int index, IBaseFilter** capture) {
  if (!capture) {
    MAV_LOG("<CDSCapture::GetDefaultCapDevice>,ppCap is NULL\n");
    return 0;
  }
  *capture = nullptr;
  bool bound = false;
  WalkNamedDevices(
      {"<CDSCapture::GetDefaultCapDevice>,create system device enum failed!\n",
       "<CDSCapture::GetDefaultCapDevice>,create class enumerator failed!\n"},
      [&](IMoniker* moniker, const std::wstring&, int i) {
        // Returning false moves on to the next device; returning true at the matching index ends
        // the walk whether or not binding worked.
        if (i != index) return false;
        bound = SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(capture)));
        if (!bound) *capture = nullptr;
        return true;
      });
  return bound ? 1 : 0;
}

HRESULT CDSCapture::BuildGraph(int width, int height, HWND preview) {
  // The order matters. The camera's format is set while its pins are still unconnected, the
  // grabber's type is set before it joins the graph, and the stream is rendered only after the
  // optional null renderer exists. The connected format can be read only after rendering.
  HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_pGrabberFilter));
  if (FAILED(hr)) {
    MAV_LOG("Could not create SampleGrabber (is qedit.dll registered?)");
    return hr;
  }
  // The result is not checked; a null m_pGrabber makes ConnectGrabber return E_NOINTERFACE.
  m_pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&m_pGrabber));
  // Its result is not consulted. If the camera takes no format of this size, it keeps its own, and
  // ReadConnectedFormat records whatever was connected.
  SetValidFormat(width, height);
  if (FAILED(hr = ConnectGrabber(width, height))) return hr;
  if (FAILED(hr = EndStream())) return hr;
  if (FAILED(hr = RenderThroughGrabber())) return hr;
  if (FAILED(hr = ReadConnectedFormat())) return hr;
  // The grabber keeps no copy of samples and keeps calling back after the first one; 1 selects
  // BufferCB as the callback.
  m_pGrabber->SetBufferSamples(FALSE);
  m_pGrabber->SetOneShot(FALSE);
  m_pGrabber->SetCallback(this, 1);
  if (FAILED(m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow)))) {
    m_pVideoWindow = nullptr;
    MAV_LOG("Could not get video window interface");
    return E_FAIL;
  }
  PlacePreview(preview);
  RegisterGraph();
  // RunGraph fails with E_FAIL when this did not give an IMediaControl.
  return m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
}

// The grabber takes 24-bit RGB video; the size it names is the wanted one.
HRESULT CDSCapture::ConnectGrabber(int width, int height) {
  if (!m_pGrabber) {
    MAV_LOG("Could not set media type");
    return E_NOINTERFACE;
  }
  VIDEOINFOHEADER vih{};
  vih.AvgTimePerFrame = kFrameTime;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = BI_RGB;
  // Unpadded RGB size: 320 x 240 x 3 = 230400 bytes. The 64-bit product keeps large sizes from
  // overflowing int.
  vih.bmiHeader.biSizeImage = static_cast<DWORD>(static_cast<int64_t>(width) * height * 3);
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof vih;
  type.pbFormat = reinterpret_cast<BYTE*>(&vih);
  HRESULT hr = m_pGrabber->SetMediaType(&type);
  if (FAILED(hr)) {
    MAV_LOG("Could not set media type");
    return hr;
  }
  // The grabber joins the graph only after its type is set; a failed add is logged and returned.
  if (FAILED(hr = m_pGraph->AddFilter(m_pGrabberFilter, L"Grabber"))) {
    MAV_LOG("Could not put sample grabber in graph");
  }
  return hr;
}

// A camera with a video port pin ends its stream in a null renderer; any
// other in the graph's default renderer, whose window is the preview.
HRESULT CDSCapture::EndStream() {
  IPin* video_port = nullptr;
  // Anything but S_OK means there is no video port pin. The call then succeeds without a null
  // renderer, and m_pNullRenderer stays null.
  if (m_pBuilder->FindPin(m_pCapture, PINDIR_OUTPUT, &PIN_CATEGORY_VIDEOPORT, nullptr, FALSE, 0, &video_port) != S_OK) {
    return S_OK;
  }
  // The pin is only tested for presence and is released at once.
  video_port->Release();
  HRESULT hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_pNullRenderer));
  if (FAILED(hr)) {
    m_pNullRenderer = nullptr;
    MAV_LOG("Unable to make a NULL renderer");
    return hr;
  }
  if (FAILED(hr = m_pGraph->AddFilter(m_pNullRenderer, L"NULL renderer"))) {
    MAV_LOG("Can't add the filter to graph");
  }
  return hr;
}

HRESULT CDSCapture::RenderThroughGrabber() {
  struct Road {
    const GUID* category;
    const GUID* type;
  };
  // Tried in this order: preview interleaved, preview video, capture video. The first route that
  // renders wins.
  const Road roads[] = {{&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved},
                        {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video},
                        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video}};
  for (const Road& r : roads) {
    // With m_pNullRenderer null, the stream ends in the graph's default renderer.
    if (SUCCEEDED(m_pBuilder->RenderStream(r.category, r.type, m_pCapture, m_pGrabberFilter, m_pNullRenderer))) {
      return S_OK;
    }
  }
  MAV_LOG("Can't build the graph");
  return E_FAIL;
}

HRESULT CDSCapture::ReadConnectedFormat() {
  AM_MEDIA_TYPE type{};
  // The caller owns the format block it receives, so FreeMediaType must follow.
  HRESULT hr = m_pGrabber->GetConnectedMediaType(&type);
  if (FAILED(hr)) {
    MAV_LOG("Could not read the connected media type");
    return hr;
  }
  // m_vih keeps its earlier contents when the connected type is not a video info block.
  if (IsVideoInfo(type)) std::memcpy(&m_vih, type.pbFormat, sizeof m_vih);
  FreeMediaType(type);
  return S_OK;
}

void CDSCapture::PlacePreview(HWND preview) {
  // The video fills the preview's client area as a child window; without a live window it is
  // detached and hidden.
  if (IsWindow(preview)) {
    RECT client;
    GetClientRect(preview, &client);
    m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(preview));
    m_pVideoWindow->SetWindowPosition(0, 0, client.right, client.bottom);
    m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    m_pVideoWindow->put_Visible(OATRUE);
  } else {
    m_pVideoWindow->put_Owner(0);
    m_pVideoWindow->SetWindowPosition(0, 0, 0, 0);
    m_pVideoWindow->put_Visible(OAFALSE);
  }
}

void CDSCapture::RegisterGraph() {
  IRunningObjectTable* table = nullptr;
  IMoniker* moniker = nullptr;
  wchar_t name[64];
  // The name holds the graph pointer's low 32 bits and the process id in hex. For example, graph
  // 0x1234 in process 0x10 gives "FilterGraph 00001234 pid 00000010".
  std::swprintf(name, 64, L"FilterGraph %08x pid %08x", LogNumber(m_pGraph),
                static_cast<unsigned>(GetCurrentProcessId()));
  HRESULT hr = GetRunningObjectTable(0, &table);
  if (SUCCEEDED(hr)) hr = CreateItemMoniker(L"!", name, &moniker);
  // ROTFLAGS_REGISTRATIONKEEPSALIVE keeps the graph alive until RevokeGraph removes the entry.
  if (SUCCEEDED(hr)) hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, m_pGraph, moniker, &g_dwGraphRegister);
  if (FAILED(hr)) {
    MAV_LOG("Failed to register filter graph with ROT!");
    // A zero cookie makes RevokeGraph skip the table.
    g_dwGraphRegister = 0;
  }
  if (moniker) moniker->Release();
  if (table) table->Release();
}

void CDSCapture::RevokeGraph() {
  // Nothing is registered, or the graph was already revoked.
  if (!g_dwGraphRegister) return;
  IRunningObjectTable* table = nullptr;
  if (SUCCEEDED(GetRunningObjectTable(0, &table))) {
    table->Revoke(g_dwGraphRegister);
    table->Release();
  }
  // Cleared even when the table cannot be reached, so the entry is never revoked twice.
  g_dwGraphRegister = 0;
}

HRESULT CDSCapture::RunGraph() {
  // E_FAIL when BuildGraph stopped before getting IMediaControl.
  if (!m_pControl) return E_FAIL;
  HRESULT hr = m_pControl->Run();
  if (FAILED(hr)) MAV_LOG("Could not run graph");
  return hr;
}

HRESULT CDSCapture::StopView() {
  if (!m_pControl) return E_FAIL;
  HRESULT hr = m_pControl->Stop();
  if (FAILED(hr)) MAV_LOG("<CDSCapture::StopView>,Cannot stop graph!\n");
  return hr;
}

void CDSCapture::TearDownGraph() {
  // The window is hidden and detached from its owner before it is released. Then the filters
  // downstream of the camera, grabber and null renderer are removed from the graph before those
  // objects are released. The graph, camera and builder stay held for StopGraph.
  ReleaseInterface(m_pControl);
  if (m_pVideoWindow) {
    m_pVideoWindow->put_Visible(OAFALSE);
    m_pVideoWindow->put_Owner(0);
  }
  ReleaseInterface(m_pVideoWindow);
  // A null filter is skipped, so a graph without a null renderer still tears down.
  RemoveDownstream(m_pCapture);
  RemoveDownstream(m_pGrabberFilter);
  RemoveDownstream(m_pNullRenderer);
  ReleaseInterface(m_pGrabberFilter);
  ReleaseInterface(m_pNullRenderer);
  // The grabber may outlive this call inside the graph: it must not call
  // back an object that could be gone by then.
  if (m_pGrabber) m_pGrabber->SetCallback(nullptr, 1);
  ReleaseInterface(m_pGrabber);
  RevokeGraph();
}

// Reaches only one step downstream. For each pin whose peer is an input pin, both ends are
// disconnected and the peer's filter is removed from the graph; pins whose peer is an output pin
// are left alone.
void CDSCapture::RemoveDownstream(IBaseFilter* filter) {
  if (!filter || !m_pGraph) return;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    IPin* to = nullptr;
    if (pin->ConnectedTo(&to) == S_OK && to) {
      PIN_INFO info{};
      if (SUCCEEDED(to->QueryPinInfo(&info))) {
        if (info.dir == PINDIR_INPUT) {
          m_pGraph->Disconnect(to);
          m_pGraph->Disconnect(pin);
          m_pGraph->RemoveFilter(info.pFilter);
        }
        // QueryPinInfo hands back a referenced filter, which is released whether or not it was
        // removed.
        if (info.pFilter) info.pFilter->Release();
      }
      to->Release();
    }
    pin->Release();
  }
  pins->Release();
}

void CDSCapture::FreeGraph() {
  // Unlike TearDownGraph, this removes no filters. It stops the graph, hides the window, revokes
  // the registration, and then releases every interface.
  if (m_pControl) m_pControl->Stop();
  if (m_pVideoWindow) {
    m_pVideoWindow->put_Visible(OAFALSE);
    m_pVideoWindow->put_Owner(0);
  }
  RevokeGraph();
  ReleaseInterface(m_pVideoWindow);
  ReleaseInterface(m_pControl);
  ReleaseInterface(m_pGrabber);
  ReleaseInterface(m_pGrabberFilter);
  ReleaseInterface(m_pNullRenderer);
  ReleaseInterface(m_pCapture);
  ReleaseInterface(m_pBuilder);
  ReleaseInterface(m_pGraph);
}

// Returns the n-th pin of the given direction, counted from 1. For example, n = 2 gives the second
// output pin. The pin stays referenced for the caller; the result is null when there are fewer
// such pins or n is below 1.
IPin* CDSCapture::GetPin(IBaseFilter* filter, PIN_DIRECTION direction, int n) {
  IEnumPins* pins = nullptr;
  if (!filter || FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    // Pins that are not chosen are released here; the chosen one is not.
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction && --n == 0) {
      found = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return found;
}

// ---- Formats --------------------------------------------------------------------------

IAMStreamConfig* CDSCapture::FindStreamConfig() {
  struct Place {
    const GUID* category;
    const GUID* type;
    const char* failure;
  };
  // Searched in this order, with each miss logged. The first interface found is returned, and the
  // caller must release it.
  const Place places[] = {
      {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved,
       "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Interleaved!\n"},
      {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
       "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Video!\n"},
      {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
       "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in capture pin,MEDIATYPE_Interleaved!\n"},
      {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
       "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in capture pin,MEDIATYPE_Video!\n"},
  };
  for (const Place& p : places) {
    IAMStreamConfig* config = nullptr;
    if (SUCCEEDED(m_pBuilder->FindInterface(p.category, p.type, m_pCapture, IID_IAMStreamConfig,
                                            reinterpret_cast<void**>(&config))) &&
        config) {
      return config;
    }
    MAV_LOG("%s", p.failure);
  }
  return nullptr;
}

// Returns 1 only when a capability of exactly this size was taken. Otherwise ForceFormat bends the
// current format, and 0 is returned.
int CDSCapture::SetValidFormat(int width, int height) {
  if (!m_pBuilder || !m_pCapture) return 0;
  IAMStreamConfig* config = FindStreamConfig();
  if (!config) return 0;
  int result = 0;
  int count = 0, size = 0;
  if (FAILED(config->GetNumberOfCapabilities(&count, &size)) || size != kCapabilityRecordSize) {
    MAV_LOG("<CDSCapture::SetValidFormat>,GetNumberOfCapabilities failed!\n");
  } else {
    result = TrySetFormats(config, count, width, height);
    if (!result) ForceFormat(config, width, height);
  }
  config->Release();
  return result;
}

// The first capability of exactly that size that the device takes.
int CDSCapture::TrySetFormats(IAMStreamConfig* config, int count, int width, int height) {
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // Entries that cannot be read or have no media type are skipped.
    if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || !type) continue;
    bool fits = false;
    if (IsVideoInfo(*type)) {
      VIDEOINFOHEADER vih;
      std::memcpy(&vih, type->pbFormat, sizeof vih);
      // Both sizes must match exactly, including the sign of the height. A top-down capability
      // with height -240 does not match 240.
      fits = vih.bmiHeader.biWidth == width && vih.bmiHeader.biHeight == height;
    }
    bool set = fits && SUCCEEDED(config->SetFormat(type));
    // Each capability's type is freed whether or not it was set.
    DeleteMediaType(type);
    if (set) return 1;
  }
  return 0;
}

// Without a capability of that size, the current format is bent to it:
// planar YUV (below 640 pixels wide), packed YUV, then RGB.
int CDSCapture::ForceFormat(IAMStreamConfig* config, int width, int height) {
  // Rewrites the device's current format in place. The VIDEOINFOHEADER is zeroed, the size and
  // frame time are set, and the choices are tried in order until SetFormat succeeds.
  AM_MEDIA_TYPE* type = nullptr;
  if (FAILED(config->GetFormat(&type)) || !type) {
    MAV_LOG("<CDSCapture::SetValidFormat3>,pSC GetFormat failed!\n");
    return 0;
  }
  if (!IsVideoInfo(*type)) {
    DeleteMediaType(type);
    return 0;
  }
  struct Choice {
    DWORD compression;
    WORD bits;
    bool planar;
  };
  const Choice choices[] = {{MAKEFOURCC('I', '4', '2', '0'), 12, true},
                            {MAKEFOURCC('Y', 'V', '1', '2'), 12, true},
                            {MAKEFOURCC('Y', 'U', 'Y', '2'), 16, false},
                            {MAKEFOURCC('U', 'Y', 'V', 'Y'), 16, false},
                            {BI_RGB, 24, false},
                            {BI_RGB, 32, false}};
  try {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    std::memset(vih, 0, sizeof *vih);
    vih->AvgTimePerFrame = kFrameTime;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    for (const Choice& c : choices) {
      // At 320 wide, I420 is tried first; at 640 wide, the planar choices are skipped and YUY2
      // comes first.
      if (c.planar && width >= kPlanarWidthLimit) continue;
      vih->bmiHeader.biCompression = c.compression;
      vih->bmiHeader.biBitCount = c.bits;
      // Size from bits per pixel: I420 at 320 x 240 is 320 x 240 x 12 / 8 = 115200 bytes.
      vih->bmiHeader.biSizeImage = static_cast<DWORD>(static_cast<int64_t>(width) * height * c.bits / 8);
      if (SUCCEEDED(config->SetFormat(type))) break;
    }
  } catch (...) {
    DeleteMediaType(type);
    MAV_LOG("<CDSCapture::SetValidFormat3>,Occured exception when setting format!\n");
    return 0;
  }
  DeleteMediaType(type);
  return 0;
}

// ---- Preview and settings -------------------------------------------------------------------

HRESULT CDSCapture::ShowVideoPropertyPage(HWND owner) {
  if (!m_pCapture) return E_FAIL;
  ISpecifyPropertyPages* pages = nullptr;
  // A camera that offers no property pages is not an error: nothing is shown and S_OK is returned.
  if (FAILED(m_pCapture->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)))) return S_OK;
  CAUUID ids{};
  if (SUCCEEDED(pages->GetPages(&ids))) {
    IUnknown* objects[1] = {m_pCapture};
    // A modal frame owned by the given window, at 30, 30, for the camera filter alone. The page
    // array comes from the filter, so it is freed with CoTaskMemFree.
    OleCreatePropertyFrame(owner, kPropertyFrameX, kPropertyFrameY, nullptr, 1, objects, ids.cElems, ids.pElems, 0, 0,
                           nullptr);
    CoTaskMemFree(ids.pElems);
  }
  pages->Release();
  return S_OK;
}

HRESULT CDSCapture::ShowCrossBar(HWND owner) {
  if (!m_pBuilder || !m_pCapture) return E_FAIL;
  IAMCrossbar* crossbar = nullptr;
  // Looked up on the capture pin's path, first for interleaved and then for video.
  HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, m_pCapture, IID_IAMCrossbar,
                                         reinterpret_cast<void**>(&crossbar));
  if (FAILED(hr)) {
    hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pCapture, IID_IAMCrossbar,
                                   reinterpret_cast<void**>(&crossbar));
  }
  if (FAILED(hr) || !crossbar) {
    MAV_LOG("<CDSCapture::ShowCrossBar>,Find IAMCrossbar interface failed!\n");
    // E_NOINTERFACE when the lookup succeeded but gave no crossbar.
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  ISpecifyPropertyPages* pages = nullptr;
  // A crossbar without property pages shows nothing but still returns S_OK.
  if (SUCCEEDED(crossbar->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)))) {
    CAUUID ids{};
    if (SUCCEEDED(pages->GetPages(&ids))) {
      IUnknown* objects[1] = {crossbar};
      OleCreatePropertyFrame(owner, kPropertyFrameX, kPropertyFrameY, nullptr, 1, objects, ids.cElems, ids.pElems, 0, 0,
                             nullptr);
      CoTaskMemFree(ids.pElems);
    }
    pages->Release();
  }
  crossbar->Release();
  return S_OK;
}

void CDSCapture::EnableShowLocalVideo(int show) {
  if (m_pVideoWindow) m_pVideoWindow->put_Visible(show ? OATRUE : OAFALSE);
}

HRESULT CDSCapture::SetPreviewRect(const RECT* rect) {
  if (!m_pVideoWindow || !rect) return E_FAIL;
  // The rectangle is turned into a position and size: {10, 20, 330, 260} gives 10, 20, 320 x 240.
  return m_pVideoWindow->SetWindowPosition(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

// ---- Devices ---------------------------------------------------------------------------------

int CDSCapture::GetDevicesCount() {
  int count = 0;
  // Counts only devices with a friendly name, as GetDefaultCapDevice numbers them.
  WalkNamedDevices({"<CDSCapture::GetDevicesCount>,create sytem device enum failed!\n",
                    "<CDSCapture::GetDevicesCount>,Create class enumerator failed!\n"},
                   [&](IMoniker*, const std::wstring&, int) {
                     ++count;
                     return false;
                   });
  return count;
}

int CDSCapture::GetDevicesName(int index, wchar_t* buffer, int capacity) {
  int copied = 0;
  WalkNamedDevices({"<CDSCapture::GetDevicesName>,create sytem device enum failed!\n",
                    "<CDSCapture::GetDevicesName>,Create class enumerator failed!\n"},
                   [&](IMoniker*, const std::wstring& name, int i) {
                     if (i != index) return false;
                     // The name is copied with its terminator only when it fits. For example, a
                     // 10-character name needs a capacity of at least 11. Otherwise the buffer is
                     // left untouched and 0 is returned.
                     if (buffer && capacity > 0 && name.size() < static_cast<size_t>(capacity)) {
                       std::wmemcpy(buffer, name.c_str(), name.size() + 1);
                       copied = static_cast<int>(name.size());
                     }
                     return true;
                   });
  // Characters copied, not counting the terminator; 0 also when no named device has this index.
  return copied;
}
