// Mavrion's dialog templates, as its resource script holds them: the two
// composite controls' windows, child dialogs without controls of their own.

#include "resource.h"

namespace {

struct DialogResource {
  WORD id;
  short width, height;  // dialog units
};

constexpr DialogResource kDialogs[] = {
    {IDD_AVMANAGER, 235, 192},
    {IDD_REMOTEVIDEO, 171, 146},
};

DialogTemplateA ChildDialog(const DialogResource& resource) {
  DialogTemplateA t;
  t.style = DS_SETFONT | WS_CHILD;
  t.cx = resource.width;
  t.cy = resource.height;
  t.font_face = "MS Sans Serif";
  t.font_point_size = 8;
  return t;
}

}  // namespace

void RegisterMavrionResources(HINSTANCE module) {
  for (const DialogResource& d : kDialogs) RegisterDialogTemplateA(module, MAKEINTRESOURCEA(d.id), ChildDialog(d));
}

void UnregisterMavrionResources(HINSTANCE module) {
  for (const DialogResource& d : kDialogs) UnregisterDialogTemplateA(module, MAKEINTRESOURCEA(d.id));
}
