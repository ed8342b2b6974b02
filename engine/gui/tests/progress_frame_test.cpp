// ProgressBar and FrameWindow: progress and its events, the bar cut to the
// progress in pixels, the nine parts of a frame and their regions in
// pixels, parts never loaded, narrow windows, and copies.

#include <cmath>
#include <limits>

#include "sprocade/frame_window.h"
#include "sprocade/progress_bar.h"
#include "widget_fixture.h"

namespace {

using namespace guitest;

// Colours of the background, bar and foreground pictures.
constexpr uint32_t kGrey = 0xFF404040;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kYellow = 0xFFFFFF00;

// ---- ProgressBar -------------------------------------------------------------------------------

class ProgressBarTest : public WidgetTest {
 protected:
  // The base SetUp runs first, because the bar is made through the manager it provides.
  void SetUp() override {
    WidgetTest::SetUp();
    bar_ = Make<ProgressBar>("bar", Rect(100, 100, 220, 120));
    ASSERT_NE(bar_, nullptr);
    // Each event with the progress at that moment.
    for (const std::string* event : {&ProgressBar::EventProgressChanged, &ProgressBar::EventProgressDone}) {
      // Subscribed globally under the "ProgressBar/" prefix. The window in the arguments is the
      // bar that fired.
      GlobalEventSet::getSingleton().subscribeEvent(
          "ProgressBar/" + *event, Slot([event](const EventArgs& args) {
            auto* bar = static_cast<ProgressBar*>(static_cast<const WindowEventArgs&>(args).window);
            // to_string gives six decimals, cut here to four characters: 0.9999 prints as
            // "0.999900" and logs "0.99", while 1 logs "1.00".
            Log().push_back(*event + " " + std::to_string(bar->GetProgress()).substr(0, 4));
            return false;
          }));
    }
  }

  // The background (120 x 20 grey), the bar (100 x 10 red) at (10, 5) and
  // the foreground (a yellow 5 x 5 corner).
  void LoadImages() {
    // Writes the three pictures and loads each whole (no source rectangle) into its part. The bar
    // is then put 10 right and 5 down inside the background.
    WritePicture("back.png", Solid(120, 20, kGrey));
    WritePicture("bar.png", Solid(100, 10, kRed));
    WritePicture("front.png", Solid(5, 5, kYellow));
    EXPECT_TRUE(bar_->LoadImage("back.png", ProgressBar::BackgroundPart, nullptr));
    EXPECT_TRUE(bar_->LoadImage("bar.png", ProgressBar::BarPart, nullptr));
    EXPECT_TRUE(bar_->LoadImage("front.png", ProgressBar::ForegroundPart, nullptr));
    bar_->SetOffset(10, 5);
  }
  // What a bar at (x, y) at that progress looks like.
  static Image Expected(float x, float y, int filled) {
    // Layers go background, then bar cut to the filled pixels, then foreground corner. At progress
    // 0.5, filled is 50, so red spans x + 10 to x + 60.
    return Painted({{Rect(x, y, x + 120, y + 20), kGrey},
                    {Rect(x + 10, y + 5, x + 10 + static_cast<float>(filled), y + 15), kRed},
                    {Rect(x, y, x + 5, y + 5), kYellow}});
  }

  ProgressBar* bar_ = nullptr;
};

TEST_F(ProgressBarTest, ProgressIsClampedAndFiresItsEvents) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float from;
    std::function<void(ProgressBar&)> change;
    float progress;
    const char* log;
  };
  // Each case starts from its own progress. "1 again" shows that setting an unchanged value fires
  // nothing, and NaN is clamped to 0 like a negative value.
  const Case cases[] = {
      {"above 1", 0.0f, [](ProgressBar& b) { b.SetProgress(1.5f); }, 1.0f, "ProgressChanged 1.00,ProgressDone 1.00"},
      {"1 again", 1.0f, [](ProgressBar& b) { b.SetProgress(1.0f); }, 1.0f, ""},
      {"below 0", 0.5f, [](ProgressBar& b) { b.SetProgress(-0.2f); }, 0.0f, "ProgressChanged 0.00"},
      {"not a number", 0.5f, [nan](ProgressBar& b) { b.SetProgress(nan); }, 0.0f, "ProgressChanged 0.00"},
      {"adjusted to the end", 0.75f, [](ProgressBar& b) { b.AdjustProgress(0.25f); }, 1.0f,
       "ProgressChanged 1.00,ProgressDone 1.00"},
      {"just below the end", 0.5f, [](ProgressBar& b) { b.AdjustProgress(0.4999f); }, 0.9999f,
       "ProgressChanged 0.99"},
      {"a step", 0.5f,
       [](ProgressBar& b) {
         b.SetStepSize(0.25f);
         b.Step();
       },
       0.75f, "ProgressChanged 0.75"},
  };
  for (const Case& c : cases) {
    bar_->SetProgress(c.from);
    // Drops the events of moving to the starting value, so only the change itself is logged.
    TakeLog();
    c.change(*bar_);
    EXPECT_FLOAT_EQ(bar_->GetProgress(), c.progress) << c.name;
    EXPECT_EQ(TakeLog(), c.log) << c.name;
  }
  // The step size set in the last case is kept.
  EXPECT_FLOAT_EQ(bar_->GetStep(), 0.25f);
}

TEST_F(ProgressBarTest, TheBarShowsItsShareOfItsImage) {
  LoadImages();
  for (float progress : {0.0f, 0.5f, 0.37f, 1.0f}) {
    bar_->SetProgress(progress);
    // The filled width is 100 times the progress, truncated to whole pixels.
    EXPECT_TRUE(SameRgb(Frame(), Expected(100, 100, static_cast<int>(100 * progress)))) << progress;
  }
  // The bar's own children are not drawn, nor is a hidden bar.
  Probe* child = MakeProbe("child", bar_, Rect(300, 300, 310, 310), 0xFF00FF00);
  EXPECT_TRUE(SameRgb(Frame(), Expected(100, 100, 100)));
  bar_->RemoveChildWindow(child);
  bar_->hide();
  EXPECT_EQ(Lit(Frame()), 0);
}

TEST_F(ProgressBarTest, OnlyItsThreePartsLoad) {
  WritePicture("bar.png", Solid(100, 10, kRed));
  // 3 and -1 lie outside the three parts and are refused; with nothing loaded, a full bar draws
  // nothing.
  EXPECT_FALSE(bar_->LoadImage("bar.png", static_cast<ProgressBar::ProgressBarPart>(3), nullptr));
  EXPECT_FALSE(bar_->LoadImage("bar.png", static_cast<ProgressBar::ProgressBarPart>(-1), nullptr));
  bar_->SetProgress(1);
  EXPECT_EQ(Lit(Frame()), 0);
  // A part of the image only.
  const Rect left_half(0, 0, 50, 10);
  // Only the left 50 x 10 of the picture is used. At 0.5 the bar is 25 pixels, drawn from the
  // bar's corner because no offset was set.
  EXPECT_TRUE(bar_->LoadImage("bar.png", ProgressBar::BarPart, &left_half));
  bar_->SetProgress(0.5f);
  EXPECT_TRUE(SameRgb(Frame(), Painted({{Rect(100, 100, 125, 110), kRed}})));
}

TEST_F(ProgressBarTest, ItIsNotUpdatedNorAreItsChildren) {
  Probe* child = MakeProbe("child", bar_, Rect(0, 0, 1, 1));
  // Both recorders must stay silent through an update.
  WatchWindow(*bar_, {Window::EventWindowUpdated});
  WatchWindow(*child, {Window::EventWindowUpdated});
  ui_->Update(0.1f);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(ProgressBarTest, ACopyHasImagesOfItsOwn) {
  LoadImages();
  bar_->SetProgress(0.5f);
  // The copy lives outside the manager. The original is destroyed and a frame rendered before the
  // copy draws at (300, 200), where it must match Expected for progress 0.5.
  auto copy = std::make_unique<ProgressBar>(*bar_);
  EXPECT_FLOAT_EQ(copy->GetProgress(), 0.5f);
  Windows().destroyWindow(bar_);
  ui_->Render();
  copy->SetPosition(Vector2(300, 200));
  EXPECT_TRUE(SameRgb(Frame([&] { copy->Render(); }), Expected(300, 200, 50)));
}

// ---- FrameWindow ---------------------------------------------------------------------------------

constexpr uint32_t kPartColours[9] = {0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF008080,
                                      0xFF800080, 0xFFC00000, 0xFF00C000, 0xFF0000C0};

class FrameWindowTest : public WidgetTest {
 protected:
  // Corners 8 x 8, edges 8 thick, a 4 x 4 centre, each in its own colour.
  void LoadParts(FrameWindow& frame, std::initializer_list<int> parts = {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    // Parts are numbered 1 to 9, row by row from the top left. Corners are 8 x 8, parts 2 and 8
    // are 30 x 8, parts 4 and 6 are 8 x 30, and the centre is 4 x 4.
    for (int part : parts) {
      const bool corner = part == 1 || part == 3 || part == 7 || part == 9;
      const bool across = part == 2 || part == 8;
      const int w = corner ? 8 : across ? 30 : part == 5 ? 4 : 8;
      const int h = corner ? 8 : across ? 8 : part == 5 ? 4 : 30;
      const std::string name = "part" + std::to_string(part) + ".png";
      WritePicture(name, Solid(w, h, kPartColours[part - 1]));
      EXPECT_FALSE(frame.LoadImage(name, static_cast<FrameWindow::FrameWndPart>(part), nullptr)) << part;
    }
  }
  // Part numbers start at 1, so the table index is one less.
  static uint32_t Colour(int part) { return kPartColours[part - 1]; }
};

TEST_F(FrameWindowTest, NinePartsFillTheirRegions) {
  // The corners keep 8 x 8 at each corner, and the edges and centre fill what lies between: 18 to
  // 102 across and 28 to 92 down.
  auto* frame = Make<FrameWindow>("frame", Rect(10, 20, 110, 100));  // 100 x 80
  LoadParts(*frame);
  EXPECT_TRUE(SameRgb(Frame(), Painted({
                                   {Rect(10, 20, 18, 28), Colour(1)},
                                   {Rect(18, 20, 102, 28), Colour(2)},
                                   {Rect(102, 20, 110, 28), Colour(3)},
                                   {Rect(10, 28, 18, 92), Colour(4)},
                                   {Rect(18, 28, 102, 92), Colour(5)},
                                   {Rect(102, 28, 110, 92), Colour(6)},
                                   {Rect(10, 92, 18, 100), Colour(7)},
                                   {Rect(18, 92, 102, 100), Colour(8)},
                                   {Rect(102, 92, 110, 100), Colour(9)},
                               })));
  // Children are drawn over the frame; nothing at all while hidden.
  Probe* child = MakeProbe("child", frame, Rect(40, 30, 50, 40), 0xFFFFFFFF);
  // The child's (40, 30) lies inside the frame at (10, 20), which gives 50, 50 in root
  // coordinates.
  ASSERT_EQ(ScreenRect(*child), Rect(50, 50, 60, 60));
  EXPECT_EQ(Rgb(Frame(), 55, 55), 0xFFFFFFu);
  frame->hide();
  EXPECT_EQ(Lit(Frame()), 0);
}

TEST_F(FrameWindowTest, RegionsWithoutAreaAreNotDrawn) {
  // Narrower and lower than two corners: the edges and the centre would
  // have negative sizes.
  auto* frame = Make<FrameWindow>("small", Rect(10, 20, 22, 32));  // 12 x 12
  // 12 wide is less than two corners, so the right corners start at 22 - 8 = 14 and overlap the
  // left ones, and no edge or centre appears.
  LoadParts(*frame);
  EXPECT_TRUE(SameRgb(Frame(), Painted({
                                   {Rect(10, 20, 18, 28), Colour(1)},
                                   {Rect(14, 20, 22, 28), Colour(3)},
                                   {Rect(10, 24, 18, 32), Colour(7)},
                                   {Rect(14, 24, 22, 32), Colour(9)},
                               })));
  // Exactly as wide as its corners: no top edge, no centre.
  frame->setWindowRect(10, 20, 16, 40);
  EXPECT_TRUE(SameRgb(Frame(), Painted({
                                   {Rect(10, 20, 18, 28), Colour(1)},
                                   {Rect(18, 20, 26, 28), Colour(3)},
                                   {Rect(10, 28, 18, 52), Colour(4)},
                                   {Rect(18, 28, 26, 52), Colour(6)},
                                   {Rect(10, 52, 18, 60), Colour(7)},
                                   {Rect(18, 52, 26, 60), Colour(9)},
                               })));
  // Narrower than the left edge, with nothing on the right: the top edge
  // and the centre would be drawn mirrored over the corner and the edge.
  auto* narrow = Make<FrameWindow>("narrow", Rect(10, 20, 16, 40));  // 6 x 20
  // Only the top-left corner, top edge, left edge and centre load. With no bottom corner, the left
  // edge runs to the bottom at 40.
  LoadParts(*narrow, {1, 2, 4, 5});
  // The first frame is hidden, so only the narrow one is drawn.
  frame->hide();
  EXPECT_TRUE(SameRgb(Frame(), Painted({{Rect(10, 20, 18, 28), Colour(1)}, {Rect(10, 28, 18, 40), Colour(4)}})));
}

TEST_F(FrameWindowTest, PartsNeverLoadedDrawNothing) {
  auto* frame = Make<FrameWindow>("centre only", Rect(10, 20, 110, 100));
  LoadParts(*frame, {5});
  // Without edges the centre takes the whole window.
  EXPECT_TRUE(SameRgb(Frame(), Painted({{Rect(10, 20, 110, 100), Colour(5)}})));
  WritePicture("other.png", Solid(8, 8, 0xFFFFFFFF));
  // Parts 0 and 10 lie outside 1 to 9 and leave the frame as it was.
  EXPECT_FALSE(frame->LoadImage("other.png", static_cast<FrameWindow::FrameWndPart>(0), nullptr));
  EXPECT_FALSE(frame->LoadImage("other.png", static_cast<FrameWindow::FrameWndPart>(10), nullptr));
  EXPECT_TRUE(SameRgb(Frame(), Painted({{Rect(10, 20, 110, 100), Colour(5)}})));
}

TEST_F(FrameWindowTest, ACopyHasImagesOfItsOwn) {
  auto* frame = Make<FrameWindow>("frame", Rect(10, 20, 110, 100));
  LoadParts(*frame, {1, 5});
  // The copy outlives the destroyed original and still draws its corner and centre.
  auto copy = std::make_unique<FrameWindow>(*frame);
  Windows().destroyWindow(frame);
  ui_->Render();
  EXPECT_TRUE(SameRgb(Frame([&] { copy->Render(); }),
                      Painted({{Rect(10, 20, 18, 28), Colour(1)}, {Rect(10, 20, 110, 100), Colour(5)}})));
}

}  // namespace
