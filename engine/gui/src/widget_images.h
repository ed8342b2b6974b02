#pragma once
// The images of the widgets that draw from a fixed set of sprites (the
// progress bar, the frame window, the timer): each part's Sprite is made
// empty with the widget, deep-copied with it and deleted with it.

#include <array>
#include <memory>
#include <string>

#include "sprocade/sprite.h"

namespace KVSprocade {

template <size_t N>
using WidgetImages = std::array<std::unique_ptr<Sprite>, N>;

// These two also serve sets of other image classes (the push button's
// Animates).
template <class Image, size_t N>
void MakeEmptyImages(std::array<std::unique_ptr<Image>, N>& images) {
  for (auto& image : images) image = std::make_unique<Image>();
}

// Each image of the copy is a copy of the original's (textures stay shared:
// they belong to the resource cache).
template <class Image, size_t N>
void CopyImages(const std::array<std::unique_ptr<Image>, N>& from, std::array<std::unique_ptr<Image>, N>& to) {
  for (size_t i = 0; i < N; ++i) {
    if (from[i]) to[i] = std::make_unique<Image>(*from[i]);
  }
}

// The image at index loads the texture of that name cut at rect (null: the
// whole image); false for an index outside the set.
template <size_t N>
bool LoadPartImage(WidgetImages<N>& images, int index, const std::string& name, const Rect* rect) {
  if (index < 0 || static_cast<size_t>(index) >= N || !images[static_cast<size_t>(index)]) return false;
  images[static_cast<size_t>(index)]->LoadImage(name, rect, 0);
  return true;
}

// Draws the image at (x, y) when it exists and has a texture.
inline void DrawImageAt(Sprite* image, float x, float y) {
  if (image && !image->IsNull()) image->DrawSprite(x, y);
}

}  // namespace KVSprocade
