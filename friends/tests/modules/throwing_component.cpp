// A module for the component loader's tests whose creation function throws.

#include <guiddef.h>
#include <windows.h>

#include <stdexcept>

extern "C" __attribute__((visibility("default"))) void* CreateMessageProxy(const GUID*, DWORD) {
  throw std::runtime_error("no component here");
}
