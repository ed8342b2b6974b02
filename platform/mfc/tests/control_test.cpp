// ActiveX controls in framework windows: creation through COM, in-place
// activation in the control's own window held by a CWnd, calls through
// IDispatch, and closing with the window or the object.

#include <afxdisp.h>
#include <objbase.h>

#include <string>

#include "mfc_test_support.h"
#include "standin/com.h"
#include "standin/gdi.h"
#include "test_server.h"

namespace {

using mfctest::FrameworkTest;
using mfctest::PumpFramework;

// The signature of the DLL's DllRegisterServer and DllCanUnloadNow exports.
typedef HRESULT (*ExportProc)();

// The ID the first test gives the control, checked through GetDlgCtrlID and the host's GetDlgItem.
constexpr UINT kControlId = 1234;
// kColour is read and written in the tests. A put of kMessages is expected to be refused, and a
// get of it returns how many messages the control has seen.
constexpr DISPID kColour = 1;
constexpr DISPID kMessages = 4;

class HostWnd : public CWnd {
 public:
  BOOL CreateHost() {
    return CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 120, nullptr, nullptr);
  }
};

class ControlTest : public FrameworkTest {
 protected:
  // The COM registry is reset before the DLL registers its classes. This must come before any
  // CreateControl call.
  void SetUp() override {
    FrameworkTest::SetUp();
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    module_ = LoadLibraryA("comtest.dll");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
    ASSERT_TRUE(host_.CreateHost());
  }
  // The host is destroyed and the framework pumped before DllCanUnloadNow is asked. That way any
  // control that outlived its window shows up as a failure.
  void TearDown() override {
    if (host_.m_hWnd) host_.DestroyWindow();
    PumpFramework();
    if (module_) {
      EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK) << "an object or lock was left behind";
      FreeLibrary(module_);
    }
    standin::com::ResetRegistry();
    FrameworkTest::TearDown();
  }
  ExportProc Export(const char* name) { return reinterpret_cast<ExportProc>(GetProcAddress(module_, name)); }
  // Keeps only the low 24 bits of the pixel read from the host window.
  uint32_t HostPixel(int x, int y) { return standin::gdi::ReadWindow(host_.m_hWnd).At(x, y) & 0xFFFFFF; }

  HMODULE module_ = nullptr;
  HostWnd host_;
};

TEST_F(ControlTest, TheControlLivesInAChildWindowThatTheObjectHolds) {
  CWnd control;
  ASSERT_TRUE(control.CreateControl(CLSID_TestControl, "ctl", WS_CHILD | WS_VISIBLE, CRect(10, 20, 60, 50), &host_,
                                    kControlId));
  ASSERT_NE(control.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(control.m_hWnd), &control);
  EXPECT_EQ(::GetParent(control.m_hWnd), host_.m_hWnd);
  EXPECT_EQ(control.GetDlgCtrlID(), static_cast<int>(kControlId));
  EXPECT_EQ(host_.GetDlgItem(kControlId), &control);
  EXPECT_TRUE(control.IsWindowVisible());
  CRect where;
  control.GetWindowRect(&where);
  host_.ScreenToClient(&where);
  EXPECT_EQ(where, CRect(10, 20, 60, 50));
  ASSERT_NE(control.GetControlUnknown(), nullptr);

  // It paints itself in its window.
  PumpFramework();
  // (30,30) lies inside the control's rectangle (10,20)-(60,50); (5,5) lies outside it.
  EXPECT_EQ(HostPixel(30, 30), 0xFF0000u);
  EXPECT_NE(HostPixel(5, 5), 0xFF0000u);

  // Messages of its window still reach the control behind the object.
  EXPECT_EQ(control.SendMessage(kTestControlMessage), kTestControlAnswer);
  LONG seen = 0;
  // A count of 1 shows the window message reached the control object itself.
  control.GetProperty(kMessages, VT_I4, &seen);
  EXPECT_EQ(seen, 1);
}

TEST_F(ControlTest, PropertiesAndMethodsGoThroughIDispatch) {
  CWnd control;
  // The control is created from its ProgID string, with a null window name.
  ASSERT_TRUE(control.CreateControl("ComTest.TestControl", nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &host_,
                                    7));
  LONG colour = 0;
  control.GetProperty(kColour, VT_I4, &colour);
  EXPECT_EQ(colour, 0x0000FF);
  control.SetProperty(kColour, VT_I4, static_cast<LONG>(0x00FF00));
  // InvokeHelper with DISPATCH_PROPERTYGET reads the same value that GetProperty does.
  control.InvokeHelper(kColour, DISPATCH_PROPERTYGET, VT_I4, &colour, nullptr);
  EXPECT_EQ(colour, 0x00FF00);
  CString text;
  // Asking for VT_BSTR converts the value to text. 0x00FF00 is 65280 in decimal.
  control.GetProperty(kColour, VT_BSTR, &text);
  EXPECT_EQ(std::string(text), "65280");
  PumpFramework();
  EXPECT_EQ(HostPixel(20, 20), 0x00FF00u);

  // A member the control lacks, or arguments it refuses, throw.
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
  } failures[] = {{"unknown member", 99, DISPATCH_METHOD}, {"put of a read-only property", kMessages, DISPATCH_PROPERTYPUT}};
  for (const Case& c : failures) {
    bool thrown = false;
    try {
      // Passes one VTS_I4 argument, 5.
      control.InvokeHelper(c.id, c.flags, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4), 5L);
    } catch (COleException* e) {
      // The case passes only when the exception carries a failing SCODE.
      thrown = FAILED(e->m_sc);
      e->Delete();
    }
    EXPECT_TRUE(thrown) << c.what;
  }
  // A plain window has no control to call.
  bool thrown = false;
  try {
    host_.GetProperty(kColour, VT_I4, &colour);
  } catch (COleException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST_F(ControlTest, ClassesThatAreNoControlsOrUnknownFail) {
  struct Case {
    const char* what;
    const char* cls;
  } cases[] = {{"not an OLE object", "ComTest.TestThing"},
               {"construction fails", "ComTest.FailingThing"},
               {"not registered", "{00000000-1111-2222-3333-444444444444}"},
               {"not a class name", "nonsense"}};
  for (const Case& c : cases) {
    CWnd control;
    // Each failure must leave neither a window nor a control unknown behind.
    EXPECT_FALSE(control.CreateControl(c.cls, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host_, 1)) << c.what;
    EXPECT_EQ(control.m_hWnd, nullptr) << c.what;
    EXPECT_EQ(control.GetControlUnknown(), nullptr) << c.what;
  }
  // No failed attempt may leave a child window in the host.
  EXPECT_EQ(::GetWindow(host_.m_hWnd, GW_CHILD), nullptr);
}

TEST_F(ControlTest, AHiddenControlAndTheWaysItGoes) {
  // Without WS_VISIBLE it stays hidden.
  CWnd hidden;
  ASSERT_TRUE(hidden.CreateControl(CLSID_TestControl, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &host_, 1));
  EXPECT_FALSE(hidden.IsWindowVisible());

  // DestroyWindow closes the control with its window.
  HWND first = hidden.m_hWnd;
  EXPECT_TRUE(hidden.DestroyWindow());
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_EQ(hidden.m_hWnd, nullptr);
  EXPECT_EQ(hidden.GetControlUnknown(), nullptr);

  // The object can hold a control again; this one goes with its parent's
  // window, before the object itself goes.
  CWnd second;
  ASSERT_TRUE(second.CreateControl(CLSID_TestControl, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host_, 2));
  // While the control is alive the DLL reports S_FALSE.
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_FALSE);
  // Destroying the parent takes the control window with it, clears the second object's members and
  // releases the control.
  host_.DestroyWindow();
  EXPECT_EQ(second.m_hWnd, nullptr);
  EXPECT_EQ(second.GetControlUnknown(), nullptr);
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK);
}

}  // namespace
