#pragma once
// "Divx.dll", loaded once at library start-up from Mavrion's own folder. The
// DivX codec adapters call its two entry points only while it is usable:
// found, both entry points present and its version date newer than
// 20031006.
//
// Loaded and unloaded on the thread that starts and ends the library, before
// and after any adapter runs; the adapters only read it.

#include <windows.h>

#include "divx.h"

class CDivxLibrary {
 public:
  CDivxLibrary() = default;
  virtual ~CDivxLibrary();

  // Loads "Divx.dll" from the folder of a module's file (its path up to the
  // last '\' or '/'). 1 when the library is usable.
  int Load(HMODULE module);
  // The same from a folder given in Windows form, ending in '\' or '/'.
  int LoadFrom(const char* folder);
  void Unload();

  bool IsUsable() const { return m_bUsable; }
  DIVX_ENTRY Decore() const { return m_pDecore; }
  DIVX_ENTRY Encore() const { return m_pEncore; }

 private:
  DIVX_ENTRY m_pDecore = nullptr;
  DIVX_ENTRY m_pEncore = nullptr;
  HMODULE m_hModule = nullptr;
  bool m_bUsable = false;

  CDivxLibrary(const CDivxLibrary&) = delete;
  CDivxLibrary& operator=(const CDivxLibrary&) = delete;
};

// The process's one instance.
extern CDivxLibrary g_DivxLibrary;

// Library start-up and shut-down: load "Divx.dll" beside the given module
// (1 when usable), and free it.
int LoadDivx(HMODULE module);
void UnloadDivx();
