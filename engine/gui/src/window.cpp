// Window: construction, identity, state flags, geometry and the frame walks.

#include "sprocade/window.h"

#include "sprocade/ui_system.h"
#include "sprocade/window_manager.h"

namespace KVSprocade {

// The window holding mouse capture, or null. GetTargetWindow sends all mouse input there.
Window* Window::s_pCaptureWindow = nullptr;

namespace {
// Counts live windows, copies included: each constructor adds one and the destructor removes one.
size_t g_live_windows = 0;
}  // namespace

size_t Window::GetLiveWindowCount() { return g_live_windows; }

Window::Window(const std::string& type, const std::string& name) : type_(type), name_(name) { ++g_live_windows; }

// Copies identity, state and geometry but none of the tree or draw-list links, so the copy starts
// outside any tree.
Window::Window(const Window& other)
    : EventSet(other),
      type_(other.type_),
      id_(other.id_),
      has_id_(other.has_id_),
      name_(other.name_),
      enabled_(other.enabled_),
      visible_(other.visible_),
      position_(other.position_),
      size_(other.size_),
      drag_area_(other.drag_area_),
      text_(other.text_),
      active_(other.active_),
      mouse_pass_through_(other.mouse_pass_through_),
      wants_multi_click_(other.wants_multi_click_),
      distributes_captured_inputs_(other.distributes_captured_inputs_),
      always_on_top_(other.always_on_top_),
      front_on_press_(other.front_on_press_),
      reorderable_(other.reorderable_) {
  ++g_live_windows;
}

Window::~Window() {
  --g_live_windows;
  // Capture and tree links are dropped before the UI system is told.
  ForgetCapture();
  ForgetTree();
  // A window deleted without the window manager must not stay the sheet,
  // the modal target or the window containing the mouse.
  if (UISystem* ui = UISystem::getSingletonPtr()) ui->NotifyWindowDestroyed(this);
}

// ---- Frames --------------------------------------------------------------------------------

void Window::Render() {
  // A hidden window draws no children. Entries draw in draw_list_ order, so later ones appear on
  // top.
  if (!visible_) return;
  for (size_t i = 0; i < draw_list_.size(); ++i) draw_list_[i]->Render();
}

void Window::Update(float elapsed) {
  // Runs the window's own update, then subscribers, then children, so children see the parent
  // already updated.
  UpdateSelf(elapsed);
  WindowUpdateEventArgs e(this, elapsed);
  FireWindowEvent(EventWindowUpdated, e);
  // Children update even when this window is hidden; only Render checks visibility.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->Update(elapsed);
}

void Window::UpdateSelf(float) {}

// ---- Identity ------------------------------------------------------------------------------

const std::string& Window::GetName() const { return name_; }

void Window::Rename(const std::string& newName) {
  WindowManager* manager = WindowManager::getSingletonPtr();
  // A window registered under its name is renamed through the manager. An unregistered window
  // takes the new name only if no window already has it.
  if (manager && manager->GetWindow(name_) == this) {
    manager->RenameWindow(this, newName);
    return;
  }
  if (!manager || !manager->IsWindowPresent(newName)) name_ = newName;
}

int Window::GetID() const { return id_; }

void Window::SetID(int id) {
  id_ = id;
  // has_id_ records that an ID was assigned, separately from the ID's value.
  has_id_ = true;
}

// ---- State -----------------------------------------------------------------------------------

bool Window::IsVisible() const { return visible_; }
void Window::SetVisible(bool visible) { visible_ = visible; }
bool Window::IsDisabled() const { return !enabled_; }
void Window::SetEnable(bool enable) { enabled_ = enable; }

// These base hooks do nothing in Window.
void Window::SetCursor(HICON) {}
void Window::SetDragArea(Rect area) { drag_area_ = area; }
void Window::initialiseComponents() {}
void Window::destroy() {}

// ---- Geometry --------------------------------------------------------------------------------

void Window::SetPosition(const Vector2& position) { SetArea_impl(position, size_, false, true); }
void Window::SetPosition(const float& x, const float& y) { SetArea_impl(Vector2(x, y), size_, false, true); }
const Vector2& Window::GetPosition() const { return position_; }
void Window::SetSize(const Size& size) { SetArea_impl(position_, size, false, true); }
void Window::SetSize(const float& width, const float& height) {
  SetArea_impl(position_, Size(width, height), false, true);
}
const Size& Window::GetSize() const { return size_; }

void Window::setWindowRect(const Rect& rect) {
  // Converts corners to position and size: (10,20)-(110,70) becomes position (10,20) with size 100
  // by 50.
  setWindowRect(rect.x1, rect.y1, rect.x2 - rect.x1, rect.y2 - rect.y1);
}

void Window::setWindowRect(const float& x, const float& y, const float& width, const float& height) {
  SetArea_impl(Vector2(x, y), Size(width, height), false, true);
}

void Window::getWindowRect(Rect& rect) const {
  rect = Rect(position_.x, position_.y, position_.x + size_.width, position_.y + size_.height);
}

void Window::moveWindow(const float& x, const float& y) { SetPosition(x, y); }

// Each single-axis setter keeps the other axis and goes through SetArea_impl, so events fire as
// for a full move.
void Window::SetXPosition(const float& x) { SetPosition(Vector2(x, position_.y)); }
void Window::SetYPosition(const float& y) { SetPosition(Vector2(position_.x, y)); }
void Window::SetWidth(const float& width) { SetSize(Size(width, size_.height)); }
void Window::SetHeight(const float& height) { SetSize(Size(size_.width, height)); }

void Window::SetArea_impl(const Vector2& position, const Size& size, bool, bool fireEvents) {
  // Copies first: the arguments may be this window's own fields.
  const Vector2 new_position = position;
  const Size new_size = size;
  // The change flags are computed before assignment, so a call with the current values fires
  // nothing.
  const bool sized = size_ != new_size;
  const bool moved = position_.x != new_position.x || position_.y != new_position.y;
  size_ = new_size;
  position_ = new_position;
  if (fireEvents) {
    WindowEventArgs e(this);
    if (moved) {
      OnMoved(e);
      // Reset so the sized handler does not see the moved handler's result.
      e.handled = 0;
    }
    if (sized) OnSized(e);
  }
  if (moved || sized) {
    // A move or resize may put a different window under the mouse. The containing window is
    // therefore recomputed, and enter and leave fire even when fireEvents is false.
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->UpdateWindowContainingMouse();
  }
}

}  // namespace KVSprocade
