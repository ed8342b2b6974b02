// The Web Browser control stand-in in a container: created through COM,
// always in its own window, navigated and made silent through IDispatch,
// each call recorded.

#include <gtest/gtest.h>
#include <objbase.h>

#include "standin/com.h"
#include "standin/gdi.h"
#include "standin/shdocvw.h"
#include "standin/user32.h"
#include "testing/control_container.h"

using hall::testing::ControlContainer;
using hall::testing::DispArg;
using standin::shdocvw::BrowserCall;

namespace {

// Shape of the DLL exports called by name below.
typedef HRESULT (*ExportProc)();

class WebBrowserTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh COM registry and call record, then registers the control through
  // the DLL's own DllRegisterServer export so that CLSID and ProgID lookups resolve.
  void SetUp() override {
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    standin::shdocvw::Reset();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = LoadLibraryA("shdocvw.dll");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(reinterpret_cast<ExportProc>(GetProcAddress(module_, "DllRegisterServer"))(), S_OK);
  }
  // Messages are pumped before CoUninitialize so any queued releases run; after that no control
  // may be live and the DLL must agree to unload before it is freed.
  void TearDown() override {
    standin::win32::PumpUntilIdle();
    CoUninitialize();
    EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 0);
    EXPECT_EQ(reinterpret_cast<ExportProc>(GetProcAddress(module_, "DllCanUnloadNow"))(), S_OK);
    FreeLibrary(module_);
    standin::com::ResetRegistry();
  }
  HMODULE module_ = nullptr;
};

// Reads LocationURL through IDispatch; "?" stands for any answer that is not a string.
std::wstring LocationOf(ControlContainer& c) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(c.Call(standin::shdocvw::kDispLocationUrl, {}, &v, DISPATCH_PROPERTYGET), S_OK);
  std::wstring out = v.vt == VT_BSTR && v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : L"?";
  VariantClear(&v);
  return out;
}

TEST_F(WebBrowserTest, NavigatesAndGoesSilentInItsOwnWindow) {
  ControlContainer c(400, 200);
  ASSERT_EQ(c.Create(L"{8856F961-340A-11D0-A96B-00C04FD705A2}"), S_OK);
  // It refuses to go windowless.
  ASSERT_EQ(c.Activate(RECT{4, 4, 300, 150}, ControlContainer::Activation::Windowless), S_OK);
  // Asked for windowless activation, the control still sits in its own window.
  EXPECT_FALSE(c.SiteWindowless());
  ASSERT_NE(c.ControlWindow(), nullptr);
  // Before any Navigate the address is empty.
  EXPECT_EQ(LocationOf(c), L"");

  // Silent is put first, so it becomes the first record.
  ASSERT_EQ(c.Call(standin::shdocvw::kDispSilent, {DispArg(VARIANT{VT_BOOL, 0, 0, 0, {.boolVal = VARIANT_TRUE}})},
                   nullptr, DISPATCH_PROPERTYPUT),
            S_OK);
  VARIANT empty;
  VariantInit(&empty);
  VARIANT by_ref;
  VariantInit(&by_ref);
  // A by-reference VARIANT wrapping an empty one, passed for all four options, as CBrowserDialog
  // passes them.
  by_ref.vt = VT_BYREF | VT_VARIANT;
  by_ref.pvarVal = &empty;
  ASSERT_EQ(c.Call(standin::shdocvw::kDispNavigate,
                   {DispArg(L"file://\\opt\\hall\\ad/default_launch.htm"), DispArg(by_ref), DispArg(by_ref),
                    DispArg(by_ref), DispArg(by_ref)}),
            S_OK);
  EXPECT_EQ(LocationOf(c), L"file://\\opt\\hall\\ad/default_launch.htm");

  VARIANT silent;
  VariantInit(&silent);
  ASSERT_EQ(c.Call(standin::shdocvw::kDispSilent, {}, &silent, DISPATCH_PROPERTYGET), S_OK);
  // Accepts a VT_BOOL or any other non-zero form of true.
  EXPECT_NE(silent.vt == VT_BOOL ? silent.boolVal : silent.iVal, 0);

  const auto calls = standin::shdocvw::Calls();
  // Two records, the Silent put and the Navigate: property reads are not recorded.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, BrowserCall::Kind::SetSilent);
  EXPECT_TRUE(calls[0].silent);
  EXPECT_EQ(calls[1].kind, BrowserCall::Kind::Navigate);
  EXPECT_EQ(calls[1].url, "file://\\opt\\hall\\ad/default_launch.htm");
  EXPECT_EQ(calls[1].options, (std::vector<VARTYPE>{VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY}));
  // 1, because SetUp reset the numbering and this is the only control.
  EXPECT_EQ(calls[1].browser, 1);

  // It shows the address as text on white.
  standin::win32::PumpUntilIdle();
  const standin::gdi::Image picture = c.ControlPicture();
  ASSERT_FALSE(picture.Empty());
  // Near the bottom-right corner, away from the text, the control is white.
  EXPECT_EQ(picture.At(picture.width - 2, picture.height - 2), 0xFFFFFFFFu);
  int inked = 0;
  // The address drawn 6 pixels below the top leaves more than 20 non-white pixels in the top 30
  // rows.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < picture.width; ++x) inked += picture.At(x, y) != 0xFFFFFFFFu;
  }
  EXPECT_GT(inked, 20);
}

TEST_F(WebBrowserTest, NavigateTakesItsOptionsByValueToo) {
  ControlContainer c;
  // Created by ProgID rather than CLSID.
  ASSERT_EQ(c.Create(L"Shell.Explorer.2"), S_OK);
  // Options by value: a LONG arrives as VT_I4 and each string, even an empty one, as VT_BSTR.
  ASSERT_EQ(c.Call(standin::shdocvw::kDispNavigate,
                   {DispArg(L"http://127.0.0.1/a.htm"), DispArg(LONG{2}), DispArg(L"_self"), DispArg(L""),
                    DispArg(L"Referer: x\r\n")}),
            S_OK);
  const auto calls = standin::shdocvw::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].options, (std::vector<VARTYPE>{VT_I4, VT_BSTR, VT_BSTR, VT_BSTR}));
  EXPECT_EQ(LocationOf(c), L"http://127.0.0.1/a.htm");
}

TEST_F(WebBrowserTest, AnUnknownMemberFails) {
  ControlContainer c;
  ASSERT_EQ(c.Create(L"Shell.Explorer.2"), S_OK);
  // Names resolve to the Web Browser's DISPIDs.
  EXPECT_EQ(c.IdOfName(L"Navigate"), standin::shdocvw::kDispNavigate);
  EXPECT_EQ(c.Call(250, {}), DISP_E_MEMBERNOTFOUND);  // GoHome: not here
  // A failed call records nothing.
  EXPECT_TRUE(standin::shdocvw::Calls().empty());
}

}  // namespace
