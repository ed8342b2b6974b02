#pragma once
// The shell's memory stream.

#include "objidl.h"
#include "wtypes.h"

// A read-write stream holding a copy of size bytes of data (empty when data
// is null). Null when memory runs out.
STDAPI_(IStream*) SHCreateMemStream(const BYTE* data, UINT size);
