#pragma once
// The filter graph's automation interfaces: running and stopping the graph,
// and the video window of its renderer.

#include <oaidl.h>

typedef LONG_PTR OAHWND;
typedef long OAFilterState;
#define OATRUE (-1)
#define OAFALSE (0)

struct IMediaControl : IDispatch {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG timeout, OAFilterState* state) = 0;
  virtual HRESULT RenderFile(BSTR file) = 0;
  virtual HRESULT AddSourceFilter(BSTR file, IDispatch** filter) = 0;
  virtual HRESULT get_FilterCollection(IDispatch** collection) = 0;
  virtual HRESULT get_RegFilterCollection(IDispatch** collection) = 0;
  virtual HRESULT StopWhenReady() = 0;
};
DECLARE_INTERFACE_ID(IMediaControl, "56A868B1-0AD4-11CE-B03A-0020AF0BA770");

// The video renderer's window, through the graph. The graph always answers
// this interface; without a video renderer every call fails with
// E_NOINTERFACE. The subset of the table the system uses, in table order.
struct IVideoWindow : IDispatch {
  virtual HRESULT put_WindowStyle(long style) = 0;
  virtual HRESULT get_WindowStyle(long* style) = 0;
  virtual HRESULT put_Visible(long visible) = 0;
  virtual HRESULT get_Visible(long* visible) = 0;
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT get_Owner(OAHWND* owner) = 0;
  virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
  virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
  virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
  virtual HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) = 0;
};
DECLARE_INTERFACE_ID(IVideoWindow, "56A868B4-0AD4-11CE-B03A-0020AF0BA770");
