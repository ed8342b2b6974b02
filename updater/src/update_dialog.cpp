/*
 * Runs one update session in the dialog. OnInitDialog checks that the hall program is not running
 * and reads "version.xml", then StartUpdateCheck downloads the update description. OnFinished
 * sends the first finished download to DescriptionStep and every later one to PackageStep.
 * DescriptionStep sorts the offered games into required and optional queues by comparing versions.
 * PackageStep checks, installs and records the package at the head of the queues, then downloads
 * the next one, while a repaint timer draws everything off-screen.
 */
#include "update_dialog.h"

#include <oleauto.h>

#include "package_check.h"
#include "png_resource.h"
#include "process_functions.h"

namespace {

const char kStatusDownloading[] = "正在下载更新文件.....\n";
const char kStatusInstalling[] = "正在安装更新文件.....";
const char kStatusUpdatingGame[] = "正在更新[%s]程序";
const char kAskToCloseGame[] = "正在更新[%s]程序，请您先关闭该程序，再点确认继续更新！";
const char kStatusNoZip[] = "现在不支持ZIP更新模式";
const char kStatusHallRunning[] = "  请先退出正在运行的游戏大厅,  再启动Kestrup!    ";
const char kStatusBadConfig[] = "  客户端配置读取失败!请重新安装大厅！    ";
const char kStatusConfigNotSaved[] = "  客户端配置保存失败!请检查大厅文件夹能否写入！    ";
const char kStatusDownloadFailed[] = "下载更新文件失败!";
const char kStatusBadPackage[] = "更新文件校验失败!";
const char kStatusDone[] = "更新完毕！";
const char kProgressFormat[] = "文件大小:%lldb/%lldb  下载速度:%lldb/s";
const char kTitle[] = "自动更新";
const char kAdFormat[] = "file://%sad/default_launch.htm";
const char kHallProgram[] = "Lobbrix.exe";
const char kVersionFile[] = "version.xml";
const char kDownloadFolder[] = "Download\\";

constexpr int kWindowWidth = 541;
constexpr int kWindowHeight = 285;
const RECT kBrowserPlace = {4, 4, 539, 197};
constexpr int kAnimationX = 15, kAnimationY = 200;
constexpr int kStatusX = 120, kStatusY = 200;
constexpr int kProgressTextX = 120, kProgressTextY = 240;

// Letter case does not matter: "SETUP.ZIP" and "setup.Zip" both match.
bool EndsWithZip(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".zip";
}

}  // namespace

BEGIN_MESSAGE_MAP(UpdateDialog, DownloadDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_RETRY, OnRetry)
END_MESSAGE_MAP()

UpdateDialog::UpdateDialog(CWnd* pParent)
    : DownloadDialog(IDD_UPDATE_DIALOG, pParent),
      config_(new UpdateConfig),
      icon_(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

UpdateDialog::~UpdateDialog() {
  // No report may reach the handlers once the queues and tables are gone.
  StopDownload();
  delete config_;
}

void UpdateDialog::DoDataExchange(CDataExchange* pDX) {
  DownloadDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, progress_);
  DDX_Control(pDX, IDOK, exit_button_);
  DDX_Control(pDX, IDC_RETRY, retry_button_);
}

BOOL UpdateDialog::OnInitDialog() {
  DownloadDialog::OnInitDialog();
  MoveWindow(0, 0, kWindowWidth, kWindowHeight);
  SetWindowText(kTitle);
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);

  const std::string download = ProgramPath(kDownloadFolder);
  const DWORD attributes = ::GetFileAttributesA(download.c_str());
  // The folder is created when the path is missing or names something that is not a folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CreateDirectoryA(download.c_str(), nullptr);
  }

  // Updating while the hall runs is refused: the status is set and the message loop is ended.
  if (IsProgramRunning(ProgramPath(kHallProgram)) != -1) {
    SetStatus(kStatusHallRunning);
    ::PostQuitMessage(0);
    return TRUE;
  }

  if (!config_->ReadVersionFile(ProgramPath(kVersionFile))) {
    SetStatus(kStatusBadConfig);
    show_texts_ = 1;
    // The repaint timer also starts on this path, so the error text is shown; no download begins.
    SetTimer(kRepaintTimer, kRepaintEvery, nullptr);
    return TRUE;
  }

  CString ad;
  // The page is opened as a local file URL inside the "ad" folder under the program folder.
  ad.Format(kAdFormat, programFolder().c_str());
  config_->ad = static_cast<const char*>(ad);

  // The page is decoration: the update goes on without it.
  if (browser_.Create(nullptr, WS_CHILD | WS_VISIBLE, kBrowserPlace, this, IDC_BROWSER)) {
    try {
      browser_.SetSilent(TRUE);
      VARIANT none;
      ::VariantInit(&none);
      browser_.Navigate(ad, &none, &none, &none, &none);
    } catch (CException* e) {
      e->Delete();
    }
  }

  LoadPngResource(background_, IDB_BACKGROUND);
  LoadPngResource(animation_, IDB_ANIMATION);

  CRect client;
  GetClientRect(&client);
  struct Placement {
    SkinButton& button;
    int y;
    const char* tip;
    int show;
  } const buttons[] = {{exit_button_, client.Height() - 30, "退出", SW_SHOW},
                       {retry_button_, client.Height() - 60, "重试", SW_HIDE}};
  for (const Placement& p : buttons) {
    p.button.MoveWindow(client.Width() - 90, p.y, 57, 23);
    // Both buttons share the same images and mask. When the mask loads, draw mode 0 resizes them
    // to the mask, replacing the 57 by 23 set above.
    p.button.SetImages(IDB_BUTTON_NORMAL, IDB_BUTTON_DOWN, IDB_BUTTON_HOVER, 0, IDB_BUTTON_MASK, 0, FALSE, 1);
    p.button.SetTextColor(RGB(255, 255, 255));
    p.button.SetToolTipText(p.tip);
    p.button.ShowWindow(p.show);
  }
  progress_.MoveWindow(100, client.Height() - 30, 330, 10);
  progress_.SetRange(0, 100);

  SetTimer(kRepaintTimer, kRepaintEvery, nullptr);
  StartUpdateCheck();
  return TRUE;
}

BOOL UpdateDialog::PreTranslateMessage(MSG* pMsg) {
  // Enter, Escape and Space must not end or press anything.
  if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 32) return TRUE;
  return DownloadDialog::PreTranslateMessage(pMsg);
}

void UpdateDialog::OnOK() {
  // The exit button starts the hall before the dialog closes.
  StartHall();
  EndDialog(IDOK);
}

void UpdateDialog::OnSysCommand(UINT nID, LPARAM lParam) { DownloadDialog::OnSysCommand(nID, lParam); }

void UpdateDialog::OnPaint() {
  // Only a minimized window draws its icon here. A normal window is drawn by the repaint timer,
  // and OnEraseBkgnd returning TRUE keeps the background from being cleared between ticks.
  if (!IsIconic()) {
    DownloadDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect client;
  GetClientRect(&client);
  // Example: a client 36 wide and a 32-pixel icon give x = (36 - 32 + 1) / 2 = 2.
  const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, icon_);
}

HCURSOR UpdateDialog::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(icon_); }

BOOL UpdateDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void UpdateDialog::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kRepaintTimer) Repaint();
  DownloadDialog::OnTimer(nIDEvent);
}

void UpdateDialog::OnRetry() { StartUpdateCheck(); }

// ---- Painting --------------------------------------------------------------------------------

void UpdateDialog::Repaint() {
  CRect client;
  GetClientRect(&client);
  CDC* window = GetDC();
  if (window == nullptr) return;
  CDC memory;
  memory.CreateCompatibleDC(window);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(window, client.Width(), client.Height());
  CBitmap* old_bitmap = memory.SelectObject(&bitmap);
  // The window's current content is copied first, so areas not drawn below keep what is already on
  // screen.
  memory.BitBlt(0, 0, client.Width(), client.Height(), window, 0, 0, SRCCOPY);

  if (!background_.IsNull()) {
    // The background is repeated across the width at its own width, drawn only from the top edge.
    for (int x = 0; x < client.Width(); x += background_.GetWidth()) background_.Draw(memory, x, 0);
  }
  if (!animation_.IsNull()) {
    const int strip = animation_.GetWidth();
    // The animation is one strip of frames side by side. Example: if the strip is 400 pixels and
    // kAnimationFrames is 8, frame 3 is the slice from 400 * 3 / 8 = 150, 50 pixels wide.
    const int width = strip / kAnimationFrames;
    animation_.Draw(memory, kAnimationX, kAnimationY, width, animation_.GetHeight(), strip * frame_ / kAnimationFrames,
                    0, width, animation_.GetHeight());
  }
  frame_ = static_cast<BYTE>((frame_ + 1) % kAnimationFrames);

  memory.SetBkMode(TRANSPARENT);
  memory.SetTextColor(RGB(255, 255, 255));
  CFont font;
  font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, "宋体");
  CFont* old_font = memory.SelectObject(&font);
  if (show_texts_) {
    CRect status(kStatusX, kStatusY, kStatusX, kStatusY);
    // DT_CALCRECT only measures, growing the empty rectangle to fit the text and its newlines; the
    // second call draws the text into it.
    memory.DrawText(status_text_, &status, DT_CALCRECT);
    memory.DrawText(status_text_, &status, 0);
    memory.TextOut(kProgressTextX, kProgressTextY, progress_text_);
  }
  window->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);

  memory.SelectObject(old_font);
  memory.SelectObject(old_bitmap);
  font.DeleteObject();
  bitmap.DeleteObject();
  memory.DeleteDC();
  ReleaseDC(window);
}

void UpdateDialog::OnProgress(const std::string&, int64_t downloaded, int64_t total, int64_t speed) {
  int position = 0;
  // Clamped, so a download larger than its announced total shows 100; an unknown total (0 or less)
  // shows 0.
  if (total > 0 && downloaded > 0) position = static_cast<int>(std::min<int64_t>(downloaded, total) * 100 / total);
  progress_.SetPos(position);
  // The speed is multiplied by 1024 for display, so a reported 50 shows as 51200b/s.
  progress_text_.Format(kProgressFormat, static_cast<long long>(downloaded), static_cast<long long>(total),
                        static_cast<long long>(speed * 1024));
}

// ---- The run ------------------------------------------------------------------------------------

void UpdateDialog::StartUpdateCheck() {
  show_texts_ = 1;
  progress_text_ = "";
  frame_ = 0;
  // phase_ 0 makes the next finished download count as the description. The queues are emptied so
  // that a retry starts over.
  phase_ = 0;
  required_.clear();
  optional_.clear();
  retry_button_.ShowWindow(SW_HIDE);
  SetStatus(kStatusDownloading);
  // package_ holds the description's address until DownloadPackage overwrites it with the first
  // package.
  ParseDownloadUrl(config_->versionUrl, package_);
  if (config_->versionUrl.empty()) {
    // Nothing to download from: say so instead of waiting for ever.
    OnError(config_->versionUrl, kDownloadNotStarted);
    return;
  }
  StartDownload(config_->versionUrl, false);  // always a fresh description
}

void UpdateDialog::OnFinished(const std::string&, int32_t, int64_t) {
  // phase_ is set after DescriptionStep, so the report of a package download it starts goes to
  // PackageStep.
  if (phase_ == 0) {
    DescriptionStep();
    phase_ = 1;
  } else {
    PackageStep();
  }
}

void UpdateDialog::OnError(const std::string&, int32_t) {
  SetStatus(kStatusDownloadFailed);
  // The retry button restarts the whole check, beginning with the description.
  retry_button_.ShowWindow(SW_SHOW);
}

void UpdateDialog::DescriptionStep() {
  // Read what the download produced: the description's own file name.
  config_->updateGames.clear();
  // The description's file name comes from the job's parts, which hold the address just
  // downloaded.
  if (!config_->ReadUpdateFile(ProgramPath(kDownloadFolder) + job().parts().fileName)) {
    SetStatus(kStatusDownloading);
    ::PostQuitMessage(-1);
    return;
  }
  CompareVersions();
  // Required games are downloaded first, one at a time; the hall starts only when none remain.
  if (!required_.empty()) {
    DownloadPackage(*required_.front());
    return;
  }
  StartHall();
  if (optional_.empty()) {
    Finish();
    return;
  }
  DownloadPackage(*optional_.front());
}

void UpdateDialog::CompareVersions() {
  for (UpdateGameEntry& game : config_->updateGames) {
    std::deque<UpdateGameEntry*>& queue = game.required ? required_ : optional_;
    const LocalGameEntry* local = config_->localGames.Find(game.name);
    if (local == nullptr) {
      // A required game is installed whatever its version text says.
      if (game.required) QueueFullPackage(game, queue);
      continue;
    }
    FourPartVersion offered;
    if (!offered.Parse(game.version)) {
      // No four numbers to compare: another text is another version, which
      // only the full package can bring. Never skipped in silence.
      if (game.version != local->version) QueueFullPackage(game, queue);
      continue;
    }
    FourPartVersion installed;
    installed.Parse(local->version);
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && installed.part[i] == offered.part[i];
    if (same) continue;
    game.useIncrement = installed.part[2] == offered.part[2];
    // An offered fourth number of 0 means the full package alone reaches the offered version;
    // otherwise an increment follows it.
    game.lastStep = offered.part[3] == 0;
    queue.push_back(&game);
  }
}

void UpdateDialog::QueueFullPackage(UpdateGameEntry& game, std::deque<UpdateGameEntry*>& queue) {
  game.useIncrement = 0;
  game.lastStep = 1;
  queue.push_back(&game);
}

void UpdateDialog::DownloadPackage(const UpdateGameEntry& game) {
  SetStatus(kStatusDownloading);
  const std::string& url = game.useIncrement ? game.incrementUrl : game.fullUrl;
  ParseDownloadUrl(url, package_);
  StartDownload(url);
}

UpdateGameEntry* UpdateDialog::Head() const {
  if (!required_.empty()) return required_.front();
  if (!optional_.empty()) return optional_.front();
  return nullptr;
}

void UpdateDialog::PackageStep() {
  UpdateGameEntry* game = Head();
  if (game == nullptr) return;
  // Read before the queues change, because it decides which queue is popped and whether the hall
  // starts afterwards.
  const bool was_required = !required_.empty();

  // A package the description gives a digest for runs only when it is that
  // package.
  const std::string installer = ProgramPath(kDownloadFolder) + package_.fileName;
  // A mismatching file is deleted, so it is neither run nor continued; Retry starts the check
  // again.
  if (!PackageMatchesDigest(installer, game->useIncrement ? game->incrementSha256 : game->fullSha256)) {
    ::DeleteFileA(installer.c_str());
    SetStatus(kStatusBadPackage);
    retry_button_.ShowWindow(SW_SHOW);
    return;
  }

  // A refused, unsupported or failed install returns here, without recording the game or
  // downloading the next one.
  if (!Install()) return;

  // A full package that an increment will follow brings the game to the
  // offered version with the fourth number 0; the offered version itself is
  // recorded with the last step only.
  const bool last_step = game->useIncrement || game->lastStep;
  UpdateGameEntry recorded = *game;
  if (!last_step) {
    FourPartVersion offered;
    offered.Parse(game->version);
    CString base;
    base.Format("%d.%d.%d.0", offered.part[0], offered.part[1], offered.part[2]);
    recorded.version = static_cast<const char*>(base);
  }
  // An install that "version.xml" does not record is not done: the next run
  // would install it again. Stop here, as a failed install does.
  if (!config_->RecordInstalled(recorded, ProgramPath(kVersionFile))) {
    SetStatus(kStatusConfigNotSaved);
    return;
  }

  // A full package marks the game for its increment. The game leaves the queue only once both
  // flags are set: a full package with lastStep 0 stays at the head and its increment is
  // downloaded next, while an increment sets lastStep and is popped.
  if (!game->useIncrement) {
    game->useIncrement = 1;
  } else if (!game->lastStep) {
    game->lastStep = 1;
  }
  if (game->useIncrement && game->lastStep) (was_required ? required_ : optional_).pop_front();

  const UpdateGameEntry* next = nullptr;
  if (!required_.empty()) {
    next = required_.front();
  } else {
    // The hall starts once, when the last required game is done; optional games are installed
    // while it runs.
    if (was_required) StartHall();
    if (optional_.empty()) {
      Finish();
      return;
    }
    next = optional_.front();
  }
  DownloadPackage(*next);
}

bool UpdateDialog::Install() {
  SetStatus(kStatusInstalling);
  const UpdateGameEntry* game = Head();
  if (game == nullptr) return false;
  status_text_.AppendFormat(kStatusUpdatingGame, game->name.c_str());

  // If the game still runs and the user answers anything but yes, Install returns false and the
  // run stops there.
  if (IsProgramRunning(ProgramPath(game->exe)) != -1) {
    CString question;
    question.Format(kAskToCloseGame, game->name.c_str());
    if (MessageBox(question, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  }

  if (EndsWithZip(package_.fileName)) {
    SetStatus(kStatusNoZip);
    return false;
  }
  const std::string installer = ProgramPath(kDownloadFolder) + package_.fileName;
  MakeExecutable(installer);
  // The dialog waits for the installer to end, so the version is recorded only after it has run.
  return RunProgramAndWait(installer, true);
}

void UpdateDialog::StartHall() {
  const std::string hall = ProgramPath(kHallProgram);
  if (IsProgramRunning(hall) != -1) {
    SetStatus(kStatusHallRunning);
    return;
  }
  // The process handle is closed at once; the updater does not wait for the hall.
  if (HANDLE process = LaunchProgram(hall, "")) ::CloseHandle(process);
  ShowWindow(SW_MINIMIZE);
}

void UpdateDialog::Finish() {
  SetStatus(kStatusDone);
  progress_text_ = "";
  ::PostQuitMessage(0);
}

int RunUpdateDialog(UpdateDialog& dialog) {
  dialog.DoModal();
  const MSG* last = AfxGetCurrentMessage();
  // The exit code is the wParam of the WM_QUIT that ended the modal loop: -1 for an unreadable
  // description, 0 for the other quits. A dialog closed without WM_QUIT gives 0.
  return last->message == WM_QUIT ? static_cast<int>(last->wParam) : 0;
}
