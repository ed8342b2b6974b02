#pragma once
// Creates a component that lives in another module file at run time: the
// module is loaded by full path from this module's own folder (once per
// process), its creation function is looked up by name and called with an
// interface id and version. The friend windows each own one loader for
// their message proxy ("CreateMessageProxy" in "Tessmark.dll").
//
// Failures (module missing, creation function missing, no component made)
// leave the loader without a component, keep their text as the last error
// and show it in a plain message box captioned "组件系统"; an exception from
// the module's code is kept as the last error without a box.
//
// Lifetime: a module, once loaded, stays loaded until the process ends, and
// also then while components made from it are alive (a component is always
// destroyed by code of its module). The module registry lives in one
// function-local static. User-interface thread only; no lock.

#include <afxstr.h>
#include <guiddef.h>
#include <windows.h>

#include <string>

class CComponentLoaderBase {
 public:
  static constexpr const char* kCaption = "组件系统";

  CComponentLoaderBase(const GUID* iid, DWORD version, const char* moduleName, const char* functionName);
  virtual ~CComponentLoaderBase();
  CComponentLoaderBase(const CComponentLoaderBase&) = delete;
  CComponentLoaderBase& operator=(const CComponentLoaderBase&) = delete;

  // Destroys a component made earlier, then makes a new one; true when it
  // was made.
  bool CreateComponent();
  const CString& GetLastErrorText() const { return m_strLastError; }

 protected:
  // Calls the creation function found in the module as what it is, a
  // function returning the interface pointer.
  virtual void* CallCreateFunction(FARPROC function, const GUID* iid, DWORD version) = 0;
  // Destroys the component through its own interface.
  virtual void DestroyComponent(void* component) = 0;
  void* RawComponent() const { return m_pComponent; }
  void ReleaseComponent();

 private:
  // A failure of a step: its text kept and shown.
  bool Fail(const CString& text);
  // The path of the module beside this one; empty (last error set) when this
  // module's folder cannot be found.
  std::string ModulePath() const;

  std::string m_strFunctionName;
  std::string m_strModuleName;
  const GUID* m_pInterfaceID;
  DWORD m_nInterfaceVersion;
  void* m_pComponent = nullptr;
  CString m_strLastError;
};

// The loader of components of interface I, made by a creation function
// I* (const GUID*, DWORD) and destroyed through I::Release.
template <class I>
class CComponentLoader : public CComponentLoaderBase {
 public:
  using CreateFunction = I* (*)(const GUID* iid, DWORD version);
  using CComponentLoaderBase::CComponentLoaderBase;
  ~CComponentLoader() override { ReleaseComponent(); }

  I* GetComponent() const { return static_cast<I*>(RawComponent()); }

 protected:
  void* CallCreateFunction(FARPROC function, const GUID* iid, DWORD version) override {
    return reinterpret_cast<CreateFunction>(function)(iid, version);
  }
  void DestroyComponent(void* component) override { static_cast<I*>(component)->Release(); }
};
