/*
 * Holds the process's one handle to "Divx.dll" and its encore and decore entry points. Load takes
 * the folder of a module's file and passes it to LoadFrom. LoadFrom loads the file once, looks up
 * both entry points, and marks the library usable only when its reported version reaches the
 * oldest usable one. Unload frees it and clears all of this.
 */
#include "divx_library.h"

#include <cstdio>
#include <cstring>

#include "base/log_file.h"

// Made before and destroyed after the library's own start-up and shut-down
// object, which loads and frees it.
CDivxLibrary g_DivxLibrary __attribute__((init_priority(1000)));

namespace {

constexpr char kLibraryName[] = "Divx.dll";

}  // namespace

CDivxLibrary::~CDivxLibrary() { Unload(); }

int CDivxLibrary::Load(HMODULE module) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return 0;
  char* separator = std::strrchr(path, '\\');
  // The later of the last '\' and the last '/' ends the folder. The separator is kept so the file
  // name can be appended to it.
  if (char* slash = std::strrchr(path, '/'); slash > separator) separator = slash;
  if (!separator) return 0;
  separator[1] = '\0';
  return LoadFrom(path);
}

int CDivxLibrary::LoadFrom(const char* folder) {
  m_bUsable = false;
  // An already loaded module is kept whatever folder is given; only the entry points and the
  // version check are redone.
  if (!m_hModule) {
    char path[MAX_PATH];
    int n = std::snprintf(path, sizeof path, "%s%s", folder, kLibraryName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
    m_hModule = LoadLibraryA(path);
    if (!m_hModule) return 0;
  }
  m_pEncore = reinterpret_cast<DIVX_ENTRY>(GetProcAddress(m_hModule, "encore"));
  m_pDecore = reinterpret_cast<DIVX_ENTRY>(GetProcAddress(m_hModule, "decore"));
  if (!m_pEncore || !m_pDecore) return 0;
  m_bUsable = m_pEncore(nullptr, ENC_OPT_VERSION, nullptr, nullptr) >= DIVX_VERSION_OLDEST_USABLE;
  return m_bUsable ? 1 : 0;
}

void CDivxLibrary::Unload() {
  if (m_hModule) FreeLibrary(m_hModule);
  m_hModule = nullptr;
  m_pEncore = nullptr;
  m_pDecore = nullptr;
  m_bUsable = false;
}

int LoadDivx(HMODULE module) { return g_DivxLibrary.Load(module); }

void UnloadDivx() { g_DivxLibrary.Unload(); }
