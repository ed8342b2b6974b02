#pragma once
// FrameListener: the game's receiver of frames. The engine calls update with
// the seconds since the last update and render between the start and the
// end of each frame's drawing, on the game's user-interface thread. The
// engine never deletes a listener.

#include "sprocade/export.h"

class SPROCADE_API FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual void update(float dt) = 0;
  virtual void render() = 0;
};
