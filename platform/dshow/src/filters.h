#pragma once
// The stand-in's filter framework: pins, the filter base and enumerators.
//
// Every filter and pin of a graph is one of these classes, so filters hand
// samples to each other by a plain call on the streaming thread (Deliver
// then Receive) instead of allocators and media samples.
//
// Ownership: a filter owns its pins; a pin counts its references on its
// filter. A connected pin holds a reference to the pin it is connected to
// (and so to that filter); the graph breaks these cycles by disconnecting
// the pins of every filter it lets go.
//
// Threads: connections change only while the filters are stopped, on the
// thread that builds the graph; the streaming thread reads them while the
// graph runs. A filter's state and name are guarded by its lock.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com_object.h"
#include "media_types.h"

namespace dshow {

class Filter;

// One frame on its way through the graph.
struct Sample {
  const uint8_t* data = nullptr;
  size_t length = 0;
  double time = 0;  // seconds since the stream started
  VideoFormat format;
};

class Pin final : public IPin {
 public:
  Pin(Filter* filter, std::wstring name, PIN_DIRECTION direction, const GUID& category);
  ~Pin();

  // Pins live as long as their filter and count on it.
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryId(LPWSTR* id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  Filter* Owner() const { return filter_; }
  PIN_DIRECTION Direction() const { return direction_; }
  const GUID& Category() const { return category_; }
  const std::wstring& Name() const { return name_; }
  Pin* Peer() const { return peer_; }
  // The format of the connection, when connected.
  std::optional<VideoFormat> ConnectedFormat() const;
  // Output pins: hands a sample to the connected input pin's filter.
  void Deliver(const Sample& sample);

 private:
  void Attach(Pin* peer, const AM_MEDIA_TYPE& type);

  Filter* filter_;
  std::wstring name_;
  PIN_DIRECTION direction_;
  GUID category_;
  Pin* peer_ = nullptr;  // one reference while connected
  AM_MEDIA_TYPE type_{};
};

class Filter : public IBaseFilter {
 public:
  Filter(std::wstring kind, const CLSID& clsid);
  virtual ~Filter();

  IUnknown* Identity() { return static_cast<IBaseFilter*>(this); }

  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeout, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock*) override { return S_OK; }
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT QueryVendorInfo(LPWSTR* info) override;

  // ---- For the pins and the graph --------------------------------------------
  const std::vector<std::unique_ptr<Pin>>& Pins() const { return pins_; }
  FILTER_STATE State();
  // A type an input pin takes.
  virtual bool AcceptsInput(Pin&, const AM_MEDIA_TYPE&) { return false; }
  // The formats an output pin offers, in order of preference.
  virtual std::vector<VideoFormat> OutputFormats(Pin&) { return {}; }
  // A sample arriving at an input pin, on the streaming thread.
  virtual void Receive(Pin&, const Sample&) {}
  // An interface a pin offers beyond IPin (null for none).
  virtual void* PinInterface(Pin&, REFIID) { return nullptr; }
  virtual void OnConnect(Pin&) {}

  // The interfaces every filter answers (IBaseFilter, IMediaFilter,
  // IPersist); null for others.
  void* FindFilterInterface(REFIID riid);

 protected:
  Pin* AddPin(const std::wstring& name, PIN_DIRECTION direction, const GUID& category = GUID_NULL);
  // Called as the filter starts and stops running (from Run and Stop).
  virtual HRESULT OnRun() { return S_OK; }
  virtual void OnStop() {}

 private:
  std::wstring kind_;
  CLSID clsid_;
  std::vector<std::unique_ptr<Pin>> pins_;
  std::mutex lock_;
  FILTER_STATE state_ = State_Stopped;  // guarded by lock_
  std::wstring name_;                   // guarded by lock_
  IFilterGraph* graph_ = nullptr;       // no reference: the graph holds the filter
};

// An enumerator over COM pointers (pins, filters, monikers).
template <class IEnum, class IItem>
class PointerEnum : public IEnum {
 public:
  explicit PointerEnum(std::vector<IItem*> items, size_t position = 0) : items_(std::move(items)), position_(position) {
    for (IItem* i : items_) i->AddRef();
  }
  ~PointerEnum() {
    for (IItem* i : items_) i->Release();
  }
  IUnknown* Identity() { return static_cast<IEnum*>(this); }
  void* Find(REFIID riid) { return riid == uuidof<IEnum>() ? static_cast<IEnum*>(this) : nullptr; }

  HRESULT Next(ULONG count, IItem** out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && position_ < items_.size(); ++n) out[n] = Share(items_[position_++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    position_ = std::min(items_.size(), position_ + count);
    return position_ < items_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnum** clone) override {
    if (!clone) return E_POINTER;
    *clone = New<PointerEnum>(items_, position_);
    return S_OK;
  }

 private:
  std::vector<IItem*> items_;
  size_t position_;
};

// Live objects of the stand-in, for its test control.
struct Counters {
  std::atomic<int> graphs{0};
  std::atomic<int> filters{0};
  std::atomic<int> windows{0};
};
Counters& Count();

}  // namespace dshow
