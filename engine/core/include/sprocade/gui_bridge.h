#pragma once
// Where the engine window sends mouse and keyboard input: the GUI's UI system
// and mouse cursor. The GUI registers its receiver while both exist; with no
// receiver registered the window procedure passes input nowhere and shows
// the arrow cursor.

#include <windows.h>

#include "sprocade/export.h"

class GuiInputReceiver {
 public:
  // Windows virtual-key codes of WM_KEYDOWN and WM_KEYUP, and of
  // WM_SYSKEYDOWN and WM_SYSKEYUP (the Alt key, keys pressed with it, F10).
  virtual void InjectKeyDown(unsigned key) = 0;
  virtual void InjectKeyUp(unsigned key) = 0;
  virtual void InjectChar(unsigned ch) = 0;
  // Client pixels.
  virtual void InjectMousePosition(float x, float y) = 0;
  // button: 0 left, 1 right, 2 middle; clicks: 1, or 2 for a double click.
  virtual void InjectMouseButtonDown(int button, int clicks) = 0;
  virtual void InjectMouseButtonUp(int button) = 0;
  // In notches: +1.0 for one notch away from the user.
  virtual void InjectMouseWheelChange(float delta) = 0;
  // The engine window lost the keyboard focus: releases of keys held now
  // will go elsewhere.
  virtual void InjectFocusLost() = 0;
  // The Windows cursor the engine window shows; null for the standard arrow.
  virtual HCURSOR WindowsCursor() = 0;

 protected:
  ~GuiInputReceiver() = default;
};

// Null unregisters.
SPROCADE_API void SetGuiInputReceiver(GuiInputReceiver* receiver);
SPROCADE_API GuiInputReceiver* GetGuiInputReceiver();
