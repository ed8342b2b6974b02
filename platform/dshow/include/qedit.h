#pragma once
// The DirectShow editing services' SampleGrabber, which hands each sample to
// a callback, and the null renderer, which ends a stream without showing it.

#include "strmif.h"

inline constexpr CLSID CLSID_SampleGrabber = MakeGuid("C1F400A0-3F08-11D3-9F0B-006008039E37");
inline constexpr CLSID CLSID_NullRenderer = MakeGuid("C1F400A4-3F08-11D3-9F0B-006008039E37");

struct ISampleGrabberCB : IUnknown {
  virtual HRESULT SampleCB(double sample_time, IMediaSample* sample) = 0;
  virtual HRESULT BufferCB(double sample_time, BYTE* buffer, long length) = 0;
};
DECLARE_INTERFACE_ID(ISampleGrabberCB, "0579154A-2B53-4994-B0D0-E773148EFF85");

struct ISampleGrabber : IUnknown {
  virtual HRESULT SetOneShot(BOOL one_shot) = 0;
  // The type the grabber accepts; only the major type, subtype and format
  // type are compared (GUID_NULL matches any).
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
  virtual HRESULT GetCurrentBuffer(long* size, long* buffer) = 0;
  virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
  // which 1: BufferCB gets each sample's bytes (which 0, SampleCB with the
  // sample object, is not offered here: E_NOTIMPL). The grabber holds a
  // reference to the callback object until it is replaced or the grabber
  // goes; a null callback stops the calls.
  virtual HRESULT SetCallback(ISampleGrabberCB* callback, long which) = 0;
};
DECLARE_INTERFACE_ID(ISampleGrabber, "6B652FFF-11FE-4FCE-92AD-0266B5D7C78F");
