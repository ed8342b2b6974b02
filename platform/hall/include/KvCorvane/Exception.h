#pragma once
// The hall's exception classes. Every exception carries a message and a code;
// displayText() is what the hall shows to users: the kind of error, then the
// message.

#include <exception>
#include <string>

namespace KvCorvane {

class Exception : public std::exception {
 public:
  explicit Exception(const std::string& msg = std::string(), int code = 0);
  Exception(const std::string& msg, const std::string& arg, int code = 0);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() noexcept override;

  // The kind of error in words ("Exception", "Data error", ...).
  virtual const char* name() const noexcept;
  // The C++ class name.
  virtual const char* className() const noexcept;
  // name(), followed by ": " and the message when there is one.
  std::string displayText() const;
  const std::string& message() const { return m_msg; }
  int code() const { return m_code; }
  // The display text.
  const char* what() const noexcept override;

  virtual Exception* clone() const;
  [[noreturn]] virtual void rethrow() const;

 private:
  std::string m_msg;
  int m_code;
  mutable std::string m_what;
};

// Declares an exception class `CLS` on `BASE` with the given display name.
#define KV_DECLARE_EXCEPTION(API, CLS, BASE)                                  \
  class API CLS : public BASE {                                              \
   public:                                                                   \
    explicit CLS(int code = 0);                                              \
    CLS(const std::string& msg, int code = 0);                               \
    CLS(const std::string& msg, const std::string& arg, int code = 0);       \
    const char* name() const noexcept override;                              \
    const char* className() const noexcept override;                         \
    Exception* clone() const override;                                       \
    [[noreturn]] void rethrow() const override;                              \
  }

#define KV_IMPLEMENT_EXCEPTION(CLS, BASE, NAME)                                        \
  CLS::CLS(int code) : BASE(std::string(), code) {}                                    \
  CLS::CLS(const std::string& msg, int code) : BASE(msg, code) {}                      \
  CLS::CLS(const std::string& msg, const std::string& arg, int code) : BASE(msg, arg, code) {} \
  const char* CLS::name() const noexcept { return NAME; }                              \
  const char* CLS::className() const noexcept { return #CLS; }                         \
  ::KvCorvane::Exception* CLS::clone() const { return new CLS(*this); }                \
  void CLS::rethrow() const { throw *this; }

KV_DECLARE_EXCEPTION(, LogicException, Exception);
KV_DECLARE_EXCEPTION(, NullPointerException, LogicException);
KV_DECLARE_EXCEPTION(, RuntimeException, Exception);
KV_DECLARE_EXCEPTION(, IOException, RuntimeException);

}  // namespace KvCorvane
