#pragma once
// Filters that end a stream: the null renderer, which drops every frame,
// and the default video renderer, which draws frames stretched into its own
// window ("ActiveMovie Window"), a child of the owner IVideoWindow gives it.
//
// The video renderer's window is created and destroyed on the thread that
// creates and releases the renderer (the one building the graph); frames
// are drawn into it from the streaming thread.

#include "control.h"
#include "filters.h"
#include "qedit.h"

namespace dshow {

class NullRenderer : public Filter {
 public:
  NullRenderer();
  void* Find(REFIID riid) { return FindFilterInterface(riid); }
  bool AcceptsInput(Pin&, const AM_MEDIA_TYPE&) override { return true; }
};

class VideoRenderer : public Filter, public IVideoWindow {
 public:
  VideoRenderer();
  ~VideoRenderer() override;

  void* Find(REFIID riid);
  HWND Window() const { return hwnd_; }

  // IDispatch: the renderer has no type information.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  HRESULT put_WindowStyle(long style) override;
  HRESULT get_WindowStyle(long* style) override;
  HRESULT put_Visible(long visible) override;
  HRESULT get_Visible(long* visible) override;
  HRESULT put_Owner(OAHWND owner) override;
  HRESULT get_Owner(OAHWND* owner) override;
  HRESULT put_MessageDrain(OAHWND drain) override;
  HRESULT get_MessageDrain(OAHWND* drain) override;
  HRESULT SetWindowPosition(long left, long top, long width, long height) override;
  HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) override;

  // RGB24 and RGB32 pictures.
  bool AcceptsInput(Pin& pin, const AM_MEDIA_TYPE& type) override;
  void Receive(Pin& pin, const Sample& sample) override;

 private:
  HWND hwnd_ = nullptr;
  std::atomic<OAHWND> drain_{0};
};

}  // namespace dshow
