// Windows: creation and destruction, the window tree, window longs, text,
// properties, regions and enumeration.

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "standin/detail/window_dc.h"
#include "user_internal.h"

namespace standin::user {

namespace {

// Set as the last error when the class lookup fails.
constexpr DWORD kErrorCannotFindClass = 1407;
// Set as the last error when WS_CHILD is asked for with no parent.
constexpr DWORD kErrorTopLevelWithChild = 1406;

// The two hidden roots: the desktop, which parents top-level windows, and the root of message-only
// windows.
struct Roots {
  HWND desktop = nullptr;
  HWND message_root = nullptr;
};

Roots& RootWindows() {
  // Built once on first use and never freed. Both roots carry the desktop flag, which is how the
  // rest of the code tells them from real windows. They take two table slots, which
  // LiveWindowCount subtracts.
  static Roots* roots = [] {
    auto* r = new Roots();
    auto make = [](const char* name) {
      auto w = std::make_shared<Window>();
      w->desktop = true;
      w->text = name;
      w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
      uint32_t v = WindowTable().Insert(w);
      w->hwnd = detail::MakeHandle<HWND>(v);
      return w->hwnd;
    };
    r->desktop = make("desktop");
    r->message_root = make("message windows");
    return r;
  }();
  return *roots;
}

// Keeps the desktop's rectangle equal to the screen.
void SyncDesktopRect(Window& d) {
  // Screen metrics are read at every call, so a later change of screen size reaches the desktop on
  // the next DesktopHwnd.
  RECT r{0, 0, Metric(SM_CXSCREEN), Metric(SM_CYSCREEN)};
  d.rect = r;
  d.client = r;
}

// Inserts a top-level window at the top of its band (topmost or not).
void InsertTopLevel(Window& desktop, HWND hwnd, bool topmost) {
  auto& kids = desktop.children;
  // The front of the child list is the top of the z-order. A topmost window goes to the very
  // front. Any other window goes just after the leading topmost ones: [T1, T2, A] plus C gives
  // [T1, T2, C, A].
  if (topmost) {
    kids.insert(kids.begin(), hwnd);
    return;
  }
  auto it = kids.begin();
  while (it != kids.end()) {
    auto w = FindWindowPtr(*it);
    if (!w || !(w->ex_style & WS_EX_TOPMOST)) break;
    ++it;
  }
  kids.insert(it, hwnd);
}

void RemoveFromParent(Window& w) {
  auto p = FindWindowPtr(w.parent);
  if (!p) return;
  auto& kids = p->children;
  // Every occurrence of the handle is erased, not just the first.
  kids.erase(std::remove(kids.begin(), kids.end(), w.hwnd), kids.end());
}

// Final removal of a window whose messages are done. Returns true when the
// GDI part must be told.
bool Finalize(HWND hwnd) {
  // Returns false when the handle is already gone, so OnWindowDestroyed runs once per window even
  // when two paths reach it.
  std::shared_ptr<Window> w;
  {
    Guard g(UserLock());
    w = FindWindowPtr(hwnd);
    if (!w) return false;
    KillWindowTimers(hwnd);
    WindowGone(hwnd);
    RemoveFromParent(*w);
    // No window keeps a dangling owner handle after this.
    for (auto& [h, other] : WindowTable().Snapshot()) {
      if (other->owner == hwnd) other->owner = nullptr;
    }
    if (w->cls) w->cls->windows--;
    WindowTable().Remove(detail::HandleValue(hwnd));
  }
  // Queued messages are purged after the lock is released.
  PurgeWindowMessages(hwnd);
  return true;
}

// WM_DESTROY goes top-down: the parent first, then each child, marked destroying before its own
// message. The children are copied under the lock because window procedures may change the tree
// meanwhile.
void SendDestroy(HWND hwnd) {
  Send(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    Guard g(UserLock());
    auto w = FindWindowPtr(hwnd);
    if (!w) return;
    kids = w->children;
  }
  for (HWND k : kids) {
    {
      Guard g(UserLock());
      auto c = FindWindowPtr(k);
      if (!c) continue;
      c->destroying = true;
    }
    SendDestroy(k);
  }
}

// WM_NCDESTROY goes bottom-up: children are sent it and finalized before the parent is.
void SendNcDestroy(HWND hwnd) {
  std::vector<HWND> kids;
  {
    Guard g(UserLock());
    auto w = FindWindowPtr(hwnd);
    if (!w) return;
    kids = w->children;
  }
  for (HWND k : kids) SendNcDestroy(k);
  Send(hwnd, WM_NCDESTROY, 0, 0);
  if (Finalize(hwnd)) detail::OnWindowDestroyed(hwnd);
}

// The default position of an overlapped window: a cascade from the
// top-left corner of the work area.
POINT CascadePosition() {
  static int step = 0;
  RECT wa = WorkArea();
  // The step is shared by all windows and wraps every 10. The fourth window lands 78 pixels right
  // and down of the work area's corner, and the eleventh starts over at the corner.
  int off = (step++ % 10) * 26;
  return POINT{wa.left + off, wa.top + off};
}

}  // namespace

detail::HandleTable<Window>& WindowTable() {
  static auto* t = new detail::HandleTable<Window>();
  return *t;
}

std::shared_ptr<Window> FindWindowPtr(HWND hwnd) {
  // A null handle returns null without a table lookup. The shared_ptr keeps the window alive for
  // its holder even after it leaves the table.
  if (hwnd == nullptr) return nullptr;
  return WindowTable().Get(detail::HandleValue(hwnd));
}

std::shared_ptr<Window> CheckWindow(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  // The message root and unknown handles fail with ERROR_INVALID_WINDOW_HANDLE; the desktop itself
  // passes.
  if (!w || w->desktop) {
    if (w && w->hwnd == DesktopHwnd()) return w;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

HWND DesktopHwnd() {
  HWND d = RootWindows().desktop;
  Guard g(UserLock());
  if (auto w = FindWindowPtr(d)) SyncDesktopRect(*w);
  return d;
}

HWND MessageRootHwnd() { return RootWindows().message_root; }

// Message-only windows count as top-level whatever their parent.
bool IsTopLevel(const Window& w) { return w.parent == RootWindows().desktop || w.message_only; }

// Every window up the chain must have WS_VISIBLE, and the chain must end at the desktop. A window
// under the message root is therefore never visible. hold keeps each parent alive while cur points
// into it.
bool IsVisibleChain(const Window& w) {
  Guard g(UserLock());
  const Window* cur = &w;
  std::shared_ptr<Window> hold;
  while (cur && !cur->desktop) {
    if (!(cur->style & WS_VISIBLE)) return false;
    hold = FindWindowPtr(cur->parent);
    cur = hold.get();
  }
  return cur != nullptr && cur->hwnd == RootWindows().desktop;
}

// Only strict ancestors count: a window is not its own descendant.
bool IsDescendant(HWND ancestor, HWND hwnd) {
  Guard g(UserLock());
  auto w = FindWindowPtr(hwnd);
  while (w && !w->desktop) {
    if (w->parent == ancestor) return true;
    w = FindWindowPtr(w->parent);
  }
  return false;
}

// Client offsets add up the parent chain, which relies on UserLock being re-entrant. A top-level
// client at (8, 30), holding a child whose client starts at (2, 3), gives the child a client
// origin of (10, 33).
POINT ClientOrigin(const Window& w) {
  Guard g(UserLock());
  if (w.desktop) return POINT{0, 0};
  POINT base{0, 0};
  if (auto p = FindWindowPtr(w.parent)) base = ClientOrigin(*p);
  return POINT{base.x + w.client.left, base.y + w.client.top};
}

RECT ScreenWindowRect(const Window& w) {
  Guard g(UserLock());
  // A window's rect is relative to its parent's client origin; the desktop's rect is already in
  // screen coordinates.
  if (w.desktop) return w.rect;
  POINT base{0, 0};
  if (auto p = FindWindowPtr(w.parent)) base = ClientOrigin(*p);
  return OffsetBy(w.rect, base.x, base.y);
}

RECT ScreenClientRect(const Window& w) {
  Guard g(UserLock());
  if (w.desktop) return w.client;
  POINT base{0, 0};
  if (auto p = FindWindowPtr(w.parent)) base = ClientOrigin(*p);
  return OffsetBy(w.client, base.x, base.y);
}

// Returns the subtree in pre-order, depth-first, without hwnd itself.
std::vector<HWND> Descendants(HWND hwnd) {
  Guard g(UserLock());
  std::vector<HWND> out;
  auto w = FindWindowPtr(hwnd);
  if (!w) return out;
  for (HWND k : w->children) {
    out.push_back(k);
    auto sub = Descendants(k);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

// tid 0 selects every thread. Windows under both roots are included.
std::vector<HWND> ThreadWindows(DWORD tid) {
  Guard g(UserLock());
  std::vector<HWND> out;
  for (HWND root : {RootWindows().desktop, RootWindows().message_root}) {
    for (HWND h : Descendants(root)) {
      auto w = FindWindowPtr(h);
      if (w && (tid == 0 || w->tid == tid)) out.push_back(h);
    }
  }
  return out;
}

HWND TopLevelOf(HWND hwnd) {
  Guard g(UserLock());
  auto w = FindWindowPtr(hwnd);
  while (w && !w->desktop && !IsTopLevel(*w)) w = FindWindowPtr(w->parent);
  return (w && !w->desktop) ? w->hwnd : nullptr;
}

// Sends no messages. Marking destroying first makes a DestroyWindow on this window return TRUE at
// once. Children are finalized before their parent.
void ForgetWindow(HWND hwnd) {
  std::vector<HWND> kids;
  {
    Guard g(UserLock());
    auto w = FindWindowPtr(hwnd);
    if (!w || w->desktop) return;
    w->destroying = true;
    kids = w->children;
  }
  for (HWND k : kids) ForgetWindow(k);
  if (Finalize(hwnd)) detail::OnWindowDestroyed(hwnd);
}

void DestroyThreadWindows(DWORD tid) {
  std::vector<HWND> mine;
  {
    Guard g(UserLock());
    for (HWND h : ThreadWindows(tid)) {
      auto w = FindWindowPtr(h);
      auto p = w ? FindWindowPtr(w->parent) : nullptr;
      // Only the roots of this thread's subtrees; children go with them.
      if (w && (!p || p->desktop || p->tid != tid)) mine.push_back(h);
    }
  }
  for (HWND h : mine) ForgetWindow(h);
}

// Destroys every window and class (reset). No window procedure runs: what
// a test left behind may no longer be there to answer.
void DestroyAllWindows() {
  std::vector<HWND> tops;
  {
    Guard g(UserLock());
    for (HWND root : {RootWindows().desktop, RootWindows().message_root}) {
      if (auto r = FindWindowPtr(root)) tops.insert(tops.end(), r->children.begin(), r->children.end());
    }
  }
  for (HWND h : tops) ForgetWindow(h);
  UnregisterAllClasses();
}

size_t LiveWindowCount() {
  Guard g(UserLock());
  // Minus the two roots created by RootWindows.
  return WindowTable().Count() - 2;  // the desktop and the message root
}

}  // namespace standin::user

using namespace standin::user;
namespace detail = standin::detail;

extern "C" {

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto cls = FindClass(class_name, instance);
  if (!cls) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  auto queue = CurrentQueue();
  // HWND_MESSAGE puts the window under the message root instead of the desktop.
  const bool message_only = parent == HWND_MESSAGE;
  HWND parent_h = nullptr;
  HWND owner_h = nullptr;
  if (style & WS_CHILD) {
    if (message_only) {
      parent_h = MessageRootHwnd();
    } else {
      if (parent == nullptr) {
        SetLastError(kErrorTopLevelWithChild);
        return nullptr;
      }
      if (!CheckWindow(parent)) return nullptr;
      parent_h = parent;
    }
  } else {
    // A top-level window given a parent gets that window's top-level ancestor as owner, never a
    // child.
    parent_h = message_only ? MessageRootHwnd() : DesktopHwnd();
    if (parent != nullptr && !message_only) {
      if (!CheckWindow(parent)) return nullptr;
      owner_h = TopLevelOf(parent);
    }
  }

  // Only real top-level windows install the signal handling; it happens once per process.
  if (!(style & WS_CHILD) && !message_only) CloseOnSignals();

  // Overlapped means neither popup nor child. Only overlapped windows get the cascade position and
  // a size of three quarters of the work area; a 1024x768 work area gives 768x576. Any other
  // window gets 0.
  const bool overlapped = !(style & (WS_POPUP | WS_CHILD));
  // A default x also replaces y, and a default width also replaces height, whatever was passed for
  // them.
  if (x == CW_USEDEFAULT) {
    if (overlapped) {
      POINT p = CascadePosition();
      x = p.x;
      y = p.y;
    } else {
      x = 0;
      y = 0;
    }
  }
  if (width == CW_USEDEFAULT) {
    if (overlapped) {
      RECT wa = WorkArea();
      width = RectWidth(wa) * 3 / 4;
      height = RectHeight(wa) * 3 / 4;
    } else {
      width = 0;
      height = 0;
    }
  }
  // Negative sizes become 0, so rect is never inverted.
  width = std::max(width, 0);
  height = std::max(height, 0);

  auto w = std::make_shared<Window>();
  w->tid = queue->tid;
  w->cls = cls;
  w->instance = instance;
  w->parent = parent_h;
  w->owner = owner_h;
  w->message_only = message_only;
  // WS_VISIBLE is held back until the create messages are done and is then applied through
  // ShowWindow.
  w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
  if (!(style & WS_CHILD)) w->style |= WS_CLIPSIBLINGS;
  if (overlapped) w->style |= WS_CAPTION;
  w->ex_style = ex_style;
  // For a child the menu argument is its control id; top-level windows have id 0.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  w->rect = RECT{x, y, x + width, y + height};
  w->client = w->rect;
  // Both bars start with the range 0 to 100.
  w->hscroll.max = 100;
  w->vscroll.max = 100;
  {
    Guard g(UserLock());
    w->proc = cls->proc;
    w->extra.assign(static_cast<size_t>(cls->wnd_extra), 0);
    uint32_t v = WindowTable().Insert(w);
    // Insert returns 0 when no handle could be allocated.
    if (v == 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    w->hwnd = detail::MakeHandle<HWND>(v);
    cls->windows++;
    auto p = FindWindowPtr(parent_h);
    if (p->desktop && !message_only) {
      InsertTopLevel(*p, w->hwnd, (ex_style & WS_EX_TOPMOST) != 0);
    } else {
      p->children.push_back(w->hwnd);
    }
  }
  HWND hwnd = w->hwnd;

  std::string cls_name_copy = cls->name;
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = message_only ? HWND_MESSAGE : parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  CBT_CREATEWNDA cbt{&cs, HWND_TOP};
  // A nonzero hook result vetoes creation. The window is dropped without any message.
  if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt)) != 0) {
    ForgetWindow(hwnd);
    return nullptr;
  }

  // The procedure may destroy the window itself, hence the IsWindow checks. If WM_NCCREATE returns
  // FALSE, WM_NCDESTROY is still sent before the window is dropped.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (IsWindow(hwnd)) {
      Send(hwnd, WM_NCDESTROY, 0, 0);
      ForgetWindow(hwnd);
    }
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;

  RECT r;
  {
    Guard g(UserLock());
    r = w->rect;
  }
  // The rectangle starts as the whole window; the procedure may shrink it to the client area. An
  // inverted result is collapsed to empty.
  Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  {
    Guard g(UserLock());
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    w->client = r;
  }

  // -1 from WM_CREATE runs the full DestroyWindow sequence, so WM_DESTROY is sent too.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;

  RECT client;
  {
    Guard g(UserLock());
    client = w->client;
  }
  // Both carry the client rectangle, not the window rectangle.
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(RectWidth(client), RectHeight(client)));
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));

  if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY) && !message_only) {
    Send(parent_h, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)),
         reinterpret_cast<LPARAM>(hwnd));
  }
  if (!IsWindow(hwnd)) return nullptr;

  if (style & WS_VISIBLE) {
    int cmd = SW_SHOW;
    if (style & WS_MINIMIZE) cmd = SW_SHOWMINIMIZED;
    if (style & WS_MAXIMIZE) cmd = SW_SHOWMAXIMIZED;
    {
      Guard g(UserLock());
      // The minimize and maximize bits are cleared so that ShowWindow applies them through cmd.
      w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
    }
    ShowWindow(hwnd, cmd);
  }
  // Any message above may have destroyed the window, in which case the result is null.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = CheckWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  // Only the creating thread may destroy a window. A window already being destroyed returns TRUE,
  // so a procedure calling DestroyWindow during its own teardown does no harm.
  if (w->tid != CurrentTid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    Guard g(UserLock());
    if (w->destroying) return TRUE;
  }
  if (CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0) != 0) return FALSE;
  HWND parent;
  bool notify_parent;
  bool visible;
  LONG_PTR id;
  {
    Guard g(UserLock());
    w->destroying = true;
    parent = w->parent;
    notify_parent = (w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOPARENTNOTIFY) && !w->message_only;
    visible = (w->style & WS_VISIBLE) != 0;
    id = w->id;
  }
  if (notify_parent) {
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(hwnd));
  }
  if (visible && IsWindow(hwnd)) {
    // The window is hidden before any destroy message.
    SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Owned windows go first, entirely.
  std::vector<HWND> owned;
  {
    Guard g(UserLock());
    for (auto& [v, other] : WindowTable().Snapshot()) {
      if (other->owner == hwnd && !other->destroying) owned.push_back(other->hwnd);
    }
  }
  // Owned windows on this thread are destroyed fully, recursively; those on other threads only
  // lose their owner.
  for (HWND o : owned) {
    auto ow = FindWindowPtr(o);
    if (!ow) continue;
    if (ow->tid == CurrentTid()) {
      DestroyWindow(o);
    } else {
      Guard g(UserLock());
      ow->owner = nullptr;
    }
  }
  // Destroying an owned window may already have destroyed this one.
  if (!IsWindow(hwnd)) return TRUE;
  {
    Guard g(UserLock());
    WindowGone(hwnd);
  }
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  // The desktop counts as a window; the message root does not.
  return w && !w->desktop ? TRUE : (w && hwnd == DesktopHwnd());
}

BOOL IsWindowVisible(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  return w && IsVisibleChain(*w);
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return FALSE;
  Guard g(UserLock());
  return !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return FALSE;
  Guard g(UserLock());
  return (w->style & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return FALSE;
  Guard g(UserLock());
  return (w->style & WS_MAXIMIZE) != 0;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Guard g(UserLock());
  auto w = FindWindowPtr(hwnd);
  // Only the chain of WS_CHILD windows is walked, so owners and anything above the first top-level
  // window never count.
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = FindWindowPtr(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  auto w = CheckWindow(hwnd);
  if (!w) return nullptr;
  Guard g(UserLock());
  // A child returns its parent, a popup its owner, and an overlapped window null.
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = CheckWindow(hwnd);
  if (!w || w->desktop) return nullptr;
  Guard g(UserLock());
  switch (flags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return TopLevelOf(hwnd);
    case GA_ROOTOWNER: {
      auto r = FindWindowPtr(TopLevelOf(hwnd));
      while (r && r->owner) r = FindWindowPtr(r->owner);
      return r ? r->hwnd : nullptr;
    }
    default:
      return nullptr;
  }
}

HWND SetParent(HWND child, HWND new_parent) {
  auto w = CheckWindow(child);
  if (!w) return nullptr;
  // Null means the desktop and HWND_MESSAGE means the message root. A target equal to the child,
  // or inside its subtree, is refused, since it would make a cycle.
  HWND target = new_parent ? new_parent : DesktopHwnd();
  if (new_parent == HWND_MESSAGE) target = MessageRootHwnd();
  auto p = FindWindowPtr(target);
  if (!p || target == child || IsDescendant(child, target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool visible;
  HWND old;
  {
    Guard g(UserLock());
    old = w->parent;
    visible = (w->style & WS_VISIBLE) != 0;
    RemoveFromParent(*w);
    // The window keeps its coordinates, now relative to the new parent.
    w->parent = target;
    w->message_only = target == MessageRootHwnd();
    if (p->desktop) {
      InsertTopLevel(*p, child, (w->ex_style & WS_EX_TOPMOST) != 0);
    } else {
      // Under an ordinary parent the window goes to the top of the z-order and loses any owner.
      // The WS_CHILD style is left as it was.
      p->children.insert(p->children.begin(), child);
      w->owner = nullptr;
    }
  }
  if (visible) InvalidateInternal(child, nullptr, true, true);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto w = CheckWindow(hwnd);
  if (!w) return nullptr;
  Guard g(UserLock());
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  // GW_ENABLEDPOPUP always yields null.
  if (cmd == GW_ENABLEDPOPUP) return nullptr;
  auto p = FindWindowPtr(w->parent);
  if (!p) return nullptr;
  // Siblings follow the parent's child order, front being the top. A window missing from that list
  // has no next or previous.
  auto& sib = p->children;
  auto it = std::find(sib.begin(), sib.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return sib.front();
    case GW_HWNDLAST:
      return sib.back();
    case GW_HWNDNEXT:
      return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == sib.end() || it == sib.begin()) ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  auto w = FindWindowPtr(hwnd ? hwnd : DesktopHwnd());
  if (!w) return nullptr;
  Guard g(UserLock());
  return w->children.empty() ? nullptr : w->children.front();
}

HWND GetDesktopWindow(void) { return DesktopHwnd(); }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  // Every window reports this process.
  if (process_id) *process_id = static_cast<DWORD>(getpid());
  return w->tid;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  Guard g(UserLock());
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  Guard g(UserLock());
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->ex_style);
    case GWLP_USERDATA:
      return w->userdata;
    default:
      break;
  }
  // Non-negative indexes read the window's extra bytes, sized from the class's wnd_extra.
  LONG_PTR v = 0;
  ExtraValue<LONG_PTR>(w->extra, index, &v, nullptr);
  return v;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  // WM_STYLECHANGING may edit styleNew, and the edited value is what gets stored. Becoming visible
  // invalidates the whole window, and the old style is returned truncated to LONG.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss{};
    {
      Guard g(UserLock());
      ss.styleOld = index == GWL_STYLE ? w->style : w->ex_style;
    }
    ss.styleNew = static_cast<DWORD>(value);
    Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    if (!IsWindow(hwnd)) return 0;
    bool became_visible = false;
    {
      Guard g(UserLock());
      if (index == GWL_STYLE) {
        became_visible = !(w->style & WS_VISIBLE) && (ss.styleNew & WS_VISIBLE);
        w->style = ss.styleNew;
      } else {
        w->ex_style = ss.styleNew;
      }
    }
    if (became_visible) InvalidateInternal(hwnd, nullptr, true, true);
    Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG>(ss.styleOld);
  }
  Guard g(UserLock());
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      // A child's parent cannot change here; its parent is returned. An owner is normalized to its
      // top-level window, and owning oneself becomes no owner.
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(w->parent);
      old = reinterpret_cast<LONG_PTR>(w->owner);
      HWND owner = reinterpret_cast<HWND>(value);
      w->owner = owner ? TopLevelOf(owner) : nullptr;
      if (w->owner == hwnd) w->owner = nullptr;
      return old;
    }
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userdata;
      w->userdata = value;
      return old;
    default:
      break;
  }
  ExtraValue<LONG_PTR>(w->extra, index, &old, &value);
  return old;
}

// The 32-bit forms: window procedures do not fit in them.
LONG GetWindowLongA(HWND hwnd, int index) {
  // WNDPROC fails with ERROR_INVALID_INDEX. Negative indexes go to the pointer-sized form, and
  // non-negative ones read LONG-sized extra bytes.
  if (index == GWLP_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index < 0) return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  Guard g(UserLock());
  LONG v = 0;
  ExtraValue<LONG>(w->extra, index, &v, nullptr);
  return v;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index == GWLP_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index < 0) {
    // Style values are widened through DWORD so that a high bit such as WS_POPUP is not
    // sign-extended.
    LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                              : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, v));
  }
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  Guard g(UserLock());
  LONG old = 0;
  ExtraValue<LONG>(w->extra, index, &old, &value);
  return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!CheckWindow(hwnd)) return FALSE;
  // Null text is sent as an empty string. The result comes from the window procedure's answer to
  // WM_SETTEXT.
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  auto w = CheckWindow(hwnd);
  if (!w || buffer == nullptr || size <= 0) return 0;
  // On the owning thread the procedure answers. From another thread the stored text is copied,
  // truncated to size - 1 plus a terminator: size 4 and "hello" give "hel" and return 3.
  if (w->tid == CurrentTid()) {
    buffer[0] = '\0';
    return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  }
  Guard g(UserLock());
  size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND hwnd) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  if (w->tid == CurrentTid()) return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
  Guard g(UserLock());
  return static_cast<int>(w->text.size());
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  auto w = CheckWindow(hwnd);
  if (!w || name == nullptr) return FALSE;
  // Names are compared with NamesEqual, and a matching property is overwritten rather than added
  // twice.
  std::string key = NameArg(name);
  Guard g(UserLock());
  for (auto& [k, v] : w->props) {
    if (NamesEqual(k, key)) {
      v = data;
      return TRUE;
    }
  }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  // FindWindowPtr rather than CheckWindow: a failed lookup sets no error, and the roots'
  // properties are reachable.
  auto w = FindWindowPtr(hwnd);
  if (!w || name == nullptr) return nullptr;
  std::string key = NameArg(name);
  Guard g(UserLock());
  for (auto& [k, v] : w->props) {
    if (NamesEqual(k, key)) return v;
  }
  return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  auto w = FindWindowPtr(hwnd);
  if (!w || name == nullptr) return nullptr;
  std::string key = NameArg(name);
  Guard g(UserLock());
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (NamesEqual(it->first, key)) {
      HANDLE v = it->second;
      w->props.erase(it);
      return v;
    }
  }
  return nullptr;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  std::shared_ptr<detail::Region> r;
  if (region != nullptr) {
    r = detail::GetRegion(region);
    if (!r) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The window owns the region from here on, and the HRGN is no longer a GDI object for the
    // caller. Null clears the region.
    detail::RemoveGdiObject(region);  // the window owns it now
  }
  {
    Guard g(UserLock());
    w->region = r;
  }
  if (redraw) InvalidateInternal(hwnd, nullptr, true, true);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  auto w = CheckWindow(hwnd);
  auto dst = detail::GetRegion(region);
  if (!w || !dst) return ERROR;
  Guard g(UserLock());
  if (!w->region) return ERROR;
  // The caller's region receives a copy of the rectangles. A window without a region gives ERROR.
  dst->rects = w->region->rects;
  return dst->Complexity();
}

HWND FindWindowExA(HWND parent, HWND child_after, LPCSTR class_name, LPCSTR window_name) {
  // Only direct children are searched, in z-order. Null means the desktop and HWND_MESSAGE means
  // the message root.
  HWND root = parent ? parent : DesktopHwnd();
  if (parent == HWND_MESSAGE) root = MessageRootHwnd();
  auto p = FindWindowPtr(root);
  if (!p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::shared_ptr<WindowClass> want;
  std::string want_name;
  if (class_name) want_name = IS_INTRESOURCE(class_name)
                                  ? AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name)))
                                  : std::string(class_name);
  Guard g(UserLock());
  // Matching starts just after child_after. If child_after is not a child, nothing matches and
  // ERROR_NOT_FOUND is set.
  bool started = child_after == nullptr;
  for (HWND h : p->children) {
    if (!started) {
      started = h == child_after;
      continue;
    }
    auto w = FindWindowPtr(h);
    if (!w) continue;
    if (class_name && !NamesEqual(w->cls->name, want_name)) continue;
    if (window_name && !NamesEqual(w->text, window_name)) continue;
    return h;
  }
  SetLastError(ERROR_NOT_FOUND);
  return nullptr;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  return FindWindowExA(nullptr, nullptr, class_name, window_name);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr) return FALSE;
  // The whole subtree is listed first, so windows created during the walk are not visited and
  // destroyed ones are skipped. A FALSE from proc stops the walk and is returned.
  std::vector<HWND> list = Descendants(parent ? parent : DesktopHwnd());
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> list;
  {
    Guard g(UserLock());
    // Only windows under the desktop are listed; message-only windows are not.
    list = FindWindowPtr(DesktopHwnd())->children;
  }
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> list;
  {
    Guard g(UserLock());
    // Only the direct children of both roots are checked, so child windows are never listed.
    for (HWND root : {DesktopHwnd(), MessageRootHwnd()}) {
      for (HWND h : FindWindowPtr(root)->children) {
        auto w = FindWindowPtr(h);
        if (w && w->tid == thread_id) list.push_back(h);
      }
    }
  }
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, param)) return FALSE;
  }
  return TRUE;
}

}  // extern "C"
