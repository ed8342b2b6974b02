#pragma once
// The filter graph manager: the graph's filters with their names, pin
// connections (adding a colour converter where two pins share no format),
// the default renderer, running and stopping, and the video window of its
// renderer.
//
// Threads: built, run and stopped from one thread at a time; the filter
// list is guarded by lock_, never held while a filter is called back.

#include <mutex>
#include <string>
#include <vector>

#include "control.h"
#include "filters.h"

namespace dshow {

class FilterGraph : public IGraphBuilder, public IMediaControl, public IVideoWindow {
 public:
  FilterGraph();
  ~FilterGraph();

  IUnknown* Identity() { return static_cast<IGraphBuilder*>(this); }
  void* Find(REFIID riid);

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters** filters) override;
  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
  HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin* pin) override;
  HRESULT SetDefaultSyncSource() override { return S_OK; }
  // IGraphBuilder
  HRESULT Connect(IPin* out, IPin* in) override;
  HRESULT Render(IPin* out) override;
  HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) override;
  HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  HRESULT ShouldOperationContinue() override { return S_OK; }
  // IDispatch (of both automation interfaces): no type information.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG timeout, OAFilterState* state) override;
  HRESULT RenderFile(BSTR) override { return E_NOTIMPL; }
  HRESULT AddSourceFilter(BSTR, IDispatch** filter) override;
  HRESULT get_FilterCollection(IDispatch** collection) override;
  HRESULT get_RegFilterCollection(IDispatch** collection) override;
  HRESULT StopWhenReady() override { return Stop(); }
  // IVideoWindow, passed to the graph's video renderer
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

 private:
  struct Entry {
    Filter* filter;  // one reference
    std::wstring name;
  };
  std::vector<Filter*> Snapshot();  // each with a reference
  static void ReleaseAll(const std::vector<Filter*>& filters);
  // The graph's video renderer's window interface (a reference), or null.
  IVideoWindow* VideoWindow();
  void DisconnectPins(Filter* filter);
  std::wstring UniqueName(const std::wstring& wanted) const;

  std::mutex lock_;
  std::vector<Entry> filters_;  // guarded by lock_
  FILTER_STATE state_ = State_Stopped;
};

}  // namespace dshow
