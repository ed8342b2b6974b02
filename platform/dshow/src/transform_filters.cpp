// The SampleGrabber and the colour converter.

#include "transform_filters.h"

#include <cstring>

namespace dshow {

// ---- SampleGrabber -------------------------------------------------------------------

SampleGrabber::SampleGrabber() : Filter(L"SampleGrabber", CLSID_SampleGrabber) {
  input_ = AddPin(L"Input", PINDIR_INPUT);
  output_ = AddPin(L"Output", PINDIR_OUTPUT);
}

SampleGrabber::~SampleGrabber() {
  if (callback_) callback_->Release();
}

void* SampleGrabber::Find(REFIID riid) {
  if (riid == IID_ISampleGrabber) return static_cast<ISampleGrabber*>(this);
  return FindFilterInterface(riid);
}

// Clearing shot_ rearms the grabber, so each call allows one more shot.
HRESULT SampleGrabber::SetOneShot(BOOL one_shot) {
  std::lock_guard<std::mutex> g(lock_);
  one_shot_ = one_shot != FALSE;
  shot_ = false;
  return S_OK;
}

// Only the three GUIDs are kept and the format block is ignored; a GUID_NULL field later matches
// any type in AcceptsInput.
HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  major_ = type->majortype;
  subtype_ = type->subtype;
  format_type_ = type->formattype;
  return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return input_->ConnectionMediaType(type);
}

HRESULT SampleGrabber::SetBufferSamples(BOOL buffer) {
  std::lock_guard<std::mutex> g(lock_);
  buffer_samples_ = buffer != FALSE;
  return S_OK;
}

// A two-step read in which a null buffer asks for the byte count; it fails with E_INVALIDARG while
// buffering is off, with VFW_E_WRONG_STATE before the first buffered sample, and with
// E_OUTOFMEMORY when *size is smaller than the sample.
HRESULT SampleGrabber::GetCurrentBuffer(long* size, long* buffer) {
  if (!size) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  if (!buffer_samples_) return E_INVALIDARG;
  if (buffered_.empty()) return VFW_E_WRONG_STATE;
  if (!buffer) {
    *size = static_cast<long>(buffered_.size());
    return S_OK;
  }
  if (*size < static_cast<long>(buffered_.size())) return E_OUTOFMEMORY;
  std::memcpy(buffer, buffered_.data(), buffered_.size());
  *size = static_cast<long>(buffered_.size());
  return S_OK;
}

HRESULT SampleGrabber::GetCurrentSample(IMediaSample** sample) {
  if (sample) *sample = nullptr;
  return E_NOTIMPL;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, long which) {
  // Only BufferCB (which 1) is supported; which 0 is accepted only to clear the callback with
  // null.
  if (which == 0 && callback) return E_NOTIMPL;
  if (which != 0 && which != 1) return E_INVALIDARG;
  // The new reference is taken before the swap and the old one is dropped after the lock is
  // released, so no Release runs under lock_.
  if (callback) callback->AddRef();
  ISampleGrabberCB* old;
  {
    std::lock_guard<std::mutex> g(lock_);
    old = std::exchange(callback_, callback);
  }
  if (old) old->Release();
  return S_OK;
}

bool SampleGrabber::AcceptsInput(Pin&, const AM_MEDIA_TYPE& type) {
  std::lock_guard<std::mutex> g(lock_);
  if (major_ != GUID_NULL && major_ != type.majortype) return false;
  if (subtype_ != GUID_NULL && subtype_ != type.subtype) return false;
  if (format_type_ != GUID_NULL && format_type_ != type.formattype) return false;
  return FormatOf(type).has_value();
}

// Offers exactly the input's format, and nothing until the input pin is connected.
std::vector<VideoFormat> SampleGrabber::OutputFormats(Pin&) {
  std::optional<VideoFormat> in = input_->ConnectedFormat();
  return in ? std::vector<VideoFormat>{*in} : std::vector<VideoFormat>{};
}

void SampleGrabber::Receive(Pin&, const Sample& sample) {
  ISampleGrabberCB* callback = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Once the one shot has fired, later samples are dropped entirely and are not even passed
    // downstream.
    if (one_shot_ && shot_) return;
    shot_ = true;
    if (buffer_samples_) buffered_.assign(sample.data, sample.data + sample.length);
    // A reference is taken under the lock and the callback is called outside it, so SetCallback
    // can replace the callback while a frame is being handed over.
    callback = Share(callback_);
  }
  if (callback) {
    // The callback gets a copy it may write to, as it would get the
    // sample's own buffer.
    scratch_.assign(sample.data, sample.data + sample.length);
    callback->BufferCB(sample.time, scratch_.data(), static_cast<long>(scratch_.size()));
    callback->Release();
  }
  // The sample goes downstream unchanged, in the one format OutputFormats offered.
  output_->Deliver(sample);
}

// ---- Colour converter --------------------------------------------------------------------

ColourConverter::ColourConverter() : Filter(L"Color Space Converter", CLSID_Colour) {
  input_ = AddPin(L"Input", PINDIR_INPUT);
  output_ = AddPin(L"XForm Out", PINDIR_OUTPUT);
}

bool ColourConverter::AcceptsInput(Pin&, const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Video && FormatOf(type).has_value();
}

// RGB24 comes first, then RGB32, each with the input's size and frame time.
std::vector<VideoFormat> ColourConverter::OutputFormats(Pin&) {
  std::optional<VideoFormat> in = input_->ConnectedFormat();
  if (!in) return {};
  VideoFormat rgb24 = *in, rgb32 = *in;
  rgb24.format = PixelFormat::Rgb24;
  rgb32.format = PixelFormat::Rgb32;
  return {rgb24, rgb32};
}

void ColourConverter::Receive(Pin&, const Sample& sample) {
  std::optional<VideoFormat> out = output_->ConnectedFormat();
  // The sample is dropped while the output is unconnected or when it is shorter than one picture.
  if (!out || sample.length < ImageBytes(sample.format)) return;
  // Converts through a full RGB image even when the input is already RGB; bytes lives until
  // Deliver returns, which is enough because delivery is a plain call.
  std::vector<uint8_t> bytes = FromRgb(ToRgb(sample.data, sample.format), out->format);
  output_->Deliver(Sample{bytes.data(), bytes.size(), sample.time, *out});
}

}  // namespace dshow
