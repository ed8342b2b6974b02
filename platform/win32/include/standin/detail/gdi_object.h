#pragma once
// The table of GDI objects (not for the system's own code). Every HGDIOBJ
// (region, and with the GDI part bitmap, brush, pen, font, DC) names a
// GdiObject here; DeleteObject removes it.

#include <memory>

#include "win32/gdi.h"
#include "win32/types.h"

namespace standin::detail {

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  // OBJ_xxx.
  virtual DWORD Type() const = 0;
};

// A new handle for obj (null when the table is full).
HGDIOBJ InsertGdiObject(std::shared_ptr<GdiObject> obj);
std::shared_ptr<GdiObject> GetGdiObject(HGDIOBJ h);
template <class T>
std::shared_ptr<T> GetGdiObjectAs(HGDIOBJ h) {
  return std::dynamic_pointer_cast<T>(GetGdiObject(h));
}
// Takes the object out of the table (its handle becomes stale).
std::shared_ptr<GdiObject> RemoveGdiObject(HGDIOBJ h);
// Live objects, for leak checks in tests.
size_t GdiObjectCount();

}  // namespace standin::detail
