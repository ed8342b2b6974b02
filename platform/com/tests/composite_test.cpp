// Composite controls: the control's window is a dialog made from its
// module's template, activated window-only whatever the site offers, with
// the control's handlers in front of the dialog manager's defaults; a
// template the module lacks fails activation; and the full set of control
// interfaces, IObjectSafety last, answers as a scripting host expects.

#include <gtest/gtest.h>
#include <objbase.h>
#include <objsafe.h>

#include <string>
#include <vector>

#include "control_fixture.h"
#include "server/test_server.h"
#include "standin/com.h"
#include "standin/user32.h"
#include "testing/control_container.h"

using hall::testing::ControlContainer;

namespace {

// The site's rectangle, 180 by 100 in host client coordinates, which differs from the template's
// own size.
const RECT kPlace = {10, 20, 190, 120};

// Reads an I4 property through IDispatch. Any other result type yields -1, so the caller's
// comparison fails. v is not cleared because only integers are expected.
LONG PropertyOf(ControlContainer& c, const wchar_t* name) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(c.Call(name, {}, &v, DISPATCH_PROPERTYGET), S_OK) << name;
  return v.vt == VT_I4 ? v.lVal : -1;
}

using CompositeTest = ControlFixture;

TEST_F(CompositeTest, ItsWindowIsTheModulesDialogEvenWhereWindowlessIsOffered) {
  ControlContainer c;
  ASSERT_EQ(c.Create(CLSID_TestComposite), S_OK);
  ASSERT_EQ(c.Activate(kPlace, ControlContainer::Activation::Windowless), S_OK);
  EXPECT_TRUE(c.SiteInPlaceActive());
  // The site offered windowless activation, yet the control went in place with a window of its
  // own.
  EXPECT_FALSE(c.SiteWindowless()) << "a composite control is window-only";
  HWND window = c.ControlWindow();
  ASSERT_NE(window, nullptr);
  char cls[32] = "";
  GetClassNameA(window, cls, sizeof cls);
  // "#32770" is the system dialog window class.
  EXPECT_STREQ(cls, "#32770");
  EXPECT_EQ(GetParent(window), c.HostWindow());
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
  EXPECT_TRUE(Same(RectInHost(window, c.HostWindow()), kPlace)) << "placed where the site says, not at its template size";
  // The template's controls are in it.
  HWND label = GetDlgItem(window, kTestCompositeLabel);
  ASSERT_NE(label, nullptr);
  char text[32] = "";
  GetWindowTextA(label, text, sizeof text);
  EXPECT_STREQ(text, "composite");
  EXPECT_EQ(PropertyOf(c, L"InitDialogs"), 1);

  // The control answers first; the rest gets the dialog manager's defaults.
  EXPECT_EQ(SendMessageA(window, kTestControlMessage, 0, 0), kTestControlAnswer);
  EXPECT_EQ(PropertyOf(c, L"Messages"), 1);
  EXPECT_EQ(SendMessageA(window, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));

  ASSERT_EQ(c.Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(c.ControlWindow(), nullptr);
  // Activated again, it makes a new dialog.
  ASSERT_EQ(c.Activate(kPlace), S_OK);
  EXPECT_NE(c.ControlWindow(), nullptr);
  // The count rising to 2 shows the dialog was built again rather than reused.
  EXPECT_EQ(PropertyOf(c, L"InitDialogs"), 2);
}

TEST_F(CompositeTest, ATemplateTheModuleLacksFailsActivationAndLeavesNoWindow) {
  // The window count is taken before the container exists, so afterwards only the host window may
  // be added.
  const size_t windows = standin::win32::LiveWindowCount();
  ControlContainer c;
  ASSERT_EQ(c.Create(CLSID_TestCompositeMissing), S_OK);
  // The module has no template for this class, so dialog creation fails and activation returns
  // E_FAIL.
  EXPECT_EQ(c.Activate(kPlace), E_FAIL);
  EXPECT_FALSE(c.SiteInPlaceActive()) << "the site was told it is not active after all";
  EXPECT_EQ(c.ControlWindow(), nullptr);
  EXPECT_EQ(standin::win32::LiveWindowCount(), windows + 1) << "only the host window";
}

TEST_F(CompositeTest, ADialogDestroyedWithItsHostIsForgotten) {
  auto c = std::make_unique<ControlContainer>();
  ASSERT_EQ(c->Create(CLSID_TestComposite), S_OK);
  ASSERT_EQ(c->Activate(kPlace), S_OK);
  HWND window = c->ControlWindow();
  ASSERT_NE(window, nullptr);
  // Destroying the host takes its child dialog with it, and the control must notice and drop its
  // handle.
  DestroyWindow(c->HostWindow());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(c->ControlWindow(), nullptr) << "the control no longer names a dead window";
  // Resetting here, before TearDown runs, lets DllCanUnloadNow find no object left.
  c.reset();  // closes and releases the control
}

TEST_F(CompositeTest, AnswersTheFullControlInterfaceSetWithObjectSafetyForUntrustedCallers) {
  ControlContainer c;
  ASSERT_EQ(c.Create(L"ComTest.TestComposite"), S_OK);
  const std::vector<std::pair<const char*, IID>> interfaces = {
      {"ITestComposite", IID_ITestComposite},
      {"IDispatch", IID_IDispatch},
      {"IViewObjectEx", IID_IViewObjectEx},
      {"IViewObject2", IID_IViewObject2},
      {"IViewObject", IID_IViewObject},
      {"IOleInPlaceObjectWindowless", IID_IOleInPlaceObjectWindowless},
      {"IOleInPlaceObject", IID_IOleInPlaceObject},
      {"IOleWindow", IID_IOleWindow},
      {"IOleInPlaceActiveObject", IID_IOleInPlaceActiveObject},
      {"IOleControl", IID_IOleControl},
      {"IOleObject", IID_IOleObject},
      {"IPersistStreamInit", IID_IPersistStreamInit},
      {"IPersist", IID_IPersist},
      {"IConnectionPointContainer", IID_IConnectionPointContainer},
      {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages},
      {"IQuickActivate", IID_IQuickActivate},
      {"IPersistStorage", IID_IPersistStorage},
      {"IDataObject", IID_IDataObject},
      {"IProvideClassInfo", IID_IProvideClassInfo},
      {"IProvideClassInfo2", IID_IProvideClassInfo2},
      {"IObjectSafety", IID_IObjectSafety},
  };
  // Every listed interface must be answered. Each pointer taken is released at once so the
  // module's reference count stays balanced.
  for (const auto& [name, iid] : interfaces) {
    IUnknown* p = nullptr;
    EXPECT_EQ(c.Control()->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK) << name;
    if (p) p->Release();
  }

  atl::ComPtr<IObjectSafety> safety = c.Query<IObjectSafety>();
  ASSERT_TRUE(safety);
  struct Case {
    const char* name;
    IID iid;
    DWORD mask, enabled;
    HRESULT get, set;
  };
  // Setting options succeeds only for safe-for-untrusted-callers on the control's own interface.
  // Asking for untrusted data, or for mask 3 (both bits), fails with E_FAIL. An interface the
  // object lacks gives E_NOINTERFACE for both the get and the set.
  const Case cases[] = {
      {"own interface, untrusted callers", IID_ITestComposite, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
       INTERFACESAFE_FOR_UNTRUSTED_CALLER, S_OK, S_OK},
      {"IDispatch, untrusted data", IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_DATA, INTERFACESAFE_FOR_UNTRUSTED_DATA,
       S_OK, E_FAIL},
      {"IPersistStreamInit, both", IID_IPersistStreamInit, 3, 3, S_OK, E_FAIL},
      {"an interface it lacks", IID_IClassFactory, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
       INTERFACESAFE_FOR_UNTRUSTED_CALLER, E_NOINTERFACE, E_NOINTERFACE},
  };
  for (const Case& k : cases) {
    // Both outputs start at 99 so that an output the call left untouched would fail the check.
    DWORD supported = 99, enabled = 99;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(k.iid, &supported, &enabled), k.get) << k.name;
    if (k.get == S_OK) {
      // Whatever interface is asked about, only INTERFACESAFE_FOR_UNTRUSTED_CALLER is reported as
      // supported.
      EXPECT_EQ(supported, static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER)) << k.name;
    }
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(k.iid, k.mask, k.enabled), k.set) << k.name;
  }
}

}  // namespace
