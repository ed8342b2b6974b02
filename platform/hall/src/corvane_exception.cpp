/*
 * Implements the base exception, which holds a message and a numeric code and builds its display
 * text as the class name, then ": " and the message when there is one. what() caches that text in
 * m_what so the returned pointer outlives the call. clone() and rethrow() let a caught exception
 * be copied to the heap or thrown again.
 */
#include "KvCorvane/Exception.h"

namespace KvCorvane {

Exception::Exception(const std::string& msg, int code) : m_msg(msg), m_code(code) {}

// An empty argument leaves the message alone; otherwise the two are joined, so ("no connector
// registered", "sqlite") becomes "no connector registered: sqlite".
Exception::Exception(const std::string& msg, const std::string& arg, int code)
    : m_msg(arg.empty() ? msg : msg + ": " + arg), m_code(code) {}

Exception::Exception(const Exception& other)
    : std::exception(other), m_msg(other.m_msg), m_code(other.m_code) {}

Exception& Exception::operator=(const Exception& other) {
  if (this != &other) {
    m_msg = other.m_msg;
    m_code = other.m_code;
    // Drops the cached text so the next what() builds it from the new message.
    m_what.clear();
  }
  return *this;
}

Exception::~Exception() noexcept = default;

const char* Exception::name() const noexcept { return "Exception"; }

const char* Exception::className() const noexcept { return "KvCorvane::Exception"; }

std::string Exception::displayText() const {
  std::string text = name();
  if (!m_msg.empty()) {
    text += ": ";
    text += m_msg;
  }
  return text;
}

// Rebuilds the text on every call; the pointer holds until the next what() or the object's end. If
// building throws, the name literal is returned instead.
const char* Exception::what() const noexcept {
  try {
    m_what = displayText();
    return m_what.c_str();
  } catch (...) {
    return name();
  }
}

Exception* Exception::clone() const { return new Exception(*this); }

void Exception::rethrow() const { throw *this; }

KV_IMPLEMENT_EXCEPTION(LogicException, Exception, "Logic exception")
KV_IMPLEMENT_EXCEPTION(NullPointerException, LogicException, "Null pointer")
KV_IMPLEMENT_EXCEPTION(RuntimeException, Exception, "Runtime exception")
KV_IMPLEMENT_EXCEPTION(IOException, RuntimeException, "I/O error")

}  // namespace KvCorvane
