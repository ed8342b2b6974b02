// Pins and the filter base.

#include "filters.h"

#include <cstring>
#include <cwchar>

namespace dshow {

namespace {

// The media type enumerator of an output pin: fresh types on every Next.
class MediaTypeEnum : public IEnumMediaTypes {
 public:
  // The formats are copied from OutputFormats when the enumerator is made. The position is 0 for a
  // fresh enumerator, or the source's position for a clone.
  explicit MediaTypeEnum(std::vector<VideoFormat> formats, size_t position = 0)
      : formats_(std::move(formats)), position_(position) {}
  IUnknown* Identity() { return static_cast<IEnumMediaTypes*>(this); }
  void* Find(REFIID riid) { return riid == IID_IEnumMediaTypes ? static_cast<IEnumMediaTypes*>(this) : nullptr; }

  HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    // Each fetched entry is a newly allocated media type that the caller frees. With 3 formats at
    // position 2, Next(2) fills one entry, sets fetched to 1 and returns S_FALSE.
    for (; n < count && position_ < formats_.size(); ++n) out[n] = NewMediaType(formats_[position_++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Clamps at the end and returns S_FALSE whenever the position lands there. With 3 formats at
    // position 1, Skip(2) gives position 3 and S_FALSE.
    position_ = std::min(formats_.size(), position_ + count);
    return position_ < formats_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumMediaTypes** clone) override {
    if (!clone) return E_POINTER;
    *clone = New<MediaTypeEnum>(formats_, position_);
    return S_OK;
  }

 private:
  std::vector<VideoFormat> formats_;
  size_t position_;
};

// A wanted type matches an offered one when every part it names agrees.
bool Matches(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& offered) {
  // GUID_NULL in the wanted type acts as a wildcard for that part.
  if (wanted.majortype != GUID_NULL && wanted.majortype != offered.majortype) return false;
  if (wanted.subtype != GUID_NULL && wanted.subtype != offered.subtype) return false;
  if (wanted.formattype != GUID_NULL && wanted.formattype != offered.formattype) return false;
  std::optional<VideoFormat> a = FormatOf(wanted), b = FormatOf(offered);
  // A wanted type without a readable format matches on its GUIDs alone. Otherwise the offered type
  // must also have one, and only format, width and height are compared.
  return !a || (b && a->format == b->format && a->width == b->width && a->height == b->height);
}

LPWSTR TaskText(const std::wstring& text) {
  // Returns null when the allocation fails; otherwise the caller frees the text with
  // CoTaskMemFree.
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (out) std::wmemcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void CopyName(const std::wstring& name, WCHAR* out, size_t room) {
  // Truncates to room - 1 characters and always terminates, so room must be at least 1. A
  // 200-character pin name keeps 127 characters in MAX_PIN_NAME (128).
  size_t n = std::min(name.size(), room - 1);
  std::wmemcpy(out, name.c_str(), n);
  out[n] = 0;
}

}  // namespace

Counters& Count() {
  static auto* counters = new Counters();  // objects may outlive static destruction
  return *counters;
}

// ---- Pin ------------------------------------------------------------------------

Pin::Pin(Filter* filter, std::wstring name, PIN_DIRECTION direction, const GUID& category)
    : filter_(filter), name_(std::move(name)), direction_(direction), category_(category) {}

Pin::~Pin() {
  if (peer_) peer_->Release();
  FreeMediaType(type_);
}

// Pins keep no count of their own. Holding a pin holds its filter, which owns the pin through
// pins_.
ULONG Pin::AddRef() { return filter_->AddRef(); }
ULONG Pin::Release() { return filter_->Release(); }

HRESULT Pin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = riid == IID_IUnknown || riid == IID_IPin ? static_cast<IPin*>(this) : filter_->PinInterface(*this, riid);
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Runs on both ends of a new connection. It takes a reference on the peer's filter and copies the
// type, so the caller may free its own copy; then it tells the filter through OnConnect.
void Pin::Attach(Pin* peer, const AM_MEDIA_TYPE& type) {
  peer_ = Share(peer);
  CopyMediaType(&type_, type);
  filter_->OnConnect(*this);
}

HRESULT Pin::Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) {
  if (!receiver) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  auto* input = dynamic_cast<Pin*>(receiver);
  if (!input || input->direction_ != PINDIR_INPUT) return VFW_E_CANNOT_CONNECT;
  // Tries the filter's formats in its order, and the first one that wanted allows and the input
  // accepts wins. With formats [A, B] and an input rejecting A, the pins connect with B. The
  // receiver attaches before this pin does.
  for (const VideoFormat& f : filter_->OutputFormats(*this)) {
    AM_MEDIA_TYPE type = MakeMediaType(f);
    bool connected = (!wanted || Matches(*wanted, type)) && input->ReceiveConnection(this, &type) == S_OK;
    if (connected) Attach(input, type);
    FreeMediaType(type);
    if (connected) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT Pin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  auto* output = dynamic_cast<Pin*>(connector);
  if (!output || output->direction_ != PINDIR_OUTPUT) return VFW_E_CANNOT_CONNECT;
  // Only the receiving filter's acceptance is checked here; this filter's state is not.
  if (!filter_->AcceptsInput(*this, *type)) return VFW_E_TYPE_NOT_ACCEPTED;
  Attach(output, *type);
  return S_OK;
}

// Breaks only this end, so the peer must be disconnected separately, as DisconnectPins does. The
// type is reset to zero after freeing, so a later free or ConnectedFormat finds nothing.
HRESULT Pin::Disconnect() {
  if (!peer_) return S_FALSE;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  std::exchange(peer_, nullptr)->Release();
  FreeMediaType(type_);
  type_ = AM_MEDIA_TYPE{};
  return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = Share(static_cast<IPin*>(peer_));
  return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!peer_) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  // The caller frees the copied type.
  return CopyMediaType(type, type_);
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // pFilter carries a reference that the caller must release.
  info->pFilter = Share(static_cast<IBaseFilter*>(filter_));
  info->dir = direction_;
  CopyName(name_, info->achName, MAX_PIN_NAME);
  return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT Pin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = TaskText(name_);
  return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // Input pins leave the choice to the filter. Output pins accept any type that Matches one of the
  // offered formats, so an all-wildcard type passes whenever a format exists.
  if (direction_ == PINDIR_INPUT) return filter_->AcceptsInput(*this, *type) ? S_OK : S_FALSE;
  for (const VideoFormat& f : filter_->OutputFormats(*this)) {
    AM_MEDIA_TYPE offered = MakeMediaType(f);
    bool match = Matches(*type, offered);
    FreeMediaType(offered);
    if (match) return S_OK;
  }
  return S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = New<MediaTypeEnum>(direction_ == PINDIR_OUTPUT ? filter_->OutputFormats(*this) : std::vector<VideoFormat>{});
  return S_OK;
}

HRESULT Pin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

std::optional<VideoFormat> Pin::ConnectedFormat() const {
  if (!peer_) return std::nullopt;
  // The format of the type agreed at connection, read from the stored copy.
  return FormatOf(type_);
}

void Pin::Deliver(const Sample& sample) {
  // Calls the downstream filter's Receive directly, on the calling thread; it does nothing when
  // unconnected.
  if (peer_) peer_->filter_->Receive(*peer_, sample);
}

// ---- Filter ---------------------------------------------------------------------

Filter::Filter(std::wstring kind, const CLSID& clsid) : kind_(std::move(kind)), clsid_(clsid) { ++Count().filters; }

Filter::~Filter() { --Count().filters; }

void* Filter::FindFilterInterface(REFIID riid) {
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
    return static_cast<IBaseFilter*>(this);
  }
  return nullptr;
}

// Pins keep the order in which they were added, which is the order EnumPins lists and FirstFreePin
// searches. The returned pointer lives as long as the filter.
Pin* Filter::AddPin(const std::wstring& name, PIN_DIRECTION direction, const GUID& category) {
  pins_.push_back(std::make_unique<Pin>(this, name, direction, category));
  return pins_.back().get();
}

FILTER_STATE Filter::State() {
  std::lock_guard<std::mutex> g(lock_);
  return state_;
}

HRESULT Filter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT Filter::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (state_ == State_Stopped) return S_OK;
  }
  // Until OnStop returns, State() still reports the old state, so Pin::Disconnect keeps refusing
  // during it.
  OnStop();  // without the lock: it may wait for the streaming thread
  std::lock_guard<std::mutex> g(lock_);
  state_ = State_Stopped;
  return S_OK;
}

HRESULT Filter::Pause() {
  std::lock_guard<std::mutex> g(lock_);
  // A running filter stays running.
  if (state_ == State_Stopped) state_ = State_Paused;
  return S_OK;
}

// The state becomes running before OnRun, so it already reads as running while OnRun starts work,
// and it goes back to stopped if OnRun fails. A paused filter also goes through OnRun; the start
// time is ignored.
HRESULT Filter::Run(REFERENCE_TIME) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (state_ == State_Running) return S_OK;
    state_ = State_Running;
  }
  HRESULT hr = OnRun();
  if (FAILED(hr)) {
    std::lock_guard<std::mutex> g(lock_);
    state_ = State_Stopped;
  }
  return hr;
}

HRESULT Filter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = State();
  return S_OK;
}

HRESULT Filter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = nullptr;
  return S_OK;
}

HRESULT Filter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  std::vector<IPin*> all;
  for (const auto& p : pins_) all.push_back(p.get());
  *pins = New<PointerEnum<IEnumPins, IPin>>(all);
  return S_OK;
}

// Compares the id exactly with the pin name, which is also what QueryId returns.
HRESULT Filter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  for (const auto& p : pins_) {
    if (p->Name() == id) {
      *pin = Share(static_cast<IPin*>(p.get()));
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT Filter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  CopyName(name_, info->achName, MAX_FILTER_NAME);
  // The graph pointer is handed out with a reference that the caller must release.
  info->pGraph = Share(graph_);
  return S_OK;
}

HRESULT Filter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard<std::mutex> g(lock_);
  // The graph is stored without a reference. The name is cleared when the filter leaves, or when
  // no name is given.
  graph_ = graph;
  name_ = graph && name ? name : L"";
  return S_OK;
}

HRESULT Filter::QueryVendorInfo(LPWSTR* info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

}  // namespace dshow
