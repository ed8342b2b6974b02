#pragma once
// Dialog templates and control ids of the friend windows. The templates are
// registered in code (there is no resource compiler) before the first
// window is made.

#include <windows.h>

namespace friends {

enum DialogId : UINT {
  IDD_FRIEND_MAIN = 291,
  IDD_FRIEND_CHAT = 292,
  IDD_FRIEND_ADD_REQ = 293,
  IDD_FRIEND_ADD_CONFIRM = 294,
  IDD_FRIEND_OPTION = 295,
  IDD_FRIEND_HISTORY = 297,
  IDD_FRIEND_NOTE_NAME = 10000,
};

// Icon resources of the friend windows.
enum IconId : UINT {
  IDI_FRIEND = 10005,
  IDI_FRIEND_OPTION = 10006,
};

enum ControlId : int {
  // Friend list.
  IDC_MAIN_CLOSE = 1224,
  IDC_MAIN_OPTION = 1228,
  // Chat window.
  IDC_CHAT_CLOSE = 1113,
  IDC_CHAT_VIEW = 1201,
  IDC_CHAT_INPUT = 1203,
  IDC_CHAT_EXPRESSION = 1214,
  IDC_CHAT_SEND = 1215,
  IDC_CHAT_MIN = 1218,
  IDC_CHAT_MAX = 1219,
  IDC_CHAT_CLOSE_BOX = 1223,
  IDC_CHAT_FONT = 1226,
  IDC_CHAT_HISTORY = 1227,
  IDC_CHAT_SEND_KEY = 1230,
  // Add-request window.
  IDC_REQ_VERIFY = 1204,
  IDC_REQ_PROMPT = 1210,
  IDC_REQ_CONFIRM = 1216,
  IDC_REQ_CANCEL = 1217,
  IDC_REQ_CLOSE = 1225,
  // Add-confirm window.
  IDC_CONFIRM_CLOSE = 1112,
  IDC_CONFIRM_VERIFY = 1205,
  IDC_CONFIRM_AGREE = 1207,
  IDC_CONFIRM_REFUSE = 1208,
  IDC_CONFIRM_WARNING = 1209,
  IDC_CONFIRM_VIEW_INFO = 1220,
  IDC_CONFIRM_OK = 1221,
  IDC_CONFIRM_DISMISS = 1222,
  IDC_CONFIRM_BLOCK = 1239,
  // Options window (its OK and cancel are IDOK and IDCANCEL).
  IDC_OPTION_CLOSE = 1229,
  IDC_OPTION_REFUSE_ADD = 1240,
  IDC_OPTION_REFUSE_ONLINE_TIPS = 1241,
  IDC_OPTION_CLOSE_AFTER_SEND = 1242,
  IDC_OPTION_REFUSE_INVITE = 1243,
  IDC_OPTION_SOUND = 1244,
  // Note-name window (its OK and cancel are IDOK and IDCANCEL).
  IDC_NOTE_NAME = 10008,
  // Chat-history viewer.
  IDC_HISTORY_VIEW = 1202,
  IDC_HISTORY_PAGE = 1211,
  IDC_HISTORY_EXPORT = 1231,
  IDC_HISTORY_FIRST = 1233,
  IDC_HISTORY_PREVIOUS = 1234,
  IDC_HISTORY_NEXT = 1235,
  IDC_HISTORY_LAST = 1236,
  IDC_HISTORY_CLOSE = 1237,
};

// Registers the templates of the friend windows (once; later calls do
// nothing).
void RegisterDialogTemplates();

}  // namespace friends
