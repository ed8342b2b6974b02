// Fuzz target: chat lines as a friend sends them, written into a
// conversation view through "Tessmark.dll"'s message proxy (loaded by name)
// the way the chat windows write them: text with emoticon codes turned into
// names, line breaks, emoticons by number, in changing colours and effects,
// with old lines trimmed and the view following its end. Each packet's first
// byte chooses the options, the rest is the line.

#include <richedit.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Dressel/SkinControls.h"
#include "Tessmark/MessageProxy.h"
#include "fuzz_check.h"
#include "packets.h"
#include "standin/gdi.h"

namespace {

struct Conversation {
  Conversation() {
    standin::gdi::UseCellFaceForAll(true);
    HMODULE module = LoadLibraryA(kMessageProxyModule);
    auto create = module ? reinterpret_cast<CreateMessageProxyFn>(GetProcAddress(module, kMessageProxyFactory))
                         : nullptr;
    proxy = create ? create(&IID_IMessageProxy, kMessageProxyVersion) : nullptr;
    if (!proxy ||
        !owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr) ||
        !view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, CRect(0, 0, 200, 60), &owner,
                     1201) ||
        !proxy->Attach(&view)) {
      std::abort();
    }
  }
  CWnd owner;
  CSkinRichEdit view;
  IMessageProxy* proxy = nullptr;
};

// The view's text as WM_GETTEXT gives it agrees with its length.
void CheckText(HWND view) {
  const LRESULT length = ::SendMessageA(view, WM_GETTEXTLENGTH, 0, 0);
  FUZZ_CHECK(length >= 0);
  std::vector<char> text(static_cast<size_t>(length) + 1, '\x7F');
  const int got = ::GetWindowTextA(view, text.data(), static_cast<int>(text.size()));
  FUZZ_CHECK(got == length && text[static_cast<size_t>(got)] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Conversation* conversation = new Conversation;  // kept until the process ends
  IMessageProxy* proxy = conversation->proxy;
  proxy->Clear();
  for (std::span<const uint8_t> packet : fuzz_packets::Split(data, size)) {
    if (packet.empty()) continue;
    const uint8_t options = packet[0];
    // The line as the proxy takes it: text up to its first 0 byte.
    const std::string line(packet.begin() + 1, packet.end());
    const COLORREF colour = RGB(options, line.size() & 0xFF, 0x40);
    proxy->SetTrimOldLines(options & 1);
    proxy->SetAutoScroll(options & 2);
    proxy->SetEmoticons(options & 4);
    if (options & 8) {
      proxy->AppendEmoticon(static_cast<WORD>(line.empty() ? 0 : static_cast<uint8_t>(line[0])), colour);
    } else {
      // Long conversations: a line repeated reaches the trimming size.
      std::string text = line.c_str();
      if (options & 16) {
        for (int i = 0; i < 6; ++i) text += text;
      }
      proxy->AppendText(text.c_str(), colour, options & 32, options & 64, options & 128, options & 2);
    }
    if (options & 64) proxy->AppendLineBreak();
    FUZZ_CHECK(proxy->GetLineCount() >= 1);
  }
  CheckText(conversation->view.m_hWnd);
  return 0;
}
