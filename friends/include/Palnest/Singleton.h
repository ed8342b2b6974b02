#pragma once
// One registered instance of T: the constructor registers the object under
// construction, the destructor clears the registration.
//
// The template is marked for export so that the library exports
// Singleton<CFriendService> (its virtual table and ms_Singleton, which the
// host's inline accessors read); an instance over a class the library
// keeps hidden stays hidden with that class.

#include "Palnest/Export.h"

template <typename T>
class PALNEST_API Singleton {
 protected:
  static T* ms_Singleton;

 public:
  // The object is not a T yet while this runs: only its address is taken.
  __attribute__((no_sanitize("vptr"))) Singleton() { ms_Singleton = static_cast<T*>(this); }
  virtual ~Singleton() { ms_Singleton = nullptr; }
  // Copies register nothing.
  Singleton(const Singleton&) {}
  Singleton& operator=(const Singleton&) { return *this; }

  static T& getSingleton() { return *ms_Singleton; }
  static T* getSingletonPtr() { return ms_Singleton; }
};

template <typename T>
T* Singleton<T>::ms_Singleton = nullptr;
