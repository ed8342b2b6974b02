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

// A control over the control base: it fills its bounds with its colour.
struct ITestControl : IDispatch {
  virtual HRESULT get_Colour(ULONG* colour) = 0;   // DISPID 1, a COLORREF
  virtual HRESULT put_Colour(ULONG colour) = 0;    // DISPID 1: asks to be redrawn
  virtual HRESULT put_WindowOnly(LONG on) = 0;     // DISPID 2: before activation
  virtual HRESULT put_AutoSize(LONG on) = 0;       // DISPID 3
  virtual HRESULT get_Messages(LONG* count) = 0;   // DISPID 4: kTestControlMessage seen
  virtual HRESULT Redraw() = 0;                    // DISPID 5: fires OnRedraw(colour), asks to be redrawn
};
DECLARE_INTERFACE_ID(ITestControl, "5B0E6F50-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_DISPINTERFACE_ID(_ITestControlEvents, "5B0E6F51-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_CLASS_ID(TestControl, "5B0E6F52-1C2D-4E3F-9A8B-7C6D5E4F3A21");
// The message the test control answers (with kTestControlAnswer), in its
// window or windowless.
inline constexpr UINT kTestControlMessage = 0x0400 + 5;
inline constexpr LRESULT kTestControlAnswer = 42;
// Recompose on resize, inside-out, activate when visible, set client site first.
inline constexpr DWORD kTestControlMiscStatus = 0x1 | 0x80 | 0x100 | 0x20000;
// A composite control: its window is the module's dialog template
// kTestCompositeDialog (a static text kTestCompositeLabel inside).
struct ITestComposite : IDispatch {
  virtual HRESULT get_Messages(LONG* count) = 0;     // DISPID 1: kTestControlMessage seen
  virtual HRESULT get_InitDialogs(LONG* count) = 0;  // DISPID 2: WM_INITDIALOG seen
};
DECLARE_INTERFACE_ID(ITestComposite, "5B0E6F53-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_DISPINTERFACE_ID(_ITestCompositeEvents, "5B0E6F54-1C2D-4E3F-9A8B-7C6D5E4F3A21");
DECLARE_CLASS_ID(TestComposite, "5B0E6F55-1C2D-4E3F-9A8B-7C6D5E4F3A21");
// The same over a dialog template the module does not have.
DECLARE_CLASS_ID(TestCompositeMissing, "5B0E6F56-1C2D-4E3F-9A8B-7C6D5E4F3A21");
inline constexpr WORD kTestCompositeDialog = 201;
inline constexpr WORD kTestCompositeMissingDialog = 299;
inline constexpr int kTestCompositeLabel = 1001;
// The template's size in dialog units, with "MS Sans Serif" 8.
inline constexpr short kTestCompositeWidth = 120;
inline constexpr short kTestCompositeHeight = 60;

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
