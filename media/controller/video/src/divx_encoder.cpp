/*
 * Encodes camera frames through the encore entry point of "Divx.dll". Open copies the format and
 * parameters, turns the parameters into the library's settings record with BuildSettings, and
 * creates a library encoder from both. Process then encodes one whole picture per call into the
 * caller's buffer and marks key frames; Close releases the encoder. The settings record lives
 * across Opens, so a mode other than 0 or 1 keeps the rate mode of the previous Open.
 */
#include "divx_encoder.h"

#include <algorithm>

#include "base/log_file.h"
#include "divx/xvid_format.h"
#include "divx_library.h"

namespace {

constexpr LONG kDefaultBitrate = 128000;
constexpr int32_t kEffort = 5;  // the best motion search

}  // namespace

CDivxEncoder::~CDivxEncoder() { Close(); }

int CDivxEncoder::Open(const BITMAPINFOHEADER* header, const EncoderParams* params) {
  Close();
  if (!header || !params || !g_DivxLibrary.IsUsable()) return 0;
  m_bih = *header;
  m_params = *params;
  BuildSettings();
  int result = g_DivxLibrary.Encore()(&m_hEncoder, ENC_OPT_INIT, &m_bih, &m_settings);
  // The line is logged whether or not the library took the settings.
  MAV_LOG(
      "Open Divx Encoder,Width = %d,Height = %d,BitCount = %d,Compression = %d,EncoderMode = %d,Bitrate = "
      "%d,VBRQuality = %d.\n",
      m_bih.biWidth, m_bih.biHeight, m_bih.biBitCount, static_cast<int>(m_bih.biCompression), m_params.lEncoderMode,
      m_params.lBitrate, m_params.lQuality);
  if (result != DIVX_OK) {
    m_hEncoder = nullptr;
    return 0;
  }
  return 1;
}

void CDivxEncoder::BuildSettings() {
  // Mode 0 asks for a fixed quality, mode 1 for a bit rate; any other mode
  // keeps what the record held.
  if (m_params.lEncoderMode == 0) m_settings.rate_mode = DIVX_RC_QUANTIZER;
  if (m_params.lEncoderMode == 1) m_settings.rate_mode = DIVX_RC_BITRATE;
  // When the record holds neither known rate mode, bit rate is used.
  if (m_settings.rate_mode != DIVX_RC_BITRATE && m_settings.rate_mode != DIVX_RC_QUANTIZER) {
    m_settings.rate_mode = DIVX_RC_BITRATE;
  }
  m_settings.bitrate = m_params.lBitrate > 0 ? m_params.lBitrate : kDefaultBitrate;
  // Quality maps to a quantizer, where lower is better. For example, quality 80 gives 32 - 24.8 =
  // 7.2 and 100 gives 1. Quality 0 would give 32, which is clamped to 31.
  m_settings.quantizer = std::clamp(32.0f - static_cast<float>(m_params.lQuality) * 0.31f, 1.0f, 31.0f);
  m_settings.reserved12 = 0;
  m_settings.frame_rate = m_params.lFrameRate;
  m_settings.frame_rate_base = 1;
  m_settings.key_interval = m_params.lFrameRate2;
  m_settings.reserved32[0] = 0;
  m_settings.effort = kEffort;
}

int CDivxEncoder::Process(VideoCodecFrame* frame) {
  if (!m_hEncoder || !frame || !frame->pInput || !frame->pOutput) return 0;
  divx::XvidPicture picture;
  if (!divx::XvidPictureOf(&m_bih, &picture) || frame->dwInputLength < picture.bytes) return 0;
  // The capacity is capped at the largest int32_t. The library writes the encoded length back into
  // in.length, and that becomes the output length.
  DivxEncodeFrame in{frame->pInput, frame->pOutput,
                     static_cast<int32_t>(std::min<DWORD>(frame->dwOutputLength, 0x7FFFFFFF)), 0};
  DivxEncodeResult result{};
  if (g_DivxLibrary.Encore()(m_hEncoder, ENC_OPT_ENCODE, &in, &result) != DIVX_OK) return 0;
  // The library reports the frame type as a letter, and 'I' marks a key frame.
  frame->bKeyFrame = result.frame_type == 'I' ? 1 : 0;
  frame->dwOutputLength = static_cast<DWORD>(in.length);
  return 1;
}

void CDivxEncoder::Close() {
  if (m_hEncoder && g_DivxLibrary.IsUsable()) g_DivxLibrary.Encore()(m_hEncoder, ENC_OPT_RELEASE, nullptr, nullptr);
  m_hEncoder = nullptr;
}
