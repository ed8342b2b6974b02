// MessageBoxA: answered by the responder that tests set, never blocking.

#include <deque>

#include "standin/user32.h"
#include "user_internal.h"

namespace standin::user {

namespace {

struct Boxes {
  std::function<int(const standin::win32::MessageBoxCall&)> responder;
  std::deque<int> answers;
  std::vector<standin::win32::MessageBoxCall> calls;
};

Boxes& State() {
  static auto* b = new Boxes();
  return *b;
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
  size_t kind = type & MB_TYPEMASK;
  const auto& buttons = kind < kButtons.size() ? kButtons[kind] : kButtons[0];
  size_t def = (type & MB_DEFMASK) >> 8;
  return buttons[std::min(def, buttons.size() - 1)];
}

}  // namespace

void ResetMessageBoxes() {
  Guard g(UserLock());
  State() = Boxes{};
}

}  // namespace standin::user

namespace standin::win32 {

using namespace standin::user;

void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder) {
  Guard g(UserLock());
  State().responder = std::move(responder);
}

void QueueMessageBoxAnswers(std::vector<int> answers) {
  Guard g(UserLock());
  State().answers.insert(State().answers.end(), answers.begin(), answers.end());
}

std::vector<MessageBoxCall> MessageBoxCalls() {
  Guard g(UserLock());
  return State().calls;
}

}  // namespace standin::win32

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace standin::user;
  standin::win32::MessageBoxCall call{owner, text ? text : "", caption ? caption : "错误", type};
  std::function<int(const standin::win32::MessageBoxCall&)> responder;
  {
    Guard g(UserLock());
    auto& s = State();
    s.calls.push_back(call);
    if (!s.answers.empty()) {
      int a = s.answers.front();
      s.answers.pop_front();
      return a;
    }
    responder = s.responder;
  }
  return responder ? responder(call) : DefaultAnswer(type);
}
