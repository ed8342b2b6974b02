#pragma once
// The framework's extensions; the system uses only what afxwin.h and
// afxdlgs.h provide.

#include "afxdlgs.h"
#include "afxwin.h"
