#pragma once
// The capture graph builder (ICaptureGraphBuilder2) over a filter graph of
// the stand-in. A source is a filter or one of its pins; pins are found by
// direction, category (capture, preview, video port) and media type (the
// stand-in's pins carry video, never interleaved streams). A preview stream
// needs a preview pin: there is no smart tee here.

#include "filters.h"

namespace dshow {

class CaptureGraphBuilder : public ICaptureGraphBuilder2 {
 public:
  ~CaptureGraphBuilder();
  IUnknown* Identity() { return static_cast<ICaptureGraphBuilder2*>(this); }
  void* Find(REFIID riid);

  HRESULT SetFiltergraph(IGraphBuilder* graph) override;
  HRESULT GetFiltergraph(IGraphBuilder** graph) override;
  HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink) override;
  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid, void** ppv) override;
  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                       IBaseFilter* sink) override;
  HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                        REFERENCE_TIME* stop, WORD start_cookie, WORD stop_cookie) override;
  HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG size) override;
  HRESULT CopyCaptureFile(LPOLESTR old_file, LPOLESTR new_file, int allow_escape,
                          IAMCopyCaptureFileProgress* callback) override;
  HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type, BOOL unconnected,
                  int index, IPin** pin) override;

 private:
  IGraphBuilder* graph_ = nullptr;  // one reference
};

}  // namespace dshow
