#pragma once
// Bound values. A binding fills one or more placeholders of a statement,
// starting at the position the statement gives it (0 is the first
// placeholder); the statement owns every binding joined to it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace KvMottrel {

// Implemented by a connector: puts one value into placeholder `pos`.
class AbstractBinder {
 public:
  virtual ~AbstractBinder();
  virtual void bind(std::size_t pos, const int32_t& val) = 0;
  virtual void bind(std::size_t pos, const uint32_t& val) = 0;
  virtual void bind(std::size_t pos, const int64_t& val) = 0;
  virtual void bind(std::size_t pos, const uint8_t& val) = 0;
  virtual void bind(std::size_t pos, const bool& val) = 0;
  virtual void bind(std::size_t pos, const std::string& val) = 0;
  virtual void bindNull(std::size_t pos) = 0;
};

class AbstractBinding {
 public:
  AbstractBinding();
  virtual ~AbstractBinding();
  AbstractBinding(const AbstractBinding&) = delete;
  AbstractBinding& operator=(const AbstractBinding&) = delete;

  void setBinder(AbstractBinder* binder) { m_binder = binder; }
  AbstractBinder* getBinder() const { return m_binder; }

  // How many placeholders this binding fills.
  virtual std::size_t numOfColumnsHandled() const = 0;
  // Binds the value(s) from placeholder `pos` on.
  virtual void bind(std::size_t pos) = 0;

 private:
  AbstractBinder* m_binder;
};

// Binds a caller's variable by reference: the variable must outlive every
// execution of the statement, and its value at execution time is bound.
template <class T>
class Binding : public AbstractBinding {
 public:
  explicit Binding(const T& val) : m_val(val) {}
  std::size_t numOfColumnsHandled() const override { return 1; }
  void bind(std::size_t pos) override { getBinder()->bind(pos, m_val); }

 private:
  const T& m_val;
};

// Binds its own copy of a value.
template <class T>
class CopyBinding : public AbstractBinding {
 public:
  explicit CopyBinding(T val) : m_val(std::move(val)) {}
  std::size_t numOfColumnsHandled() const override { return 1; }
  void bind(std::size_t pos) override { getBinder()->bind(pos, m_val); }

 private:
  T m_val;
};

// Binds NULL.
class NullBinding : public AbstractBinding {
 public:
  std::size_t numOfColumnsHandled() const override { return 1; }
  void bind(std::size_t pos) override { getBinder()->bindNull(pos); }
};

template <class T>
Binding<T>* use(const T& val) {
  return new Binding<T>(val);
}
// A temporary would be gone before the statement runs: bind a copy instead.
template <class T>
void use(const T&& val) = delete;

template <class T>
CopyBinding<T>* useValue(T val) {
  return new CopyBinding<T>(std::move(val));
}
inline CopyBinding<std::string>* useValue(const char* val) {
  return new CopyBinding<std::string>(std::string(val));
}

}  // namespace KvMottrel
