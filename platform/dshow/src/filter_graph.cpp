// The filter graph manager.

#include "filter_graph.h"

#include <algorithm>

#include "renderers.h"
#include "transform_filters.h"

namespace dshow {

namespace {

// A source is a filter with no input pins, so a filter with no pins at all also counts. Run and
// Stop order filters by this.
bool IsSource(Filter* f) {
  return std::none_of(f->Pins().begin(), f->Pins().end(), [](const auto& p) { return p->Direction() == PINDIR_INPUT; });
}

// The first unconnected pin of that direction, or null. Used to reach the inserted converter's and
// renderer's pins.
Pin* FirstFreePin(Filter* f, PIN_DIRECTION direction) {
  for (const auto& p : f->Pins()) {
    if (p->Direction() == direction && !p->Peer()) return p.get();
  }
  return nullptr;
}

}  // namespace

FilterGraph::FilterGraph() { ++Count().graphs; }

// Stopping first matters because Pin::Disconnect refuses with VFW_E_NOT_STOPPED on a filter that
// is not stopped. The list is swapped out under the lock so that the filters are then called
// without it.
FilterGraph::~FilterGraph() {
  Stop();
  std::vector<Entry> all;
  {
    std::lock_guard<std::mutex> g(lock_);
    all.swap(filters_);
  }
  // Connections hold their peers: break every one before letting go.
  for (Entry& e : all) DisconnectPins(e.filter);
  // Each filter leaves the graph and loses the graph's reference only after every connection is
  // broken.
  for (Entry& e : all) {
    e.filter->JoinFilterGraph(nullptr, nullptr);
    e.filter->Release();
  }
  --Count().graphs;
}

void* FilterGraph::Find(REFIID riid) {
  if (riid == IID_IGraphBuilder || riid == IID_IFilterGraph) return static_cast<IGraphBuilder*>(this);
  // IDispatch is answered by the IMediaControl side, and IFilterGraph by the IGraphBuilder side.
  if (riid == IID_IMediaControl || riid == IID_IDispatch) return static_cast<IMediaControl*>(this);
  if (riid == IID_IVideoWindow) return static_cast<IVideoWindow*>(this);
  return nullptr;
}

// Gives each filter a reference, so callers can use the filters without lock_ and they stay alive
// if removed meanwhile. Every caller pairs this with ReleaseAll.
std::vector<Filter*> FilterGraph::Snapshot() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Filter*> out;
  for (const Entry& e : filters_) out.push_back(Share(e.filter));
  return out;
}

void FilterGraph::ReleaseAll(const std::vector<Filter*>& filters) {
  for (Filter* f : filters) f->Release();
}

// Runs with lock_ held from AddFilter. A taken name gets " 0001", " 0002" and so on; a third
// "Video Renderer" becomes "Video Renderer 0002". An empty name is handled the same way.
std::wstring FilterGraph::UniqueName(const std::wstring& wanted) const {
  auto taken = [&](const std::wstring& n) {
    return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == n; });
  };
  if (!taken(wanted)) return wanted;
  for (int i = 1;; ++i) {
    wchar_t suffix[8];
    swprintf(suffix, 8, L" %04d", i);
    if (!taken(wanted + suffix)) return wanted + suffix;
  }
}

// ---- Filters ------------------------------------------------------------------------------

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  // Accepts only objects derived from Filter, each at most once, and only while the graph is
  // stopped. The entry keeps one reference. JoinFilterGraph runs after the lock is released, so no
  // filter call happens under lock_.
  auto* f = dynamic_cast<Filter*>(filter);
  if (!filter) return E_POINTER;
  if (!f) return E_INVALIDARG;  // only the stand-in's own filters
  std::wstring unique;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    for (const Entry& e : filters_) {
      if (e.filter == f) return E_INVALIDARG;
    }
    unique = UniqueName(name ? name : L"");
    filters_.push_back({Share(f), unique});
  }
  f->JoinFilterGraph(this, unique.c_str());
  return S_OK;
}

// Allowed only while stopped; a null pointer, a foreign object or a filter not in the graph gives
// VFW_E_NOT_FOUND. The entry's reference is released last, after the pins are disconnected and the
// filter has left the graph.
HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
  auto* f = dynamic_cast<Filter*>(filter);
  {
    std::lock_guard<std::mutex> g(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == f; });
    if (!f || it == filters_.end()) return VFW_E_NOT_FOUND;
    filters_.erase(it);
  }
  DisconnectPins(f);
  f->JoinFilterGraph(nullptr, nullptr);
  f->Release();
  return S_OK;
}

// Breaks both ends of each connection, the peer's end first. Each Pin::Disconnect drops the
// reference its pin held on the other filter.
void FilterGraph::DisconnectPins(Filter* filter) {
  for (const auto& p : filter->Pins()) {
    if (Pin* peer = p->Peer()) peer->Disconnect();
    p->Disconnect();
  }
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** filters) {
  if (!filters) return E_POINTER;
  // The enumerator is built from a snapshot taken at this call.
  std::vector<Filter*> all = Snapshot();
  *filters = New<PointerEnum<IEnumFilters, IBaseFilter>>(std::vector<IBaseFilter*>(all.begin(), all.end()));
  ReleaseAll(all);
  return S_OK;
}

// Matches the unique name given at AddFilter exactly, so a suffixed name such as "Video Renderer
// 0001" must be asked for in full.
HRESULT FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  for (const Entry& e : filters_) {
    if (e.name == name) {
      *filter = Share(static_cast<IBaseFilter*>(e.filter));
      return S_OK;
    }
  }
  *filter = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) {
  if (filter) *filter = nullptr;
  return E_NOTIMPL;
}

// ---- Connections ------------------------------------------------------------------------

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  if (!out || !in) return E_POINTER;
  return out->Connect(in, type);
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  return pin->Disconnect();
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
  if (!out || !in) return E_POINTER;
  HRESULT hr = out->Connect(in, nullptr);
  // Only a format mismatch brings in a converter; every other result of the direct attempt is
  // returned unchanged.
  if (hr != VFW_E_NO_ACCEPTABLE_TYPES) return hr;
  // No format in common: a colour converter between them.
  ColourConverter* converter = New<ColourConverter>();
  hr = AddFilter(converter, L"Color Space Converter");
  Pin* converter_in = FirstFreePin(converter, PINDIR_INPUT);
  Pin* converter_out = FirstFreePin(converter, PINDIR_OUTPUT);
  if (SUCCEEDED(hr)) hr = out->Connect(converter_in, nullptr);
  if (SUCCEEDED(hr)) hr = converter_out->Connect(in, nullptr);
  if (FAILED(hr)) {
    RemoveFilter(converter);
    hr = VFW_E_CANNOT_CONNECT;
  }
  // Drops the creation reference. On success the graph's entry keeps the converter alive. If
  // AddFilter failed, or RemoveFilter already dropped the graph's reference, this release destroys
  // it.
  converter->Identity()->Release();
  return hr;
}

HRESULT FilterGraph::Render(IPin* out) {
  if (!out) return E_POINTER;
  // A new renderer is made for each call. Connecting through Connect lets a converter be inserted
  // between the pin and the renderer.
  VideoRenderer* renderer = New<VideoRenderer>();
  HRESULT hr = AddFilter(renderer, L"Video Renderer");
  if (SUCCEEDED(hr)) hr = Connect(out, FirstFreePin(renderer, PINDIR_INPUT));
  if (FAILED(hr)) {
    RemoveFilter(renderer);
    hr = VFW_E_CANNOT_RENDER;
  }
  renderer->Identity()->Release();
  return hr;
}

// ---- Running ------------------------------------------------------------------------------

HRESULT FilterGraph::Run() {
  std::vector<Filter*> all = Snapshot();
  // Downstream filters first, so the sources start into running filters.
  std::stable_partition(all.begin(), all.end(), [](Filter* f) { return !IsSource(f); });
  HRESULT hr = S_OK;
  for (Filter* f : all) {
    // Every filter starts with start time 0. At the first failure the loop stops, and Stop then
    // halts the filters that had already started and records State_Stopped.
    if (FAILED(hr = f->Run(0))) break;
  }
  ReleaseAll(all);
  if (FAILED(hr)) {
    Stop();
    return hr;
  }
  std::lock_guard<std::mutex> g(lock_);
  state_ = State_Running;
  return S_OK;
}

HRESULT FilterGraph::Pause() {
  std::vector<Filter*> all = Snapshot();
  // Filter::Pause only moves a stopped filter to paused; it starts no streaming.
  for (Filter* f : all) f->Pause();
  ReleaseAll(all);
  std::lock_guard<std::mutex> g(lock_);
  state_ = State_Paused;
  return S_OK;
}

HRESULT FilterGraph::Stop() {
  std::vector<Filter*> all = Snapshot();
  // Sources first, so nothing flows into a stopped filter.
  std::stable_partition(all.begin(), all.end(), IsSource);
  for (Filter* f : all) f->Stop();
  ReleaseAll(all);
  std::lock_guard<std::mutex> g(lock_);
  state_ = State_Stopped;
  return S_OK;
}

// The timeout is ignored; state_ changes only after all filters have been called, so no
// intermediate state is reported.
HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *state = state_;
  return S_OK;
}

HRESULT FilterGraph::AddSourceFilter(BSTR, IDispatch** filter) {
  if (filter) *filter = nullptr;
  return E_NOTIMPL;
}

HRESULT FilterGraph::get_FilterCollection(IDispatch** collection) {
  if (collection) *collection = nullptr;
  return E_NOTIMPL;
}

HRESULT FilterGraph::get_RegFilterCollection(IDispatch** collection) {
  if (collection) *collection = nullptr;
  return E_NOTIMPL;
}

HRESULT FilterGraph::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT FilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

// ---- The renderer's video window -------------------------------------------------------------

IVideoWindow* FilterGraph::VideoWindow() {
  std::vector<Filter*> all = Snapshot();
  IVideoWindow* window = nullptr;
  for (Filter* f : all) {
    // The first filter in graph order that offers the window wins. Its QueryInterface reference is
    // the one returned, and the snapshot references are released separately.
    if (!window) f->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
  }
  ReleaseAll(all);
  return window;
}

// Each call goes to the renderer's window, or fails without one.
#define PASS_TO_WINDOW(call)            \
  IVideoWindow* window = VideoWindow(); \
  if (!window) return E_NOINTERFACE;    \
  HRESULT hr = window->call;            \
  window->Release();                    \
  return hr

// Every pass-through fails with E_NOINTERFACE while no filter offers a window, for example before
// Render has added a renderer.
HRESULT FilterGraph::put_WindowStyle(long style) { PASS_TO_WINDOW(put_WindowStyle(style)); }
HRESULT FilterGraph::get_WindowStyle(long* style) { PASS_TO_WINDOW(get_WindowStyle(style)); }
HRESULT FilterGraph::put_Visible(long visible) { PASS_TO_WINDOW(put_Visible(visible)); }
HRESULT FilterGraph::get_Visible(long* visible) { PASS_TO_WINDOW(get_Visible(visible)); }
HRESULT FilterGraph::put_Owner(OAHWND owner) { PASS_TO_WINDOW(put_Owner(owner)); }
HRESULT FilterGraph::get_Owner(OAHWND* owner) { PASS_TO_WINDOW(get_Owner(owner)); }
HRESULT FilterGraph::put_MessageDrain(OAHWND drain) { PASS_TO_WINDOW(put_MessageDrain(drain)); }
HRESULT FilterGraph::get_MessageDrain(OAHWND* drain) { PASS_TO_WINDOW(get_MessageDrain(drain)); }
HRESULT FilterGraph::SetWindowPosition(long left, long top, long width, long height) {
  PASS_TO_WINDOW(SetWindowPosition(left, top, width, height));
}
HRESULT FilterGraph::GetWindowPosition(long* left, long* top, long* width, long* height) {
  PASS_TO_WINDOW(GetWindowPosition(left, top, width, height));
}

#undef PASS_TO_WINDOW

}  // namespace dshow
