// A module for the component loader's tests whose creation function throws.

#include <guiddef.h>
#include <windows.h>

#include <stdexcept>

class IMessageProxy;

extern "C" __attribute__((visibility("default"))) IMessageProxy* CreateMessageProxy(const GUID*, DWORD) {
  throw std::runtime_error("no component here");
}
