// A program with a window for the signal tests (built as win32_window_signals).
//   close FOLDER    shows a window that closes as windows do (WM_SYSCOMMAND
//                   SC_CLOSE, WM_CLOSE, destroyed) and ends with 7 when its
//                   message loop ends
//   refuse FOLDER   shows a window that stays when asked to close
//   hidden FOLDER   has only a hidden window
// Writes FOLDER/ready once its window is there, and a line per event to
// FOLDER/log: "close asked", "close refused", "destroyed". Without a known
// mode it ends with 64.

#include <fcntl.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

std::string g_folder;
bool g_refuse = false;

void AppendLine(const char* file, const std::string& line) {
  const int fd = open((g_folder + "/" + file).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_CLOSE) AppendLine("log", "close asked");
      break;
    case WM_CLOSE:
      if (g_refuse) {
        AppendLine("log", "close refused");
        return 0;
      }
      break;
    case WM_DESTROY:
      AppendLine("log", "destroyed");
      PostQuitMessage(7);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string mode = argv[1];
  if (mode != "close" && mode != "refuse" && mode != "hidden") return 64;
  g_folder = argv[2];
  g_refuse = mode == "refuse";
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "SignalTestWindow";
  if (!RegisterClassA(&wc)) return 2;
  const DWORD visible = mode == "hidden" ? 0 : WS_VISIBLE;
  if (!CreateWindowExA(0, wc.lpszClassName, "signals", WS_OVERLAPPEDWINDOW | visible, 0, 0, 200, 100, nullptr,
                       nullptr, nullptr, nullptr)) {
    return 3;
  }
  AppendLine("ready", "1");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return m.message == WM_QUIT ? static_cast<int>(m.wParam) : 4;
}
