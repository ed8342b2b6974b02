#pragma once
// CGifImage: the class behind the GifImage control.

#include <memory>
#include <span>

#include "Glimmet.h"
#include "atl/connection.h"
#include "atl/control.h"
#include "atl/dispatch.h"
#include "atl/support.h"
#include "gif_player.h"

namespace glimmet {

// The misc status the control registers and reports: recompose on resize,
// can't link inside, inside-out, activate when visible, set client site
// first.
inline constexpr DWORD kGifImageMiscStatus = 131473;

class CGifImage : public atl::Control<CGifImage>,
                  public atl::Dispatch<IGifImage, CGifImage>,
                  public atl::ConnectionPointContainer,
                  public atl::ProvideClassInfo2,
                  public atl::SupportErrorInfo {
 public:
  CGifImage();
  ~CGifImage();
  void FinalRelease();

  static std::span<const atl::InterfaceEntry> Interfaces();
  static std::span<const atl::DispMember> DispatchMembers();

  HRESULT LoadFromFile(BSTR FileName) override;
  HRESULT ShowGif() override;

  // The shared redraw timer's request: see ControlBase::FireViewChange.
  void Redraw() { FireViewChange(); }
  // References for the redraw timer while it calls the control.
  void Hold() { static_cast<IGifImage*>(this)->AddRef(); }
  void Unhold() { static_cast<IGifImage*>(this)->Release(); }

 protected:
  HRESULT OnDraw(const atl::DrawInfo& info) override;

 private:
  std::unique_ptr<GifPlayer> player_;
  atl::ConnectionPoint events_;
};

}  // namespace glimmet
