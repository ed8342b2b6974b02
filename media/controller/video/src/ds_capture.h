#pragma once
// CDSCapture: the camera through DirectShow. It finds the n-th video input
// device, builds a capture graph in which a SampleGrabber converts every
// frame to 24-bit RGB and hands it to BufferCB (and so to OnVideoFrame),
// shows the local preview as a child window of the given window, opens the
// camera's property pages, and lists the camera devices by name.
//
// It is the first base of the AV engine, which overrides OnVideoFrame (the
// video send road) and reads the connected format. The grabber callback's
// IUnknown counts nothing: the graph never owns the object.
//
// Threads: building, starting, stopping and the preview operations run on
// the user-interface thread; BufferCB and OnVideoFrame run on DirectShow's
// streaming thread while the graph runs. StopGraph waits for that thread.
// Lifecycle: idle (no graph) and running; a start that fails midway leaves
// what it built for StopGraph, which always precedes the next StartGraph.
// The destructor releases only what is still held.

#include <windows.h>

#include "dshow.h"
#include "qedit.h"

class CDSCapture : public ISampleGrabberCB {
 public:
  CDSCapture();

  // ---- The grabber callback -------------------------------------------------------
  // Answers ISampleGrabberCB and IUnknown with the object itself, without a
  // reference.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override { return 0; }
  // Passes every frame to OnVideoFrame.
  HRESULT BufferCB(double sample_time, BYTE* buffer, long length) override;

  virtual ~CDSCapture();
  // One RGB24 frame of the connected format (bottom-up rows padded to 4
  // bytes); nothing here.
  virtual void OnVideoFrame(double sample_time, BYTE* data, long length);

  // ---- Graph ----------------------------------------------------------------------
  // Builds and runs the graph for the device (counted among devices with a
  // friendly name) at the wanted size, previewing in the window. 1 or 0.
  int StartGraph(int device, int width, int height, HWND preview);
  void StopGraph();
  HRESULT InitDevice(int device);
  int GetDefaultCapDevice(int index, IBaseFilter** capture);
  HRESULT BuildGraph(int width, int height, HWND preview);
  // 1 when a capability of exactly that size was set; else a forced format
  // is tried and 0 returned.
  int SetValidFormat(int width, int height);
  HRESULT RunGraph();
  HRESULT StopView();
  void TearDownGraph();
  void RemoveDownstream(IBaseFilter* filter);
  // A second, complete release of the graph.
  void FreeGraph();
  // The n-th pin (from 1) of that direction, with a reference; null when
  // there is none.
  IPin* GetPin(IBaseFilter* filter, PIN_DIRECTION direction, int n);

  // ---- Preview and settings ------------------------------------------------------------
  HRESULT ShowVideoPropertyPage(HWND owner);
  HRESULT ShowCrossBar(HWND owner);
  void EnableShowLocalVideo(int show);
  HRESULT SetPreviewRect(const RECT* rect);

  // ---- Devices -------------------------------------------------------------------------
  // Video input devices with a readable friendly name.
  int GetDevicesCount();
  // The index-th such device's name, copied with its terminator when it is
  // shorter than capacity characters: its length, else 0.
  int GetDevicesName(int index, wchar_t* buffer, int capacity);

  // The format the grabber was connected with (zero before a graph).
  const VIDEOINFOHEADER& GetConnectedFormat() const { return m_vih; }

 protected:
  VIDEOINFOHEADER m_vih{};
  HWND m_hPreview = nullptr;
  IGraphBuilder* m_pGraph = nullptr;
  ICaptureGraphBuilder2* m_pBuilder = nullptr;
  IBaseFilter* m_pCapture = nullptr;
  ISampleGrabber* m_pGrabber = nullptr;
  IMediaControl* m_pControl = nullptr;
  IBaseFilter* m_pGrabberFilter = nullptr;
  IBaseFilter* m_pNullRenderer = nullptr;
  IVideoWindow* m_pVideoWindow = nullptr;

 private:
  HRESULT ConnectGrabber(int width, int height);
  HRESULT EndStream();
  HRESULT RenderThroughGrabber();
  HRESULT ReadConnectedFormat();
  void PlacePreview(HWND preview);
  void RegisterGraph();
  void RevokeGraph();
  int TrySetFormats(IAMStreamConfig* config, int count, int width, int height);
  int ForceFormat(IAMStreamConfig* config, int width, int height);
  IAMStreamConfig* FindStreamConfig();

  CDSCapture(const CDSCapture&) = delete;
  CDSCapture& operator=(const CDSCapture&) = delete;
};

// The running-object-table registration of the current graph (0 when none).
extern DWORD g_dwGraphRegister;
