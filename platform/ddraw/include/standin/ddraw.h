#pragma once
// Test control of the DirectDraw 7 stand-in (namespace standin::ddraw).
// Production code never calls this.

#include <vector>

#include <ddraw.h>

namespace standin::ddraw {

// ---- The display adapter ---------------------------------------------------------
// Without hardware, DirectDrawCreateEx fails with DDERR_NODIRECTDRAWHW (as on
// a machine whose driver offers no DirectDraw). Default: present.
void SetHardwarePresent(bool present);
// Whether the driver can stretch blits (DDCAPS_BLTSTRETCH); without it a
// stretching Blt fails with DDERR_NOSTRETCHHW. Default: yes.
void SetStretchSupported(bool supported);

// ---- Failure injection --------------------------------------------------------------
enum class Op {
  CreateDirectDraw,  // DirectDrawCreateEx
  CreatePrimary,     // CreateSurface of the primary surface
  CreateOffscreen,   // CreateSurface of an off-screen surface
  CreateClipper,
  Lock,
  Blt,
};
// The call after `skip` more successful ones fails with `result` (0 picks
// the call's usual failure: DDERR_OUTOFVIDEOMEMORY for surfaces,
// DDERR_NODIRECTDRAWHW for DirectDrawCreateEx, DDERR_GENERIC for the rest).
void FailNext(Op op, HRESULT result = 0, unsigned skip = 0);

// ---- Surface loss -------------------------------------------------------------------
// Every surface alive becomes lost (as when the display mode changes): Lock
// and Blt give DDERR_SURFACELOST until the surface is restored, which gives
// it new memory.
void LoseSurfaces();

// ---- Inspection ---------------------------------------------------------------------
struct LiveObjects {
  int direct_draws = 0;
  int surfaces = 0;
  int clippers = 0;
  int Total() const { return direct_draws + surfaces + clippers; }
};
LiveObjects Live();

// One blit that reached the primary surface.
struct BltRecord {
  HWND window = nullptr;  // the clipper's window; null for the screen
  RECT dest{};            // screen coordinates
  RECT source{};
};
std::vector<BltRecord> Blts();

// Restores the defaults (hardware present, stretching supported), clears
// the failure rules and the blit records. Objects tests still hold stay.
void Reset();

}  // namespace standin::ddraw
