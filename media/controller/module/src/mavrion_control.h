#pragma once
// CMavrionControl: what both of Mavrion's controls are. A composite control
// over one of the module's dialogs with a dual interface I, one source
// interface, IObjectSafety for untrusted callers, and the process's engine:
// constructing a control takes the engine (the first one creates it),
// destroying it gives the engine back (the last one deletes it).
//
// Interface map, in this order: I, IDispatch, the view, in-place, control,
// object and stream persistence interfaces, the support interfaces
// (connection points to class information), IObjectSafety.
//
// Apartment threaded, as every control. Final release first takes the
// control out of place (its window goes, with what the window's going
// does), then lets go of the event sinks.

#include <array>
#include <span>

#include "atl/composite.h"
#include "atl/connection.h"
#include "atl/dispatch.h"
#include "atl/support.h"
#include "control_support.h"

namespace mavrion {

template <class T, class I>
class CMavrionControl : public atl::Control<T, atl::CompositeControlBase>,
                        public atl::Dispatch<I, T>,
                        public atl::ConnectionPointContainer,
                        public atl::ProvideClassInfo2,
                        public atl::ObjectSafety {
 public:
  void FinalRelease() {
    atl::Control<T, atl::CompositeControlBase>::FinalRelease();
    events_.UnadviseAll();
  }

  static std::span<const atl::InterfaceEntry> Interfaces() {
    static constexpr auto map = atl::JoinEntries(std::array{atl::Entry<T, I>(), atl::Entry<T, IDispatch, I>()},
                                                 atl::ControlViewEntries<T>(), atl::ControlSupportEntries<T>(),
                                                 std::array{atl::Entry<T, IObjectSafety>()});
    return map;
  }

 protected:
  CMavrionControl(REFCLSID clsid, REFIID events, WORD dialog)
      : atl::Control<T, atl::CompositeControlBase>(clsid, kControlMiscStatus, dialog),
        atl::ProvideClassInfo2(clsid, events),
        events_(this, events) {
    AddConnectionPoint(&events_);
    AcquireEngine();
  }
  ~CMavrionControl() { ReleaseEngine(); }

  atl::ConnectionPoint events_;
};

}  // namespace mavrion
