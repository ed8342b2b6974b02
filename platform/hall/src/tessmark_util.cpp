// Tessmark's text and file utilities, message box and address builder.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Tessmark/FileUtility.h"
#include "Tessmark/MessageBox.h"
#include "Tessmark/StringUtility.h"
#include "Tessmark/UrlFactory.h"
#include "host_path.h"
#include "standin_state.h"

bool StringUtility::AnsiToUTF8(const std::string& in, std::string& out) {
  bool clean = true;
  out = hall::detail::GbkToUtf8(in, &clean);
  return clean;
}

// The text is converted where it stands: callers mostly give one string as
// both input and output.
bool StringUtility::UTF8ToAnsi(const std::string& in, std::string& out) {
  if (&in != &out) out = in;
  return hall::detail::Utf8ToGbkInPlace(out);
}

std::string FileUtility::GetCurrentWorkingDirectory() { return hall::detail::ProgramFolder(); }

bool FileUtility::createDirectory(const std::string& path) {
  // A folder under the very name given is the one meant: nothing to make.
  struct stat st;
  std::string named = hall::detail::HostPathAsNamed(path);
  if (!named.empty() && stat(named.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  std::string host = hall::detail::HostPath(path);
  if (host.empty()) return false;
  // Each missing level is made on its own, so that every new folder is the
  // owner's alone.
  for (size_t i = 1; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != '/') continue;
    std::string part = host.substr(0, i);
    if (part.empty() || part.back() == '/') continue;
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtility::deleteFile(const std::string& path) {
  return unlink(hall::detail::HostPath(path).c_str()) == 0;
}

bool FileUtility::fileExist(const std::string& path) {
  struct stat st;
  return stat(hall::detail::HostPath(path).c_str(), &st) == 0;
}

int CMessageBox::Show(CWnd* parent, const char* text, const char* caption, unsigned int flags,
                      int last) {
  standin::hall::detail::RecordMessageBox(
      {parent, text != nullptr ? text : "", caption != nullptr ? caption : "", flags, last});
  return 1;
}

CUrlFactory& CUrlFactory::getSingleton() {
  static CUrlFactory factory;
  return factory;
}

CUrlFactory* CUrlFactory::getSingletonPtr() { return &getSingleton(); }

std::string CUrlFactory::MakeDetailUserInfoUrl(unsigned long userID) const {
  return standin::hall::detail::DetailUrlBase() + std::to_string(userID);
}
