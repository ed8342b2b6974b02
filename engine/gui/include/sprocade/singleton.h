#pragma once
// Singleton<T>: one registered instance of T per process. The constructor
// registers the object under construction, the destructor clears the
// registration. It is meant as the first base of its class, but the
// registered pointer is converted with static_cast, so it stays right when
// it is a later base (as in classes that derive from something else first).
//
// The five GUI singletons (UISystem, WindowManager, WindowFactoryManager,
// GlobalEventSet, MouseCursor) derive from it and repeat the two accessors
// under their own names.

template <typename T>
class Singleton {
 protected:
  static T* ms_Singleton;

 public:
  // The object is not a T yet while this runs: only its address is taken.
  __attribute__((no_sanitize("vptr"))) Singleton() { ms_Singleton = static_cast<T*>(this); }
  // Clears the registration, also when a later instance had replaced it.
  virtual ~Singleton() { ms_Singleton = nullptr; }
  // Copies register nothing.
  Singleton(const Singleton&) {}
  Singleton& operator=(const Singleton&) { return *this; }

  // The registered instance, which must exist.
  static T& getSingleton() { return *ms_Singleton; }
  // The registered instance, or null.
  static T* getSingletonPtr() { return ms_Singleton; }
};

template <typename T>
T* Singleton<T>::ms_Singleton = nullptr;
