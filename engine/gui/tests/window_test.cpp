// Window: a new window, the tree, drawing order and always-on-top layers,
// activation, area changes (also re-entered from their own events), hit
// tests, the input capture, renaming, updates and copies.

#include "gui_fixture.h"

namespace {

using namespace guitest;

// A null window becomes "-", so expected results can be written as plain C strings.
const char* NameOf(const Window* w) { return w ? w->GetName().c_str() : "-"; }

// Logs "<name>.Activated(<counterpart>)" and the same for "Deactivated".
void WatchActivation(Window& window) {
  for (const std::string* event : {&Window::EventActivated, &Window::EventDeactivated}) {
    // The name is captured at subscription time, so a later rename does not change the log. The
    // counterpart is the other window in the switch, shown as "-" when null.
    window.subscribeEvent(*event, Slot([name = window.GetName(), event](const EventArgs& args) {
                            const auto& a = static_cast<const ActivationEventArgs&>(args);
                            Log().push_back(name + "." + *event + "(" + NameOf(a.counterpart) + ")");
                            return false;
                          }));
  }
}

class WindowTest : public GuiTest {};

// ---- A new window --------------------------------------------------------------------------------

TEST_F(WindowTest, ANewWindowIsActiveVisibleEnabledEmptyAndWithoutId) {
  Probe* w = MakeProbe("w", nullptr, Rect(0, 0, 0, 0));
  EXPECT_TRUE(w->IsActive());
  EXPECT_TRUE(w->IsVisible());
  EXPECT_FALSE(w->IsDisabled());
  EXPECT_TRUE(w->GetSize() == Size(0, 0));
  EXPECT_FALSE(w->IsHit(Vector2(0, 0), true));
  // A zero-sized window is hit nowhere, not even at its own origin.
  EXPECT_FALSE(w->HitTest(0, 0));
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_FALSE(w->HasID());
  EXPECT_EQ(Windows().GetWindow(0), nullptr);  // no window has an ID yet
  // ID 0 counts as an ID; having one is separate from its value.
  w->SetID(0);
  EXPECT_TRUE(w->HasID());
  EXPECT_EQ(Windows().GetWindow(0), w);
  EXPECT_EQ(Windows().GetWindow(1), nullptr);
}

// ---- Tree ----------------------------------------------------------------------------------------

TEST_F(WindowTest, TheDrawListKeepsAlwaysOnTopWindowsInFront) {
  Probe* p = MakeProbe("p", sheet_, Rect(0, 0, 10, 10));
  Probe* a = MakeProbe("a", nullptr, Rect(0, 0, 10, 10));
  a->SetAlwaysOnTop(true);
  Probe* b = MakeProbe("b", nullptr, Rect(0, 0, 10, 10));
  Probe* c = MakeProbe("c", nullptr, Rect(0, 0, 10, 10));
  Probe* d = MakeProbe("d", nullptr, Rect(0, 0, 10, 10));
  d->SetAlwaysOnTop(true);
  struct Step {
    std::function<void()> action;
    const char* draw_order;
  };
  // The draw order lists windows back to front, with always-on-top windows forming a layer after
  // the rest. MoveToFront and MoveToBack stay within the window's own layer. Changing the flag
  // puts the window at the front of its new layer, as with c going last and d going just before a.
  const Step steps[] = {
      {[&] { p->AddChildWindow(a); }, "a"},
      {[&] { p->AddChildWindow(b); }, "b,a"},  // added last, yet behind the always-on-top window
      {[&] { p->AddChildWindow(c); }, "b,c,a"},
      {[&] { p->AddChildWindow(d); }, "b,c,a,d"},
      {[&] { b->MoveToFront(); }, "c,b,a,d"},
      {[&] { a->MoveToFront(); }, "c,b,d,a"},
      {[&] { a->MoveToBack(); }, "c,b,a,d"},  // the back of its own layer
      {[&] { b->MoveToBack(); }, "b,c,a,d"},
      {[&] { c->SetAlwaysOnTop(true); }, "b,a,d,c"},
      {[&] { d->SetAlwaysOnTop(false); }, "b,d,a,c"},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].action();
    EXPECT_EQ(DrawOrder(*p), steps[i].draw_order) << "step " << i;
  }
  // The child list keeps the adding order through every draw-order change.
  EXPECT_EQ(ChildOrder(*p), "a,b,c,d");
}

TEST_F(WindowTest, AddingAChildAgainMovesItToTheEnd) {
  Probe* p = MakeProbe("p", sheet_, Rect(0, 0, 10, 10));
  Probe* q = MakeProbe("q", sheet_, Rect(0, 0, 10, 10));
  Probe* a = MakeProbe("a", p, Rect(0, 0, 10, 10));
  MakeProbe("b", p, Rect(0, 0, 10, 10));
  WatchWindow(*p, {Window::EventChildAdded, Window::EventChildRemoved});
  WatchWindow(*q, {Window::EventChildAdded, Window::EventChildRemoved});
  // Re-adding an existing child by name removes it and adds it again at the end, firing both
  // events.
  p->AddChildWindow("a");
  EXPECT_EQ(ChildOrder(*p), "b,a");
  EXPECT_EQ(TakeLog(), "p.RemovedChild,p.AddedChild");
  // Adding to another parent first takes the child out of the old parent's child and draw lists.
  q->AddChildWindow(a);
  EXPECT_EQ(ChildOrder(*p), "b");
  EXPECT_EQ(DrawOrder(*p), "b");
  EXPECT_EQ(a->GetParent(), q);
  EXPECT_EQ(TakeLog(), "p.RemovedChild,q.AddedChild");
}

TEST_F(WindowTest, TheTreeRefusesCyclesAndNothing) {
  Probe* top = MakeProbe("top", sheet_, Rect(0, 0, 10, 10));
  Probe* mid = MakeProbe("mid", top, Rect(0, 0, 10, 10));
  Probe* low = MakeProbe("low", mid, Rect(0, 0, 10, 10));
  WatchWindow(*low, {Window::EventChildAdded});
  WatchWindow(*mid, {Window::EventChildAdded});
  struct Case {
    const char* name;
    Window* parent;
    Window* child;
  };
  // Adding a window to itself or to one of its descendants would make a cycle, and null or an
  // unknown name gives nothing to add. Every case must leave the three-level chain as it was and
  // fire no AddedChild.
  const Case cases[] = {
      {"itself", low, low},   {"its parent", low, mid},      {"its grandparent", low, top},
      {"the root", low, sheet_}, {"null", mid, nullptr}, {"unknown name", mid, nullptr},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "unknown name")
      c.parent->AddChildWindow("nobody");
    else
      c.parent->AddChildWindow(c.child);
    EXPECT_EQ(TakeLog(), "") << c.name;
    EXPECT_EQ(low->GetParent(), mid) << c.name;
    EXPECT_EQ(mid->GetParent(), top) << c.name;
    EXPECT_EQ(top->GetParent(), sheet_) << c.name;
    EXPECT_EQ(low->GetChildCount(), 0u) << c.name;
  }
  EXPECT_EQ(low->GetRootWindow(), sheet_);
}

TEST_F(WindowTest, RemovingAWindowThatIsNoChildStillNotifies) {
  Probe* p = MakeProbe("p", sheet_, Rect(0, 0, 10, 10));
  MakeProbe("a", p, Rect(0, 0, 10, 10));
  Probe* stranger = MakeProbe("stranger", sheet_, Rect(0, 0, 10, 10));
  WatchWindow(*p, {Window::EventChildRemoved});
  // RemovedChild fires even though stranger is not p's child, and stranger keeps its own parent.
  p->RemoveChildWindow(stranger);
  EXPECT_EQ(TakeLog(), "p.RemovedChild");
  EXPECT_EQ(stranger->GetParent(), sheet_);
  EXPECT_EQ(ChildOrder(*p), "a");
  p->RemoveChildWindow("stranger");  // by name: only children are looked at
  EXPECT_EQ(TakeLog(), "");
  p->RemoveChildWindow("a");
  EXPECT_EQ(TakeLog(), "p.RemovedChild");
  EXPECT_EQ(p->GetChildCount(), 0u);
}

TEST_F(WindowTest, AlwaysOnTopReaddsTheChildAndNotifiesItsSiblings) {
  Probe* p = MakeProbe("p", sheet_, Rect(0, 0, 10, 10));
  Probe* a = MakeProbe("a", p, Rect(0, 0, 10, 10));
  Probe* b = MakeProbe("b", p, Rect(0, 0, 10, 10));
  Probe* c = MakeProbe("c", p, Rect(0, 0, 10, 10));
  for (Window* w : {a, b, c})
    WatchWindow(*w, {Window::EventParentSized, Window::EventAlwaysOnTopChanged, Window::EventZOrderChanged});
  // b is taken out and added again at the end, which gives it ParentSized first. Every child then
  // gets ZChanged, and b finally gets AlwaysOnTopChanged.
  b->SetAlwaysOnTop(true);
  EXPECT_EQ(ChildOrder(*p), "a,c,b");
  EXPECT_EQ(DrawOrder(*p), "a,c,b");
  EXPECT_EQ(TakeLog(), "b.ParentSized,a.ZChanged,c.ZChanged,b.ZChanged,b.AlwaysOnTopChanged");
  // Setting the same value again fires nothing.
  b->SetAlwaysOnTop(true);
  EXPECT_EQ(TakeLog(), "");
}

// ---- Activation and drawing order ---------------------------------------------------------------

TEST_F(WindowTest, ALeftPressActivatesAnInactiveBranchFromTheRootDown) {
  struct Case {
    MouseButton button;
    const char* log;
    const char* sheet_order;
    const char* a_order;
  };
  // The press at (20,20) lands on A1 inside A. The left button activates A against B, deactivates
  // B, activates A1, and brings A in front of B and A1 in front of A2. The right button changes
  // neither activation nor order.
  const Case cases[] = {
      {LeftButton, "A.Activated(B),B.Deactivated(A),A1.Activated(-)", "B,A", "A2,A1"},
      {RightButton, "", "A,B", "A1,A2"},
  };
  for (const Case& c : cases) {
    Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 400, 400));
    Probe* b = MakeProbe("B", sheet_, Rect(500, 0, 100, 100));
    Probe* a1 = MakeProbe("A1", a, Rect(10, 10, 50, 50));
    Probe* a2 = MakeProbe("A2", a, Rect(100, 10, 50, 50));
    // Deactivating A also deactivates its children, as the check on A1 shows.
    a->Deactivate();
    EXPECT_FALSE(a1->IsActive());
    for (Window* w : {static_cast<Window*>(a), static_cast<Window*>(b), static_cast<Window*>(a1),
                      static_cast<Window*>(a2)})
      WatchActivation(*w);
    ui_->injectMousePosition(20, 20);
    ui_->injectMouseButtonDown(c.button, 1);
    EXPECT_EQ(TakeLog(), c.log) << c.button;
    EXPECT_EQ(DrawOrder(*sheet_), c.sheet_order) << c.button;
    EXPECT_EQ(DrawOrder(*a), c.a_order) << c.button;
    Windows().destroyWindow(a1);
    Windows().destroyWindow(a2);
    Windows().destroyWindow(a);
    Windows().destroyWindow(b);
    ui_->injectMousePosition(0, 0);
    ui_->injectMouseButtonUp(c.button);
    // Render deletes the destroyed windows before the next round makes windows with the same
    // names.
    ui_->Render();
  }
}

TEST_F(WindowTest, MoveToBackSendsEveryAncestorBack) {
  Probe* x = MakeProbe("X", sheet_, Rect(0, 0, 10, 10));
  Probe* y = MakeProbe("Y", sheet_, Rect(0, 0, 10, 10));
  MakeProbe("Y1", y, Rect(0, 0, 10, 10));
  Probe* y2 = MakeProbe("Y2", y, Rect(0, 0, 10, 10));
  WatchActivation(*y);
  WatchActivation(*y2);
  // Y2 goes behind Y1 and its parent Y behind X, and deactivation runs deepest first: Y2, then Y.
  y2->MoveToBack();
  EXPECT_EQ(DrawOrder(*y), "Y2,Y1");
  EXPECT_EQ(DrawOrder(*sheet_), "Y,X");
  EXPECT_EQ(TakeLog(), "Y2.Deactivated(-),Y.Deactivated(-)");
  // The sheet went back and was deactivated too, and its active children with it.
  EXPECT_FALSE(sheet_->IsActive());
  EXPECT_FALSE(x->IsActive());
  EXPECT_EQ(sheet_->GetActiveChild(), nullptr);
  // Activation comes back from the root down; deactivating a parent
  // deactivates its active children first.
  y2->Activate();
  EXPECT_EQ(TakeLog(), "Y.Activated(-),Y2.Activated(-)");
  // Activating Y brings it back in front of X.
  EXPECT_EQ(DrawOrder(*sheet_), "X,Y");
  y->Deactivate();
  EXPECT_EQ(TakeLog(), "Y2.Deactivated(-),Y.Deactivated(-)");
  EXPECT_EQ(y->GetActiveChild(), nullptr);
  // With no active child left, the sheet reports itself.
  EXPECT_EQ(sheet_->GetActiveChild(), sheet_);
}

TEST_F(WindowTest, TheActiveChildIsTheDeepestLastActiveWindow) {
  Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 10, 10));
  Probe* b = MakeProbe("B", sheet_, Rect(0, 0, 10, 10));
  Probe* a1 = MakeProbe("A1", a, Rect(0, 0, 10, 10));
  EXPECT_EQ(sheet_->GetActiveChild(), b);  // every window starts active: the frontmost wins
  a1->Activate();  // A is active already: it only comes to the front
  EXPECT_EQ(sheet_->GetActiveChild(), a1);
  EXPECT_TRUE(b->IsActive());
  b->Deactivate();
  b->hide();
  b->Activate();  // nothing while hidden
  // A hidden window cannot be activated, so B stays inactive.
  EXPECT_FALSE(b->IsActive());
  sheet_->Deactivate();
  // A deactivated sheet has no active child at all, unlike the active sheet above that reported
  // itself.
  EXPECT_EQ(sheet_->GetActiveChild(), nullptr);
}

// ---- Area -----------------------------------------------------------------------------------------------

TEST_F(WindowTest, AreaChangesFireMovedBeforeSizedAndOnlyWhenTheyChange) {
  Probe* w = MakeProbe("w", sheet_, Rect(10, 10, 20, 20));
  Probe* child = MakeProbe("child", w, Rect(0, 0, 5, 5));
  WatchWindow(*w, {Window::EventMoved, Window::EventSized});
  WatchWindow(*child, {Window::EventParentSized});
  struct Case {
    std::function<void()> change;
    const char* log;
    Rect rect;
  };
  // Every real change sends the child ParentSized before the window's own Moved or Sized, for a
  // move as well as a resize. An unchanged area fires nothing. The four-number setWindowRect takes
  // a size where Rect takes the far corner, so (1,2,10,20) is Rect(1,2,11,22). SetYPosition keeps
  // the size, so moving y from 2 to 5 moves the bottom from 22 to 25.
  const Case cases[] = {
      {[&] { w->setWindowRect(Rect(1, 2, 11, 22)); }, "child.ParentSized,w.Moved,child.ParentSized,w.Sized",
       Rect(1, 2, 11, 22)},
      {[&] { w->setWindowRect(1, 2, 10, 20); }, "", Rect(1, 2, 11, 22)},
      {[&] { w->SetWidth(30); }, "child.ParentSized,w.Sized", Rect(1, 2, 31, 22)},
      {[&] { w->SetYPosition(5); }, "child.ParentSized,w.Moved", Rect(1, 5, 31, 25)},
      {[&] { w->moveWindow(1, 5); }, "", Rect(1, 5, 31, 25)},
      {[&] { w->SetSize(Size(30, 20)); }, "", Rect(1, 5, 31, 25)},
      {[&] { w->SetPosition(Vector2(0, 0)); }, "child.ParentSized,w.Moved", Rect(0, 0, 30, 20)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].change();
    EXPECT_EQ(TakeLog(), cases[i].log) << "case " << i;
    Rect r;
    w->getWindowRect(r);
    EXPECT_TRUE(r == cases[i].rect) << "case " << i;
  }
}

TEST_F(WindowTest, TheSameAreaAgainLeavesTheWindowContainingTheMouse) {
  Probe* w = MakeProbe("w", sheet_, Rect(10, 10, 20, 20));
  ui_->injectMousePosition(15, 15);
  ASSERT_EQ(ui_->GetWindowContainingMouse(), w);
  w->hide();  // no update of its own
  w->setWindowRect(Rect(10, 10, 20, 20));
  EXPECT_EQ(ui_->GetWindowContainingMouse(), w);
  w->SetXPosition(11);
  // The unchanged area kept w as the window under the mouse. A real move recomputes it, and
  // because w is hidden, the sheet is found.
  EXPECT_EQ(ui_->GetWindowContainingMouse(), sheet_);
}

TEST_F(WindowTest, AreaAndOrderHandlersMayReenterThem) {
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 50, 50));
  Probe* front = MakeProbe("front", sheet_, Rect(0, 0, 10, 10));
  // A Sized subscriber that clamps the width, re-entering the area change.
  w->subscribeEvent(Window::EventSized, Slot([w](const EventArgs&) {
                      if (w->GetWidth() > 100) w->SetWidth(100);
                      Log().push_back("sized " + std::to_string(static_cast<int>(w->GetWidth())));
                      return false;
                    }));
  w->SetSize(300, 40);
  // SetSize(300, 40) fires Sized. The handler's SetWidth(100) re-enters and fires Sized again, and
  // that inner call logs "sized 100" first. The outer handler then logs the same width.
  EXPECT_EQ(TakeLog(), "sized 100,sized 100");
  EXPECT_EQ(w->GetWidth(), 100);
  // A Moved subscriber that takes the window out of the tree.
  w->subscribeEvent(Window::EventMoved, Slot([w](const EventArgs&) {
                      if (w->GetParent()) w->GetParent()->RemoveChildWindow(w);
                      return false;
                    }));
  // The Moved handler removes w from the sheet during the move; the sheet's draw list must lose it
  // too.
  w->SetPosition(5, 5);
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_EQ(DrawOrder(*sheet_), "front");
  // An Activated subscriber that takes the window out while it comes to the front.
  sheet_->AddChildWindow(w);
  sheet_->AddChildWindow(front);
  // front was added after w, so w lies behind it, and deactivating w makes MoveToFront activate it
  // and fire Activated.
  w->Deactivate();
  w->subscribeEvent(Window::EventActivated, Slot([w](const EventArgs&) {
                      w->GetParent()->RemoveChildWindow(w);
                      return false;
                    }));
  // The Activated handler removes w partway through moving it to the front, and afterwards neither
  // list may hold it.
  w->MoveToFront();
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_EQ(DrawOrder(*sheet_), "front");
  EXPECT_EQ(ChildOrder(*sheet_), "front");
}

// ---- Hit tests ----------------------------------------------------------------------------------------------

TEST_F(WindowTest, HitTestsSkipHiddenDisabledAndPassThroughWindows) {
  Probe* back = MakeProbe("back", sheet_, Rect(10, 10, 210, 210));
  // Outside its parent's rectangle: a parent clips nothing.
  MakeProbe("stray", back, Rect(700, 500, 750, 550));
  Probe* front = MakeProbe("front", sheet_, Rect(100, 100, 300, 300));
  MakeProbe("inner", front, Rect(120, 120, 170, 170));  // its own position: no parent offset
  Probe* hidden = MakeProbe("hidden", sheet_, Rect(400, 400, 500, 500));
  MakeProbe("hidden_child", hidden, Rect(410, 410, 430, 430));
  hidden->hide();
  Probe* disabled = MakeProbe("disabled", sheet_, Rect(500, 100, 600, 200));
  MakeProbe("enabled_child", disabled, Rect(510, 110, 530, 130));
  disabled->SetEnable(false);
  Probe* pass = MakeProbe("pass", sheet_, Rect(600, 300, 700, 400));
  MakeProbe("pass_child", pass, Rect(610, 310, 630, 330));
  pass->SetMousePassThroughEnabled(true);

  struct Case {
    Vector2 point;
    const char* any;               // GetChildAtPosition
    const char* target;            // GetTargetChildAtPosition, enabled only
    const char* target_disabled;   // GetTargetChildAtPosition, disabled too
  };
  // Rectangles are half-open: the corner (100,100) is inside front, x 299 is inside and x 300 is
  // outside. Where front and back overlap, front is found. A hidden window and its children are
  // never found. A disabled window is found only by the target search that allows disabled
  // windows, while its enabled child is found by all three searches. A pass-through window is
  // skipped as a target, but its child is not.
  const Case cases[] = {
      {{50, 50}, "back", "back", "back"},
      {{250, 250}, "front", "front", "front"},
      {{130, 130}, "inner", "inner", "inner"},
      {{299, 150}, "front", "front", "front"},
      {{300, 150}, "-", "-", "-"},  // right edge outside
      {{150, 300}, "-", "-", "-"},  // bottom edge outside
      {{100, 100}, "front", "front", "front"},
      {{420, 420}, "-", "-", "-"},
      {{550, 150}, "-", "-", "disabled"},
      {{515, 115}, "enabled_child", "enabled_child", "enabled_child"},
      {{650, 350}, "pass", "-", "-"},
      {{615, 315}, "pass_child", "pass_child", "pass_child"},
      {{720, 520}, "stray", "stray", "stray"},
  };
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.point.x) + "," + std::to_string(c.point.y);
    EXPECT_STREQ(NameOf(sheet_->GetChildAtPosition(c.point)), c.any) << where;
    EXPECT_STREQ(NameOf(sheet_->GetTargetChildAtPosition(c.point, false)), c.target) << where;
    EXPECT_STREQ(NameOf(sheet_->GetTargetChildAtPosition(c.point, true)), c.target_disabled) << where;
  }
  // (100,299) is on front's left column and last row; (99,200) is one pixel to the left of it.
  EXPECT_TRUE(front->HitTest(POINT{100, 299}));
  EXPECT_FALSE(front->HitTest(POINT{99, 200}));
  // IsHit's flag decides whether a disabled window can be hit.
  EXPECT_TRUE(disabled->IsHit(Vector2(550, 150), true));
  EXPECT_FALSE(disabled->IsHit(Vector2(550, 150), false));
}

// ---- Input capture ------------------------------------------------------------------------------------------

TEST_F(WindowTest, TheCaptureChainPassesBackOnRelease) {
  Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 10, 10));
  Probe* b = MakeProbe("B", sheet_, Rect(0, 0, 10, 10));
  Probe* c = MakeProbe("C", sheet_, Rect(0, 0, 10, 10));
  for (Window* w : {a, b, c})
    WatchWindow(*w, {Window::EventInputCaptureGained, Window::EventInputCaptureLost, Window::EventActivated});
  struct Step {
    std::function<void()> action;
    const char* log;
    Window* holder;
  };
  // A new holder sends CaptureLost down the chain before its own CaptureGained, and a repeated
  // capture by the holder fires nothing. A release by a non-holder does nothing. A release by the
  // holder goes back only one step: C's release returns capture to B, and B's release leaves no
  // holder.
  const Step steps[] = {
      {[&] { EXPECT_TRUE(a->CaptureInput()); }, "A.CaptureGained", a},
      {[&] { EXPECT_TRUE(a->CaptureInput()); }, "", a},
      {[&] { EXPECT_TRUE(b->CaptureInput()); }, "A.CaptureLost,B.CaptureGained", b},
      {[&] { EXPECT_TRUE(c->CaptureInput()); }, "A.CaptureLost,B.CaptureLost,C.CaptureGained", c},
      {[&] { a->ReleaseInput(); }, "", c},  // not the holder
      {[&] { c->ReleaseInput(); }, "C.CaptureLost", b},
      {[&] { b->ReleaseInput(); }, "B.CaptureLost", nullptr},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].action();
    EXPECT_EQ(TakeLog(), steps[i].log) << "step " << i;
    EXPECT_EQ(Window::GetCaptureWindow(), steps[i].holder) << "step " << i;
  }
}

TEST_F(WindowTest, ReleaseBringsThePreviousHolderBackToTheFront) {
  Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 10, 10));
  Probe* b = MakeProbe("B", sheet_, Rect(0, 0, 10, 10));
  ASSERT_TRUE(a->CaptureInput());
  ASSERT_TRUE(b->CaptureInput());
  a->Deactivate();
  WatchWindow(*a, {Window::EventInputCaptureGained, Window::EventActivated});
  // The capture returns to A. Because A is inactive, it is activated and brought in front of B,
  // with no new CaptureGained.
  b->ReleaseInput();
  EXPECT_EQ(Window::GetCaptureWindow(), a);
  EXPECT_EQ(TakeLog(), "A.Activated");
  EXPECT_EQ(DrawOrder(*sheet_), "B,A");
  a->ReleaseInput();
}

TEST_F(WindowTest, OnlyAnActiveWindowCapturesAndActivationElsewhereClearsTheChain) {
  Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 10, 10));
  Probe* b = MakeProbe("B", sheet_, Rect(0, 0, 10, 10));
  Probe* d = MakeProbe("D", sheet_, Rect(0, 0, 10, 10));
  a->Deactivate();
  // An inactive window cannot take the capture.
  EXPECT_FALSE(a->CaptureInput());
  EXPECT_EQ(Window::GetCaptureWindow(), nullptr);
  a->Activate();
  ASSERT_TRUE(a->CaptureInput());
  ASSERT_TRUE(b->CaptureInput());
  WatchWindow(*a, {Window::EventInputCaptureLost});
  WatchWindow(*b, {Window::EventInputCaptureLost});
  // Activating another window ends the whole chain: A and B each get CaptureLost, and nobody holds
  // the capture.
  d->Activate();
  EXPECT_EQ(Window::GetCaptureWindow(), nullptr);
  EXPECT_EQ(TakeLog(), "A.CaptureLost,B.CaptureLost");
  b->ReleaseInput();  // no longer the holder
  EXPECT_EQ(TakeLog(), "");
}

// ---- Names ----------------------------------------------------------------------------------------------------

TEST_F(WindowTest, RenamingGoesThroughTheWindowManager) {
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 10, 10));
  MakeProbe("taken", sheet_, Rect(0, 0, 10, 10));
  // The manager refuses the taken name, so the window keeps "w".
  w->Rename("taken");
  EXPECT_EQ(w->GetName(), "w");
  EXPECT_EQ(Windows().GetWindow("w"), w);
  w->Rename("v");
  EXPECT_EQ(w->GetName(), "v");
  EXPECT_EQ(Windows().GetWindow("v"), w);
  EXPECT_FALSE(Windows().IsWindowPresent("w"));
  Windows().RenameWindow("v", "u");
  EXPECT_EQ(Windows().GetWindow("u"), w);
  // A copy with the same name is not the filed window: renaming it leaves the registration alone.
  Probe copy(*w);
  copy.Rename("taken");
  EXPECT_EQ(copy.GetName(), "u");
  copy.Rename("free");
  EXPECT_EQ(copy.GetName(), "free");
  EXPECT_EQ(Windows().GetWindow("u"), w);
  // The manager renames only the window object it has filed, so the copy is not filed under
  // "other".
  Windows().RenameWindow(&copy, "other");
  EXPECT_FALSE(Windows().IsWindowPresent("other"));
}

TEST_F(WindowTest, AWindowDeletedDirectlyLeavesNoPointerBehind) {
  Probe* parent = MakeProbe("parent", sheet_, Rect(0, 0, 100, 100));
  auto* own = new Probe("Probe", "own");  // a game's own window, not filed
  own->setWindowRect(10, 10, 50, 50);
  parent->AddChildWindow(own);
  MakeProbe("child", own, Rect(20, 20, 30, 30));
  ui_->injectMousePosition(15, 15);
  ASSERT_EQ(ui_->GetWindowContainingMouse(), own);
  ui_->SetModalTarget(own);
  ASSERT_TRUE(own->CaptureInput());
  // Deleting the window directly still takes it out of its parent's lists, leaves its child
  // without a parent, and clears the mouse, modal and capture pointers to it.
  delete own;
  EXPECT_EQ(parent->GetChildCount(), 0u);
  EXPECT_EQ(DrawOrder(*parent), "");
  EXPECT_EQ(Windows().GetWindow("child")->GetParent(), nullptr);
  EXPECT_EQ(ui_->GetWindowContainingMouse(), nullptr);
  EXPECT_EQ(ui_->GetModalTarget(), nullptr);
  EXPECT_EQ(Window::GetCaptureWindow(), nullptr);
  ui_->injectMousePosition(16, 16);
  // The next mouse move finds the parent, because own is gone.
  EXPECT_EQ(ui_->GetWindowContainingMouse(), parent);
}

// ---- Updates and copies --------------------------------------------------------------------------------------------

TEST_F(WindowTest, UpdateWalksTheTreeAndChildrenAddedOnTheWay) {
  Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 10, 10));
  Probe* a1 = MakeProbe("A1", a, Rect(0, 0, 10, 10));
  a->subscribeEvent(Window::EventWindowUpdated, Slot([this](const EventArgs& args) {
                      const auto& u = static_cast<const WindowUpdateEventArgs&>(args);
                      Log().push_back(u.window->GetName() + " " + std::to_string(u.elapsed));
                      // "late" is made only on the first pass and is added to the sheet after A's
                      // branch.
                      if (!Windows().IsWindowPresent("late")) MakeProbe("late", sheet_, Rect(0, 0, 1, 1));
                      return false;
                    }));
  WatchWindow(*sheet_, {Window::EventWindowUpdated});
  WatchWindow(*a1, {Window::EventWindowUpdated});
  ui_->Update(0.25f);
  WatchWindow(*Windows().GetWindow("late"), {Window::EventWindowUpdated});
  // The walk goes parent first, then the children in order, with elapsed printed by to_string.
  EXPECT_EQ(TakeLog(), "root.WindowUpdate,A 0.250000,A1.WindowUpdate");
  ui_->Update(0.5f);
  EXPECT_EQ(TakeLog(), "root.WindowUpdate,A 0.500000,A1.WindowUpdate,late.WindowUpdate");
  sheet_->hide();
  // With the sheet hidden, the time pulse updates nothing and is reported unhandled.
  EXPECT_FALSE(ui_->injectTimePulse(1));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(WindowTest, ACopyTakesGeometryAndFlagsOnly) {
  Probe* w = MakeProbe("w", sheet_, Rect(5, 6, 15, 26));
  MakeProbe("child", w, Rect(0, 0, 1, 1));
  WatchWindow(*w, {Window::EventMoved});
  w->SetID(7);
  w->SetAlwaysOnTop(true);
  w->SetEnable(false);
  w->SetWantsMultiClickEvents(false);
  // The copy takes name, type, position, size, ID and flags, but no parent, children or
  // subscribers. Its move therefore logs nothing, because w's Moved watch did not come across.
  Probe copy(*w);
  EXPECT_EQ(copy.GetParent(), nullptr);
  EXPECT_EQ(copy.GetChildCount(), 0u);
  EXPECT_FALSE(copy.isEventPresent(Window::EventMoved));
  EXPECT_EQ(copy.GetName(), "w");
  EXPECT_EQ(copy.GetType(), "Probe");
  EXPECT_TRUE(copy.GetPosition() == Vector2(5, 6));
  EXPECT_TRUE(copy.GetSize() == Size(10, 20));
  EXPECT_TRUE(copy.HasID());
  EXPECT_EQ(copy.GetID(), 7);
  EXPECT_TRUE(copy.IsAlwaysOnTop());
  EXPECT_TRUE(copy.IsDisabled());
  EXPECT_FALSE(copy.WantsMultiClickEvents());
  copy.SetPosition(0, 0);
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
