#pragma once
// OLE controls: everything of ocidl.h plus the ambient property DISPIDs.

#include "ocidl.h"
#include "oleauto.h"

#define DISPID_AMBIENT_BACKCOLOR (-701)
#define DISPID_AMBIENT_DISPLAYNAME (-702)
#define DISPID_AMBIENT_FONT (-703)
#define DISPID_AMBIENT_FORECOLOR (-704)
#define DISPID_AMBIENT_LOCALEID (-705)
#define DISPID_AMBIENT_MESSAGEREFLECT (-706)
#define DISPID_AMBIENT_SCALEUNITS (-707)
#define DISPID_AMBIENT_TEXTALIGN (-708)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_UIDEAD (-710)
#define DISPID_AMBIENT_SHOWGRABHANDLES (-711)
#define DISPID_AMBIENT_SHOWHATCHING (-712)
#define DISPID_AMBIENT_DISPLAYASDEFAULT (-713)

// A modal property frame over the objects' property pages. There is no
// user here: the test control's responder answers it (standin/com.h); with
// no responder the frame closes at once and S_OK is returned.
STDAPI OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG object_count,
                              IUnknown** objects, ULONG page_count, LPCLSID pages, LCID lcid, DWORD reserved,
                              LPVOID reserved2);
