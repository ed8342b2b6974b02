// Events, semaphores, mutexes (named ones seen across processes through lock
// files) and critical sections.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "kernel_internal.h"
#include "win32/handle.h"
#include "win32/sync.h"

namespace standin::detail {

namespace {

// Object names in use within the process (each entry's object has at least
// one open handle, or is about to lose its last one).
struct Names {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<NamedWaitable>> objects;
};

Names& ProcessNames() {
  static auto* names = new Names();  // lives until exit
  return *names;
}

DWORD ErrnoToError(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// ---- Names seen by other processes ----------------------------------------
// Each named mutex holds a shared OFD lock on a file named after it in a
// folder private to the user, for as long as the process has a handle to it.
// A creator first tries an exclusive lock: it gets one only when no other
// process holds the name. The last holder to let go removes the file.

bool PrivateFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  // Never use a folder that someone else owns or can write to.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The folder of the lock files; empty (with errno set) when there is no
// usable one.
std::string NameLockFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string dir = std::string(runtime) + "/hall-mutex";
    if (PrivateFolder(dir)) return dir;
  }
  std::string dir = "/tmp/hall-mutex-" + std::to_string(getuid());
  if (PrivateFolder(dir)) return dir;
  errno = EACCES;
  return {};
}

// A file name for an object name: letters, digits, '-' and '_' stay, every
// other byte becomes %XX; a long result keeps its start and ends in a hash
// of the whole name.
std::string LockFileName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "m-";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  constexpr size_t kMaxLength = 200;
  if (out.size() > kMaxLength) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    out.resize(kMaxLength - 17);
    out += '~';
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 15];
  }
  return out;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SetLock(int fd, short type, bool wait) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Opens and share-locks the lock file at path. Returns the descriptor (or
// -1 with errno set); *existed tells whether another process held the name.
int OpenNameLock(const std::string& path, bool* existed) {
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    bool first = SetLock(fd, F_WRLCK, false);
    if (!first && ((errno != EAGAIN && errno != EACCES) || !SetLock(fd, F_RDLCK, true))) {
      int e = errno;
      close(fd);
      errno = e;
      return -1;
    }
    // A last holder may have removed the file between open and lock: then
    // this descriptor names a file nobody else will find; start again.
    if (SameFile(fd, path)) {
      if (first) SetLock(fd, F_RDLCK, false);  // let others share it
      *existed = !first;
      return fd;
    }
    close(fd);
  }
}

void CloseNameLock(int fd, const std::string& path) {
  // Only the last holder gets the exclusive lock; it removes the file.
  if (SetLock(fd, F_WRLCK, false) && SameFile(fd, path)) unlink(path.c_str());
  close(fd);
}

// "Local\" and "Global\" name the same (only) namespace here.
std::string ObjectName(LPCSTR name) {
  std::string n = name;
  for (const char* prefix : {"Local\\", "Global\\"}) {
    size_t len = strlen(prefix);
    if (n.compare(0, len, prefix) == 0) return n.substr(len);
  }
  return n;
}

// Creates an object, or opens the process's object of that name. make()
// builds the new object (null with the last error set on failure) and tells
// whether the name already existed in another process.
template <class T, class Make>
HANDLE CreateNamed(LPCSTR raw_name, Make make) {
  if (!raw_name || !*raw_name) {
    bool existed = false;
    std::shared_ptr<T> obj = make(std::string(), &existed);
    if (!obj) return nullptr;
    HANDLE h = InsertKernelObject(obj);
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
  }
  if (strlen(raw_name) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::string name = ObjectName(raw_name);
  Names& names = ProcessNames();
  std::lock_guard<std::mutex> g(names.lock);
  auto it = names.objects.find(name);
  if (it != names.objects.end()) {
    std::shared_ptr<NamedWaitable> existing = it->second.lock();
    if (existing && existing->handle_count.load() > 0) {
      if (!std::dynamic_pointer_cast<T>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind
        return nullptr;
      }
      HANDLE h = InsertKernelObject(existing);
      if (h) SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  bool existed = false;
  std::shared_ptr<T> obj = make(name, &existed);
  if (!obj) return nullptr;
  obj->name = name;
  HANDLE h = InsertKernelObject(obj);
  if (!h) return nullptr;
  names.objects[name] = obj;
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

template <class T>
std::shared_ptr<T> Get(HANDLE h) {
  auto obj = std::dynamic_pointer_cast<T>(GetKernelObject(h));
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

std::recursive_mutex* CsLock(LPCRITICAL_SECTION cs) { return static_cast<std::recursive_mutex*>(cs->LockImpl); }

}  // namespace

void NamedWaitable::OnLastHandleClosed() {
  if (name.empty()) return;
  Names& names = ProcessNames();
  std::lock_guard<std::mutex> g(names.lock);
  if (handle_count.load() > 0) return;  // reopened by name meanwhile
  auto it = names.objects.find(name);
  if (it != names.objects.end() && it->second.lock().get() == this) names.objects.erase(it);
  OnNameReleased();
}

MutexObject::~MutexObject() {
  if (lock_fd >= 0) close(lock_fd);
}

void MutexObject::Acquire(DWORD tid) {
  if (owner_ == tid) {
    ++recursion_;
    return;
  }
  owner_ = tid;
  recursion_ = 1;
  abandoned_ = false;
  CurrentThreadRecord().owned_mutexes.push_back(std::static_pointer_cast<MutexObject>(shared_from_this()));
}

bool MutexObject::Release() {
  ThreadRecord& me = CurrentThreadRecord();
  if (owner_ != me.id) return false;
  if (--recursion_ > 0) return true;
  owner_ = 0;
  auto& owned = me.owned_mutexes;
  for (auto it = owned.begin(); it != owned.end(); ++it) {
    if (it->get() == this) {
      owned.erase(it);
      break;
    }
  }
  NotifyWaiters();
  return true;
}

void MutexObject::Abandon() {
  owner_ = 0;
  recursion_ = 0;
  abandoned_ = true;
  NotifyWaiters();
}

void MutexObject::OnNameReleased() {
  if (lock_fd < 0) return;
  CloseNameLock(lock_fd, lock_path);
  lock_fd = -1;
}

}  // namespace standin::detail

using namespace standin::detail;

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
  return CreateNamed<EventObject>(name, [&](const std::string&, bool*) {
    return std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE);
  });
}

BOOL SetEvent(HANDLE event) {
  auto e = Get<EventObject>(event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(WaitLock());
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = Get<EventObject>(event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(WaitLock());
  e->Reset();
  return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObject>(
      name, [&](const std::string&, bool*) { return std::make_shared<SemaphoreObject>(initial, maximum); });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, LPLONG previous_count) {
  auto s = Get<SemaphoreObject>(semaphore);
  if (!s) return FALSE;
  if (release_count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(WaitLock());
  if (!s->Release(release_count, previous_count)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  return CreateNamed<MutexObject>(name, [&](const std::string& n, bool* existed) -> std::shared_ptr<MutexObject> {
    auto m = std::make_shared<MutexObject>();
    if (!n.empty()) {
      std::string folder = NameLockFolder();
      if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      m->lock_path = folder + "/" + LockFileName(n);
      m->lock_fd = OpenNameLock(m->lock_path, existed);
      if (m->lock_fd < 0) {
        SetLastError(ErrnoToError(errno));
        return nullptr;
      }
    }
    // The initial ownership asked for a name that exists is not granted.
    if (initial_owner && !*existed) {
      std::lock_guard<std::mutex> g(WaitLock());
      m->Acquire(CurrentThreadId());
    }
    return m;
  });
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = Get<MutexObject>(mutex);
  if (!m) return FALSE;
  std::lock_guard<std::mutex> g(WaitLock());
  if (!m->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->LockImpl = new std::recursive_mutex(); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete CsLock(cs);
  cs->LockImpl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { CsLock(cs)->lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { CsLock(cs)->unlock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return CsLock(cs)->try_lock() ? TRUE : FALSE; }

}  // extern "C"
