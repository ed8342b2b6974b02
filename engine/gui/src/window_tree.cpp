// Window: children, the drawing order, activation and leaving the tree.

#include <algorithm>

#include "sprocade/ui_system.h"
#include "sprocade/window.h"
#include "sprocade/window_manager.h"

namespace KVSprocade {

namespace {

// Erases the first occurrence; false when there was none.
bool EraseFirst(std::vector<Window*>& list, const Window* window) {
  auto it = std::find(list.begin(), list.end(), window);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// ---- Children --------------------------------------------------------------------------------

void Window::AddChildWindow(const std::string& name) {
  // With no manager or an unknown name, the lookup gives null, which the overload ignores.
  if (WindowManager* manager = WindowManager::getSingletonPtr()) AddChildWindow(manager->GetWindow(name));
}

void Window::AddChildWindow(Window* window) {
  // A window among its own ancestors would make the tree a cycle.
  if (!window || window == this || IsAncestor(window)) return;
  // A window that is already this window's child is removed and added again. That fires
  // ChildRemoved and moves it to the front of its layer.
  AddChild_impl(window);
  WindowEventArgs e(window);
  OnChildAdded(e);
}

void Window::RemoveChildWindow(const std::string& name) {
  // Only direct children are searched, and only the first match is removed.
  for (Window* child : children_) {
    if (child->GetName() == name) {
      RemoveChildWindow(child);
      return;
    }
  }
}

void Window::RemoveChildWindow(Window* window) {
  if (!window) return;
  RemoveChild_impl(window);
  WindowEventArgs e(window);
  OnChildRemoved(e);
}

void Window::AddChild_impl(Window* window) {
  // Leaving the old parent fires that parent's ChildRemoved. The child is then placed at the front
  // of its layer, appended to children_, and given OnParentSized with args that name the new
  // parent.
  if (window->parent_) window->parent_->RemoveChildWindow(window);
  AddWindowToDrawList(*window, false);
  children_.push_back(window);
  window->parent_ = this;
  WindowEventArgs e(this);
  window->OnParentSized(e);
}

void Window::RemoveChild_impl(Window* window) {
  EraseFirst(draw_list_, window);
  // The parent link is cleared only if the window really was in children_.
  if (EraseFirst(children_, window)) window->parent_ = nullptr;
}

// An index out of range gives null.
Window* Window::GetChildAtIdx(unsigned index) const { return index < children_.size() ? children_[index] : nullptr; }

Window* Window::GetDrawnChildAtIdx(unsigned index) const {
  return index < draw_list_.size() ? draw_list_[index] : nullptr;
}

Window* Window::GetRootWindow() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

const Window* Window::GetRootWindow() const { return const_cast<Window*>(this)->GetRootWindow(); }

bool Window::IsAncestor(const Window* window) const {
  // Only strict ancestors count: a window is not its own ancestor.
  for (const Window* w = parent_; w; w = w->parent_) {
    if (w == window) return true;
  }
  return false;
}

void Window::DetachFromTree() {
  // Capture links go first. Removal from the parent goes through RemoveChildWindow, so that parent
  // fires ChildRemoved.
  ForgetCapture();
  if (Window* parent = parent_) {
    parent->RemoveChildWindow(this);
    // A parent pointer set by hand, without the lists, is simply dropped.
    if (parent_ == parent && std::find(parent->children_.begin(), parent->children_.end(), this) ==
                                 parent->children_.end())
      parent_ = nullptr;
  }
  // A handler may have added or removed children meanwhile: take them one by one.
  while (!children_.empty()) RemoveChild_impl(children_.back());
}

void Window::ForgetTree() {
  // No events fire and capture is untouched. A child's parent link is cleared only if it still
  // points here.
  if (parent_) {
    EraseFirst(parent_->draw_list_, this);
    EraseFirst(parent_->children_, this);
    parent_ = nullptr;
  }
  for (Window* child : children_) {
    if (child->parent_ == this) child->parent_ = nullptr;
  }
  children_.clear();
  draw_list_.clear();
}

// ---- Drawing order ---------------------------------------------------------------------------

void Window::AddWindowToDrawList(Window& window, bool atBack) {
  // The list runs back to front, with always-on-top windows as its upper block. For example, in
  // [A, B, T] with T on top, a normal C added at the front gives [A, B, C, T], and at the back
  // gives [C, A, B, T].
  auto pos = draw_list_.end();
  if (!atBack) {
    if (!window.always_on_top_) {
      while (pos != draw_list_.begin() && (*(pos - 1))->always_on_top_) --pos;
    }
  } else {
    pos = draw_list_.begin();
    if (window.always_on_top_) {
      while (pos != draw_list_.end() && !(*pos)->always_on_top_) ++pos;
    }
  }
  draw_list_.insert(pos, &window);
}

bool Window::RemoveWindowFromDrawList(const Window& window) { return EraseFirst(draw_list_, &window); }

bool Window::IsTopOfZOrder() const {
  if (!parent_) return true;
  const std::vector<Window*>& list = parent_->draw_list_;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    // Scanning from the front, the first window in this window's layer decides. A window missing
    // from the list gets false; a root is always top.
    if (always_on_top_ || !(*it)->always_on_top_) return *it == this;
  }
  return false;
}

void Window::SetAlwaysOnTop(bool setting) {
  if (always_on_top_ == setting) return;
  always_on_top_ = setting;
  if (Window* parent = parent_) {
    // Re-adding through the parent moves the window into its new layer at the front and to the end
    // of children_. Neither step fires ChildRemoved or ChildAdded.
    parent->RemoveChild_impl(this);
    parent->AddChild_impl(this);
    OnZChange_impl();
  }
  WindowEventArgs e(this);
  OnAlwaysOnTopChanged(e);
}

void Window::OnZChange_impl() {
  if (parent_) {
    // Every sibling, this one included, gets ZChanged, over a copied list. The UI system then
    // recomputes the window under the mouse, because the order drives hit tests.
    const std::vector<Window*> siblings = parent_->children_;
    for (Window* sibling : siblings) {
      WindowEventArgs e(sibling);
      sibling->OnZChanged(e);
    }
  } else {
    WindowEventArgs e(this);
    OnZChanged(e);
  }
  if (UISystem* ui = UISystem::getSingletonPtr()) ui->UpdateWindowContainingMouse();
}

// ---- Activation ------------------------------------------------------------------------------

bool Window::MoveToFront_impl(bool wasClicked) {
  // A root only activates itself. It reports a change only if it was inactive.
  if (!parent_) {
    if (active_) return false;
    ActivationEventArgs e(this);
    OnActivated(e);
    return true;
  }
  // Ancestors are handled first, so activation runs from the root down.
  bool changed = parent_->MoveToFront_impl(wasClicked);
  // This is this window when it is already active. Otherwise it is the frontmost active sibling,
  // which is deactivated after this window activates, using the same args reset for it.
  Window* sibling = GetActiveSibling();
  if (sibling != this) {
    ActivationEventArgs e(this);
    e.counterpart = sibling;
    OnActivated(e);
    if (sibling) {
      e.window = sibling;
      e.counterpart = this;
      e.handled = 0;
      sibling->OnDeactivated(e);
    }
    changed = true;
  }
  // Order stays as it is for a non-reorderable window, for a click when front_on_press_ is unset,
  // or when the window is already on top.
  if (!reorderable_ || (wasClicked && !front_on_press_) || IsTopOfZOrder()) return changed;
  // The handlers above may have moved the window: reorder only where it still is.
  if (!parent_->RemoveWindowFromDrawList(*this)) return changed;
  parent_->AddWindowToDrawList(*this, false);
  OnZChange_impl();
  return true;
}

void Window::MoveToFront() { MoveToFront_impl(false); }

void Window::MoveToBack() {
  // The window is deactivated first, then sent to the back of its layer. The same is then done for
  // each ancestor, and the parent is rechecked because handlers may have detached it.
  if (active_) {
    ActivationEventArgs e(this);
    OnDeactivated(e);
  }
  if (!parent_) return;
  if (reorderable_ && parent_->RemoveWindowFromDrawList(*this)) {
    parent_->AddWindowToDrawList(*this, true);
    OnZChange_impl();
  }
  if (parent_) parent_->MoveToBack();
}

void Window::Activate() {
  // A hidden window cannot be activated. Any other capture holder loses capture, with args naming
  // no window, before this window moves to front.
  if (!visible_) return;
  if (Window* holder = s_pCaptureWindow; holder && holder != this) {
    s_pCaptureWindow = nullptr;
    WindowEventArgs e(nullptr);
    holder->OnCaptureLost(e);
  }
  MoveToFront_impl(false);
}

void Window::Deactivate() {
  ActivationEventArgs e(this);
  OnDeactivated(e);
}

namespace {

// The last active window of a draw list, or null.
Window* LastActive(Window* const* begin, size_t count) {
  // The scan runs from the end of the list, the front, so the frontmost active window is found.
  for (size_t i = count; i > 0; --i) {
    if (begin[i - 1]->IsActive()) return begin[i - 1];
  }
  return nullptr;
}

}  // namespace

Window* Window::GetActiveSibling() {
  if (active_) return this;
  if (!parent_) return nullptr;
  return LastActive(parent_->draw_list_.data(), parent_->draw_list_.size());
}

Window* Window::GetActiveChild() {
  // Null when this window is inactive. Otherwise it follows the frontmost active child down each
  // level and returns the deepest, or this window if none is active.
  if (!active_) return nullptr;
  Window* w = this;
  while (Window* next = LastActive(w->draw_list_.data(), w->draw_list_.size())) w = next;
  return w;
}

const Window* Window::GetActiveChild() const { return const_cast<Window*>(this)->GetActiveChild(); }

}  // namespace KVSprocade
