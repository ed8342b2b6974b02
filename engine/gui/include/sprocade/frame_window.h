#pragma once
// FrameWindow: a panel drawn from nine images in the nine-slice manner:
// four corners at their own size, four edges stretched between them and a
// centre stretched over the rest of the window rectangle. The heights of
// the top and bottom edges (not of the corners) set the vertical extent of
// the side edges and the centre. Children are drawn over the frame.
//
// Ownership: the nine images (a copy gets copies of them).
//
// User-interface thread only; nothing is locked.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sprocade/sprite.h"
#include "sprocade/window.h"

namespace KVSprocade {

class SPROCADE_API FrameWindow : public Window {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;

  enum FrameWndPart : int32_t {
    TopLeftPart = 1,
    TopPart = 2,
    TopRightPart = 3,
    LeftPart = 4,
    CenterPart = 5,
    RightPart = 6,
    BottomLeftPart = 7,
    BottomPart = 8,
    BottomRightPart = 9,
  };

  // Nine empty images.
  FrameWindow(const std::string& type, const std::string& name);
  FrameWindow(const FrameWindow& other);
  ~FrameWindow() override;

  // For parts 1 to 9 the part's image takes the texture of that name, cut
  // at rect (null: the whole image); other values change nothing. Returns
  // false in every case, as games have always been given.
  bool LoadImage(const std::string& name, FrameWndPart part, const Rect* rect);

  void Update(float elapsed) override;
  // Nothing while hidden; the nine parts, then the children.
  void Render() override;

 private:
  Sprite& Part(FrameWndPart part) const { return *images_[static_cast<size_t>(part - TopLeftPart)]; }
  float W(FrameWndPart part) const { return Part(part).GetWidth(); }
  float H(FrameWndPart part) const { return Part(part).GetHeight(); }
  // The part's image stretched over region; nothing for a region without area.
  void DrawStretched(FrameWndPart part, const Rect& region) const;
  // The part's image at the top-left of box; nothing for a box without area.
  void DrawCorner(FrameWndPart part, const Rect& box) const;

  std::array<std::unique_ptr<Sprite>, 9> images_;  // by part - 1
};

}  // namespace KVSprocade
