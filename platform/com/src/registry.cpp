// The registry: a tree of keys and values in memory, optionally shared with
// other processes through a file.
//
// Open keys are handles from a table; each names its key by path, so a key
// deleted behind an open handle gives ERROR_KEY_DELETED and a reload of the
// file never leaves a handle dangling. HKEY_CLASSES_ROOT is the view of
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
//
// With a file, every call takes a lock on "<file>.lock" (shared to read,
// exclusive to change), reloads the file when another process replaced it
// and, after a change, writes the whole tree to "<file>.tmp.<pid>" and renames
// it over the file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "standin/com.h"
#include "standin/detail/handles.h"
#include "winreg.h"

using com_internal::AnsiToWide;
using com_internal::WideToAnsi;

namespace {

// Both maps of a Key compare names with com_internal::NameLess, so find, erase and emplace treat
// names that are equal under that order as one entry, and enumeration indexes follow the same
// order.
struct NameOrder {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return com_internal::NameLess(a, b); }
};

// Decides where a Value keeps its data, whether the file holds it as escaped text or hex, and
// whether a query converts it to wide or ANSI text with terminators.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Only one of text and bytes is in use, chosen by IsStringType(type).
struct Value {
  DWORD type = REG_NONE;
  std::wstring text;         // string types (REG_MULTI_SZ keeps its inner zeros)
  std::vector<BYTE> bytes;   // all other types
};

// Child keys are held by value, so a Key* from Find or Create stays valid until that entry is
// erased or root is replaced (std::map nodes do not move); such pointers are used only inside one
// Run call.
struct Key {
  std::map<std::wstring, Key, NameOrder> keys;
  std::map<std::wstring, Value, NameOrder> values;
};

// Key names from the top of the tree, the first being a root name such as "HKEY_LOCAL_MACHINE";
// Split never produces empty parts.
typedef std::vector<std::wstring> Path;

// Holds no Key pointer, so each call resolves the path again through KeyOf.
struct OpenKey {
  Path path;
};

// Compared against the identity seen at the last load or save. A rename over the file gives a new
// inode, and size and mtime catch writes in place. The default value (exists false) equals the
// identity of a missing file.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
  }
};

// The single instance comes from Reg(); the mutex orders calls within this process, and the lock
// file orders them across processes.
class Registry {
 public:
  // Guards root, file_ and loaded_; Run, UseRegistryFile and RegistryFile take it before touching
  // them.
  std::mutex lock;
  Key root;
  standin::detail::HandleTable<OpenKey> handles;

  // The file, when one is in use (read from the environment at first use).
  const std::string& File() {
    // The environment is read at most once. After SetFile it is never read, and an unset or empty
    // variable leaves file_ empty, which keeps the registry in memory only.
    if (!file_chosen_) {
      file_chosen_ = true;
      const char* env = std::getenv("HALL_REGISTRY_FILE");
      if (env && *env) file_ = env;
    }
    return file_;
  }
  // The caller holds lock. Clearing loaded_ and root makes the next Run load the new file; if that
  // file is missing, its identity equals the cleared one and the tree stays empty.
  void SetFile(const std::string& file) {
    file_chosen_ = true;
    file_ = file;
    loaded_ = FileIdentity();
    root = Key();
  }

  // Runs f over the tree under the right locks. f returns the status and
  // sets *changed when it altered the tree.
  template <class F>
  LSTATUS Run(bool write, F f) {
    // std::mutex is not recursive, so f must not call Run or take Reg().lock again in the same
    // thread.
    std::lock_guard<std::mutex> g(lock);
    int fd = -1;
    if (!File().empty()) {
      // The lock is kept on a separate file because Save replaces the data file by rename; a lock
      // on the data file's inode would not cover the file that replaces it.
      fd = open((file_ + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0) return ERROR_CANTOPEN;
      // flock is retried when a signal interrupts it. Readers share the lock and writers hold it
      // alone.
      while (flock(fd, write ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
          close(fd);
          return ERROR_CANTOPEN;
        }
      }
      // Refresh runs only after the file lock is held, so f sees the tree as it is on disk now and
      // not a copy that another process has since replaced.
      Refresh();
    }
    bool changed = false;
    LSTATUS status = f(root, &changed);
    // Only a change made while a file is in use is written. If the save fails, the call reports
    // ERROR_CANTWRITE and the in-memory tree keeps the change.
    if (changed && fd >= 0 && !Save()) status = ERROR_CANTWRITE;
    if (fd >= 0) close(fd);  // releases the lock
    return status;
  }

 private:
  // A failed stat yields the default identity (exists false). The mtime is folded into
  // nanoseconds; for example, 2 s and 5 ns give 2000000005.
  FileIdentity Identify() {
    FileIdentity id;
    struct stat st;
    if (stat(file_.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
  }
  // An unchanged identity keeps the current tree. Otherwise the tree is dropped and rebuilt from
  // the file, so a file deleted by another process leaves an empty tree.
  void Refresh() {
    FileIdentity now = Identify();
    if (now == loaded_) return;
    root = Key();
    if (now.exists) Load();
    loaded_ = now;
  }
  void Load();
  bool Save();

  bool file_chosen_ = false;
  std::string file_;
  FileIdentity loaded_;
};

// The registry is never deleted, so calls made while static objects are being destroyed still find
// it.
Registry& Reg() {
  static auto* registry = new Registry();  // lives until exit
  return *registry;
}

// ---- File format ---------------------------------------------------------
// "HALL-REGISTRY 1", then "K =<path>" for each key and "V <type> =<name> =<text>"
// or "V <type> =<name> <hex>" for each of its values. Fields are UTF-8 with
// '%', spaces and control bytes written as %XX.

std::string Escape(const std::wstring& text) {
  // Load splits lines on whitespace, so spaces and control bytes must not appear raw; bytes of
  // 0x80 and above pass through unchanged. The leading '=' keeps an empty name readable as a
  // field. For example, L"a b%" becomes "=a%20b%25".
  std::string utf8 = com_internal::WideToUtf8(text);
  std::string out = "=";
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof(buf), "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The input must start with '=' and have two characters after each '%', both parsed by strtol as
// hex; otherwise the field is rejected and Load drops its line.
bool Unescape(const std::string& field, std::wstring* out) {
  if (field.empty() || field[0] != '=') return false;
  std::string utf8;
  for (size_t i = 1; i < field.size(); ++i) {
    if (field[i] == '%') {
      if (i + 2 >= field.size()) return false;
      char hex[3] = {field[i + 1], field[i + 2], 0};
      char* end = nullptr;
      long v = std::strtol(hex, &end, 16);
      if (end != hex + 2) return false;
      utf8 += static_cast<char>(v);
      i += 2;
    } else {
      utf8 += field[i];
    }
  }
  *out = com_internal::Utf8ToWide(utf8);
  return true;
}

// An empty buffer is written as "-" so the value line still has its last field. For example,
// {0x01, 0xAB} gives "01ab".
std::string Hex(const std::vector<BYTE>& bytes) {
  if (bytes.empty()) return "-";
  std::string out;
  char buf[3];
  for (BYTE b : bytes) {
    std::snprintf(buf, sizeof(buf), "%02x", b);
    out += buf;
  }
  return out;
}

// "-" gives an empty buffer. An odd length, or a pair that strtol cannot read as two hex digits,
// rejects the field.
bool Unhex(const std::string& text, std::vector<BYTE>* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char hex[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    long v = std::strtol(hex, &end, 16);
    if (end != hex + 2) return false;
    out->push_back(static_cast<BYTE>(v));
  }
  return true;
}

// Each key's "K" line comes before its values and before its subkeys, so Load's current key is
// correct for every "V" line. A key with no values still gets a line and survives a reload. The
// root (empty path) has no line.
void WriteKey(std::ostream& os, const Key& key, const std::wstring& path) {
  if (!path.empty()) os << "K " << Escape(path) << "\n";
  for (const auto& [name, value] : key.values) {
    os << "V " << value.type << " " << Escape(name) << " ";
    if (IsStringType(value.type)) os << Escape(value.text);
    else os << Hex(value.bytes);
    os << "\n";
  }
  for (const auto& [name, sub] : key.keys) WriteKey(os, sub, path.empty() ? name : path + L"\\" + name);
}

// An empty path gives root itself; a missing part gives null without changing the tree.
Key* Find(Key& root, const Path& path) {
  Key* k = &root;
  for (const auto& part : path) {
    auto it = k->keys.find(part);
    if (it == k->keys.end()) return nullptr;
    k = &it->second;
  }
  return k;
}

// Creates every missing part on the way, so the result is never null. *created is true when at
// least one part was new.
Key* Create(Key& root, const Path& path, bool* created) {
  Key* k = &root;
  *created = false;
  for (const auto& part : path) {
    auto it = k->keys.find(part);
    if (it == k->keys.end()) {
      it = k->keys.emplace(part, Key()).first;
      *created = true;
    }
    k = &it->second;
  }
  return k;
}

// Empty parts are skipped, so leading, trailing and doubled backslashes vanish. Trace for "A\\B":
// "A" is pushed and start becomes 2; find then returns npos, so end is 3, "B" is pushed, start
// becomes 4 and the loop ends. An empty text gives an empty Path.
Path Split(const std::wstring& text) {
  Path out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\\', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A missing or different header leaves the tree empty. Unreadable lines are skipped. A bad "K"
// line resets current, so the "V" lines after it are dropped rather than added to the previous
// key. A later duplicate value replaces the earlier one.
void Registry::Load() {
  std::ifstream in(file_, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != "HALL-REGISTRY 1") return;  // not ours: starts empty
  Key* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "K") {
      std::string p;
      std::wstring path;
      fields >> p;
      current = nullptr;
      if (!Unescape(p, &path)) continue;
      bool created;
      current = Create(root, Split(path), &created);
    } else if (tag == "V" && current) {
      DWORD type;
      std::string n, data;
      std::wstring name;
      if (!(fields >> type >> n >> data) || !Unescape(n, &name)) continue;
      Value v;
      v.type = type;
      if (IsStringType(type) ? !Unescape(data, &v.text) : !Unhex(data, &v.bytes)) continue;
      current->values[name] = std::move(v);
    }
  }
}

// The temporary name carries the pid, so two processes never write the same file. The inner scope
// closes the stream before the rename. Because rename replaces the target as a whole, readers see
// either the old tree or the new one.
bool Registry::Save() {
  std::string tmp = file_ + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "HALL-REGISTRY 1\n";
    WriteKey(out, root, L"");
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), file_.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  // Records the file just written, so the next Refresh does not reload the tree that is already in
  // memory.
  loaded_ = Identify();
  return true;
}

// ---- Handles and paths ---------------------------------------------------

constexpr uintptr_t kClassesRoot = 0x80000000u;
constexpr uintptr_t kCurrentUser = 0x80000001u;
constexpr uintptr_t kLocalMachine = 0x80000002u;
constexpr uintptr_t kUsers = 0x80000003u;

// The four constants are consecutive, so one range check covers all predefined roots. Closing them
// is a no-op, and KeyOf creates them on demand.
bool IsPredefined(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  return v >= kClassesRoot && v <= kUsers;
}

// The path a key handle names; false for an unknown handle.
bool BasePath(HKEY key, Path* path) {
  // HKEY_CLASSES_ROOT is given the path of the Classes key under HKEY_LOCAL_MACHINE, so both
  // handles reach the same Key. Any other value is looked up in the handle table, and its path is
  // copied out.
  switch (reinterpret_cast<uintptr_t>(key)) {
    case kClassesRoot: *path = {L"HKEY_LOCAL_MACHINE", L"SOFTWARE", L"Classes"}; return true;
    case kCurrentUser: *path = {L"HKEY_CURRENT_USER"}; return true;
    case kLocalMachine: *path = {L"HKEY_LOCAL_MACHINE"}; return true;
    case kUsers: *path = {L"HKEY_USERS"}; return true;
  }
  auto open = Reg().handles.Get(standin::detail::HandleValue(key));
  if (!open) return false;
  *path = open->path;
  return true;
}

// A null or empty sub_key gives the base path unchanged; for example, handle path
// {HKEY_CURRENT_USER} with sub_key "A\\B" gives {HKEY_CURRENT_USER, A, B}.
LSTATUS FullPath(HKEY key, const wchar_t* sub_key, Path* path) {
  if (!BasePath(key, path)) return ERROR_INVALID_HANDLE;
  if (sub_key) {
    for (auto& part : Split(sub_key)) path->push_back(std::move(part));
  }
  return ERROR_SUCCESS;
}

// Opens a handle for path; the key must exist (checked by the caller).
LSTATUS NewHandle(const Path& path, PHKEY result) {
  // Insert returning zero is treated as failure, and nothing is written to *result in that case.
  auto open = std::make_shared<OpenKey>();
  open->path = path;
  uint32_t value = Reg().handles.Insert(std::move(open));
  if (!value) return ERROR_NOT_ENOUGH_MEMORY;
  *result = standin::detail::MakeHandle<HKEY>(value);
  return ERROR_SUCCESS;
}

// The key a handle names must still exist.
LSTATUS KeyOf(Key& root, HKEY key, Key** out) {
  Path path;
  if (!BasePath(key, &path)) return ERROR_INVALID_HANDLE;
  bool created;
  *out = IsPredefined(key) ? Create(root, path, &created) : Find(root, path);
  return *out ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// A null name maps to the empty name, which is the key's unnamed value or, for a subkey, the key
// itself.
std::wstring WideOrEmpty(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }
std::wstring AnsiOrEmpty(const char* text) { return text ? AnsiToWide(text) : std::wstring(); }

// ---- Operations on wide names ----------------------------------------------

LSTATUS CreateKey(HKEY key, const std::wstring& sub_key, PHKEY result, LPDWORD disposition) {
  // The path is built before Run because it depends only on the handle table. KeyOf inside Run
  // checks that the base key still exists, so a handle to a deleted key gets ERROR_KEY_DELETED
  // rather than silently recreating its path. Opening an existing key leaves changed false, so the
  // file is not rewritten.
  if (!result) return ERROR_INVALID_PARAMETER;
  Path path;
  LSTATUS s = FullPath(key, sub_key.c_str(), &path);
  if (s != ERROR_SUCCESS) return s;
  return Reg().Run(true, [&](Key& root, bool* changed) -> LSTATUS {
    Key* base;
    LSTATUS st = KeyOf(root, key, &base);
    if (st != ERROR_SUCCESS) return st;
    bool created;
    Create(root, path, &created);
    *changed = created;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return NewHandle(path, result);
  });
}

LSTATUS OpenKeyW(HKEY key, const std::wstring& sub_key, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Path path;
  LSTATUS s = FullPath(key, sub_key.c_str(), &path);
  if (s != ERROR_SUCCESS) return s;
  // Takes only the shared lock: opening never changes the tree. The base handle is checked first,
  // so a deleted base gives ERROR_KEY_DELETED rather than ERROR_FILE_NOT_FOUND.
  return Reg().Run(false, [&](Key& root, bool*) -> LSTATUS {
    Key* base;
    LSTATUS st = KeyOf(root, key, &base);
    if (st != ERROR_SUCCESS) return st;
    if (!Find(root, path)) return ERROR_FILE_NOT_FOUND;
    return NewHandle(path, result);
  });
}

LSTATUS SetValue(HKEY key, const std::wstring& name, Value value) {
  // Any value with the same name under NameOrder is replaced. The file is rewritten even when the
  // new value equals the old one.
  return Reg().Run(true, [&](Key& root, bool* changed) -> LSTATUS {
    Key* k;
    LSTATUS st = KeyOf(root, key, &k);
    if (st != ERROR_SUCCESS) return st;
    k->values[name] = std::move(value);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS GetValue(HKEY key, const std::wstring& name, Value* out) {
  // The value is copied out so the caller can convert it after the locks are released.
  return Reg().Run(false, [&](Key& root, bool*) -> LSTATUS {
    Key* k;
    LSTATUS st = KeyOf(root, key, &k);
    if (st != ERROR_SUCCESS) return st;
    auto it = k->values.find(name);
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    *out = it->second;
    return ERROR_SUCCESS;
  });
}

// The stored form of a string value from wide text of `count` characters.
std::wstring StoredText(DWORD type, std::wstring text) {
  // REG_SZ and REG_EXPAND_SZ keep only the text before the first zero; for example, L"ab\0" (3
  // characters) is stored as L"ab". REG_MULTI_SZ keeps every character, including its inner zeros.
  if (type != REG_MULTI_SZ) {
    size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos) text.resize(zero);
  }
  return text;
}

// Copies bytes into the caller's buffer with the usual size rules.
LSTATUS Deliver(const Value& v, const std::string& bytes, LPDWORD type, LPBYTE data, LPDWORD size) {
  // A null size is accepted only when data is null too. With data null, the call only reports the
  // size. Otherwise *size is set to the needed count even on failure; for example, 10 needed bytes
  // and *size 8 give ERROR_MORE_DATA, *size 10 and nothing copied.
  if (type) *type = v.type;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD room = *size;
  *size = needed;
  if (!data) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), needed);
  return ERROR_SUCCESS;
}

std::string WideBytes(const std::wstring& text) {
  // The byte count is size() times sizeof(wchar_t), so the result has the platform's wchar_t
  // width.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A string value with its terminator(s): one zero, two for REG_MULTI_SZ.
std::wstring Terminated(const Value& v) {
  // For example, REG_SZ "ab" gives "ab\0". REG_MULTI_SZ "a\0b" gives "a\0b\0\0", because the
  // character before the new zero is 'b'. An empty REG_MULTI_SZ gives "\0\0", because the size is
  // below 2.
  std::wstring t = v.text;
  t.push_back(L'\0');
  if (v.type == REG_MULTI_SZ && (t.size() < 2 || t[t.size() - 2] != L'\0')) t.push_back(L'\0');
  return t;
}

LSTATUS DeleteValue(HKEY key, const std::wstring& name) {
  return Reg().Run(true, [&](Key& root, bool* changed) -> LSTATUS {
    Key* k;
    LSTATUS st = KeyOf(root, key, &k);
    if (st != ERROR_SUCCESS) return st;
    // A missing name returns before changed is set, so the file is not rewritten.
    if (!k->values.erase(name)) return ERROR_FILE_NOT_FOUND;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

// Deletes the key at key\sub_key: whole (tree) or only when it has no subkeys.
LSTATUS DeleteKey(HKEY key, const wchar_t* sub_key, bool tree) {
  // The base path is taken outside Run so its length can be compared with the full path. Equal
  // lengths mean sub_key named nothing: null, empty or only backslashes.
  Path path;
  LSTATUS s = FullPath(key, sub_key, &path);
  if (s != ERROR_SUCCESS) return s;
  Path base;
  BasePath(key, &base);
  return Reg().Run(true, [&](Key& root, bool* changed) -> LSTATUS {
    Key* k;
    LSTATUS st = KeyOf(root, key, &k);
    if (st != ERROR_SUCCESS) return st;
    if (path.size() == base.size()) {
      // No subkey: RegDeleteTree empties the key itself.
      if (!tree) return ERROR_ACCESS_DENIED;
      *changed = !k->keys.empty() || !k->values.empty();
      k->keys.clear();
      k->values.clear();
      return ERROR_SUCCESS;
    }
    // Erasing the entry also erases every key below it, so open handles under it get
    // ERROR_KEY_DELETED on their next use.
    Path parent_path(path.begin(), path.end() - 1);
    Key* parent = Find(root, parent_path);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto it = parent->keys.find(path.back());
    if (it == parent->keys.end()) return ERROR_FILE_NOT_FOUND;
    // Without tree, only subkeys block the delete; values are removed with the key.
    if (!tree && !it->second.keys.empty()) return ERROR_ACCESS_DENIED;
    parent->keys.erase(it);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

// The name of the index-th subkey (or value when values is true).
LSTATUS EnumName(HKEY key, DWORD index, bool values, std::wstring* name, Value* value) {
  // index counts entries in NameOrder, and std::advance walks the map from the start, so
  // enumerating n entries costs on the order of n squared steps. A change between calls shifts the
  // indexes.
  return Reg().Run(false, [&](Key& root, bool*) -> LSTATUS {
    Key* k;
    LSTATUS st = KeyOf(root, key, &k);
    if (st != ERROR_SUCCESS) return st;
    if (values) {
      if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
      auto it = k->values.begin();
      std::advance(it, index);
      *name = it->first;
      if (value) *value = it->second;
    } else {
      if (index >= k->keys.size()) return ERROR_NO_MORE_ITEMS;
      auto it = k->keys.begin();
      std::advance(it, index);
      *name = it->first;
    }
    return ERROR_SUCCESS;
  });
}

// *size counts characters. On input it includes room for the terminator; on success it excludes
// the terminator. For example, for "abc", *size 3 gives ERROR_MORE_DATA and *size 4, while *size 4
// copies "abc\0" and sets *size 3.
template <class Char>
LSTATUS CopyName(const std::basic_string<Char>& name, Char* out, LPDWORD size) {
  if (!out || !size) return ERROR_INVALID_PARAMETER;
  if (*size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.data(), name.size() * sizeof(Char));
  out[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Pre-order: each key's path comes before the paths below it, and the top entries are root names
// such as "HKEY_CURRENT_USER".
void CollectKeys(const Key& key, const std::wstring& path, std::vector<std::string>* out) {
  for (const auto& [name, sub] : key.keys) {
    std::wstring p = path.empty() ? name : path + L"\\" + name;
    out->push_back(WideToAnsi(p));
    CollectKeys(sub, p, out);
  }
}

}  // namespace

extern "C" {

// Reserved, class, options, access mask and security arguments are accepted and ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  return CreateKey(key, WideOrEmpty(sub_key), result, disposition);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  return CreateKey(key, AnsiOrEmpty(sub_key), result, disposition);
}

LSTATUS RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
  return CreateKey(key, AnsiOrEmpty(sub_key), result, nullptr);
}

// Options and access mask are ignored; each handle can read and write.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result) {
  return OpenKeyW(key, WideOrEmpty(sub_key), result);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM, PHKEY result) {
  return OpenKeyW(key, AnsiOrEmpty(sub_key), result);
}

LSTATUS RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result) { return OpenKeyW(key, AnsiOrEmpty(sub_key), result); }

LSTATUS RegCloseKey(HKEY key) {
  // Closing a handle touches only the handle table, never the tree or the file.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  return Reg().handles.Remove(standin::detail::HandleValue(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegFlushKey(HKEY key) {
  // Each change is already saved inside its own call, so a flush only checks the handle.
  Path path;
  return BasePath(key, &path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Null data is allowed only with zero size, which stores an empty value.
  if (!data && size) return ERROR_NOACCESS;
  Value v;
  v.type = type;
  if (IsStringType(type)) {
    // size is in bytes and is rounded down to whole wchar_t characters; with a 4-byte wchar_t, a
    // size of 10 copies 2 characters.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    v.text = StoredText(type, std::move(text));
  } else {
    // REG_DWORD must be exactly 4 bytes. Other non-string types take any length, including zero.
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    v.bytes.assign(data, data + size);
  }
  return SetValue(key, WideOrEmpty(name), std::move(v));
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  Value v;
  v.type = type;
  if (IsStringType(type)) {
    // size counts ANSI bytes. A terminator included in it is cut by StoredText, except for
    // REG_MULTI_SZ.
    v.text = StoredText(type, AnsiToWide(reinterpret_cast<const char*>(data), size));
  } else {
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    v.bytes.assign(data, data + size);
  }
  return SetValue(key, AnsiOrEmpty(name), std::move(v));
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Value v;
  LSTATUS s = GetValue(key, WideOrEmpty(name), &v);
  if (s != ERROR_SUCCESS) return s;
  // String values are returned with their terminators counted in the size; with a 4-byte wchar_t,
  // REG_SZ "ab" needs 12 bytes.
  std::string bytes = IsStringType(v.type) ? WideBytes(Terminated(v)) : std::string(v.bytes.begin(), v.bytes.end());
  return Deliver(v, bytes, type, data, size);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Value v;
  LSTATUS s = GetValue(key, AnsiOrEmpty(name), &v);
  if (s != ERROR_SUCCESS) return s;
  // Terminators are added before the conversion to ANSI, so they are part of the delivered bytes
  // and of the size.
  std::string bytes = IsStringType(v.type) ? WideToAnsi(Terminated(v)) : std::string(v.bytes.begin(), v.bytes.end());
  return Deliver(v, bytes, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) { return DeleteValue(key, WideOrEmpty(name)); }
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValue(key, AnsiOrEmpty(name)); }

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  // An empty sub_key is refused here, so RegDeleteKey never reaches DeleteKey's branch that
  // empties the key itself.
  if (!sub_key || !*sub_key) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, sub_key, false);
}
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  if (!sub_key || !*sub_key) return ERROR_INVALID_PARAMETER;
  std::wstring w = AnsiToWide(sub_key);
  return DeleteKey(key, w.c_str(), false);
}

// A null or empty sub_key empties the key itself and keeps it.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key) { return DeleteKey(key, sub_key, true); }
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR sub_key) {
  if (!sub_key) return DeleteKey(key, nullptr, true);
  std::wstring w = AnsiToWide(sub_key);
  return DeleteKey(key, w.c_str(), true);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD, LPWSTR key_class,
                      LPDWORD class_size, PFILETIME last_write) {
  std::wstring n;
  // The name is looked up before any buffer is checked, so an index past the end returns
  // ERROR_NO_MORE_ITEMS even when name is null.
  LSTATUS s = EnumName(key, index, false, &n, nullptr);
  if (s != ERROR_SUCCESS) return s;
  // Keys have no class or write time here, so the class comes back empty and the time as zero.
  if (key_class && class_size && *class_size) key_class[0] = 0;
  if (class_size) *class_size = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return CopyName(n, name, name_size);
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR key_class,
                      LPDWORD class_size, PFILETIME last_write) {
  std::wstring n;
  LSTATUS s = EnumName(key, index, false, &n, nullptr);
  if (s != ERROR_SUCCESS) return s;
  if (key_class && class_size && *class_size) key_class[0] = 0;
  if (class_size) *class_size = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return CopyName(WideToAnsi(n), name, name_size);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD data_size) {
  std::wstring n;
  Value v;
  LSTATUS s = EnumName(key, index, true, &n, &v);
  if (s != ERROR_SUCCESS) return s;
  // The name is copied first; a name buffer that is too small returns ERROR_MORE_DATA before type,
  // data or data_size are written.
  s = CopyName(WideToAnsi(n), name, name_size);
  if (s != ERROR_SUCCESS) return s;
  std::string bytes = IsStringType(v.type) ? WideToAnsi(Terminated(v)) : std::string(v.bytes.begin(), v.bytes.end());
  return Deliver(v, bytes, type, data, data_size);
}

}  // extern "C"

namespace standin::com {

void UseRegistryFile(const std::string& host_path) {
  // Takes only the mutex, not the file lock: the new file is read at the next Run. Open handles
  // keep their paths and resolve them against the new tree.
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().SetFile(host_path);
}

std::string RegistryFile() {
  // The first call here may be the one that reads the environment.
  std::lock_guard<std::mutex> g(Reg().lock);
  return Reg().File();
}

void ResetRegistry() {
  // With a file in use, the empty tree is also written to the file, because changed is set.
  Reg().Run(true, [](Key& root, bool* changed) -> LSTATUS {
    root = Key();
    *changed = true;
    return ERROR_SUCCESS;
  });
  // Done after Run, outside the registry mutex; every handle that was open becomes invalid.
  Reg().handles.Clear();
}

std::vector<std::string> RegistryKeys() {
  std::vector<std::string> out;
  Reg().Run(false, [&](Key& root, bool*) -> LSTATUS {
    CollectKeys(root, L"", &out);
    return ERROR_SUCCESS;
  });
  return out;
}

}  // namespace standin::com
