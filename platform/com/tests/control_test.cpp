// The control base in a container: in-place activation windowed and
// windowless, verbs, deactivation and close, the control's window and its
// messages, drawing, extent and persistence, quick activation, and the
// remaining OLE control interfaces.

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "control_fixture.h"
#include "server/test_server.h"
#include "standin/com.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "testing/control_container.h"

using hall::testing::ControlContainer;
using hall::testing::DispArg;
using Invalidation = ControlContainer::Invalidation;

namespace {

// Pixel values are 32-bit with alpha in the top byte; white, red and green are all fully opaque.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
// The site's rectangle, 60 by 40 in host client coordinates.
const RECT kPlace = {10, 20, 70, 60};

// Every pixel of the image is `colour`.
::testing::AssertionResult AllPixels(const standin::gdi::Image& image, uint32_t colour) {
  // An empty image fails, so a control that drew nothing cannot pass.
  if (image.Empty()) return ::testing::AssertionFailure() << "no pixels";
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) != colour) {
        // Stops at the first pixel that differs and reports its value in hex together with its
        // coordinates.
        return ::testing::AssertionFailure() << std::hex << image.At(x, y) << " at (" << std::dec << x << ", " << y
                                             << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// An advise sink that counts what it is told.
struct CountingSink : IAdviseSink {
  // How many calls of each kind this sink has received; the tests read these after triggering a
  // change.
  int data_changes = 0, view_changes = 0, closes = 0;
  // Starts at 0 because the sink lives on the stack. The tests expect refs back at 0 to show the
  // control released every reference it took.
  ULONG refs = 0;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IAdviseSink) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override { ++data_changes; }
  void OnViewChange(DWORD, LONG) override { ++view_changes; }
  void OnRename(IUnknown*) override {}
  void OnSave() override {}
  void OnClose() override { ++closes; }
};

class ControlTest : public ControlFixture {
 protected:
  static void Create(ControlContainer& c) { ASSERT_EQ(c.Create(L"ComTest.TestControl"), S_OK); }
};

TEST_F(ControlTest, WindowedActivationMakesAChildWindowThatDeactivationDestroys) {
  ControlContainer c;
  Create(c);
  // The control has a window only while it is in place.
  EXPECT_EQ(c.ControlWindow(), nullptr) << "no window before activation";
  ASSERT_EQ(c.Activate(kPlace), S_OK);
  EXPECT_TRUE(c.SiteInPlaceActive());
  EXPECT_FALSE(c.SiteWindowless());
  EXPECT_FALSE(c.SiteUIActive());
  HWND window = c.ControlWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), c.HostWindow());
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
  EXPECT_TRUE(Same(RectInHost(window, c.HostWindow()), kPlace));
  standin::win32::PumpUntilIdle();
  // The control's window paints the whole control red in a single paint. Host pixel (5, 5), left
  // of and above kPlace, stays white.
  EXPECT_TRUE(AllPixels(c.ControlPicture(), kRed)) << "its window paints it";
  EXPECT_EQ(c.ControlWindowPaints().size(), 1u);
  EXPECT_EQ(c.Picture().At(5, 5), kWhite);

  // The container moves it.
  const RECT moved = {30, 40, 50, 50};
  // Move sets the new place: (35, 45) lies inside the new rectangle, while (15, 25) lies only
  // inside the old one.
  ASSERT_EQ(c.Move(moved), S_OK);
  EXPECT_TRUE(Same(RectInHost(window, c.HostWindow()), moved));
  standin::win32::PumpUntilIdle();
  EXPECT_EQ(c.Picture().At(35, 45), kRed);
  EXPECT_EQ(c.Picture().At(15, 25), kWhite) << "the old place shows the host again";
  // Its window's messages reach the control.
  EXPECT_EQ(SendMessageA(window, kTestControlMessage, 0, 0), kTestControlAnswer);

  ASSERT_EQ(c.Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(c.SiteInPlaceActive()) << "the site was told";
  EXPECT_EQ(c.ControlWindow(), nullptr);
  // A second deactivation of an inactive control is accepted and does nothing.
  EXPECT_EQ(c.Deactivate(), S_OK) << "deactivating again does nothing";

  ASSERT_EQ(c.Activate(kPlace), S_OK);
  HWND again = c.ControlWindow();
  EXPECT_TRUE(IsWindow(again)) << "a new window on reactivation";
  // Close must also take down the in-place window.
  ASSERT_EQ(c.Close(), S_OK);
  EXPECT_FALSE(IsWindow(again));
  EXPECT_FALSE(c.SiteInPlaceActive());
  c.Destroy();
  // After Destroy the control holds no reference to the site.
  EXPECT_EQ(c.SiteReferences(), 0);
}

TEST_F(ControlTest, WindowlessActivationDrawsThroughTheContainer) {
  ControlContainer c;
  Create(c);
  ASSERT_EQ(c.Activate(kPlace, ControlContainer::Activation::Windowless), S_OK);
  EXPECT_TRUE(c.SiteInPlaceActive());
  EXPECT_TRUE(c.SiteWindowless());
  // Windowless, the control has no window of its own. Drawing goes through the container, which
  // records at least one draw.
  EXPECT_EQ(c.ControlWindow(), nullptr);
  standin::win32::PumpUntilIdle();
  EXPECT_GE(c.WindowlessDraws(), 1);
  EXPECT_TRUE(AllPixels(c.ControlPicture(), kRed));

  // Messages come through the container.
  auto windowless = c.Query<IOleInPlaceObjectWindowless>();
  LRESULT result = 0;
  EXPECT_EQ(windowless->OnWindowMessage(kTestControlMessage, 0, 0, &result), S_OK);
  EXPECT_EQ(result, kTestControlAnswer);
  // S_FALSE marks a message the control did not handle. The count read next is 1, so only the
  // handled message was counted.
  EXPECT_EQ(windowless->OnWindowMessage(WM_MOUSEMOVE, 0, 0, &result), S_FALSE) << "not handled";
  VARIANT messages;
  ASSERT_EQ(c.Call(L"Messages", {}, &messages, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(messages.lVal, 1);

  // A change asks the site to invalidate the whole control, with erasing.
  c.ClearRecords();
  // Setting the colour while windowless goes through the site's invalidation exactly once,
  // covering the whole control and asking for an erase.
  ASSERT_EQ(c.Call(L"Colour", {DispArg(LONG{0x00FF00})}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  ASSERT_EQ(c.Invalidations().size(), 1u);
  EXPECT_EQ(c.Invalidations()[0].path, Invalidation::Path::SiteInvalidate);
  EXPECT_TRUE(c.Invalidations()[0].whole);
  EXPECT_TRUE(c.Invalidations()[0].erase);
  standin::win32::PumpUntilIdle();
  EXPECT_TRUE(AllPixels(c.ControlPicture(), kGreen));

  // Drawn without bounds: at its position.
  auto view = c.Query<IViewObject>();
  HDC screen = GetDC(nullptr);
  // Null bounds are accepted here because a windowless in-place control draws at its own position.
  // Outside that state the same call is refused with E_INVALIDARG.
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, screen, nullptr, nullptr, nullptr, 0), S_OK);
  ReleaseDC(nullptr, screen);

  ASSERT_EQ(c.Deactivate(), S_OK);
  EXPECT_FALSE(c.SiteInPlaceActive());
  // Once the control is deactivated, the windowless message path answers E_UNEXPECTED.
  EXPECT_EQ(windowless->OnWindowMessage(kTestControlMessage, 0, 0, &result), E_UNEXPECTED);

  // A window-only control takes a window even where it could go without.
  ControlContainer only;
  Create(only);
  // With WindowOnly set, the control takes a window even though the site offers windowless
  // activation.
  ASSERT_EQ(only.Call(L"WindowOnly", {DispArg(1)}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  ASSERT_EQ(only.Activate(kPlace, ControlContainer::Activation::Windowless), S_OK);
  EXPECT_FALSE(only.SiteWindowless());
  EXPECT_NE(only.ControlWindow(), nullptr);
}

TEST_F(ControlTest, VerbsActivateAsTheyShould) {
  // Each verb row gives the expected HRESULT and the expected site state afterwards.
  struct {
    const char* what;
    LONG verb;
    HRESULT hr;
    bool active;
    bool ui_active;
  } cases[] = {
      {"primary", OLEIVERB_PRIMARY, S_OK, true, true},
      {"show", OLEIVERB_SHOW, S_OK, true, false},
      {"in-place activate", OLEIVERB_INPLACEACTIVATE, S_OK, true, false},
      {"UI activate", OLEIVERB_UIACTIVATE, S_OK, true, true},
      {"open", OLEIVERB_OPEN, E_NOTIMPL, false, false},
      {"properties", OLEIVERB_PROPERTIES, E_NOTIMPL, false, false},
      {"discard undo state", OLEIVERB_DISCARDUNDOSTATE, S_OK, false, false},
      {"hide before activation", OLEIVERB_HIDE, S_OK, false, false},
      {"a verb the control lacks", 7, OLEOBJ_S_INVALIDVERB, true, true},
      {"an unknown negative verb", -20, E_NOTIMPL, false, false},
  };
  // A fresh container per row keeps the cases apart. An unknown positive verb returns
  // OLEOBJ_S_INVALIDVERB yet still activates the control fully, while an unknown negative verb
  // gives E_NOTIMPL.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ControlContainer c;
    Create(c);
    EXPECT_EQ(c.Activate(kPlace, ControlContainer::Activation::Windowed, k.verb), k.hr);
    EXPECT_EQ(c.SiteInPlaceActive(), k.active);
    EXPECT_EQ(c.SiteUIActive(), k.ui_active);
    // The frame's active object is set exactly while the control is UI active.
    EXPECT_EQ(c.ActiveObject() != nullptr, k.ui_active) << "the frame knows the active object";
    EXPECT_EQ(c.ControlWindow() != nullptr, k.active);
    if (k.ui_active) {
      // UI deactivation drops the UI state and the frame's active object but leaves the control in
      // place.
      ASSERT_EQ(c.Query<IOleInPlaceObject>()->UIDeactivate(), S_OK);
      EXPECT_FALSE(c.SiteUIActive());
      EXPECT_EQ(c.ActiveObject(), nullptr);
      EXPECT_TRUE(c.SiteInPlaceActive()) << "still in place";
    }
  }

  ControlContainer c;
  Create(c);
  ASSERT_EQ(c.Activate(kPlace), S_OK);
  HWND window = c.ControlWindow();
  // Hide keeps the control in place and its window alive, only hidden; activating again shows that
  // same window.
  ASSERT_EQ(c.Query<IOleObject>()->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(c.SiteInPlaceActive());
  ASSERT_EQ(c.Activate(kPlace), S_OK);
  EXPECT_TRUE(IsWindowVisible(window)) << "shown again, the same window";

  // No client site, no activation.
  ControlContainer bare;
  Create(bare);
  auto object = bare.Query<IOleObject>();
  // Without a client site, in-place activation returns E_UNEXPECTED.
  ASSERT_EQ(object->SetClientSite(nullptr), S_OK);
  EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, &kPlace), E_UNEXPECTED);
  // With the client site removed and the view sink cleared, the control must hold no reference to
  // the site.
  ASSERT_EQ(bare.Query<IViewObject>()->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
  EXPECT_EQ(bare.SiteReferences(), 0) << "the client site was let go";
}

TEST_F(ControlTest, FinalReleaseWhileActiveTakesDownTheWindowAndTellsTheSite) {
  for (bool windowless : {false, true}) {
    SCOPED_TRACE(windowless ? "windowless" : "windowed");
    ControlContainer c;
    Create(c);
    ASSERT_EQ(c.Activate(kPlace,
                         windowless ? ControlContainer::Activation::Windowless : ControlContainer::Activation::Windowed,
                         OLEIVERB_PRIMARY),
              S_OK);
    HWND window = c.ControlWindow();
    // final_releases comes from the module's counters; Drop must cause exactly one final release.
    int releases = counters_->final_releases;
    c.Drop();
    EXPECT_EQ(counters_->final_releases, releases + 1);
    EXPECT_FALSE(c.SiteInPlaceActive());
    EXPECT_FALSE(c.SiteUIActive());
    // Only windowed activation created a window, and after the final release that window must be
    // gone. The site must also have been told it is neither in place nor UI active.
    EXPECT_EQ(window != nullptr, !windowless);
    EXPECT_FALSE(window && IsWindow(window));
    EXPECT_EQ(c.SiteReferences(), 0) << "the control let go of every site";
  }
}

TEST_F(ControlTest, AWindowDestroyedWithItsParentIsForgotten) {
  ControlContainer c;
  Create(c);
  ASSERT_EQ(c.Activate(kPlace), S_OK);
  HWND window = c.ControlWindow();
  DestroyWindow(c.HostWindow());
  EXPECT_FALSE(IsWindow(window));
  // The control forgets its window once the parent's destruction destroys it. Redraw then has
  // nothing to invalidate and still succeeds.
  EXPECT_EQ(c.ControlWindow(), nullptr);
  ASSERT_EQ(c.Call(L"Redraw"), S_OK) << "nothing to invalidate any more";
  c.Destroy();
  EXPECT_EQ(c.SiteReferences(), 0);
}

TEST_F(ControlTest, QuickActivationConnectsTheSinks) {
  ControlContainer c;
  QACONTROL answer{};
  ASSERT_EQ(c.CreateQuick(L"ComTest.TestControl", &answer), S_OK);
  // Quick activation fills answer. The size, misc status and view status are checked, and a
  // non-zero event cookie shows the event sink was connected.
  EXPECT_EQ(answer.cbSize, sizeof(QACONTROL));
  EXPECT_EQ(answer.dwMiscStatus, kTestControlMiscStatus);
  EXPECT_EQ(answer.dwViewStatus, static_cast<DWORD>(VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE));
  EXPECT_NE(answer.dwEventCookie, 0u);
  ASSERT_EQ(c.Call(L"Redraw"), S_OK);
  // Redraw raises event 1 with one argument, 0x0000FF, through the sink that quick activation
  // connected.
  ASSERT_EQ(c.Events().size(), 1u);
  EXPECT_EQ(c.Events()[0].id, 1);
  ASSERT_EQ(c.Events()[0].args.size(), 1u);
  EXPECT_EQ(c.Events()[0].args[0].Value().lVal, 0x0000FF);
  ASSERT_EQ(c.Invalidations().size(), 1u) << "the advise sink hears of the change";
  // Because the control is not in place, the change reaches the container through the advise
  // sink's view change rather than through site invalidation.
  EXPECT_EQ(c.Invalidations()[0].path, Invalidation::Path::ViewChange);
  ASSERT_EQ(c.Activate(kPlace), S_OK) << "the client site came with quick activation";
  c.Destroy();
  EXPECT_EQ(c.SiteReferences(), 0);
  // After Destroy, neither the site nor the sinks handed over by quick activation may still be
  // referenced.
  EXPECT_EQ(c.SinkReferences(), 0);

  // A separate container whose QACONTAINER keeps a cbSize of 0. The control rejects it with
  // E_INVALIDARG even though its QACONTROL size is set.
  auto bad = [&] {
    ControlContainer q;
    EXPECT_EQ(q.Create(L"ComTest.TestControl"), S_OK);
    QACONTAINER container{};
    QACONTROL control{};
    control.cbSize = sizeof(control);
    return q.Query<IQuickActivate>()->QuickActivate(&container, &control);
  };
  EXPECT_EQ(bad(), E_INVALIDARG) << "a container structure without its size";
}

TEST_F(ControlTest, ExtentAutoSizeAndPersistence) {
  ControlContainer c;
  Create(c);
  auto object = c.Query<IOleObject>();
  SIZEL size{};
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  // The default extent of the content aspect is 5080 by 5080; any other aspect gives
  // DV_E_DVASPECT.
  EXPECT_EQ(size.cx, 5080);
  EXPECT_EQ(size.cy, 5080);
  EXPECT_EQ(object->GetExtent(DVASPECT_ICON, &size), DV_E_DVASPECT);

  // A new extent: recomposed on resize, so data and view sinks hear of it.
  CountingSink sink;
  DWORD connection = 0;
  // A data advise with no format. The sink is counted when SetExtent changes the extent.
  ASSERT_EQ(c.Query<IDataObject>()->DAdvise(nullptr, 0, &sink, &connection), S_OK);
  auto persist = c.Query<IPersistStreamInit>();
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  SIZEL wanted{1000, 2000};
  c.ClearRecords();
  // One new extent produces one data change and one invalidation, and marks the control dirty.
  ASSERT_EQ(object->SetExtent(DVASPECT_CONTENT, &wanted), S_OK);
  EXPECT_EQ(sink.data_changes, 1);
  EXPECT_EQ(c.Invalidations().size(), 1u);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  ASSERT_EQ(c.Query<IQuickActivate>()->GetContentExtent(&size), S_OK);
  EXPECT_EQ(size.cx, 1000);
  EXPECT_EQ(size.cy, 2000);
  ASSERT_EQ(c.Query<IDataObject>()->DUnadvise(connection), S_OK);
  // A second unadvise of the same connection finds nothing. The sink's refs back at 0 show the
  // control released it.
  EXPECT_EQ(c.Query<IDataObject>()->DUnadvise(connection), OLE_E_NOCONNECTION);
  EXPECT_EQ(sink.refs, 0u);

  // Saved: the version word and the extent, 32 bits little endian each.
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULARGE_INTEGER max{};
  ASSERT_EQ(persist->GetSizeMax(&max), S_OK);
  // Three 32-bit words make 12 bytes.
  EXPECT_EQ(max.QuadPart, 12u);
  // Saving with clearDirty TRUE resets the dirty state.
  ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  BYTE saved[16] = {};
  ULONG read = 0;
  // The buffer is larger than 12 bytes, so any extra written bytes would show up in read.
  stream->Read(saved, sizeof(saved), &read);
  // Little-endian words: 0x0710 is the version, and 0x03E8 = 1000 and 0x07D0 = 2000 are the
  // extent.
  const BYTE expected[12] = {0x10, 0x07, 0, 0, 0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0};
  ASSERT_EQ(read, 12u);
  EXPECT_EQ(std::vector<BYTE>(saved, saved + 12), std::vector<BYTE>(expected, expected + 12));

  // Loaded into another control.
  ControlContainer other;
  Create(other);
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(other.Query<IPersistStreamInit>()->Load(stream), S_OK);
  ASSERT_EQ(other.Query<IOleObject>()->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 1000);
  EXPECT_EQ(size.cy, 2000);
  stream->Release();
  // Short or newer data is refused.
  struct {
    const char* what;
    std::vector<BYTE> bytes;
  } refused[] = {
      {"short", {0x10, 0x07, 0, 0, 0xE8, 0x03}},
      {"a newer version", {0x11, 0x07, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
  };
  // The short input stops after the version and the width, and the second input has version
  // 0x0711, one above the saved 0x0710. Both fail with E_FAIL and leave the extent as loaded.
  for (const auto& r : refused) {
    IStream* s = SHCreateMemStream(r.bytes.data(), static_cast<UINT>(r.bytes.size()));
    EXPECT_EQ(other.Query<IPersistStreamInit>()->Load(s), E_FAIL) << r.what;
    s->Release();
  }
  ASSERT_EQ(other.Query<IOleObject>()->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 1000) << "unchanged";

  // An auto-sized control keeps its size.
  ASSERT_EQ(c.Call(L"AutoSize", {DispArg(1)}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  SIZEL other_size{3000, 3000};
  // With AutoSize on, any extent other than the control's own is refused, while its current 1000
  // by 2000 is accepted. The quick-activation path refuses in the same way.
  EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &other_size), E_FAIL);
  EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &wanted), S_OK) << "its own size is fine";
  EXPECT_EQ(c.Query<IQuickActivate>()->SetContentExtent(&other_size), E_FAIL);

  // Structured storage starts a control but keeps nothing of it.
  auto storage = c.Query<IPersistStorage>();
  // InitNew with no storage returns E_POINTER, yet the class ID is still reported.
  EXPECT_EQ(storage->InitNew(nullptr), E_POINTER);
  CLSID clsid;
  ASSERT_EQ(storage->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestControl);
}

TEST_F(ControlTest, ViewsAndTheRemainingInterfaces) {
  ControlContainer c;
  Create(c);
  auto view = c.Query<IViewObjectEx>();
  const RECT bounds = {0, 0, 10, 10};
  DWORD hit = 0;
  // (5, 5) is inside bounds, but (10, 5) sits on the right edge and counts as outside, so the
  // rectangle is half-open.
  ASSERT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &bounds, POINT{5, 5}, 0, &hit), S_OK);
  EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_HIT));
  ASSERT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &bounds, POINT{10, 5}, 0, &hit), S_OK);
  EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_OUTSIDE));
  const RECT overlapping = {8, 8, 20, 20}, apart = {10, 0, 20, 10};
  ASSERT_EQ(view->QueryHitRect(DVASPECT_CONTENT, &bounds, &overlapping, 0, &hit), S_OK);
  EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_HIT));
  // apart only touches bounds along x = 10, so it does not overlap, while overlapping shares the
  // square from (8, 8) to (10, 10).
  ASSERT_EQ(view->QueryHitRect(DVASPECT_CONTENT, &bounds, &apart, 0, &hit), S_OK);
  EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_OUTSIDE));
  DVEXTENTINFO integral{sizeof(DVEXTENTINFO), DVEXTENT_INTEGRAL, {0, 0}};
  SIZEL size{};
  EXPECT_EQ(view->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &integral, &size), E_NOTIMPL);
  RECT rect;
  // GetNaturalExtent is not implemented, and GetRect is refused while the control is not in place.
  EXPECT_EQ(view->GetRect(DVASPECT_CONTENT, &rect), E_NOTIMPL) << "not in place";

  // Drawing: the content aspect into the given bounds only.
  standin::gdi::Image image;
  // An 8 by 6 image with bounds {2, 1, 6, 4}: pixels with 2 <= x < 6 and 1 <= y < 4 must be red,
  // and every other pixel white.
  ASSERT_EQ(c.DrawToMemory(8, 6, {2, 1, 6, 4}, &image), S_OK);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      EXPECT_EQ(image.At(x, y), inside ? kRed : kWhite) << x << ", " << y;
    }
  }
  HDC screen = GetDC(nullptr);
  RECTL where = bounds;
  EXPECT_EQ(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, screen, &where, nullptr, nullptr, 0),
            DV_E_DVASPECT);
  // Without windowless activation, Draw needs bounds and returns E_INVALIDARG when given none.
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, screen, nullptr, nullptr, nullptr, 0),
            E_INVALIDARG) << "no bounds outside windowless activation";
  ReleaseDC(nullptr, screen);

  // The view's advise sink.
  CountingSink sink;
  ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, &sink), S_OK);
  IAdviseSink* got = nullptr;
  DWORD aspects = 0;
  // GetAdvise hands back the sink with a reference added, which is released right after.
  ASSERT_EQ(view->GetAdvise(&aspects, nullptr, &got), S_OK);
  EXPECT_EQ(got, &sink);
  EXPECT_EQ(aspects, static_cast<DWORD>(DVASPECT_CONTENT));
  got->Release();
  ASSERT_EQ(c.Call(L"Redraw"), S_OK);
  EXPECT_EQ(sink.view_changes, 1);
  // Clearing the view sink releases it, bringing refs back to 0.
  ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
  EXPECT_EQ(sink.refs, 0u);

  // The object's advise sinks hear of the close.
  auto object = c.Query<IOleObject>();
  DWORD connection = 0;
  ASSERT_EQ(object->Advise(&sink, &connection), S_OK);
  // Closing notifies each object advise sink once through OnClose.
  ASSERT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(sink.closes, 1);
  ASSERT_EQ(object->Unadvise(connection), S_OK);
  EXPECT_EQ(object->Unadvise(connection), OLE_E_NOCONNECTION);
  EXPECT_EQ(sink.refs, 0u);

  CLSID clsid;
  ASSERT_EQ(object->GetUserClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestControl);
  IEnumOLEVERB* verbs = nullptr;
  // OLE_S_USEREG tells the caller to take the verbs from the registry, so no enumerator is
  // expected.
  EXPECT_EQ(object->EnumVerbs(&verbs), OLE_S_USEREG);
  DWORD status = 0;
  ASSERT_EQ(view->GetViewStatus(&status), S_OK);
  EXPECT_EQ(status, static_cast<DWORD>(VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE));
  // cElems starts at 7 so the test can see the call write 0 pages.
  CAUUID pages{7, nullptr};
  ASSERT_EQ(c.Query<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
  EXPECT_EQ(pages.cElems, 0u);
  CONTROLINFO info{};
  ASSERT_EQ(c.Query<IOleControl>()->GetControlInfo(&info), S_OK);
  EXPECT_EQ(info.cAccel, 0);
  FORMATETC format{};
  STGMEDIUM medium{};
  // An empty FORMATETC matches no format the data object offers.
  EXPECT_EQ(c.Query<IDataObject>()->GetData(&format, &medium), DV_E_FORMATETC);
}

}  // namespace
