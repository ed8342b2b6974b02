#pragma once
// Images stored as resources of the custom type "RCPNG" in the program.

#include <afxwin.h>
#include <atlimage.h>

// Replaces what `image` holds by the resource's image: found in the
// program's resource module, copied into a movable global memory block and
// decoded from a stream over it. False (the image then empty) when the
// resource is missing or holds no image.
bool LoadPngResource(CImage& image, UINT id, LPCTSTR type = "RCPNG");
