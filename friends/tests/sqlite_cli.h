#pragma once
// Runs the sqlite3 command-line tool on a file (no shell): what a user of
// the files would see. Rows come back one per line, columns joined by '|'.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace friends_test {

inline std::string SqliteCli(const std::string& file, const std::string& sql) {
  int out[2];
  if (pipe(out) != 0) return "<pipe failed>";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execl("/usr/bin/sqlite3", "sqlite3", "-batch", file.c_str(), sql.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text = "<sqlite3 failed> " + text;
  return text;
}

// The rows of a query, one string per row.
inline std::vector<std::string> SqliteRows(const std::string& file, const std::string& sql) {
  std::string text = SqliteCli(file, sql);
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

}  // namespace friends_test
