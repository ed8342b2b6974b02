#pragma once
// Scripted answers for what a user would decide (message boxes, menus): the
// answers a test queued, in order, then its responder, else a default.
// Every question is recorded.

#include <deque>
#include <functional>
#include <vector>

#include "user_internal.h"

namespace standin::user {

template <class Call, class Answer>
class Script {
 public:
  void SetResponder(std::function<Answer(const Call&)> responder) {
    Guard g(UserLock());
    responder_ = std::move(responder);
  }
  void Queue(const std::vector<Answer>& answers) {
    Guard g(UserLock());
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }
  std::vector<Call> Calls() {
    Guard g(UserLock());
    return calls_;
  }
  void Reset() {
    Guard g(UserLock());
    responder_ = nullptr;
    answers_.clear();
    calls_.clear();
  }
  // Records the call and answers it; the responder runs without the lock.
  Answer Ask(const Call& call, Answer fallback) {
    std::function<Answer(const Call&)> responder;
    {
      Guard g(UserLock());
      calls_.push_back(call);
      if (!answers_.empty()) {
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
      }
      responder = responder_;
    }
    return responder ? responder(call) : fallback;
  }

 private:
  std::function<Answer(const Call&)> responder_;
  std::deque<Answer> answers_;
  std::vector<Call> calls_;
};

}  // namespace standin::user
