// The kernel handle table and the per-thread last-error value.

#include "standin/detail/handles.h"
#include "standin/detail/kernel_object.h"
#include "standin/detail/thread_record.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::detail {

namespace {

HandleTable<KernelObject>& KernelTable() {
  static auto* table = new HandleTable<KernelObject>();  // lives until exit
  return *table;
}

// Each thread has its own copy, starting at 0, so SetLastError on one thread never changes what
// GetLastError returns on another.
thread_local DWORD t_last_error = 0;

}  // namespace

// The raw pointer is taken before `obj` is moved into the table. The handle count rises only after
// Insert succeeds, since a returned value of 0 means no handle was made.
HANDLE InsertKernelObject(std::shared_ptr<KernelObject> obj) {
  if (!obj) return nullptr;
  KernelObject* raw = obj.get();
  uint32_t value = KernelTable().Insert(std::move(obj));
  if (value == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  raw->handle_count.fetch_add(1);
  return MakeHandle<HANDLE>(value);
}

// Null and INVALID_HANDLE_VALUE give null. The current-thread pseudo-handle is resolved without
// the table.
std::shared_ptr<KernelObject> GetKernelObject(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  if (h == kCurrentThreadPseudoHandle) return CurrentThreadObject();
  return KernelTable().Get(HandleValue(h));
}

}  // namespace standin::detail

using namespace standin::detail;

extern "C" {

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL CloseHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<KernelObject> obj = KernelTable().Remove(HandleValue(h));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // fetch_sub returns the count before the decrement, so 1 means this was the last handle.
  // OnLastHandleClosed then runs once, on that close.
  if (obj->handle_count.fetch_sub(1) == 1) obj->OnLastHandleClosed();
  return TRUE;
}

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target,
                     DWORD access, BOOL inherit, DWORD options) {
  (void)access;
  (void)inherit;
  if (source_process != GetCurrentProcess() || target_process != GetCurrentProcess() || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<KernelObject> obj = GetKernelObject(source);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The copy is a second table entry sharing the same object. For example, a count of 1 becomes 2;
  // closing the source through DUPLICATE_CLOSE_SOURCE brings it back to 1 without
  // OnLastHandleClosed.
  HANDLE copy = InsertKernelObject(obj);
  if (!copy) return FALSE;
  *target = copy;
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}

}  // extern "C"
