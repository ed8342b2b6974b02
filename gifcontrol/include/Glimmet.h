#pragma once
// Glimmet's type library GlimmetLib: the GifImage control, its dual
// interface IGifImage and its (empty) event interface.

#include <ocidl.h>
#include <oleauto.h>

struct IGifImage : IDispatch {
  // DISPID 1: loads an image file and sizes the control to it. Always S_OK.
  virtual HRESULT LoadFromFile(BSTR FileName) = 0;
  // DISPID 2: lists the control for the shared 200 ms redraw. S_FALSE when
  // no image is loaded.
  virtual HRESULT ShowGif() = 0;
};
DECLARE_INTERFACE_ID(IGifImage, "780389C8-D2DE-4EF9-BF1C-35E679D3E261");
DECLARE_DISPINTERFACE_ID(_IGifImageEvents, "660AB237-4D82-447D-966C-9DA9A490B6C7");
DECLARE_CLASS_ID(GifImage, "6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5");
inline constexpr GUID LIBID_GlimmetLib = MakeGuid("7BEEBA12-33EA-41B1-9449-12118CC4C0F0");
