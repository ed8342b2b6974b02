// The GDI wrappers drawing into windows and memory DCs, owner drawing with
// real pixels, and the font dialog.

#include <afxdlgs.h>

#include <memory>
#include <string>
#include <vector>

#include "mfc_test_support.h"
#include "standin/gdi.h"

namespace {

using mfctest::FrameworkTest;
using mfctest::PumpFramework;

// Checks the GDI wrapper classes by drawing and reading pixels back: a paint handler, memory DCs
// and bitmaps, shared stock objects, fonts and regions, owner-drawn buttons and menus, and the
// scripted font and file dialogs. GdiTest resets the GDI object count in SetUp and keeps the total
// as baseline_. Comparing the live total with it later shows that every brush, pen, font, DC and
// bitmap a test made is gone. Argb turns a COLORREF into the opaque 0xAARRGGBB form of read-back
// images: RGB(255, 0, 0) becomes 0xFF000000 | 0xFF << 16 = 0xFFFF0000.
uint32_t Argb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

class GdiTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    standin::gdi::Reset();
    // Read after the reset, so objects left by earlier tests don't count.
    baseline_ = standin::gdi::Live().Total();
  }
  void TearDown() override {
    // Clears this test's objects so they can't reach the next test's baseline.
    standin::gdi::Reset();
    FrameworkTest::TearDown();
  }
  int baseline_ = 0;
};

class PaintedWnd : public CWnd {
 public:
  int paints = 0;
  BOOL CreatePopup() {
    // No border or caption at 0,0, so what the paint handler draws at client coordinates shows at
    // the same coordinates in ReadWindow's image.
    return CreateEx(0, nullptr, "画", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr);
  }

 protected:
  afx_msg void OnPaint() {
    // Begins painting here and ends it when dc goes out of scope.
    CPaintDC dc(this);
    ++paints;
    CBrush red(kRed);
    // The right and bottom edges are excluded, so red covers 0..9 by 0..9 and pixel (5,5) is red.
    dc.FillRect(CRect(0, 0, 10, 10), &red);
    // Takes x, y, width, height: blue covers x 10..19, so (15,5) is blue.
    dc.FillSolidRect(10, 0, 10, 10, kBlue);
    CPen green(PS_SOLID, 1, kGreen);
    CPen* old = dc.SelectObject(&green);
    dc.MoveTo(0, 20);
    // Draws along y = 20 from x 0 to 29, since the end point is left out; (15,20) is green.
    dc.LineTo(30, 20);
    // The replaced pen comes back as an object of its own.
    EXPECT_NE(old, nullptr);
    // Restores the old pen before green is destroyed at the end of the handler, so it isn't
    // deleted while selected.
    EXPECT_EQ(dc.SelectObject(old), &green);
    CFont font;
    // A positive height of 12 asks for a 12-pixel cell, which GetTextExtent reports as cy.
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, "宋体");
    CFont* old_font = dc.SelectObject(&font);
    // TRANSPARENT leaves the background unfilled, so only glyph pixels change.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kRed);
    dc.TextOut(40, 40, CString("更新"));
    const CSize extent = dc.GetTextExtent(CString("更新"));
    EXPECT_EQ(extent.cy, 12);
    // The font is deselected before its destructor deletes it.
    dc.SelectObject(old_font);
  }
  // The white fill is why (100,70) reads white; TRUE says the background is erased.
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(255, 255, 255));
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintedWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(GdiTest, APaintHandlerDrawsIntoItsWindowAndFreesWhatItMade) {
  PaintedWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup());
  // The new window is invalid, so this paints it once at once.
  wnd.UpdateWindow();
  ASSERT_EQ(wnd.paints, 1);
  standin::gdi::Image image = standin::gdi::ReadWindow(wnd.m_hWnd);
  ASSERT_FALSE(image.Empty());
  EXPECT_EQ(image.At(5, 5), Argb(kRed));
  EXPECT_EQ(image.At(15, 5), Argb(kBlue));
  EXPECT_EQ(image.At(15, 20), Argb(kGreen));
  EXPECT_EQ(image.At(100, 70), Argb(RGB(255, 255, 255)));
  bool text_drawn = false;
  // Any non-white pixel in the 24 by 12 box at the text origin counts as drawn text.
  for (int y = 40; y < 52; ++y) {
    for (int x = 40; x < 64; ++x) text_drawn = text_drawn || image.At(x, y) != Argb(RGB(255, 255, 255));
  }
  EXPECT_TRUE(text_drawn);
  // Brush, pen and font went with their objects; the paint DC was released.
  EXPECT_EQ(standin::gdi::Live().Total(), baseline_);
}

TEST_F(GdiTest, MemoryDcsBitmapsAndClientDcs) {
  PaintedWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup());
  wnd.UpdateWindow();
  {
    CClientDC client(&wnd);
    CDC memory;
    // Objects in this block are destroyed at the closing brace in reverse order: bitmap, memory
    // DC, client DC.
    ASSERT_TRUE(memory.CreateCompatibleDC(&client));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&client, 20, 20));
    BITMAP info{};
    ASSERT_GT(bitmap.GetBitmap(&info), 0);
    EXPECT_EQ(info.bmWidth, 20);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 20, 20, kGreen);
    EXPECT_EQ(memory.GetPixel(3, 3), kGreen);
    // Copies the 20 by 20 green square to (60,10), so (70,20) lies at its centre.
    ASSERT_TRUE(client.BitBlt(60, 10, 20, 20, &memory, 0, 0, SRCCOPY));
    // The bitmap must leave the DC before its destructor can delete it.
    memory.SelectObject(old);
    // Still inside the block, the DCs and bitmap are live.
    EXPECT_GT(standin::gdi::Live().Total(), baseline_);
  }
  EXPECT_EQ(standin::gdi::ReadWindow(wnd.m_hWnd).At(70, 20), Argb(kGreen));
  EXPECT_EQ(standin::gdi::Live().Total(), baseline_);
  // DCs handed out by the window are temporary objects until released.
  CDC* dc = wnd.GetDC();
  ASSERT_NE(dc, nullptr);
  // FromHandle gives back the same temporary object the window handed out.
  EXPECT_EQ(CDC::FromHandle(dc->m_hDC), dc);
  // ReleaseDC returns 1 when the DC was released.
  EXPECT_EQ(wnd.ReleaseDC(dc), 1);
  // Frees the temporary wrapper objects, leaving none.
  standin::mfc::Reset();
  EXPECT_EQ(standin::mfc::TemporaryObjectCount(), 0u);
  EXPECT_EQ(standin::gdi::Live().Total(), baseline_);
}

TEST_F(GdiTest, TwoObjectsMayHoldOneStockObject) {
  // Two windows' hollow brushes, say: both are made; the later one is the
  // handle's object; deleting either leaves the stock brush alone.
  auto first = std::make_unique<CBrush>();
  CBrush second;
  // Both take the same shared handle.
  ASSERT_TRUE(first->CreateStockObject(NULL_BRUSH));
  ASSERT_TRUE(second.CreateStockObject(NULL_BRUSH));
  EXPECT_EQ(first->m_hObject, second.m_hObject);
  // The handle map points at the object that attached last.
  EXPECT_EQ(CBrush::FromHandle(static_cast<HBRUSH>(second.m_hObject)), &second);
  // Destroying the first object neither deletes the stock brush nor unmaps the second.
  first.reset();
  EXPECT_EQ(CBrush::FromHandle(static_cast<HBRUSH>(second.m_hObject)), &second) << "still the holder";
  EXPECT_EQ(::GetStockObject(NULL_BRUSH), second.m_hObject);
  // A nonzero type means the handle is still a valid object.
  EXPECT_NE(::GetObjectType(second.m_hObject), 0u);
}

TEST_F(GdiTest, FontsRegionsAndTheWindowRegion) {
  CFont font;
  // 90 is in tenths of a point, so 9 points; the expected height of -12 is 9 * 96 / 72 pixels.
  ASSERT_TRUE(font.CreatePointFont(90, "宋体"));
  LOGFONTA lf{};
  ASSERT_GT(font.GetLogFont(&lf), 0);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_STREQ(lf.lfFaceName, "宋体");
  // The font converts to its HFONT, which maps back to this object.
  EXPECT_EQ(CFont::FromHandle(font), &font);

  CRgn a, b;
  ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
  ASSERT_TRUE(b.CreateRectRgn(20, 0, 30, 10));
  // The two rectangles don't touch, so the union is a complex region with a gap at x 10..19.
  EXPECT_EQ(a.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(a.PtInRegion(25, 5));
  EXPECT_FALSE(a.PtInRegion(15, 5));
  CRect box;
  a.GetRgnBox(&box);
  EXPECT_EQ(box, CRect(0, 0, 30, 10));

  PaintedWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup());
  // The window takes the region over.
  EXPECT_NE(wnd.SetWindowRgn(static_cast<HRGN>(a.Detach()), TRUE), 0);
  // The window is at 0,0, so screen point (25,5) lies in the second rectangle and (15,5) in the
  // gap, which no longer belongs to the window.
  EXPECT_EQ(CWnd::WindowFromPoint(CPoint(25, 5)), &wnd);
  EXPECT_NE(CWnd::WindowFromPoint(CPoint(15, 5)), &wnd);
}

// The template for SkinDialog, registered by the test that uses it.
constexpr UINT kTemplate = 310;
constexpr int kSkin = 1000;

class SkinButton : public CButton {
 public:
  std::vector<UINT> states;

 protected:
  // Runs when DDX_Control subclasses the button. It clears the type bits and sets BS_OWNERDRAW, so
  // the button asks for drawing and the framework calls DrawItem.
  void PreSubclassWindow() override { ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW); }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    states.push_back(dis->itemState);
    CDC* dc = CDC::FromHandle(dis->hDC);
    // Red when pressed, blue otherwise; the test reads pixel (2,2).
    dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? kRed : kBlue);
  }
};

class SkinDialog : public CDialog {
 public:
  SkinDialog() : CDialog(kTemplate) {}
  SkinButton m_button;

 protected:
  // Binds the button only, so PreSubclassWindow runs on the first exchange.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kSkin, m_button); }
};

TEST_F(GdiTest, AnOwnerDrawnButtonPaintsItsPressedLook) {
  DialogTemplateA t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.cx = 100;
  t.cy = 60;
  // A plain push button in the template: the button's object makes it owner drawn.
  t.items = {{"Button", "退出", kSkin, 10, 10, 40, 20, BS_PUSHBUTTON | WS_VISIBLE, 0}};
  ASSERT_TRUE(RegisterDialogTemplateA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kTemplate), t));
  SkinDialog dlg;
  // No parent is given.
  ASSERT_TRUE(dlg.Create(kTemplate));
  PumpFramework();
  HWND button = dlg.m_button.m_hWnd;
  EXPECT_EQ(dlg.m_button.GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_OWNERDRAW));
  const POINT c = mfctest::CenterOf(button);
  standin::win32::MoveMouse(c.x, c.y);
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  PumpFramework();
  // While pressed the button is drawn selected, hence red.
  EXPECT_EQ(standin::gdi::ReadWindow(button).At(2, 2), Argb(kRed));
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  PumpFramework();
  EXPECT_EQ(standin::gdi::ReadWindow(button).At(2, 2), Argb(kBlue));
  ASSERT_FALSE(dlg.m_button.states.empty());
  EXPECT_FALSE(dlg.m_button.states.back() & ODS_SELECTED);
}

class DrawnMenu : public CMenu {
 public:
  std::vector<RECT> drawn;
  std::vector<ULONG_PTR> data;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    // A fixed 100 by 20 per item, so items stack 20 pixels apart.
    mis->itemWidth = 100;
    mis->itemHeight = 20;
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn.push_back(dis->rcItem);
    data.push_back(dis->itemData);
    // Menu items are drawn into a memory DC.
    EXPECT_EQ(::GetObjectType(dis->hDC), static_cast<DWORD>(OBJ_MEMDC));
    // Checked items are red, the rest blue.
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_CHECKED) ? kRed : kBlue);
  }
};

TEST_F(GdiTest, OwnerDrawnMenuItemsAreDrawnOneBelowTheOther) {
  PaintedWnd owner;
  ASSERT_TRUE(owner.CreatePopup());
  DrawnMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  static const char* const texts[] = {"游戏好友", "发送消息"};
  menu.AppendMenu(MF_OWNERDRAW, 0, texts[0]);
  menu.AppendMenu(MF_OWNERDRAW | MF_CHECKED, 1124, texts[1]);
  standin::win32::QueuePopupMenuChoices({0});
  EXPECT_FALSE(menu.TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &owner));
  ASSERT_EQ(menu.drawn.size(), 2u);
  // The first item takes y 0..20 and the second 20..40, each 100 wide.
  EXPECT_EQ(CRect(menu.drawn[0]), CRect(0, 0, 100, 20));
  EXPECT_EQ(CRect(menu.drawn[1]), CRect(0, 20, 100, 40));
  EXPECT_EQ(menu.data[1], reinterpret_cast<ULONG_PTR>(texts[1]));
  // The DCs used to draw the menu are freed.
  EXPECT_EQ(standin::gdi::Live().Total(), baseline_);
}

TEST_F(GdiTest, TheFontDialogIsAnsweredByTheScript) {
  // A local application whose main window, main, becomes the owner of both dialogs.
  class App : public CWinApp {
  } app;
  PaintedWnd main;
  ASSERT_TRUE(main.CreatePopup());
  app.m_pMainWnd = &main;

  standin::mfc::FontChoice chosen;
  chosen.ok = true;
  chosen.font.lfHeight = -16;
  chosen.font.lfWeight = FW_BOLD;
  std::strcpy(chosen.font.lfFaceName, "黑体");
  chosen.color = kRed;
  // Answers go in order: the first DoModal gets chosen, the second a default FontChoice, whose ok
  // is false and so cancels.
  standin::mfc::QueueFontDialogAnswers({chosen, standin::mfc::FontChoice{}});

  LOGFONTA initial{};
  initial.lfHeight = -12;
  std::strcpy(initial.lfFaceName, "宋体");
  CFontDialog dlg(&initial);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetFaceName(), "黑体");
  // Size is in tenths of a point: 16 pixels * 72 / 96 = 12 points, hence 120.
  EXPECT_EQ(dlg.GetSize(), 120);
  EXPECT_EQ(dlg.GetColor(), kRed);
  EXPECT_TRUE(dlg.IsBold());
  LOGFONTA got{};
  dlg.GetCurrentFont(&got);
  // The current font carries the chosen height unchanged.
  EXPECT_EQ(got.lfHeight, -16);

  CFontDialog plain;
  EXPECT_EQ(plain.DoModal(), IDCANCEL);
  auto calls = standin::mfc::FontDialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, main.m_hWnd);
  EXPECT_TRUE(calls[0].flags & CF_EFFECTS);
  EXPECT_TRUE(calls[0].flags & CF_SCREENFONTS);
  EXPECT_STREQ(calls[0].initial.lfFaceName, "宋体");
  // A dialog built without a font passes an empty face name.
  EXPECT_STREQ(calls[1].initial.lfFaceName, "");
}

TEST_F(GdiTest, TheFileDialogsAreAnsweredByTheScriptAndAddTheDefaultExtension) {
  class App : public CWinApp {
  } app;
  PaintedWnd main;
  ASSERT_TRUE(main.CreatePopup());
  app.m_pMainWnd = &main;
  // Three answers in order: the save, the first open and the second open, which is cancelled.
  standin::mfc::QueueFileDialogAnswers({{true, "C:\\记录\\张三"}, {true, "D:\\a.log"}, {false, ""}});

  // Pipes separate name and pattern pairs; the double pipe ends the list.
  CFileDialog save(FALSE, "txt", "聊天记录", OFN_OVERWRITEPROMPT, "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||");
  ASSERT_EQ(save.DoModal(), IDOK);
  // The answered path has no extension, so the default "txt" is appended.
  EXPECT_EQ(save.GetPathName(), "C:\\记录\\张三.txt");
  EXPECT_EQ(save.GetFileName(), "张三.txt");
  EXPECT_EQ(save.GetFileExt(), "txt");
  CFileDialog open(TRUE, "txt");
  ASSERT_EQ(open.DoModal(), IDOK);
  // The path already has an extension, so "txt" is not added.
  EXPECT_EQ(open.GetPathName(), "D:\\a.log");
  EXPECT_EQ(open.DoModal(), IDCANCEL);

  auto calls = standin::mfc::FileDialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[0].open);
  EXPECT_TRUE(calls[1].open);
  EXPECT_EQ(calls[0].owner, main.m_hWnd);
  EXPECT_EQ(calls[0].initial_name, "聊天记录");
  EXPECT_EQ(calls[0].default_ext, "txt");
  // The filter string is split into four strings at the pipes.
  EXPECT_EQ(calls[0].filter, (std::vector<std::string>{"文本文件 (*.txt)", "*.txt", "所有文件 (*.*)", "*.*"}));
  EXPECT_TRUE(calls[0].flags & OFN_OVERWRITEPROMPT);

  // A path longer than the buffer is refused.
  char small[8] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = small;
  // Eight characters can't hold the 16-character answer, so the call fails.
  ofn.nMaxFile = sizeof small;
  standin::mfc::QueueFileDialogAnswers({{true, "C:\\long\\name.txt"}});
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The error is the last common dialog's: a font dialog the user cancels
  // after it reports none.
  LOGFONTA font{};
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &font;
  standin::mfc::QueueFontDialogAnswers({standin::mfc::FontChoice{}});
  EXPECT_FALSE(ChooseFontA(&cf));
  // A plain cancel sets no error, and the call replaces the earlier FNERR_BUFFERTOOSMALL.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

}  // namespace
