// MessageBoxA: answered by the responder that tests set, never blocking.

#include "standin/user32.h"
#include "user_script.h"

namespace standin::user {

namespace {

// One script serves all boxes; it is built on first use and kept until exit.
Script<standin::win32::MessageBoxCall, int>& Boxes() {
  static auto* s = new Script<standin::win32::MessageBoxCall, int>();
  return *s;
}

// The answer of the box's default button.
int DefaultAnswer(UINT type) {
  static const std::vector<std::vector<int>> kButtons = {
      {IDOK},
      {IDOK, IDCANCEL},
      {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO},
      {IDRETRY, IDCANCEL},
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  // The low type bits pick the button set and MB_DEFMASK picks the default. MB_YESNOCANCEL with
  // MB_DEFBUTTON2 gives set 3, index 1, so IDNO. An unknown set falls back to OK alone. A default
  // past the last button takes the last button.
  size_t kind = type & MB_TYPEMASK;
  const auto& buttons = kind < kButtons.size() ? kButtons[kind] : kButtons[0];
  size_t def = (type & MB_DEFMASK) >> 8;
  return buttons[std::min(def, buttons.size() - 1)];
}

}  // namespace

void ResetMessageBoxes() { Boxes().Reset(); }

}  // namespace standin::user

namespace standin::win32 {

void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder) {
  standin::user::Boxes().SetResponder(std::move(responder));
}

void QueueMessageBoxAnswers(std::vector<int> answers) { standin::user::Boxes().Queue(answers); }

std::vector<MessageBoxCall> MessageBoxCalls() { return standin::user::Boxes().Calls(); }

}  // namespace standin::win32

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace standin::user;
  // Null text becomes empty and a null caption gets a fixed default, so recorded calls never hold
  // null strings.
  standin::win32::MessageBoxCall call{owner, text ? text : "", caption ? caption : "错误", type};
  return Boxes().Ask(call, DefaultAnswer(type));
}
