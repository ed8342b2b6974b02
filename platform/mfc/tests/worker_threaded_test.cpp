// A worker thread reporting to a dialog with registered messages sent
// synchronously: the handlers run on the dialog's thread, inside its modal
// loop, while the worker waits.

#include <thread>
#include <vector>

#include "mfc_test_support.h"

namespace {

using mfctest::FrameworkTest;

const UINT WMU_PROGRESS = ::RegisterWindowMessageA("MfcTest_WMU_PROGRESS");
const UINT WMU_FINISHED = ::RegisterWindowMessageA("MfcTest_WMU_FINISHED");
constexpr UINT kTemplate = 320;

class DownloadDialog : public CDialog {
 public:
  DownloadDialog() : CDialog(kTemplate) {}
  ~DownloadDialog() override { JoinWorker(); }
  void JoinWorker() {
    if (worker_.joinable()) worker_.join();
  }
  std::vector<WPARAM> progress;
  std::vector<DWORD> handler_threads;
  std::vector<LRESULT> answers;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    HWND dialog = m_hWnd;
    worker_ = std::thread([this, dialog] {
      for (WPARAM i = 1; i <= 3; ++i) answers.push_back(::SendMessageA(dialog, WMU_PROGRESS, i, 0));
      ::SendMessageA(dialog, WMU_FINISHED, 0, 0);
    });
    return TRUE;
  }
  afx_msg LRESULT OnProgress(WPARAM w, LPARAM) {
    progress.push_back(w);
    handler_threads.push_back(::GetCurrentThreadId());
    return static_cast<LRESULT>(w * 10);
  }
  afx_msg LRESULT OnFinished(WPARAM, LPARAM) {
    EndDialog(IDOK);
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  std::thread worker_;
};

BEGIN_MESSAGE_MAP(DownloadDialog, CDialog)
  ON_REGISTERED_MESSAGE(WMU_PROGRESS, OnProgress)
  ON_REGISTERED_MESSAGE(WMU_FINISHED, OnFinished)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, AWorkersReportsRunOnTheDialogsThreadWhileItWaits) {
  DialogTemplateA t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 200;
  t.cy = 100;
  t.caption = "自动更新";
  ASSERT_TRUE(RegisterDialogTemplateA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kTemplate), t));
  DownloadDialog dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.progress, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(dlg.handler_threads, std::vector<DWORD>(3, ::GetCurrentThreadId()));
  // Each report waited for its answer.
  dlg.JoinWorker();
  EXPECT_EQ(dlg.answers, (std::vector<LRESULT>{10, 20, 30}));
}

}  // namespace
