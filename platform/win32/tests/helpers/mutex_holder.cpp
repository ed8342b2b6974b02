// Test helper: creates the named mutexes given as arguments, prints
// "created" or "exists" for each (one line each), then holds them until its
// standard input ends.

#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  std::vector<HANDLE> held;
  for (int i = 1; i < argc; ++i) {
    HANDLE h = CreateMutexA(nullptr, FALSE, argv[i]);
    if (!h) {
      printf("failed %u\n", static_cast<unsigned>(GetLastError()));
    } else {
      printf("%s\n", GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created");
      held.push_back(h);
    }
  }
  fflush(stdout);
  char buf[64];
  while (fread(buf, 1, sizeof buf, stdin) > 0) {
  }
  for (HANDLE h : held) CloseHandle(h);
  return 0;
}
