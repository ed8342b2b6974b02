#pragma once
// The updater's window and the whole update run: it checks that the hall
// program is not running, reads "version.xml", downloads the update
// description, compares the offered versions with the installed ones,
// downloads and runs the packages of the games that need them (required
// games first, then optional ones), records each installed version, starts
// the hall program and ends.

#include <afxcmn.h>
#include <atlimage.h>

#include <deque>
#include <string>

#include "download_dialog.h"
#include "skin_button.h"
#include "version_tables.h"
#include "web_browser.h"

// Ids of the window's template and controls.
constexpr UINT IDD_UPDATE_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDC_RETRY = 1000;
constexpr UINT IDC_PROGRESS = 1006;
constexpr UINT IDC_BROWSER = 1007;
// PNG resources.
constexpr UINT IDB_BACKGROUND = 131;
constexpr UINT IDB_ANIMATION = 132;
constexpr UINT IDB_BUTTON_DOWN = 136;
constexpr UINT IDB_BUTTON_NORMAL = 137;
constexpr UINT IDB_BUTTON_HOVER = 138;
constexpr UINT IDB_BUTTON_MASK = 139;

// The repaint timer and the animation.
constexpr UINT_PTR kRepaintTimer = 1;
constexpr UINT kRepaintEvery = 100;  // ms
constexpr int kAnimationFrames = 13;

class UpdateDialog : public DownloadDialog {
 public:
  explicit UpdateDialog(CWnd* pParent = nullptr);
  ~UpdateDialog() override;

  // What the window shows and where the run stands.
  const CString& statusText() const { return status_text_; }
  const CString& progressText() const { return progress_text_; }
  bool showTexts() const { return show_texts_ != 0; }
  int phase() const { return phase_; }
  int animationFrame() const { return frame_; }
  const UpdateConfig& config() const { return *config_; }
  const std::deque<UpdateGameEntry*>& requiredQueue() const { return required_; }
  const std::deque<UpdateGameEntry*>& optionalQueue() const { return optional_; }
  SkinButton& exitButton() { return exit_button_; }
  SkinButton& retryButton() { return retry_button_; }
  CProgressCtrl& progressBar() { return progress_; }
  CWebBrowser& browser() { return browser_; }

  // Draws the window off-screen and copies it to the window (the work of
  // the repaint timer).
  void Repaint();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The exit button: starts the hall program, then ends the window.
  void OnOK() override;

  void OnFinished(const std::string& url, int32_t first, int64_t second) override;
  void OnError(const std::string& url, int32_t code) override;
  void OnProgress(const std::string& url, int64_t downloaded, int64_t total, int64_t speed) override;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnRetry();
  DECLARE_MESSAGE_MAP()

  // Steps of the run (see the file's top).
  void StartUpdateCheck();
  void DescriptionStep();
  void PackageStep();
  void CompareVersions();
  void DownloadPackage(const UpdateGameEntry& game);
  bool Install();
  // Starts the hall program unless it runs already; then minimises the window.
  void StartHall();
  void Finish();
  void SetStatus(const CString& text) { status_text_ = text; }

 private:
  UpdateGameEntry* Head() const;
  // Queues the game's full package as its last step.
  static void QueueFullPackage(UpdateGameEntry& game, std::deque<UpdateGameEntry*>& queue);
  std::string ProgramPath(const std::string& relative) const { return programFolder() + relative; }

  CProgressCtrl progress_;
  CString status_text_;
  CString progress_text_;
  CImage background_;
  CImage animation_;
  SkinButton exit_button_;
  SkinButton retry_button_;
  CWebBrowser browser_;
  BYTE show_texts_ = 0;
  BYTE phase_ = 0;
  BYTE frame_ = 0;
  UpdateConfig* config_;
  UrlParts package_;
  std::deque<UpdateGameEntry*> required_;
  std::deque<UpdateGameEntry*> optional_;
  HICON icon_;
};

// Runs the window modally; the program's exit code: that of the quit
// request that ended it, else 0 (the exit button, the system menu).
int RunUpdateDialog(UpdateDialog& dialog);
