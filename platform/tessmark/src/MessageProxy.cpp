// The message proxy of "Tessmark.dll" and its creation function.

#include "Tessmark/MessageProxy.h"

#include <richedit.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "Dressel/SkinControls.h"
#include "Tessmark/Expression.h"

namespace {

// Used both as the starting font and when SetFont gets a null or empty face or a size of zero or
// less.
constexpr const char* kDefaultFace = "宋体";
constexpr int kDefaultPoints = 9;
// Room for long conversations: far more than the rich edit's default.
constexpr LPARAM kViewLimit = 4 << 20;

// Counts proxies constructed minus proxies destroyed, and is read by StandinLiveMessageProxies.
// Atomic increments keep the count right across threads.
std::atomic<int> g_live{0};

// Emoticon codes in text replaced by their names in brackets.
std::string WithEmoticonNames(const std::string& text) {
  // Scans byte by byte. For "a/:)b", 'a' is copied, "/:)" matches item 0's code and becomes "[" +
  // name + "]", then 'b' is copied.
  size_t count = 0;
  const ExpressItem* items = CExpression::Items(&count);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Lead and trail bytes are copied as a pair, so a trail byte equal to '/' never starts a code.
    // A lead byte in the last position is handled as a single byte.
    if (::IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {  // a double-byte character
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const ExpressItem* found = nullptr;
    for (size_t k = 0; k < count && !found; ++k) {
      // compare clamps the length to what remains, so a partial code at the end, such as "/:",
      // compares unequal and is copied as typed. The first match in table order wins.
      if (text.compare(i, std::strlen(items[k].code), items[k].code) == 0) found = &items[k];
    }
    if (found) {
      out += std::string("[") + found->name + "]";
      i += std::strlen(found->code);
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Writes into a CSkinRichEdit it does not own, keeping the font, trimming, scrolling and emoticon
// settings between calls. Every writer goes through Append, which puts the text at the end in the
// given format.
class MessageProxy final : public IMessageProxy {
 public:
  MessageProxy() { ++g_live; }
  ~MessageProxy() { --g_live; }

  DWORD GetVersion() override { return kMessageProxyVersion; }
  // Deletes this object, which CreateMessageProxy made with new; the caller must not use the
  // pointer afterwards.
  void Release() override { delete this; }
  CSkinRichEdit* GetView() override { return m_view; }
  bool Attach(CSkinRichEdit* pView) override {
    // On failure the view attached before stays attached.
    if (pView == nullptr || !::IsWindow(pView->m_hWnd)) return false;
    m_view = pView;
    ::SendMessageA(View(), EM_EXLIMITTEXT, 0, kViewLimit);
    return true;
  }
  void Detach() override { m_view = nullptr; }
  void ScrollToEnd() override {
    if (View()) ::SendMessageA(View(), WM_VSCROLL, SB_BOTTOM, 0);
  }
  void SetTrimOldLines(int bTrim) override { m_trim = bTrim != 0; }
  int GetTrimOldLines() override { return m_trim; }
  void Clear() override {
    if (View()) ::SetWindowTextA(View(), "");
  }
  void SetAutoScroll(int bAutoScroll) override { m_autoScroll = bAutoScroll != 0; }
  int GetAutoScroll() override { return m_autoScroll; }
  void SetFont(const char* face, int points) override {
    // The face is copied, so the caller's string need not outlive the call.
    m_face = face && *face ? face : kDefaultFace;
    m_points = points > 0 ? points : kDefaultPoints;
  }
  // Goes through Append, so a line break also triggers trimming and auto-scroll.
  void AppendLineBreak() override { Append("\r\n", 0, false, false, false); }
  // EM_GETLINECOUNT counts display lines, so wrapped text counts more than its line breaks. Gives
  // 0 with no usable view.
  int GetLineCount() override { return View() ? static_cast<int>(::SendMessageA(View(), EM_GETLINECOUNT, 0, 0)) : 0; }
  void SetEmoticons(int bEmoticons) override { m_emoticons = bEmoticons != 0; }
  int GetEmoticons() override { return m_emoticons; }
  void AppendEmoticon(WORD number, COLORREF colour) override {
    // An unknown number appends nothing.
    if (const ExpressItem* item = CExpression::GetExpressItem(number)) {
      Append(std::string("[") + item->name + "]", colour, false, false, false);
    }
  }
  void AppendText(const char* text, COLORREF colour, int bEmoticons, int bBold, int bItalic, int bUnderline) override {
    if (text == nullptr) return;
    // Codes become names only when both this call and the proxy's setting ask for it.
    const bool names = bEmoticons && m_emoticons;
    Append(names ? WithEmoticonNames(text) : std::string(text), colour, bBold, bItalic, bUnderline);
  }

 private:
  // Rechecks the window on every call, so a view destroyed after Attach turns writes into no-ops.
  HWND View() const { return m_view != nullptr && ::IsWindow(m_view->m_hWnd) ? m_view->m_hWnd : nullptr; }

  void Append(const std::string& text, COLORREF colour, bool bold, bool italic, bool underline) {
    HWND view = View();
    if (view == nullptr) return;
    ::SendMessageA(view, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    // The empty selection at the end takes this format before EM_REPLACESEL inserts the text, so
    // the inserted run carries it wherever the caret was.
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    // The effect bits are in the mask, so a cleared effect switches bold, italic or underline off
    // instead of inheriting it from the text before.
    cf.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    cf.dwEffects = (bold ? CFE_BOLD : 0) | (italic ? CFE_ITALIC : 0) | (underline ? CFE_UNDERLINE : 0);
    cf.crTextColor = colour;
    // At 20 twips a point, 9 points is 180.
    cf.yHeight = m_points * 20;  // twips
    // Copies at most 31 bytes; the last byte stays zero from cf{}, and longer faces are cut.
    std::strncpy(cf.szFaceName, m_face.c_str(), sizeof cf.szFaceName - 1);
    ::SendMessageA(view, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    ::SendMessageA(view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // Trimming runs before scrolling, so the scroll lands on the end of the trimmed text.
    if (m_trim) Trim(view);
    if (m_autoScroll) ScrollToEnd();
  }

  // Drops whole lines from the start until the view holds at most
  // kTrimBytes.
  void Trim(HWND view) {
    // WM_GETTEXTLENGTH is used instead of EM_GETTEXTLENGTHEX, so the count is the plain
    // window-text length.
    const LRESULT length = ::SendMessageA(view, WM_GETTEXTLENGTH, 0, 0);
    if (length <= static_cast<LRESULT>(kTrimBytes)) return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(view, text.data(), static_cast<int>(text.size()));
    // Dropping at least `from` bytes is needed to reach the limit. For example, 10010 bytes with a
    // limit of 10000 gives from 10; a "\r\n" at 95 makes cut 97 and leaves 9913 bytes.
    const size_t from = static_cast<size_t>(length) - kTrimBytes;
    size_t cut = text.find_first_of("\r\n", from);
    // Without a line break after `from`, nothing is removed.
    if (cut == std::string::npos) return;
    // A "\r\n" pair is skipped as one break; a lone '\r' or '\n' is skipped as one byte.
    cut += (text[cut] == '\r' && cut + 1 < static_cast<size_t>(length) && text[cut + 1] == '\n') ? 2 : 1;
    ::SendMessageA(view, EM_SETSEL, 0, static_cast<LPARAM>(cut));
    ::SendMessageA(view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    ::SendMessageA(view, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  }

  // Not owned: Detach and Release leave the view alone.
  CSkinRichEdit* m_view = nullptr;
  bool m_trim = false;
  bool m_autoScroll = false;
  // Emoticon names are on by default, and trimming and auto-scroll are off.
  bool m_emoticons = true;
  std::string m_face = kDefaultFace;
  int m_points = kDefaultPoints;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMessageProxy* CreateMessageProxy(const GUID* iid, DWORD version) {
  // Only this exact interface id and version make a proxy; older and newer versions get null.
  if (iid == nullptr || !IsEqualGUID(*iid, IID_IMessageProxy) || version != kMessageProxyVersion) return nullptr;
  // Allocation failure returns null instead of throwing across the exported C interface.
  return new (std::nothrow) MessageProxy();
}

// Test control (standin/tessmark.h): proxies alive now.
extern "C" __attribute__((visibility("default"))) int StandinLiveMessageProxies() { return g_live.load(); }
