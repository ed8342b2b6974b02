// PushButton: state images and the click.

#include "sprocade/push_button.h"

#include "sprocade/mouse_cursor.h"
#include "sprocade/ui_system.h"
#include "widget_images.h"

namespace KVSprocade {

namespace {
// There is one image slot per ButtonState value, and LoadImage rejects states outside 0 to 3.
constexpr int kStates = 4;
constexpr float kStateFramesPerSecond = 12.0f;
constexpr int kFrameData = 255;
}  // namespace

PushButton::PushButton(const std::string& type, const std::string& name) : Button(type, name) {
  // Each state gets an empty Animate, so LoadImage can load into it without allocating.
  MakeEmptyImages(images_);
}

PushButton::PushButton(const PushButton& other) : Button(other) { CopyImages(other.images_, images_); }

PushButton::~PushButton() = default;

// ---- Images -----------------------------------------------------------------------------------

bool PushButton::LoadImage(const std::string& name, ButtonState state, const Rect& rect) {
  SetSize(Size(rect.GetWidth(), rect.GetHeight()));
  if (state < 0 || state >= kStates || !images_[state]) return false;
  Animate& image = *images_[state];
  // The texture is loaded whole, and the state's single frame is rect within it. Setting frame 0
  // shows that frame at once.
  image.LoadImage(name, static_cast<Rect*>(nullptr), 0);
  image.AddFrame(rect, 0, 1.0f, 0.0f, kFrameData);
  image.SetPosition(GetPosition());
  image.SetCurrentFrameIndex(0);
  return true;
}

bool PushButton::LoadImage(const std::string& name, Size cell, const Rect& area) {
  SetSize(cell);
  const float left = static_cast<float>(static_cast<int>(area.x1));
  float x = left;
  float y = static_cast<float>(static_cast<int>(area.y1));
  // Cells are taken left to right, then row by row, one per state. With area (0,0)-(200,100) and
  // 100x50 cells, states 0 to 3 land at (0,0), (100,0), (0,50) and (100,50). Coordinates are
  // truncated to whole numbers at each step.
  for (int state = 0; state < kStates; ++state) {
    LoadImage(name, static_cast<ButtonState>(state), Rect(x, y, x + cell.width, y + cell.height));
    x = static_cast<float>(static_cast<int>(x + cell.width));
    if (x >= area.x2) {
      x = left;
      y = static_cast<float>(static_cast<int>(y + cell.height));
    }
    // When the rows run out first, the remaining states keep whatever they held, and the overload
    // still returns true.
    if (y >= area.y2) break;
  }
  return true;
}

PushButton::ButtonState PushButton::GetPushButtonState() const {
  // Disabled wins over pushed, which wins over hover, so a disabled button shows its disabled
  // image even while pressed.
  if (IsDisabled()) return DisabledState;
  if (IsPushed()) return PushedState;
  return IsHovering() ? HoverState : NormalState;
}

// Relies on GetPushButtonState returning one of the four states, used directly as an index into
// images_.
Animate* PushButton::CurrentImage() const { return images_[GetPushButtonState()].get(); }

void PushButton::UpdateButtonStateAnimate() {
  Animate* image = CurrentImage();
  if (!image) return;
  // After every mouse change, the current state's animation is restarted, looping at 12 frames per
  // second.
  image->Loop(true);
  image->Play();
  image->SetAnimSpeed(kStateFramesPerSecond);
}

// ---- Frames -------------------------------------------------------------------------------------

void PushButton::Update(float elapsed) {
  Window::Update(elapsed);
  // Only the current state's image advances; images of other states stay where they stopped.
  if (Animate* image = CurrentImage()) image->Update(elapsed);
}

void PushButton::Render() {
  if (!IsVisible()) return;
  Window::Render();
  if (Animate* image = CurrentImage()) {
    // The image is moved to the window's position every frame, so moving the window moves the
    // image.
    image->SetPosition(GetPosition());
    image->Render();
  }
}

// ---- Mouse ------------------------------------------------------------------------------------------

void PushButton::OnMouseMove(MouseEventArgs& e) {
  Button::OnMouseMove(e);
  UpdateButtonStateAnimate();
}

void PushButton::OnMouseLeaves(MouseEventArgs& e) {
  Button::OnMouseLeaves(e);
  UpdateButtonStateAnimate();
}

void PushButton::OnMouseButtonUp(MouseEventArgs& e) {
  // A click needs a left release while the button still counts as pushed, checked before
  // Button::OnMouseButtonUp handles the release. The release is marked handled even when the
  // cursor has left the button, which then gets no click.
  if (e.button == LeftButton && IsPushed()) {
    if (IsUnderCursor()) {
      WindowEventArgs clicked(this);
      OnClicked(clicked);
    }
    ++e.handled;
  }
  Button::OnMouseButtonUp(e);
}

bool PushButton::IsUnderCursor() const {
  const UISystem* ui = UISystem::getSingletonPtr();
  const MouseCursor* cursor = MouseCursor::getSingletonPtr();
  const Window* sheet = ui ? ui->getGUISheet() : nullptr;
  // Hit-tests from the sheet at the cursor position with disabled windows excluded. Without a UI
  // system, cursor or sheet the answer is false, so no click fires.
  return sheet && cursor && sheet->GetTargetChildAtPosition(cursor->GetPosition(), false) == this;
}

void PushButton::OnClicked(WindowEventArgs& e) {
  // Refreshes the state animation before subscribers run.
  UpdateButtonStateAnimate();
  fireEvent(EventClicked, e, EventNamespace);
}

}  // namespace KVSprocade
