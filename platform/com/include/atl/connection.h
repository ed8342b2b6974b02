#pragma once
// Connection points: an object's outgoing (event) interfaces.
//
// A class derives from atl::ConnectionPointContainer, owns one
// atl::ConnectionPoint member per event interface and registers each in its
// constructor:
//
//   CThing() : events_(this, DIID__IThingEvents) { AddConnectionPoint(&events_); }
//
// Advise accepts a sink that answers QueryInterface for the event interface
// (a dispinterface, called through IDispatch::Invoke). Fire calls every sink
// that was connected when firing began, in connection order, each held by a
// reference for the call, so a sink may unadvise itself or others (or drop
// the object) while an event is being fired. Sinks' results are ignored.

#include <initializer_list>
#include <span>
#include <vector>

#include "ocidl.h"
#include "oleauto.h"

namespace atl {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // container: the owning object (its references count for this point too).
  ConnectionPoint(IConnectionPointContainer* container, REFIID iid);
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  REFIID Iid() const { return iid_; }
  size_t SinkCount() const { return sinks_.size(); }
  // Fires event id with the arguments in declaration order (they are passed
  // reversed, as Invoke expects). The arguments stay the caller's.
  void Fire(DISPID id, std::span<const VARIANT> args);
  void Fire(DISPID id, std::initializer_list<VARIANT> args = {}) { Fire(id, std::span<const VARIANT>(args)); }
  // Convenience for events whose arguments are all 32-bit integers (VT_I4).
  void FireLongs(DISPID id, std::initializer_list<LONG> args);
  // Drops every connection (the owner is going away).
  void UnadviseAll();

 private:
  struct Sink {
    DWORD cookie;
    IDispatch* sink;
  };
  IConnectionPointContainer* container_;
  IID iid_;
  std::vector<Sink> sinks_;
  DWORD next_cookie_ = 1;
};

class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 protected:
  void AddConnectionPoint(ConnectionPoint* point) { points_.push_back(point); }

 private:
  std::vector<ConnectionPoint*> points_;
};

}  // namespace atl
