#pragma once
// The small in-process server the COM tests activate ("comtest.dll").

#include <ocidl.h>
#include <oleauto.h>

struct ITestThing : IDispatch {
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;                 // DISPID 1
  virtual HRESULT Concat(BSTR a, BSTR b, BSTR* joined) = 0;           // DISPID 2
  virtual HRESULT get_Value(ULONG* value) = 0;                        // DISPID 3
  virtual HRESULT put_Value(ULONG value) = 0;                         // DISPID 3
  virtual HRESULT Fail() = 0;                                         // DISPID 4: E_ACCESSDENIED
  virtual HRESULT Ping(LONG code) = 0;                                // DISPID 5: fires OnPing(code, code * 2)
  virtual HRESULT Describe(SHORT s, ULONG u, VARIANT v, BSTR* text) = 0;  // DISPID 6
};
DECLARE_INTERFACE_ID(ITestThing, "5B0E6F4A-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_DISPINTERFACE_ID(_ITestThingEvents, "5B0E6F4B-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_CLASS_ID(TestThing, "5B0E6F4C-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_CLASS_ID(FailingThing, "5B0E6F4D-1C2D-4E3F-9A8B-7C6D5E4F3A21");
inline constexpr GUID LIBID_ComTestLib = MakeGuid("5B0E6F4E-1C2D-4E3F-9A8B-7C6D5E4F3A21");
inline constexpr GUID APPID_ComTest = MakeGuid("5B0E6F4F-1C2D-4E3F-9A8B-7C6D5E4F3A21");

// Counters the server keeps for the tests (exported as TestServerCounters).
struct TestServerCounters {
  int constructed;
  int final_constructs;
  int final_releases;
  int destroyed;
};
typedef TestServerCounters* (*TestServerCountersProc)();
