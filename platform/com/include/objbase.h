#pragma once
// The COM library: apartments, activation, GUID text, task memory and
// memory streams.

#include "com/hresult.h"
#include "guiddef.h"
#include "objidl.h"
#include "unknwn.h"
#include "wtypes.h"

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

// Apartments are counted per thread: the first call of a thread returns
// S_OK, later ones S_FALSE (RPC_E_CHANGED_MODE when the model differs, which
// is not counted); every successful call needs its CoUninitialize.
WINOLEAPI CoInitialize(LPVOID reserved);
WINOLEAPI CoInitializeEx(LPVOID reserved, DWORD co_init);
WINOLEAPI_(void) CoUninitialize();

// Activation of in-process servers: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// names the library, which is loaded (and stays loaded) and
// asked for the class object through its DllGetClassObject export. Needs an
// initialised thread (CO_E_NOTINITIALIZED otherwise).
WINOLEAPI CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID server_info, REFIID riid, LPVOID* ppv);
WINOLEAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* ppv);
WINOLEAPI_(void) CoFreeUnusedLibraries();

// GUID text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters).
WINOLEAPI_(int) StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
WINOLEAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text);  // CoTaskMemFree the text
WINOLEAPI StringFromIID(REFIID iid, LPOLESTR* text);
// CLSIDFromString accepts the braced form or a registered ProgID.
WINOLEAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
WINOLEAPI IIDFromString(LPCOLESTR text, LPIID iid);
WINOLEAPI CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid);
WINOLEAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id);  // CoTaskMemFree the text

// Task memory.
WINOLEAPI_(LPVOID) CoTaskMemAlloc(SIZE_T size);
WINOLEAPI_(LPVOID) CoTaskMemRealloc(LPVOID block, SIZE_T size);
WINOLEAPI_(void) CoTaskMemFree(LPVOID block);

// A stream over a global memory block. With a null block the stream makes its
// own; delete_on_release frees the block with the stream's last release.
// A caller's block stays locked while the stream exists; its stream cannot
// grow past the block's size (STG_E_MEDIUMFULL). GetHGlobalFromStream gives
// the caller's block (E_INVALIDARG for a stream with its own memory).
WINOLEAPI CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM* stream);
WINOLEAPI GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* block);

// The running object table of the process (names compared by display name)
// and item monikers, whose display name is the delimiter and the item.
WINOLEAPI GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* table);
WINOLEAPI CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, LPMONIKER* moniker);
