#pragma once
// OLE: everything of the COM library, automation and embedding.

#include "oaidl.h"
#include "objbase.h"
#include "oleauto.h"
#include "oleidl.h"

// OleInitialize enters a single-threaded apartment (counted like CoInitialize).
WINOLEAPI OleInitialize(LPVOID reserved);
WINOLEAPI_(void) OleUninitialize();
