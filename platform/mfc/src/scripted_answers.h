#pragma once
// The answers of a common dialog that no one sits in front of: queued
// answers first, then the test's responder, else the default answer
// (cancel). Every call is recorded. Internal to the framework stand-in.

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace afx {

template <class Call, class Answer>
class ScriptedAnswers {
 public:
  void SetResponder(std::function<Answer(const Call&)> responder) {
    std::lock_guard<std::mutex> g(lock_);
    responder_ = std::move(responder);
  }
  void Queue(const std::vector<Answer>& answers) {
    std::lock_guard<std::mutex> g(lock_);
    queued_.insert(queued_.end(), answers.begin(), answers.end());
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
  }
  void Reset() {
    std::lock_guard<std::mutex> g(lock_);
    responder_ = nullptr;
    queued_.clear();
    calls_.clear();
  }
  // The responder runs without the lock held, so that it may look at the
  // records.
  Answer Ask(const Call& call) {
    std::function<Answer(const Call&)> responder;
    {
      std::lock_guard<std::mutex> g(lock_);
      calls_.push_back(call);
      if (!queued_.empty()) {
        Answer a = queued_.front();
        queued_.pop_front();
        return a;
      }
      responder = responder_;
    }
    return responder ? responder(call) : Answer{};
  }

 private:
  std::mutex lock_;
  std::function<Answer(const Call&)> responder_;
  std::deque<Answer> queued_;
  std::vector<Call> calls_;
};

}  // namespace afx
