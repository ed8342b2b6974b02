/*
 * Wires a GifPlayer into an ActiveX control. LoadFromFile loads the image into the player and
 * sizes the control to it. ShowGif puts the control on the shared redraw list, whose timer calls
 * Redraw on each entry. The container's paint then reaches OnDraw, which draws through the player
 * and lets it step to the next frame. FinalRelease takes the control off that list before its
 * parts are released.
 */
#include "gif_image.h"

#include <afx.h>

#include <array>

#include "redraw_list.h"

namespace glimmet {

CGifImage::CGifImage()
    : atl::Control<CGifImage>(CLSID_GifImage, kGifImageMiscStatus),
      atl::ProvideClassInfo2(CLSID_GifImage, DIID__IGifImageEvents),
      atl::SupportErrorInfo({IID_IGifImage}),
      player_(new GifPlayer),
      events_(this, DIID__IGifImageEvents) {
  AddConnectionPoint(&events_);
}

CGifImage::~CGifImage() = default;

void CGifImage::FinalRelease() {
  // The redraw list holds raw pointers, so any entry left behind would be used by the next timer
  // tick after the control is gone. Every entry of this control is removed, even if it was listed
  // twice.
  UnlistForRedraw(this);
  atl::Control<CGifImage>::FinalRelease();
  player_.reset();
}

std::span<const atl::InterfaceEntry> CGifImage::Interfaces() {
  static constexpr auto map = atl::JoinEntries(
      std::array{atl::Entry<CGifImage, IGifImage>(), atl::Entry<CGifImage, IDispatch, IGifImage>()},
      atl::ControlViewEntries<CGifImage>(), std::array{atl::Entry<CGifImage, ISupportErrorInfo>()},
      atl::ControlSupportEntries<CGifImage>());
  return map;
}

std::span<const atl::DispMember> CGifImage::DispatchMembers() {
  static const atl::DispMember members[] = {
      atl::Method<&IGifImage::LoadFromFile>(1, L"LoadFromFile", L"方法LoadFromFile"),
      atl::Method<&IGifImage::ShowGif>(2, L"ShowGif", L"方法ShowGif"),
  };
  return members;
}

HRESULT CGifImage::LoadFromFile(BSTR FileName) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  SetAutoSize(true);
  // The size used when the load fails. A failed load still sizes the control, to 20 x 20 pixels,
  // and still returns S_OK.
  SIZE pixels{20, 20};
  if (player_->Load(FileName)) {
    pixels.cx = static_cast<LONG>(player_->Image()->GetWidth());
    pixels.cy = static_cast<LONG>(player_->Image()->GetHeight());
  }
  // The container sees the new size when it next asks.
  SetExtentAndNaturalSize(atl::PixelsToHimetric(pixels));
  return S_OK;
}

HRESULT CGifImage::ShowGif() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!player_->Image()) return S_FALSE;
  // A window class or window that cannot be made leaves the control
  // unlisted; the next ShowGif tries again.
  ListForRedraw(this);
  // S_OK whether or not the listing worked. Each call appends another entry, so a control shown
  // twice is redrawn twice per tick.
  return S_OK;
}

HRESULT CGifImage::OnDraw(const atl::DrawInfo& info) {
  // Frames advance only here, after a draw. So a control that is never painted stays on its frame.
  player_->DrawTo(info.hdc, info.bounds);
  return S_OK;
}

}  // namespace glimmet
