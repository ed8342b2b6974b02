/*
 * Shows a popup grid of emoticons and serves the same table to other code by number. Each table
 * entry's index is its number and its cell: cell i sits at column i % kColumns and row i /
 * kColumns, and both painting and hit-testing use that mapping. CreateExpression records the
 * window that receives choices and creates the panel hidden. A left click on a cell hides the
 * panel and sends kMessage with the emoticon's number. Escape hides it without sending anything.
 * GetExpressItem and Items are static, so callers can turn numbers and codes into names without
 * creating a panel.
 */
#include "Tessmark/Expression.h"

#include <iterator>

namespace {

// The panel's emoticons: number, the code a message carries, the name.
const ExpressItem kItems[] = {
    {0, "/:)", "微笑"},  {1, "/:D", "大笑"},  {2, "/:(", "难过"},  {3, "/:P", "调皮"},  {4, "/:O", "惊讶"},
    {5, "/:@", "发怒"},  {6, "/:$", "害羞"},  {7, "/;)", "眨眼"},  {8, "/:*", "亲亲"},  {9, "/:Z", "睡觉"},
    {10, "/:?", "疑问"}, {11, "/:!", "惊叹"}, {12, "/:y", "胜利"}, {13, "/:g", "握手"}, {14, "/:w", "再见"},
    {15, "/:k", "强"},   {16, "/:n", "弱"},   {17, "/:h", "爱心"}, {18, "/:b", "心碎"}, {19, "/:r", "玫瑰"},
    {20, "/:c", "咖啡"}, {21, "/:e", "蛋糕"}, {22, "/:s", "太阳"}, {23, "/:m", "月亮"},
};
// OnPaint and ItemAt index kItems by cell number, so the table must fill the grid exactly.
static_assert(std::size(kItems) == CExpression::kColumns * CExpression::kRows);

// kFace fills the inside of each cell, and kGrid draws the frame lines between cells.
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kGrid = RGB(0xB5, 0xCD, 0xE8);
constexpr COLORREF kFace = RGB(0xE8, 0xA0, 0x10);
constexpr COLORREF kText = RGB(0x40, 0x40, 0x40);

}  // namespace

BEGIN_MESSAGE_MAP(CExpression, CWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CExpression::~CExpression() {
  // Destroys the window if it still exists, so no window outlives its C++ object.
  if (m_hWnd != nullptr) DestroyWindow();
}

const ExpressItem* CExpression::GetExpressItem(WORD number) {
  // WORD is unsigned, so only the upper bound needs checking: 24 or 0xFFFF gives null.
  return number < std::size(kItems) ? &kItems[number] : nullptr;
}

const ExpressItem* CExpression::Items(size_t* count) {
  *count = std::size(kItems);
  return kItems;
}

// The extra pixel fits the closing right and bottom grid lines. Neighbouring cells share their
// frame lines, so n cells need n * kCell + 1 pixels.
void CExpression::GetFixSize(CSize& size) const { size = CSize(kColumns * kCell + 1, kRows * kCell + 1); }

BOOL CExpression::CreateExpression(CWnd* pParent) {
  // Stored before the window exists. A null parent gives a panel with no owner that never reports
  // a choice.
  m_pNotify = pParent;
  CSize size;
  GetFixSize(size);
  return CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, size.cx, size.cy,
                  pParent ? pParent->m_hWnd : nullptr, nullptr);
}

int CExpression::ItemAt(CPoint point) const {
  // Negatives are rejected first because integer division truncates toward zero: x = -5 would
  // otherwise land in column 0. For example, (65, 39) with kCell 26 gives column 2, row 1 and item
  // 1 * kColumns + 2.
  if (point.x < 0 || point.y < 0) return -1;
  const int column = point.x / kCell, row = point.y / kCell;
  if (column >= kColumns || row >= kRows) return -1;
  return row * kColumns + column;
}

// Each emoticon: a coloured face with the first character of its name.
void CExpression::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kBackground);
  CBrush grid(kGrid);
  // The stock font is swapped in for the loop and the DC's own font is put back afterwards.
  HGDIOBJ old_font = ::SelectObject(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
  for (int i = 0; i < kColumns * kRows; ++i) {
    const int left = (i % kColumns) * kCell, top = (i / kColumns) * kCell;
    // One pixel wider and taller, so each frame overlaps its neighbour's and grid lines stay one
    // pixel thick.
    CRect cell(left, top, left + kCell + 1, top + kCell + 1);
    dc.FrameRect(&cell, &grid);
    // Inset 4 pixels from the top left and kCell - 7 pixels wide and tall, which leaves a gap
    // before the next cell's frame.
    dc.FillSolidRect(left + 4, top + 4, kCell - 7, kCell - 7, kFace);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    // The length 2 counts bytes, not characters.
    dc.DrawText(kItems[i].name, 2, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  ::SelectObject(dc.m_hDC, old_font);
}

void CExpression::OnLButtonUp(UINT, CPoint point) {
  const int item = ItemAt(point);
  if (item < 0) return;
  // Hidden before the synchronous SendMessage, so the receiver's handler already sees the panel
  // closed.
  ShowWindow(SW_HIDE);
  // Also checks the receiver's handle, so a receiver whose window is gone gets no message.
  if (m_pNotify != nullptr && m_pNotify->m_hWnd != nullptr) {
    m_pNotify->SendMessage(kMessage, static_cast<WPARAM>(kItems[item].number), 0);
  }
}

void CExpression::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar == VK_ESCAPE) ShowWindow(SW_HIDE);
}
