// Windows' pixels: backing stores drawn through BeginPaint, GetDC and
// GetWindowDC (from any thread), background erasing, window regions,
// presented frames, pictures of windows with their children, and a PNG of a
// window for a person to look at.

#include <commctrl.h>
#include <png.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "gdi_test_support.h"
#include "standin/detail/gdi_draw.h"
#include "standin/detail/window_dc.h"
#include "standin/user32.h"
#include "testing/temp_dir.h"

namespace {

using gdi_test::GdiTest;
using gdi_test::SameRect;
using gdi_test::Str;

constexpr char kClass[] = "GdiTestWindow";

// What the test window does on WM_PAINT, with the DC BeginPaint gave.
std::function<void(HWND, HDC, const PAINTSTRUCT&)>& Painter() {
  static std::function<void(HWND, HDC, const PAINTSTRUCT&)> painter;
  return painter;
}

LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (Painter()) Painter()(hwnd, dc, ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

class WindowTest : public GdiTest {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    GdiTest::SetUp();
    Painter() = nullptr;
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = kClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    RegisterClassA(&wc);
  }
  void TearDown() override {
    Painter() = nullptr;
    standin::win32::ResetUser();
    GdiTest::TearDown();
  }
  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = CreateWindowExA(0, kClass, "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }
};

// Where the client area lies inside the window.
POINT ClientOffset(HWND hwnd) {
  RECT w;
  GetWindowRect(hwnd, &w);
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  return POINT{p.x - w.left, p.y - w.top};
}

uint32_t Rgb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST_F(WindowTest, PaintingErasesWithTheClassBrushAndDrawsIntoTheClientArea) {
  Painter() = [](HWND, HDC dc, const PAINTSTRUCT&) {
    RECT r{10, 10, 20, 20};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  HWND hwnd = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 80, 80);
  RECT client;
  GetClientRect(hwnd, &client);
  ASSERT_TRUE(
      SetWindowPos(hwnd, nullptr, 0, 0, 80 + 60 - client.right, 80 + 40 - client.bottom, SWP_NOMOVE | SWP_NOZORDER));
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  POINT o = ClientOffset(hwnd);
  EXPECT_GT(o.y, 0);  // the caption
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
  ASSERT_FALSE(img.Empty());
  EXPECT_EQ(img.At(o.x + 15, o.y + 15), 0xFF000000u);
  EXPECT_EQ(img.At(o.x + 5, o.y + 5), Rgb(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(img.At(o.x + 59, o.y + 39), Rgb(GetSysColor(COLOR_WINDOW)));
  // Only the invalid part is painted again.
  Painter() = [](HWND, HDC dc, const PAINTSTRUCT&) {
    RECT all{0, 0, 60, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  };
  RECT part{0, 0, 5, 5};
  InvalidateRect(hwnd, &part, FALSE);
  UpdateWindow(hwnd);
  img = standin::gdi::ReadWindow(hwnd);
  EXPECT_EQ(img.At(o.x + 2, o.y + 2), 0xFF808080u);
  EXPECT_EQ(img.At(o.x + 15, o.y + 15), 0xFF000000u);
  DestroyWindow(hwnd);
}

TEST_F(WindowTest, WindowDcsReachTheFrameAndClientDcsStartAtTheClientArea) {
  HWND hwnd = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 80);
  POINT o = ClientOffset(hwnd);
  HDC whole = GetWindowDC(hwnd);
  HDC client = GetDC(hwnd);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(WindowFromDC(client), hwnd);
  SetPixel(whole, 0, 0, RGB(255, 0, 0));
  SetPixel(client, 0, 0, RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(whole, o.x, o.y), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(client, 0, -1), CLR_INVALID);  // the frame is not the client's
  RECT box;
  GetClipBox(client, &box);
  RECT cr;
  GetClientRect(hwnd, &cr);
  EXPECT_TRUE(SameRect(box, cr)) << Str(box);
  EXPECT_EQ(standin::gdi::ReadDc(whole).width, 100);
  EXPECT_EQ(standin::gdi::ReadDc(client).width, cr.right);
  EXPECT_EQ(standin::gdi::Live().dcs, 2);
  EXPECT_EQ(ReleaseDC(hwnd, whole), 1);
  EXPECT_EQ(ReleaseDC(hwnd, client), 1);
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
  EXPECT_EQ(img.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.At(o.x, o.y), 0xFF00FF00u);
  // A resized window keeps what it showed, and a DC held meanwhile draws
  // into the window as it is now.
  HDC held = GetWindowDC(hwnd);
  MoveWindow(hwnd, 0, 0, 120, 90, FALSE);
  HDC again = GetWindowDC(hwnd);
  EXPECT_EQ(GetPixel(again, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(again, 119, 89), RGB(0, 0, 0));
  SetPixel(held, 110, 85, RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(again, 110, 85), RGB(0, 0, 255));
  ReleaseDC(hwnd, again);
  ReleaseDC(hwnd, held);
  EXPECT_EQ(standin::gdi::ReadWindow(hwnd).At(110, 85), 0xFF0000FFu);
  DestroyWindow(hwnd);
  EXPECT_TRUE(standin::gdi::ReadWindow(hwnd).Empty());
  EXPECT_EQ(GetDC(hwnd), nullptr);
}

TEST_F(WindowTest, OtherThreadsDrawThroughTheirOwnDcs) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
  std::vector<std::thread> painters;
  for (int i = 0; i < 4; ++i) {
    painters.emplace_back([hwnd, i] {
      for (int k = 0; k < 20; ++k) {
        HDC dc = GetDC(hwnd);
        HBRUSH b = CreateSolidBrush(RGB(10 * (i + 1), 0, 0));
        RECT r{10 * i, 0, 10 * i + 10, 40};
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
      }
    });
  }
  for (auto& t : painters) t.join();
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(img.At(10 * i + 5, 20), 0xFF000000u | ((10u * (i + 1)) << 16));
  DestroyWindow(hwnd);
}

TEST_F(WindowTest, WindowRegionsCutDrawingAndPictures) {
  HWND parent = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent);
  // Two squares of the child: its top-left and bottom-right quarters.
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  HRGN other = CreateRectRgn(10, 10, 20, 20);
  CombineRgn(region, region, other, RGN_OR);
  DeleteObject(other);
  ASSERT_NE(SetWindowRgn(child, region, FALSE), 0);
  EXPECT_EQ(standin::gdi::Live().regions, 0);  // the window owns it
  HDC dc = GetDC(child);
  RECT all{0, 0, 20, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 15, 5), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 255, 255));
  ReleaseDC(child, dc);
  HDC pdc = GetDC(parent);
  RECT back{0, 0, 50, 50};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(pdc, &back, blue);
  DeleteObject(blue);
  ReleaseDC(parent, pdc);
  standin::gdi::Image img = standin::gdi::ReadWindow(parent);
  EXPECT_EQ(img.At(12, 12), 0xFFFFFFFFu);
  EXPECT_EQ(img.At(25, 25), 0xFFFFFFFFu);
  EXPECT_EQ(img.At(25, 12), 0xFF0000FFu);  // outside the child's region
  EXPECT_EQ(img.At(5, 5), 0xFF0000FFu);
  // Without children, or with the child hidden, only the parent shows.
  EXPECT_EQ(standin::gdi::ReadWindow(parent, false).At(12, 12), 0xFF0000FFu);
  ShowWindow(child, SW_HIDE);
  EXPECT_EQ(standin::gdi::ReadWindow(parent).At(12, 12), 0xFF0000FFu);
  DestroyWindow(parent);
}

TEST_F(WindowTest, PresentedFramesFillTheClientArea) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 4, 2);
  const uint32_t frame[2] = {0xFFFF0000u, 0x0000FF00u};  // alpha is not blended
  standin::detail::PresentToWindow(hwnd, 2, 1, frame, 2);
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
  ASSERT_EQ(img.width, 4);
  EXPECT_EQ(img.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(img.At(3, 0), 0xFF00FF00u);
  standin::detail::PresentToWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7777770)), 2, 1, frame, 2);
  DestroyWindow(hwnd);
}

TEST_F(WindowTest, DialogFontsAndControlColoursComeFromTheGdiPart) {
  HFONT f = standin::detail::DialogFont("MS Sans Serif", 8);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(standin::detail::DialogFont("MS Sans Serif", 8), f);
  LOGFONTA lf{};
  GetObjectA(f, sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(standin::gdi::Live().fonts, 0);  // kept for the process, like stock fonts
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
  HDC dc = GetDC(hwnd);
  HBRUSH b = reinterpret_cast<HBRUSH>(DefWindowProcA(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0));
  EXPECT_EQ(b, GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
  b = reinterpret_cast<HBRUSH>(DefWindowProcA(hwnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0));
  EXPECT_EQ(b, GetSysColorBrush(COLOR_WINDOW));
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);
}

// Reads a PNG back (RGBA rows).
std::vector<uint32_t> ReadPng(const std::string& path, int* w, int* h) {
  std::vector<uint32_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    *w = static_cast<int>(png_get_image_width(png, info));
    *h = static_cast<int>(png_get_image_height(png, info));
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (int y = 0; y < *h; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int x = 0; x < *w; ++x) {
        const uint8_t* p = row.data() + 4 * x;
        out.push_back((uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

// A window with a child, text and shapes, saved as "gdi_window.png" in the
// build's bin folder for a person to look at.
TEST_F(WindowTest, APictureOfAWindowWithTextAndShapesIsSavedAsPng) {
  Painter() = [](HWND hwnd, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (client.right < 100) {
      // The child: a sunken panel with a focus rectangle.
      RECT r = client;
      DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE);
      InflateRect(&r, -3, -3);
      DrawFocusRect(dc, &r);
      return;
    }
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, "宋体");
    HFONT bold = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, "宋体");
    HGDIOBJ old_font = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 128));
    TextOutA(dc, 10, 8, "游戏大厅 Game Hall", 18);
    SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text{10, 32, 190, 80};
    DrawTextA(dc, "正在下载更新文件.....\n文件大小:1024b/4096b  下载速度:12b/s", -1, &text, DT_WORDBREAK);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(255, 220, 120));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Rectangle(dc, 10, 90, 90, 130);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
    RECT button{100, 90, 160, 114};
    DrawEdge(dc, &button, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, "确定", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old_font);
    DeleteObject(font);
    DeleteObject(bold);
  };
  HWND hwnd = Make(WS_POPUP | WS_BORDER | WS_VISIBLE, 20, 20, 220, 150);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 170, 90, 40, 40, hwnd);
  UpdateWindow(hwnd);
  UpdateWindow(child);
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
  ASSERT_EQ(img.width, 220);
  ASSERT_TRUE(standin::gdi::SavePng(img, "gdi_window.png"));
  int w = 0, h = 0;
  std::vector<uint32_t> back = ReadPng("gdi_window.png", &w, &h);
  EXPECT_EQ(w, 220);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(back, img.pixels);
  // The title's glyphs are there, in its colour.
  POINT o = ClientOffset(hwnd);
  int title = 0;
  for (int y = o.y + 8; y < o.y + 24; ++y) {
    for (int x = o.x + 10; x < o.x + 160; ++x) title += img.At(x, y) == 0xFF000080u;
  }
  EXPECT_GT(title, 100);
  EXPECT_EQ(img.At(o.x + 170 + 20, o.y + 90 + 20), Rgb(GetSysColor(COLOR_BTNFACE)));
  EXPECT_FALSE(standin::gdi::SavePng(standin::gdi::Image{}, "empty.png"));
  DestroyWindow(hwnd);
}

// Windows have no screen: with HALL_WINDOW_PICTURES naming a folder, each
// repaint (EndPaint, ReleaseDC) writes the picture of the painted window's
// top-level window there for a person to look at, children included.
class WindowPicturesTest : public WindowTest {
 protected:
  void TearDown() override {
    unsetenv("HALL_WINDOW_PICTURES");
    WindowTest::TearDown();
  }

  // The picture's file: "<program>-<process id>-<window handle>.png".
  static std::string PictureName(HWND hwnd) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    char tail[64];
    std::snprintf(tail, sizeof tail, "-%d-%08x.png", static_cast<int>(getpid()),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
    return self + tail;
  }
  static std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) names.insert(e.path().filename());
    return names;
  }
  // What happened to one name in a folder since the watch began: the
  // inotify events that create, write or move a file in.
  class NameWatch {
   public:
    NameWatch(const std::string& folder, std::string name)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
      constexpr uint32_t kEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO;
      if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), kEvents) < 0) {
        close(fd_);
        fd_ = -1;
      }
    }
    ~NameWatch() {
      if (fd_ >= 0) close(fd_);
    }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;
    bool watching() const { return fd_ >= 0; }

    // The events that came so far (they are queued before the call that
    // causes them returns), in order.
    std::vector<uint32_t> Events() {
      alignas(inotify_event) char buffer[4096];
      for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          if (event->len > 0 && name_ == event->name) events_.push_back(event->mask);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      return events_;
    }

   private:
    int fd_;
    std::string name_;
    std::vector<uint32_t> events_;
  };

  static void Fill(HWND hwnd, COLORREF colour) {
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, 1000, 1000};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
  }
};

TEST_F(WindowPicturesTest, RepaintsWriteThePictureOfTheTopLevelWindow) {
  hall::testing::TempDir dir;
  const std::string folder = dir.File("pictures/of windows");  // made when missing
  setenv("HALL_WINDOW_PICTURES", folder.c_str(), 1);
  Painter() = [](HWND, HDC dc, const PAINTSTRUCT& ps) {
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
    FillRect(dc, &ps.rcPaint, red);
    DeleteObject(red);
  };
  HWND top = Make(WS_POPUP | WS_VISIBLE, 30, 30, 120, 80);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, top);
  const std::string picture = folder + "/" + PictureName(top);
  int w = 0, h = 0;

  UpdateWindow(top);  // through BeginPaint and EndPaint
  EXPECT_EQ(ReadPng(picture, &w, &h), standin::gdi::ReadWindow(top).pixels);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  EXPECT_EQ(standin::gdi::ReadWindow(top).At(5, 5), Rgb(RGB(200, 30, 30)));

  // A picture appears only whole: the name is never created or written in
  // place, only renamed onto.
  NameWatch watch(folder, PictureName(top));
  ASSERT_TRUE(watch.watching());
  Fill(child, RGB(20, 20, 220));  // a child's repaint shows in its top-level window
  EXPECT_EQ(watch.Events(), std::vector<uint32_t>{IN_MOVED_TO})
      << "the picture's name must appear by one rename (IN_MOVED_TO), not be created or written (IN_CREATE, "
         "IN_MODIFY, IN_CLOSE_WRITE)";
  const standin::gdi::Image both = standin::gdi::ReadWindow(top);
  EXPECT_EQ(both.At(20, 20), Rgb(RGB(20, 20, 220)));
  EXPECT_EQ(ReadPng(picture, &w, &h), both.pixels);

  HWND hidden = Make(WS_POPUP, 200, 30, 50, 50);
  Fill(hidden, RGB(0, 200, 0));
  EXPECT_EQ(Files(folder), std::set<std::string>{PictureName(top)});  // and no half-written file

  unsetenv("HALL_WINDOW_PICTURES");
  std::filesystem::remove(picture);
  InvalidateRect(top, nullptr, TRUE);
  UpdateWindow(top);
  Fill(child, RGB(20, 220, 20));
  EXPECT_TRUE(Files(folder).empty());
  DestroyWindow(hidden);
  DestroyWindow(top);
}

// The standard controls draw their own classic look: a progress bar fills in
// proportion to its position, a static asks its parent for its background
// (WM_CTLCOLORSTATIC) and draws its text, a push button shows its face.
HBRUSH g_static_brush = nullptr;

LRESULT CALLBACK ColourParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CTLCOLORSTATIC && g_static_brush) {
    SetTextColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 0));
    return reinterpret_cast<LRESULT>(g_static_brush);
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

TEST_F(WindowTest, StandardControlsPaintTheirOwnLook) {
  standin::gdi::UseCellFaceForAll(true);
  WNDCLASSA wc{};
  wc.lpfnWndProc = ColourParentProc;
  wc.lpszClassName = "ColourParent";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  RegisterClassA(&wc);
  g_static_brush = CreateSolidBrush(RGB(200, 0, 0));
  HWND parent = CreateWindowExA(0, "ColourParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 102, 10, parent, nullptr, nullptr,
                             nullptr);
  HWND label = CreateWindowExA(0, "Static", "AB", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 20, 60, 20, parent, nullptr,
                               nullptr, nullptr);
  HWND button = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 20, 80, 30, parent,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(bar && label && button);
  SendMessageA(bar, PBM_SETRANGE32, 0, 100);
  const uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  const auto filled = [&](const standin::gdi::Image& img) {
    int n = 0;
    for (int x = 0; x < 102; ++x) n += img.At(x, 5) == highlight;
    return n;
  };
  struct Case {
    int pos;
    int expected;
  };
  // The inner width is 100 pixels (a one-pixel frame on each side).
  for (Case c : {Case{0, 0}, Case{60, 60}, Case{100, 100}}) {
    SendMessageA(bar, PBM_SETPOS, c.pos, 0);
    UpdateWindow(bar);
    EXPECT_EQ(filled(standin::gdi::ReadWindow(parent)), c.expected) << "position " << c.pos;
  }
  UpdateWindow(parent);
  UpdateWindow(label);
  UpdateWindow(button);
  standin::gdi::Image img = standin::gdi::ReadWindow(parent);
  // The static: the parent's brush behind text in the parent's text colour.
  EXPECT_EQ(img.At(55, 35), 0xFFC80000u);
  int ink = 0;
  for (int y = 20; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) ink += img.At(x, y) == 0xFFFFFF00u;
  }
  EXPECT_GT(ink, 20);
  // The button: its face colour and dark text in the middle.
  EXPECT_EQ(img.At(105, 25), Rgb(GetSysColor(COLOR_BTNFACE)));
  int text = 0;
  for (int y = 20; y < 50; ++y) {
    for (int x = 100; x < 180; ++x) text += img.At(x, y) == Rgb(GetSysColor(COLOR_BTNTEXT));
  }
  EXPECT_GT(text, 10);
  DestroyWindow(parent);
  DeleteObject(g_static_brush);
  g_static_brush = nullptr;
}

}  // namespace
