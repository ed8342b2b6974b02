// Window classes, the atom table and registered window messages.

#include <cctype>
#include <cstring>
#include <map>

#include "user_internal.h"
#include "commctrl.h"
#include "richedit.h"

namespace standin::user {

// One recursive mutex guards the class list, the atom table and the window state the controls
// read. Because it is recursive, a holder can call another function that takes it again, as
// RegisterClassInternal does when it calls AddAtom.
std::recursive_mutex& UserLock() {
  // The mutex is never deleted, so its destructor never runs and code that still locks it during
  // static destruction at exit finds a live mutex.
  static auto* m = new std::recursive_mutex();  // lives until exit
  return *m;
}

// Names compare byte by byte with ASCII case folding, so "Button" and "BUTTON" match. Strings of
// different lengths fail at once.
bool NamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Each byte is cast to unsigned char before std::tolower, because passing a negative char
    // value (a byte of 0x80 or more) is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Turns a name-or-integer argument into a string. Null gives an empty string, and an integer
// resource id gives "#" followed by its decimal value (101 gives "#101"). Anything else is copied
// as text.
std::string NameArg(LPCSTR name) {
  if (name == nullptr) return std::string();
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(reinterpret_cast<uintptr_t>(name)));
  return name;
}

// Computes a*b/c with the product held in 64 bits so it cannot overflow. A zero divisor gives -1.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  // Integer division truncates toward zero, so half of |c| is added or subtracted before dividing.
  // With a positive c, a=5, b=1, c=2 gives (5+1)/2 = 3, and a=-5 gives (-5-1)/2 = -3.
  int64_t q = (p >= 0) == (c > 0) ? (p + (c > 0 ? c : -c) / 2) / c : (p - (c > 0 ? c : -c) / 2) / c;
  return static_cast<int>(q);
}

namespace {

// The atom table shared by class names and registered messages, as the
// user atom table of Windows: the same name always gives the same atom.
struct AtomTable {
  // A name's atom is 0xC000 plus its index here, so the first name added is 0xC000. Entries are
  // only appended, so an atom keeps its meaning for the life of the process.
  std::vector<std::string> names;  // index + 0xC000
};

AtomTable& Atoms() {
  static auto* t = new AtomTable();
  return *t;
}

// Holds every registered class, system and application alike, in registration order. A window
// holds its class through a shared_ptr of its own.
std::vector<std::shared_ptr<WindowClass>>& Classes() {
  static auto* v = new std::vector<std::shared_ptr<WindowClass>>();
  return *v;
}

// The class name named by a name or atom argument.
std::string ClassNameArg(LPCSTR name) {
  if (name == nullptr) return std::string();
  if (IS_INTRESOURCE(name)) return AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
  return name;
}

// Validates the description, rejects a conflicting duplicate, then stores a new WindowClass and
// returns its atom. Two non-global classes of the same name may coexist when their instances
// differ. A system class of the same name never blocks registration, so an application may
// register its own "Button".
ATOM RegisterClassInternal(const WNDCLASSEXA& wc, bool system) {
  // The class and window extra-byte counts must each lie between 0 and 40000. A null name or
  // window procedure also fails.
  if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
      wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = ClassNameArg(wc.lpszClassName);
  // An empty name string is refused. This also means an empty name can never match a registered
  // class later.
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The lock is taken only after validation and stays held across AddAtom, which locks again.
  Guard g(UserLock());
  const bool global = (wc.style & CS_GLOBALCLASS) != 0;
  for (auto& c : Classes()) {
    // System classes are skipped here, so they never cause ERROR_CLASS_ALREADY_EXISTS.
    if (!NamesEqual(c->name, name) || c->system) continue;
    if (c->global || global || c->instance == wc.hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  // A name already in the atom table keeps its atom, so a class registered again after
  // UnregisterClassA gets the same value.
  c->atom = AddAtom(name);
  c->instance = wc.hInstance;
  c->global = global;
  c->system = system;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->cls_extra = wc.cbClsExtra;
  c->wnd_extra = wc.cbWndExtra;
  c->icon = wc.hIcon;
  c->icon_small = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->menu_name = NameArg(wc.lpszMenuName);
  // The class extra bytes start zeroed, cbClsExtra of them. Get/SetClassLong read and write them
  // at non-negative indexes.
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  Classes().push_back(c);
  return c->atom;
}

// Every system class is forced global and marked system, with a null instance and a cursor loaded
// from the system ids. The atom is discarded.
void RegisterSystemClass(const char* name, WNDPROC proc, UINT style, int wnd_extra, HBRUSH brush,
                         LPCSTR cursor) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = wnd_extra;
  wc.hCursor = LoadCursorA(nullptr, cursor);
  wc.hbrBackground = brush;
  wc.lpszClassName = name;
  RegisterClassInternal(wc, true);
}

// Follows the Windows convention that a system colour index plus one, cast to HBRUSH, stands for
// that colour's brush.
HBRUSH SysBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<intptr_t>(index + 1)); }

std::shared_ptr<WindowClass> ClassOfWindow(HWND hwnd) {
  auto w = CheckWindow(hwnd);
  return w ? w->cls : nullptr;
}

}  // namespace

// Searches the table case-insensitively, so the same name always gives the same atom. Class names
// and RegisterWindowMessageA share these values.
ATOM AddAtom(const std::string& name) {
  Guard g(UserLock());
  auto& names = Atoms().names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (NamesEqual(names[i], name)) return static_cast<ATOM>(0xC000 + i);
  }
  // At most 0x3FFF names fit, the highest atom being 0xFFFE. Past that, 0 is returned and nothing
  // is stored.
  if (names.size() >= 0x3FFF) return 0;
  names.push_back(name);
  return static_cast<ATOM>(0xC000 + names.size() - 1);
}

std::string AtomName(ATOM atom) {
  Guard g(UserLock());
  // 0x8002 maps to "#32770", the name RegisterSystemClasses gives the dialog class. Any other atom
  // outside the table gives "#" and its decimal value.
  if (atom == 0x8002) return "#32770";
  auto& names = Atoms().names;
  if (atom < 0xC000 || atom - 0xC000u >= names.size()) return std::string("#").append(std::to_string(atom));
  return names[atom - 0xC000u];
}

// Makes sure the system classes exist, then picks by precedence. First comes a non-global class of
// the given instance, then a global application class, then the first non-global class of any
// other instance, and last the system class. An application class thus shadows a system class of
// the same name. A null name becomes empty, matches nothing and yields null.
std::shared_ptr<WindowClass> FindClass(LPCSTR name_arg, HINSTANCE instance) {
  RegisterSystemClasses();
  std::string name = ClassNameArg(name_arg);
  Guard g(UserLock());
  std::shared_ptr<WindowClass> local, any_local, global, system;
  for (auto& c : Classes()) {
    if (!NamesEqual(c->name, name)) continue;
    if (c->system) {
      system = c;
    } else if (c->global) {
      global = c;
    } else if (c->instance == instance) {
      local = c;
    } else if (!any_local) {
      any_local = c;
    }
  }
  if (local) return local;
  if (global) return global;
  if (any_local) return any_local;
  return system;
}

void RegisterSystemClasses() {
  static std::once_flag once;
  // std::call_once makes concurrent first callers register the set exactly once. FindClass,
  // RegisterClassExA and InitCommonControls(Ex) all trigger it.
  std::call_once(once, [] {
    RegisterSystemClass("#32770", DialogClassProc, CS_SAVEBITS | CS_DBLCLKS, DLGWINDOWEXTRA, nullptr,
                        IDC_ARROW);
    RegisterSystemClass(WC_BUTTONA, ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0,
                        nullptr, IDC_ARROW);
    RegisterSystemClass(WC_STATICA, StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr, IDC_ARROW);
    RegisterSystemClass(WC_EDITA, EditProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr, IDC_IBEAM);
    RegisterSystemClass(RICHEDIT_CLASSA, RichEditProc, CS_DBLCLKS, 0, nullptr, IDC_IBEAM);
    // This second rich edit name shares RichEditProc, so windows of either name behave alike.
    RegisterSystemClass("RichEdit20W", RichEditProc, CS_DBLCLKS, 0, nullptr, IDC_IBEAM);
    RegisterSystemClass(PROGRESS_CLASSA, ProgressProc, CS_HREDRAW | CS_VREDRAW, 0, SysBrush(COLOR_BTNFACE),
                        IDC_ARROW);
    RegisterSystemClass(TOOLTIPS_CLASSA, TooltipProc, CS_DBLCLKS | CS_SAVEBITS, 0, nullptr, IDC_ARROW);
  });
}

}  // namespace standin::user

using namespace standin::user;

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The short structure is widened to WNDCLASSEXA with cbSize set. hIconSm stays null.
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // cbSize must match WNDCLASSEXA exactly.
  if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // System classes are registered before any application class, so their names take the first
  // atoms.
  RegisterSystemClasses();
  return RegisterClassInternal(*wc, false);
}

// System classes cannot be removed. A non-global class is removed only by its own instance, while
// a global one is removed by any instance. The first match is erased, and its atom stays in the
// table.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
  std::string name = ClassNameArg(class_name);
  Guard g(UserLock());
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    auto& c = *it;
    if (c->system || !NamesEqual(c->name, name)) continue;
    if (!c->global && c->instance != instance) continue;
    // A class with live windows, as counted by its windows field, stays registered.
    if (c->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    // The erase invalidates it, but the function returns at once.
    classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// The atom is returned as the nonzero success value. System classes report a null instance, the
// menu name is always reported null, and the class name echoes the caller's own pointer.
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR class_name, LPWNDCLASSEXA out) {
  if (out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto c = FindClass(class_name, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // FindClass has already released the lock, so it is taken again to read a consistent set of
  // fields.
  Guard g(UserLock());
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cls_extra;
  out->cbWndExtra = c->wnd_extra;
  out->hInstance = c->system ? nullptr : c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  out->lpszClassName = class_name;
  out->hIconSm = c->icon_small;
  return c->atom;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR class_name, LPWNDCLASSA out) {
  if (out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Filled through GetClassInfoExA. The small icon is dropped because WNDCLASSA has no field for
  // it.
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  BOOL r = GetClassInfoExA(instance, class_name, &ex);
  if (!r) return FALSE;
  out->style = ex.style;
  out->lpfnWndProc = ex.lpfnWndProc;
  out->cbClsExtra = ex.cbClsExtra;
  out->cbWndExtra = ex.cbWndExtra;
  out->hInstance = ex.hInstance;
  out->hIcon = ex.hIcon;
  out->hCursor = ex.hCursor;
  out->hbrBackground = ex.hbrBackground;
  out->lpszMenuName = ex.lpszMenuName;
  out->lpszClassName = ex.lpszClassName;
  return r;
}

// Copies at most size-1 bytes plus a terminator and returns the bytes copied. With the name
// "Button" and size 4, the buffer gets "But" and 3 is returned. A size of 0 or less writes
// nothing.
int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  auto c = ClassOfWindow(hwnd);
  if (!c || buffer == nullptr || size <= 0) return 0;
  Guard g(UserLock());
  size_t n = std::min(c->name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, c->name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  auto c = ClassOfWindow(hwnd);
  if (!c) return 0;
  Guard g(UserLock());
  // The negative GCL/GCLP indexes select class fields. Any other index reads from the class extra
  // bytes.
  switch (index) {
    case GCL_STYLE:
      return c->style;
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c->wnd_extra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c->cls_extra);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c->icon_small);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c->background);
    case GCW_ATOM:
      return c->atom;
    default:
      break;
  }
  // v starts at 0 and is returned as 0 unless ExtraValue writes it.
  ULONG_PTR v = 0;
  ExtraValue<ULONG_PTR>(c->extra, index, &v, nullptr);
  return v;
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  auto c = ClassOfWindow(hwnd);
  if (!c) return 0;
  Guard g(UserLock());
  ULONG_PTR old = 0;
  // One generic lambda serves every pointer-typed field. It saves the old value as ULONG_PTR and
  // casts the new value to the field's own type via decltype.
  auto swap = [&](auto& field) {
    old = reinterpret_cast<ULONG_PTR>(field);
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(value);
  };
  switch (index) {
    // The style is an integer, which reinterpret_cast cannot convert to and from ULONG_PTR, so it
    // is handled outside the lambda.
    case GCL_STYLE:
      old = c->style;
      c->style = static_cast<UINT>(value);
      return old;
    case GCLP_WNDPROC:
      swap(c->proc);
      return old;
    case GCLP_HICON:
      swap(c->icon);
      return old;
    case GCLP_HICONSM:
      swap(c->icon_small);
      return old;
    case GCLP_HCURSOR:
      swap(c->cursor);
      return old;
    case GCLP_HBRBACKGROUND:
      swap(c->background);
      return old;
    default:
      break;
  }
  const ULONG_PTR v = static_cast<ULONG_PTR>(value);
  ExtraValue<ULONG_PTR>(c->extra, index, &old, &v);
  return old;
}

DWORD GetClassLongA(HWND hwnd, int index) {
  // A negative index is handled by the pointer-sized version and truncated to 32 bits. A
  // non-negative index reads a DWORD from the class extra bytes.
  if (index < 0) return static_cast<DWORD>(GetClassLongPtrA(hwnd, index));
  auto c = ClassOfWindow(hwnd);
  if (!c) return 0;
  Guard g(UserLock());
  DWORD v = 0;
  ExtraValue<DWORD>(c->extra, index, &v, nullptr);
  return v;
}

DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  // Negative indexes go through SetClassLongPtrA. Others write a DWORD into the class extra bytes
  // and return the previous one.
  if (index < 0) return static_cast<DWORD>(SetClassLongPtrA(hwnd, index, value));
  auto c = ClassOfWindow(hwnd);
  if (!c) return 0;
  Guard g(UserLock());
  DWORD old = 0;
  const DWORD v = static_cast<DWORD>(value);
  ExtraValue<DWORD>(c->extra, index, &old, &v);
  return old;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  // Null, integer-resource and empty names are refused. Otherwise the message id is an atom from
  // the table shared with class names, in the range 0xC000 to 0xFFFE.
  if (name == nullptr || IS_INTRESOURCE(name) || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return AddAtom(name);
}

}  // extern "C"

namespace standin::user {

// Drops every application class but keeps the system ones. RegisterSystemClasses runs only once,
// so removed system classes would never come back. The windows count is not consulted, and atoms
// stay in the table.
void UnregisterAllClasses() {
  Guard g(UserLock());
  auto& classes = Classes();
  classes.erase(std::remove_if(classes.begin(), classes.end(), [](auto& c) { return !c->system; }),
                classes.end());
}

}  // namespace standin::user
