#pragma once
// The chat-history viewer, "聊天记录": the stored conversation with one
// friend, 20 lines a page, with buttons for the first, previous, next and
// last page and one that exports the page shown to a text file. Opened
// modally for a friend (from the list's menu and the chat window's history
// button): construct, SetFriendUserID, DoModal. Showing it goes to the
// first page; every move recounts the pages first, and the page never goes
// below 1 or past the last one. Lines reach the view through the viewer's
// own message proxy; without it the viewer opens bare.
//
// User-interface thread only. The viewer owns its proxy and its scroll-bar
// bitmap.

#include <cstdint>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"
#include "Palnest/ComponentLoader.h"
#include "Tessmark/MessageProxy.h"

class CFriendChatHistoryViewerDlg : public CRgnDialog {
 public:
  static constexpr int kPageLines = 20;
  static constexpr COLORREF kHeaderColour = 0xFF0000;

  explicit CFriendChatHistoryViewerDlg(CWnd* pParent = nullptr);
  ~CFriendChatHistoryViewerDlg() override;

  void SetFriendUserID(uint32_t userID) { m_nFriendUserID = userID; }
  uint32_t GetPageCount() const { return m_nPageCount; }
  uint32_t GetCurrentPage() const { return m_nCurrentPage; }
  const CString& GetPageText() const { return m_strPageText; }
  CSkinRichEdit& GetMessageView() { return m_ViewMessage; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void DrawView(CDC* pDC) override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnClose();
  afx_msg void OnExport();
  afx_msg void OnFirstPage();
  afx_msg void OnPreviousPage();
  afx_msg void OnNextPage();
  afx_msg void OnLastPage();
  DECLARE_MESSAGE_MAP()

 private:
  void SetUpView();
  void SetUpButtons();
  // Counts the friend's lines into pages (no page, and page 0, for none).
  void CountPages();
  // Shows page p (1 to the page count); a page that reads no lines leaves
  // the view and the page text as they were.
  void ShowPage(uint32_t page);

  CRgnButton m_btnClose, m_btnExport, m_btnFirst, m_btnLast, m_btnPrevious, m_btnNext;
  CSkinRichEdit m_ViewMessage;
  CSkinLabel m_PageLabel;
  HBITMAP m_hScrollBitmap = nullptr;
  CString m_strPageText = "0/0";
  CComponentLoader<IMessageProxy> m_MessageProxy{&IID_IMessageProxy, kMessageProxyVersion, kMessageProxyModule,
                                                 kMessageProxyFactory};
  uint32_t m_nFriendUserID = 0;
  uint32_t m_nPageCount = 0;
  uint32_t m_nCurrentPage = 0;
};
