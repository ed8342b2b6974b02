// The program's window template, registered when the program starts (what a
// resource script holds on Windows). Its images are generated from drawing
// code at build time into a source file of their own.

#include <windows.h>

#include "update_dialog.h"

namespace {

DialogTemplateA UpdateDialogTemplate() {
  DialogTemplateA t;
  t.style = DS_SETFONT | WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
  t.cx = 361;
  t.cy = 190;
  t.caption = "自动更新";
  t.font_face = "宋体";
  t.font_point_size = 9;
  DialogItemTemplateA exit_button;
  exit_button.class_name = "Button";
  exit_button.text = "退出";
  exit_button.id = IDOK;
  exit_button.x = 300;
  exit_button.y = 170;
  exit_button.cx = 38;
  exit_button.cy = 15;
  exit_button.style = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
  DialogItemTemplateA retry_button = exit_button;
  retry_button.text = "重试";
  retry_button.id = static_cast<WORD>(IDC_RETRY);
  retry_button.y = 150;
  DialogItemTemplateA progress;
  progress.class_name = "msctls_progress32";
  progress.id = static_cast<WORD>(IDC_PROGRESS);
  progress.x = 66;
  progress.y = 170;
  progress.cx = 220;
  progress.cy = 7;
  progress.style = WS_VISIBLE;
  t.items = {exit_button, retry_button, progress};
  return t;
}

struct Registration {
  Registration() {
    RegisterDialogTemplateA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UPDATE_DIALOG), UpdateDialogTemplate());
  }
} registration;

}  // namespace
