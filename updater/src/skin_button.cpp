/*
 * Draws an owner-drawn button from PNG resources and tracks its hover and pressed state from mouse
 * messages. SetImages loads the images and sets the window region from the mask. The mouse
 * handlers keep hover_ and pressed_ up to date and relay events to the tooltip. DrawItem picks the
 * image for the state Windows reports and draws it through DrawImage, which tiles, stretches or
 * blends it through the mask. While the button holds the capture, FollowCursor lets the pushed
 * look follow the cursor on and off the button.
 */
#include "skin_button.h"

#include "png_resource.h"

BEGIN_MESSAGE_MAP(SkinButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSELEAVE()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

SkinButton::SkinButton() : text_color_(::GetSysColor(COLOR_BTNTEXT)) {}

SkinButton::~SkinButton() = default;

void SkinButton::SetImages(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT mask, short drawMode,
                           BOOL border, int focusInset) {
  normal_.Destroy();
  pushed_.Destroy();
  disabled_.Destroy();
  mask_.Destroy();
  hot_.Destroy();
  // An image whose resource fails to load stays empty, and DrawItem then fills with the button
  // face colour.
  if (normal != 0) LoadPngResource(normal_, normal);
  if (pressed != 0) LoadPngResource(pushed_, pressed);
  if (hover != 0) LoadPngResource(hot_, hover);
  const UINT disabled_id = disabled != 0 ? disabled : normal;
  if (disabled_id != 0) LoadPngResource(disabled_, disabled_id);
  // Example: drawMode 5 becomes 2 (tiled), and -3 becomes 0.
  draw_mode_ = drawMode > 1 ? 2 : (drawMode < 0 ? 0 : drawMode);
  border_ = border;
  focus_inset_ = focusInset < 0 ? 0 : focusInset;
  // The region and size are applied only when the window exists; before creation the mask is
  // loaded but the shape is left unchanged.
  if (mask != 0 && LoadPngResource(mask_, mask) && m_hWnd != nullptr) {
    HRGN shape = RegionFromMask(mask_);
    if (shape != nullptr) {
      region_.DeleteObject();
      // The window owns the region it is given; keep a copy of our own.
      region_.Attach(::CreateRectRgn(0, 0, 0, 0));
      ::CombineRgn(region_, shape, nullptr, RGN_COPY);
      // From this call on the window owns shape, so it is not deleted here; region_ keeps the copy
      // made above.
      SetWindowRgn(shape, TRUE);
    }
    if (draw_mode_ == 0) {
      // In mode 0 the images are drawn at their own size, so the button takes the mask's size to
      // match them.
      SetWindowPos(nullptr, 0, 0, mask_.GetWidth(), mask_.GetHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (m_hWnd != nullptr) Invalidate();
}

HRGN SkinButton::RegionFromMask(const CImage& mask) {
  if (mask.IsNull()) return nullptr;
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  const int width = mask.GetWidth();
  for (int y = 0; y < mask.GetHeight(); ++y) {
    int start = -1;
    // x runs one past the last column so that a run reaching the right edge is closed. Example: in
    // a row 10 wide whose pixels 3 to 9 are not white, the run gives the rectangle from 3 to 10.
    for (int x = 0; x <= width; ++x) {
      // Only pure white is outside; any other colour, even one close to white, is inside.
      const bool inside = x < width && mask.GetPixel(x, y) != RGB(255, 255, 255);
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        HRGN run = ::CreateRectRgn(start, y, x, y + 1);
        ::CombineRgn(region, region, run, RGN_OR);
        ::DeleteObject(run);
        start = -1;
      }
    }
  }
  return region;
}

COLORREF SkinButton::SetTextColor(COLORREF color) {
  const COLORREF old = text_color_;
  text_color_ = color;
  if (m_hWnd != nullptr) Invalidate();
  return old;
}

void SkinButton::SetToolTipText(LPCTSTR text) {
  if (text == nullptr) return;
  if (tooltip_.m_hWnd == nullptr) {
    tooltip_.Create(this);
    tooltip_.AddTool(this, text);
    tooltip_.Activate(TRUE);
  } else {
    tooltip_.UpdateTipText(text, this);
  }
}

void SkinButton::RelayToToolTip() {
  if (tooltip_.m_hWnd == nullptr) return;
  // The copy is addressed to the button itself, so the tooltip sees mouse events on the tool it
  // was given.
  MSG msg = *GetCurrentMessage();
  msg.hwnd = m_hWnd;
  tooltip_.RelayEvent(&msg);
}

bool SkinButton::FollowCursor() {
  if (!pressed_ || GetCapture() != this) return false;
  CPoint cursor;
  ::GetCursorPos(&cursor);
  CRect window;
  GetWindowRect(&window);
  const bool over = window.PtInRect(cursor) != FALSE;
  const bool pushed = (GetState() & BST_PUSHED) != 0;
  // Nothing changes when the pushed state already matches whether the cursor is over the button.
  if (over == pushed) return false;
  SetState(over);
  return true;
}

void SkinButton::OnMouseMove(UINT, CPoint) {
  RelayToToolTip();
  if (pressed_ && GetCapture() == this) {
    FollowCursor();
    return;
  }
  if (!hover_) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    // Hover is set only once leave tracking is active, so a later WM_MOUSELEAVE clears it.
    if (::TrackMouseEvent(&track)) {
      hover_ = 1;
      Invalidate();
    }
  }
}

void SkinButton::OnLButtonDown(UINT, CPoint) {
  RelayToToolTip();
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_CANCEL | TME_LEAVE;
  track.hwndTrack = m_hWnd;
  // Leave tracking is cancelled and hover cleared, so a press is never drawn with the hover image.
  if (::TrackMouseEvent(&track)) hover_ = 0;
  pressed_ = 1;
  // Default lets the button take the capture and the pushed state as a standard button does.
  Default();
}

void SkinButton::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // A double click is handled as a second press, so a quick second click still presses the button.
  SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void SkinButton::OnLButtonUp(UINT, CPoint) {
  RelayToToolTip();
  pressed_ = 0;
  Default();
}

void SkinButton::OnMouseLeave() {
  hover_ = 0;
  Invalidate();
}

void SkinButton::OnKillFocus(CWnd*) {
  if (GetCapture() == this) {
    ::ReleaseCapture();
    pressed_ = 0;
  }
  Default();
}

void SkinButton::DrawImage(CDC& dc, const CImage& image, const CRect& rect) const {
  const int iw = image.GetWidth(), ih = image.GetHeight();
  if (draw_mode_ == 2) {
    for (int y = rect.top; y < rect.bottom; y += ih) {
      for (int x = rect.left; x < rect.right; x += iw) {
        // The last tile in each row and column is clipped: a 30-pixel image across a 70-pixel
        // width draws widths of 30, 30 and 10.
        image.BitBlt(dc, x, y, std::min(iw, rect.right - x), std::min(ih, rect.bottom - y), 0, 0, SRCCOPY);
      }
    }
    return;
  }
  const bool stretch = draw_mode_ == 1;
  if (mask_.IsNull()) {
    if (stretch) {
      image.StretchBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), SRCCOPY);
    } else {
      image.BitBlt(dc, rect.left, rect.top, SRCCOPY);
    }
    return;
  }
  // What is on the screen there, the image laid over it where the mask is
  // black: image ^ screen, & mask, ^ image.
  CDC off;
  off.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, rect.Width(), rect.Height());
  CBitmap* old = off.SelectObject(&bitmap);
  // The screen under the button is copied first, so it stays visible where the mask is white.
  off.BitBlt(0, 0, rect.Width(), rect.Height(), &dc, rect.left, rect.top, SRCCOPY);
  // Where the mask is white, the AND keeps image ^ screen and the second XOR leaves the screen;
  // where it is black, the AND gives 0 and the XOR leaves the image.
  for (const auto& [layer, rop] : {std::pair<const CImage*, DWORD>{&image, SRCINVERT}, {&mask_, SRCAND},
                                   {&image, SRCINVERT}}) {
    if (stretch) {
      layer->StretchBlt(off, 0, 0, rect.Width(), rect.Height(), rop);
    } else {
      layer->BitBlt(off, 0, 0, rop);
    }
  }
  dc.BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &off, 0, 0, SRCCOPY);
  off.SelectObject(old);
}

void SkinButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (FollowCursor()) return;  // the change draws again
  CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
  const CRect rect(lpDrawItemStruct->rcItem);
  const UINT state = lpDrawItemStruct->itemState;

  CString text;
  GetWindowText(text);
  dc->SetBkMode(TRANSPARENT);
  CFont* old_font = dc->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  TEXTMETRICA metrics{};
  dc->GetTextMetrics(&metrics);
  // Centring uses the average character width, so the text is only roughly in the middle when its
  // characters are wider or narrower than average.
  const int x = (rect.Width() - text.GetLength() * metrics.tmAveCharWidth) / 2;
  const int y = (rect.Height() - metrics.tmHeight) / 2;

  CRect edge = rect;
  if (state & ODS_DISABLED) {
    if (!disabled_.IsNull()) {
      DrawImage(*dc, disabled_, rect);
    } else {
      dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    }
    if (border_) dc->DrawEdge(&edge, EDGE_RAISED, BF_RECT);
    dc->SetTextColor(::GetSysColor(COLOR_3DHILIGHT));
    // The disabled text is drawn twice, a highlight one pixel down and right with grey text on
    // top, for an engraved look.
    dc->TextOut(x + 1, y + 1, text);
    dc->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    dc->TextOut(x, y, text);
  } else if (state & ODS_SELECTED) {
    if (!pushed_.IsNull()) {
      DrawImage(*dc, pushed_, rect);
    } else {
      dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    }
    if (border_) dc->DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
  } else {
    // The hover image is used only when one was loaded; otherwise the normal image is drawn.
    const CImage* image = hover_ && !hot_.IsNull() ? &hot_ : &normal_;
    if (!image->IsNull()) {
      DrawImage(*dc, *image, rect);
    } else {
      dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    }
    if (border_) dc->DrawEdge(&edge, EDGE_RAISED, BF_RECT);
  }
  if ((state & ODS_FOCUS) && focus_inset_ > 0) {
    CRect focus = rect;
    focus.DeflateRect(focus_inset_, focus_inset_);
    dc->DrawFocusRect(&focus);
  }
  // Enabled text is drawn last, over the image, border and focus rectangle, and clipped to the
  // button.
  if (!(state & ODS_DISABLED)) {
    dc->SetTextColor(text_color_);
    dc->ExtTextOut(x, y, ETO_CLIPPED, &rect, text, nullptr);
  }
  dc->SelectObject(old_font);
}
