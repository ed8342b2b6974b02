// The capture graph builder: finds pins by category and media type, finds
// interfaces on and around a filter, and renders a capture stream through an
// intermediate filter.

#include "capture_builder.h"

namespace dshow {

namespace {

// The filter behind a source given as a filter or as one of its pins.
Filter* FilterOf(IUnknown* source, Pin** pin) {
  *pin = nullptr;
  IBaseFilter* base = nullptr;
  // IBaseFilter is asked first, so an object exposing both is treated as a filter. The reference
  // from QueryInterface is dropped at once, so the returned pointer lives on the caller's
  // reference; a filter of another kind casts to null.
  if (source && SUCCEEDED(source->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base)))) {
    auto* f = dynamic_cast<Filter*>(base);
    base->Release();
    return f;
  }
  IPin* ipin = nullptr;
  if (source && SUCCEEDED(source->QueryInterface(IID_IPin, reinterpret_cast<void**>(&ipin)))) {
    *pin = dynamic_cast<Pin*>(ipin);
    ipin->Release();
    // For a pin, *pin is set so FindPin can judge that pin alone, and its owning filter is
    // returned.
    return *pin ? (*pin)->Owner() : nullptr;
  }
  return nullptr;
}

// A pin's major type: the stand-in's pins all carry video.
bool TypeMatches(const GUID* type) { return !type || *type == MEDIATYPE_Video; }

// Filters connected to the filter's pins of a direction.
std::vector<Filter*> Neighbours(Filter* f, PIN_DIRECTION direction) {
  std::vector<Filter*> out;
  for (const auto& p : f->Pins()) {
    // Only connected pins count; a filter reached through two pins appears twice.
    if (p->Direction() == direction && p->Peer()) out.push_back(p->Peer()->Owner());
  }
  return out;
}

// Looks for the interface on filters upstream or downstream of f, nearest
// first, f itself excluded.
HRESULT FindAround(Filter* f, PIN_DIRECTION direction, REFIID riid, void** ppv) {
  // Depth-first: if f's outputs lead to B and C and B feeds D, a downstream search tries B, D,
  // then C.
  for (Filter* next : Neighbours(f, direction)) {
    if (SUCCEEDED(next->QueryInterface(riid, ppv))) return S_OK;
    if (SUCCEEDED(FindAround(next, direction, riid, ppv))) return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace

CaptureGraphBuilder::~CaptureGraphBuilder() {
  // Drops the single reference taken by SetFiltergraph.
  if (graph_) graph_->Release();
}

void* CaptureGraphBuilder::Find(REFIID riid) {
  return riid == IID_ICaptureGraphBuilder2 ? static_cast<ICaptureGraphBuilder2*>(this) : nullptr;
}

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  // The graph can be set only once; a second call fails even with the same graph.
  if (graph_) return E_UNEXPECTED;
  graph_ = Share(graph);
  return S_OK;
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
  if (!graph) return E_POINTER;
  *graph = Share(graph_);
  // The result is E_UNEXPECTED until SetFiltergraph has run.
  return graph_ ? S_OK : E_UNEXPECTED;
}

HRESULT CaptureGraphBuilder::SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** mux, IFileSinkFilter** sink) {
  if (mux) *mux = nullptr;
  if (sink) *sink = nullptr;
  // Output files are not supported; the out-parameters are cleared first so callers see null
  // rather than whatever they held.
  return E_NOTIMPL;
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                           void** ppv) {
  // Unlike FindPin's source, filter is required here.
  if (!ppv || !filter) return E_POINTER;
  *ppv = nullptr;
  Pin* ignored;
  Filter* f = FilterOf(filter, &ignored);
  if (!f) return E_FAIL;
  // The direction markers skip the pin search and never query f itself.
  if (category && *category == LOOK_UPSTREAM_ONLY) return FindAround(f, PINDIR_INPUT, riid, ppv);
  if (category && *category == LOOK_DOWNSTREAM_ONLY) return FindAround(f, PINDIR_OUTPUT, riid, ppv);
  if (category) {
    IPin* pin = nullptr;
    // Only the first output pin of that category and type is asked, connected or not; if it lacks
    // the interface the search widens to neighbours, but a missing pin ends it with E_FAIL.
    if (SUCCEEDED(FindPin(filter, PINDIR_OUTPUT, category, type, FALSE, 0, &pin))) {
      HRESULT hr = pin->QueryInterface(riid, ppv);
      pin->Release();
      if (SUCCEEDED(hr)) return hr;
    } else {
      return E_FAIL;  // no pin of that category and type
    }
  } else if (SUCCEEDED(f->QueryInterface(riid, ppv))) {
    return S_OK;
  }
  // Upstream filters are tried before downstream ones, so an interface found both ways comes from
  // upstream.
  if (SUCCEEDED(FindAround(f, PINDIR_INPUT, riid, ppv))) return S_OK;
  return FindAround(f, PINDIR_OUTPUT, riid, ppv);
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) {
  if (!source) return E_POINTER;
  // All connections go through graph_, so SetFiltergraph must have run.
  if (!graph_) return E_UNEXPECTED;
  IPin* out = nullptr;
  // The source's pin must be unconnected; any FindPin failure is reported as E_FAIL.
  HRESULT hr = FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, &out);
  if (FAILED(hr)) return E_FAIL;
  // Intermediate, then sink: each step connects the current output to the filter's first free
  // input, then moves to that filter's first free output. Null filters are skipped, and once out
  // is null every later step is skipped too.
  for (IBaseFilter* next : {intermediate, sink}) {
    if (!next || !out) continue;
    IPin* in = nullptr;
    hr = FindPin(next, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &in);
    // With no free input on next, hr keeps FindPin's failure and is returned after out is
    // released.
    if (SUCCEEDED(hr)) hr = graph_->Connect(out, in);
    if (in) in->Release();
    out->Release();
    out = nullptr;
    if (FAILED(hr)) return hr;
    // The result is ignored: out stays null when next has no free output, which ends the chain.
    FindPin(next, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &out);
  }
  // With no sink, the last free output goes to graph_->Render; with a sink, any output it has is
  // released unused. Source plus intermediate only: source connects to intermediate, whose output
  // is rendered.
  if (out && !sink) hr = graph_->Render(out);
  if (out) out->Release();
  return hr;
}

HRESULT CaptureGraphBuilder::ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*,
                                           WORD, WORD) {
  return E_NOTIMPL;
}

HRESULT CaptureGraphBuilder::AllocCapFile(LPCOLESTR, ULONGLONG) { return E_NOTIMPL; }

HRESULT CaptureGraphBuilder::CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) { return E_NOTIMPL; }

HRESULT CaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                                     BOOL unconnected, int index, IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  Pin* given = nullptr;
  Filter* f = FilterOf(source, &given);
  if (!f) return E_FAIL;
  // A pin given as source must match everything itself and have index 0; no other pin of its
  // filter is tried.
  if (given) {  // a pin stands for itself
    bool fits = given->Direction() == direction && (!category || given->Category() == *category) && TypeMatches(type) &&
                (!unconnected || !given->Peer());
    if (!fits || index != 0) return E_FAIL;
    *pin = Share(static_cast<IPin*>(given));
    return S_OK;
  }
  for (const auto& p : f->Pins()) {
    // TypeMatches does not look at p, so a non-video type rules out every pin at once.
    if (p->Direction() != direction || (category && p->Category() != *category) || !TypeMatches(type) ||
        (unconnected && p->Peer())) {
      continue;
    }
    // index counts matching pins only, in Pins() order: with Capture then Preview outputs and no
    // category, index 1 picks Preview.
    if (index-- == 0) {
      *pin = Share(static_cast<IPin*>(p.get()));
      return S_OK;
    }
  }
  // Also reached for a negative index, which the decrement moves away from zero.
  return E_FAIL;
}

}  // namespace dshow
