// A child program for the process tests (built as win32_child).
//   exit N            ends with exit code N
//   hold FILE         runs until FILE exists (at most a minute), then ends with 0
//   record FILE ARGS  writes its current directory and then each of ARGS, one
//                     per line, to FILE, and ends with 0
// Without a known command it ends with 64.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) {
    for (int i = 0; i < 30000; ++i) {
      if (access(argv[2], F_OK) == 0) return 0;
      timespec pause{0, 2 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    return 99;
  }
  if (argc >= 3 && std::strcmp(argv[1], "record") == 0) {
    std::string tmp = std::string(argv[2]) + ".part";
    FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out) return 2;
    char cwd[4096];
    std::fprintf(out, "%s\n", getcwd(cwd, sizeof(cwd)) ? cwd : "?");
    for (int i = 3; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return std::rename(tmp.c_str(), argv[2]) == 0 ? 0 : 3;
  }
  return 64;
}
