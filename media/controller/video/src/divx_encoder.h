#pragma once
// CDivxEncoder: the engine's video encoder, through "Divx.dll". Opened for
// the camera's format on each camera start or settings change; one frame at
// a time on the camera's streaming thread.

#include "divx.h"
#include "video_codec.h"

class CDivxEncoder : public CVideoCodec {
 public:
  CDivxEncoder() = default;
  ~CDivxEncoder() override;

  // Encodes one frame of the opened format. The input must hold a whole
  // picture; the result must fit the output's capacity, else 0.
  int Process(VideoCodecFrame* frame) override;
  void Close() override;
  // Fails at once while "Divx.dll" is not usable, and for a null params.
  int Open(const BITMAPINFOHEADER* header, const EncoderParams* params) override;

  // The settings record the last Open handed to the library.
  const DivxEncoderSettings& Settings() const { return m_settings; }

 private:
  // Fills the settings record from the parameters, within its bounds.
  void BuildSettings();

  BITMAPINFOHEADER m_bih{};
  EncoderParams m_params{};
  void* m_hEncoder = nullptr;
  DivxEncoderSettings m_settings{};

  CDivxEncoder(const CDivxEncoder&) = delete;
  CDivxEncoder& operator=(const CDivxEncoder&) = delete;
};
