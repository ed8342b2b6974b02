/*
 * Loads an image resource into a CImage. The resource bytes are copied into a global memory block,
 * and the image is decoded through an IStream over that block.
 */
#include "png_resource.h"

#include <objbase.h>

#include <cstring>

bool LoadPngResource(CImage& image, UINT id, LPCTSTR type) {
  // Destroyed first, so every false return leaves the image empty.
  image.Destroy();
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return false;
  const DWORD size = ::SizeofResource(module, found);
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return false;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return false;
  void* copy = ::GlobalLock(block);
  if (copy == nullptr) {
    ::GlobalFree(block);
    return false;
  }
  std::memcpy(copy, bytes, size);
  ::GlobalUnlock(block);
  IStream* stream = nullptr;
  bool ok = false;
  // FALSE means releasing the stream does not free the block; the GlobalFree below does that after
  // the stream is released.
  if (SUCCEEDED(::CreateStreamOnHGlobal(block, FALSE, &stream))) {
    ok = SUCCEEDED(image.Load(stream));
    stream->Release();
  }
  ::GlobalFree(block);
  return ok;
}
