/*
 * Builds the friend windows' dialog templates in code and registers each under its dialog id in
 * the executable's module. Item fills one control's class, text, id, position and size in dialog
 * units, and its style plus WS_VISIBLE. Button, DefaultButton and CheckBox add their button style
 * and WS_TABSTOP. Dialog gives every window the same popup style with a system menu and its own
 * font. RegisterDialogTemplates performs the registration once.
 */
#include "FriendResources.h"

#include <richedit.h>

namespace friends {

namespace {

DialogItemTemplateA Item(const char* cls, const char* text, int id, short x, short y, short cx, short cy,
                         DWORD style) {
  DialogItemTemplateA item;
  item.class_name = cls;
  item.text = text;
  // Control ids are narrowed to WORD. The ids used, up to 10008, fit.
  item.id = static_cast<WORD>(id);
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  // Every control is made visible. The callers give only the extra style bits.
  item.style = style | WS_VISIBLE;
  return item;
}

DialogItemTemplateA Button(const char* text, int id, short x, short y, short cx, short cy) {
  return Item("Button", text, id, x, y, cx, cy, BS_PUSHBUTTON | WS_TABSTOP);
}

DialogItemTemplateA DefaultButton(const char* text, int id, short x, short y, short cx, short cy) {
  return Item("Button", text, id, x, y, cx, cy, BS_DEFPUSHBUTTON | WS_TABSTOP);
}

DialogItemTemplateA CheckBox(const char* text, int id, short x, short y, short cx, short cy) {
  return Item("Button", text, id, x, y, cx, cy, BS_AUTOCHECKBOX | WS_TABSTOP);
}

DialogTemplateA Dialog(short cx, short cy, const char* face, WORD points, std::vector<DialogItemTemplateA> items) {
  DialogTemplateA t;
  // DS_SETFONT makes the dialog use font_face and font_point_size.
  t.style = DS_SETFONT | WS_POPUP | WS_SYSMENU;
  t.cx = cx;
  t.cy = cy;
  t.font_face = face;
  t.font_point_size = points;
  t.items = std::move(items);
  return t;
}

DialogTemplateA MainTemplate() {
  // The main window's template holds only its close and option buttons.
  return Dialog(143, 284, "MS Shell Dlg", 8,
                {Button("", IDC_MAIN_CLOSE, 125, 7, 11, 10), Button("", IDC_MAIN_OPTION, 104, 7, 14, 11)});
}

DialogTemplateA ChatTemplate() {
  return Dialog(
      419, 198, "MS Shell Dlg", 8,
      {Item(RICHEDIT_CLASSA, "", IDC_CHAT_VIEW, 7, 7, 288, 68, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
       Item("Edit", "", IDC_CHAT_INPUT, 7, 123, 280, 51, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP),
       Button("", IDC_CHAT_EXPRESSION, 47, 105, 16, 14), Button("发送(&S)", IDC_CHAT_SEND, 258, 179, 18, 14),
       Button("", IDC_CHAT_CLOSE_BOX, 400, 7, 12, 6), Button("", IDC_CHAT_FONT, 19, 105, 20, 14),
       Button("", IDC_CHAT_HISTORY, 72, 105, 16, 14), Button("关闭(&C)", IDC_CHAT_CLOSE, 240, 179, 15, 14),
       Button("", IDC_CHAT_SEND_KEY, 280, 179, 6, 14), Button("", IDC_CHAT_MIN, 372, 7, 10, 6),
       Button("", IDC_CHAT_MAX, 386, 7, 11, 6)});
}

DialogTemplateA AddReqTemplate() {
  return Dialog(186, 95, "MS Shell Dlg", 8,
                {Item("Edit", "", IDC_REQ_VERIFY, 7, 37, 172, 33, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
                 Button("确认", IDC_REQ_CONFIRM, 72, 74, 50, 14), Button("取消", IDC_REQ_CANCEL, 129, 74, 50, 14),
                 Item("Static", "请输入验证信息：", IDC_REQ_PROMPT, 9, 27, 170, 8, 0),
                 Button("", IDC_REQ_CLOSE, 168, 7, 11, 9)});
}

DialogTemplateA AddConfirmTemplate() {
  return Dialog(
      186, 162, "MS Shell Dlg", 8,
      {Item("Edit", "", IDC_CONFIRM_VERIFY, 7, 31, 172, 40, ES_READONLY | WS_BORDER),
       Button("", IDC_CONFIRM_VIEW_INFO, 7, 141, 36, 14), Button("同意", IDC_CONFIRM_OK, 65, 141, 50, 14),
       Button("拒绝", IDC_CONFIRM_DISMISS, 119, 141, 50, 14),
       // Not WS_EX_TRANSPARENT: clicks would pass through the box to the
       // dialog.
       CheckBox("拒绝再接收此人请求", IDC_CONFIRM_BLOCK, 15, 122, 125, 10),
       Item("Static", "注意：管理员不会主动加任何人为好友，请警惕诈骗信息", IDC_CONFIRM_WARNING, 7, 74, 172, 20, 0),
       Button("", IDC_CONFIRM_CLOSE, 169, 7, 10, 6),
       Item("Button", "同意加为好友", IDC_CONFIRM_AGREE, 7, 96, 99, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
       Item("Button", "拒绝加为好友", IDC_CONFIRM_REFUSE, 7, 108, 99, 10, BS_AUTORADIOBUTTON)});
}

DialogTemplateA OptionTemplate() {
  return Dialog(198, 160, "MS Shell Dlg", 8,
                {CheckBox("拒绝任何人加为好友", IDC_OPTION_REFUSE_ADD, 8, 15, 88, 10),
                 CheckBox("禁止好友上线提示", IDC_OPTION_REFUSE_ONLINE_TIPS, 7, 33, 80, 10),
                 CheckBox("发送消息后关闭窗口", IDC_OPTION_CLOSE_AFTER_SEND, 7, 52, 88, 10),
                 CheckBox("禁止任何好友邀请游戏", IDC_OPTION_REFUSE_INVITE, 8, 70, 96, 10),
                 CheckBox("开启好友声音", IDC_OPTION_SOUND, 7, 86, 64, 10),
                 DefaultButton("确定", IDOK, 139, 139, 20, 14), Button("取消", IDCANCEL, 171, 140, 20, 13),
                 Button("", IDC_OPTION_CLOSE, 179, 7, 12, 7)});
}

DialogTemplateA NoteNameTemplate() {
  // Unlike the other templates, this one uses the 宋体 face at 9 points.
  return Dialog(186, 95, "宋体", 9,
                {DefaultButton("确定", IDOK, 27, 72, 50, 16), Button("取消", IDCANCEL, 105, 72, 50, 16),
                 Item("Edit", "", IDC_NOTE_NAME, 7, 43, 163, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)});
}

DialogTemplateA HistoryTemplate() {
  return Dialog(216, 213, "MS Shell Dlg", 8,
                {Item(RICHEDIT_CLASSA, "", IDC_HISTORY_VIEW, 14, 17, 182, 159, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
                 Button("", IDC_HISTORY_EXPORT, 7, 192, 12, 14), Button("", IDC_HISTORY_FIRST, 104, 192, 12, 14),
                 Button("", IDC_HISTORY_PREVIOUS, 136, 192, 12, 14), Button("", IDC_HISTORY_NEXT, 156, 192, 12, 14),
                 Button("", IDC_HISTORY_LAST, 197, 192, 12, 14), Button("", IDC_HISTORY_CLOSE, 201, 7, 8, 8),
                 Item("Static", "", IDC_HISTORY_PAGE, 28, 195, 17, 8, 0)});
}

}  // namespace

void RegisterDialogTemplates() {
  // The function-local static runs the lambda once. Later calls only read the flag, and C++11
  // makes the first initialisation thread-safe.
  static const bool registered = [] {
    // A null name gives the executable's own module.
    const HINSTANCE module = ::GetModuleHandleA(nullptr);
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_MAIN), MainTemplate());
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_CHAT), ChatTemplate());
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_ADD_REQ), AddReqTemplate());
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_ADD_CONFIRM), AddConfirmTemplate());
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_OPTION), OptionTemplate());
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_NOTE_NAME), NoteNameTemplate());
    RegisterDialogTemplateA(module, MAKEINTRESOURCEA(IDD_FRIEND_HISTORY), HistoryTemplate());
    return true;
  }();
  (void)registered;
}

}  // namespace friends
