// Loads "Linkora.dll" by name and unloads it, with no call in between, as a
// program that links no sockets library of its own: the one the library
// needs is loaded and unloaded with it. Exits 0 when both steps succeed.

#include <windows.h>

int main() {
  HMODULE module = LoadLibraryA("Linkora.dll");
  if (!module) return 1;
  return FreeLibrary(module) ? 0 : 2;
}
