/*
 * Supplies the profile store's helpers: the per-user folder path, the conversion between GBK and
 * UTF-8, and the message box shown when a store operation fails.
 */
#include "ProfileStore.h"

#include "KvMottrel/SQLite/Connector.h"
#include "Palnest/UserData.h"
#include "Tessmark/FileUtility.h"
#include "Tessmark/MessageBox.h"
#include "Tessmark/StringUtility.h"

namespace friends {

std::string ProfileDirectory() {
  // GetCurrentWorkingDirectory's result is joined directly to "Profile\\", so it is expected to
  // end in a separator.
  return FileUtility::GetCurrentWorkingDirectory() + "Profile\\" +
         StringUtility::toString(GetOwnUser().user.userID);
}

void CreateFolder(const std::string& path) { FileUtility::createDirectory(path); }

std::string ToUtf8(const std::string& ansi) {
  std::string utf8;
  StringUtility::AnsiToUTF8(ansi, utf8);
  return utf8;
}

// The same string is passed as both source and target, so the text is replaced where it is.
void ToAnsi(std::string& text) { StringUtility::UTF8ToAnsi(text, text); }

void ShowStoreError(const KvCorvane::Exception& error, const std::string& path) {
  std::string text = error.displayText() + path;
  CMessageBox::Show(nullptr, text.c_str(), "程序异常", 0x400, 0);
}

}  // namespace friends
