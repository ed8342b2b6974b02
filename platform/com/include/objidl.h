/*
 * Declares byte streams, persistence, data transfer and monikers with the running object table.
 * IStream adds a seekable position to the Read and Write of ISequentialStream; IPersistStream
 * objects Load from and Save into such a stream, and IMoniker is itself persistent in the same
 * way. Data transfer names a format with FORMATETC and carries the data in a STGMEDIUM whose tymed
 * value picks its live union member, while IAdviseSink receives change notices set up through
 * DAdvise. The running object table pairs an object with a moniker under a cookie from Register,
 * which Revoke takes back.
 */
#pragma once
// Streams, persistence, data transfer and advise sinks.

#include "unknwn.h"

// Stat fills this; pwcsName is allocated for the caller unless STATFLAG_NONAME is passed, and it
// must then be freed with CoTaskMemFree.
typedef struct tagSTATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

enum STGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
// move is signed, so CUR and END can step backwards; Seek(0, STREAM_SEEK_END) leaves the stream's
// size in new_position.
enum STREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum STGC { STGC_DEFAULT = 0 };
// The access mode sits in the low two bits, and READ is zero, so it is the absence of the other
// two; mask with 3 and compare rather than AND with STGM_READ.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L

struct ISequentialStream : IUnknown {
  // At the end of the stream *read can be less than cb, so callers loop on the count, not the
  // HRESULT alone.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* read) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* written) = 0;
};
DECLARE_INTERFACE_ID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");

struct IStream : ISequentialStream {
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  // Copies from this stream's current position to the target's current position and advances both
  // by the bytes moved.
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** clone) = 0;
};
DECLARE_INTERFACE_ID(IStream, "0000000C-0000-0000-C000-000000000046");
typedef IStream* LPSTREAM;

// Storages are not implemented; the type exists for IPersistStorage.
struct IStorage : IUnknown {};
DECLARE_INTERFACE_ID(IStorage, "0000000B-0000-0000-C000-000000000046");
typedef IStorage* LPSTORAGE;

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};
DECLARE_INTERFACE_ID(IPersist, "0000010C-0000-0000-C000-000000000046");

struct IPersistStream : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  // With clear_dirty TRUE, a later IsDirty reports S_FALSE until the object changes again.
  virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
  // An upper bound on the bytes Save would write, for sizing a buffer or stream in advance.
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};
DECLARE_INTERFACE_ID(IPersistStream, "00000109-0000-0000-C000-000000000046");

// Callers use InitNew or Load before Save, end each Save with SaveCompleted, and call
// HandsOffStorage when the object must let go of its storage.
struct IPersistStorage : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL same_as_load) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;
};
DECLARE_INTERFACE_ID(IPersistStorage, "0000010A-0000-0000-C000-000000000046");

// Data transfer.
typedef struct tagDVTARGETDEVICE {
  // tdSize counts the whole structure including the trailing data; each offset is measured from
  // the start of the structure into tdData.
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  // Variable-length trailing array: allocate tdSize bytes, not sizeof(DVTARGETDEVICE).
  BYTE tdData[1];
} DVTARGETDEVICE;

typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  // A null ptd asks for data independent of any target device.
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  // -1 asks for the whole of the data rather than one piece.
  LONG lindex;
  // Here tymed is a mask of TYMED bits the caller accepts, while STGMEDIUM::tymed holds the single
  // medium actually used.
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

// Every value is one bit, so several can be OR'ed into FORMATETC::tymed.
enum TYMED {
  TYMED_HGLOBAL = 1,
  TYMED_FILE = 2,
  TYMED_ISTREAM = 4,
  TYMED_ISTORAGE = 8,
  TYMED_GDI = 16,
  TYMED_MFPICT = 32,
  TYMED_ENHMF = 64,
  TYMED_NULL = 0
};

typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  // When non-null, the receiver releases this object instead of freeing the medium itself.
  IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

struct IAdviseSink : IUnknown {
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IUnknown* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};
DECLARE_INTERFACE_ID(IAdviseSink, "0000010F-0000-0000-C000-000000000046");

struct IEnumFORMATETC;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  // With release TRUE the object takes ownership of the medium and frees it.
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) = 0;
  // The connection value is what DUnadvise takes to end this advise.
  virtual HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** e) = 0;
};
DECLARE_INTERFACE_ID(IDataObject, "0000010E-0000-0000-C000-000000000046");

// ---- Monikers and the running object table -------------------------------
// The subset of the tables the system and the stand-ins use, in table order.

struct IBindCtx : IUnknown {};
DECLARE_INTERFACE_ID(IBindCtx, "0000000E-0000-0000-C000-000000000046");
typedef IBindCtx* LPBC;

struct IMoniker : IPersistStream {
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) = 0;
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) = 0;
  virtual HRESULT IsEqual(IMoniker* other) = 0;
  // Equal monikers by IsEqual must produce the same hash.
  virtual HRESULT Hash(DWORD* hash) = 0;
  // The text is the caller's to free with CoTaskMemFree.
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
};
DECLARE_INTERFACE_ID(IMoniker, "0000000F-0000-0000-C000-000000000046");
typedef IMoniker* LPMONIKER;

struct IEnumMoniker : IUnknown {
  // Each returned moniker carries a reference the caller releases; fewer than count fetched gives
  // S_FALSE.
  virtual HRESULT Next(ULONG count, IMoniker** out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** clone) = 0;
};
DECLARE_INTERFACE_ID(IEnumMoniker, "00000102-0000-0000-C000-000000000046");
typedef IEnumMoniker* LPENUMMONIKER;

#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1
#define ROTFLAGS_ALLOWANYCLIENT 0x2
// A success code with the severity bit clear, so SUCCEEDED holds when the same name is registered
// twice.
#define MK_S_MONIKERALREADYREGISTERED _HRESULT_TYPEDEF_(0x000401E7u)
#define MK_E_UNAVAILABLE _HRESULT_TYPEDEF_(0x800401E3u)

struct IRunningObjectTable : IUnknown {
  // Holds a reference to the object until Revoke. *cookie is never 0.
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  virtual HRESULT Revoke(DWORD cookie) = 0;
  // S_OK when the name is registered, S_FALSE when it is not.
  virtual HRESULT IsRunning(IMoniker* name) = 0;
  // MK_E_UNAVAILABLE is the result for a name with no registered object.
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
};
DECLARE_INTERFACE_ID(IRunningObjectTable, "00000010-0000-0000-C000-000000000046");
typedef IRunningObjectTable* LPRUNNINGOBJECTTABLE;
