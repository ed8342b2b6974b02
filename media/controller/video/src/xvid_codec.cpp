/*
 * Implements the xvidcore adapters: a one-time library start, an encoder that turns encoder
 * parameters into a session configuration and a per-frame quantizer, and a decoder that takes its
 * output picture from the bitmap header and decodes each packet into the caller's buffer. Each
 * Open first closes any earlier session, so reopening is allowed. Process returns 0 unless Open
 * succeeded.
 */
#include "xvid_codec.h"

#include <algorithm>

// Made before and destroyed after the library's start-up and shut-down
// object, which starts and ends it.
CXvidGlobal g_XvidGlobal __attribute__((init_priority(1000)));

namespace {

constexpr int kApiVersion = 0x010202;
constexpr int kProfile = 148;

}  // namespace

int CXvidGlobal::Start() {
  xvid_gbl_init_t init{};
  init.version = kApiVersion;
  init.cpu_flags = 0;
  // Any non-negative return counts as accepted.
  return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0 ? 1 : 0;
}

int CXvidEncoder::Open(const BITMAPINFOHEADER* header, const EncoderParams* params) {
  Close();
  // The header must map to an xvidcore colour space. The picture it yields fixes the input size
  // that Process checks.
  if (!params || !divx::XvidPictureOf(header, &m_picture)) return 0;
  m_params = *params;
  divx::XvidEncoder::Config config;
  config.profile = kProfile;
  config.fincr = 1;
  // A zero or negative frame rate is raised to 1, so the time base is never zero.
  config.fbase = std::max<LONG>(m_params.lFrameRate, 1);
  config.max_key_interval = m_params.lFrameRate2;
  // Only mode 1 gets a bit rate; 0 or less is raised to 1.
  if (m_params.lEncoderMode == 1) config.bitrate = std::max<LONG>(m_params.lBitrate, 1);
  return m_encoder.Create(m_picture, config) ? 1 : 0;
}

int CXvidEncoder::Process(VideoCodecFrame* frame) {
  // The input must hold at least one whole picture.
  if (!m_encoder.IsOpen() || !frame || frame->dwInputLength < m_picture.bytes) return 0;
  divx::XvidEncoder::Frame f;
  // Quality 100 gives 32 - 31 = 1; quality 0 gives 32, clamped to 31; quality 50 gives 32 -
  // 1550/100 = 17.
  f.quant = m_params.lEncoderMode != 0 ? 0 : std::clamp<LONG>(32 - m_params.lQuality * 31 / 100, 1, 31);
  f.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
  f.motion = XVID_ME_HALFPELREFINE16 | XVID_ME_HALFPELREFINE8;
  divx::XvidEncoder::Result r;
  if (m_encoder.Encode(frame->pInput, f, frame->pOutput, frame->dwOutputLength, &r) != DIVX_OK) return 0;
  frame->bKeyFrame = r.key ? 1 : 0;
  // dwOutputLength comes in as the buffer's capacity and goes out as the encoded size.
  frame->dwOutputLength = static_cast<DWORD>(r.length);
  return 1;
}

int CXvidDecoder::Open(const BITMAPINFOHEADER* header, const EncoderParams*) {
  Close();
  divx::XvidPicture picture;
  // A format with zero bytes per pixel maps for encoding but is refused for decoding.
  if (!divx::XvidPictureOf(header, &picture) || picture.bytes_per_pixel == 0) return 0;
  if (!m_decoder.Create()) return 0;
  m_decoder.SetOutput(picture);
  return 1;
}

int CXvidDecoder::Process(VideoCodecFrame* frame) {
  if (!m_decoder.IsOpen() || !frame || !frame->pInput || !frame->pOutput) return 0;
  const divx::XvidPicture& out = m_decoder.Output();
  if (frame->dwOutputLength < out.bytes) return 0;
  // The output picture's stride is passed so rows land at the format's spacing.
  if (m_decoder.Decode(frame->pInput, frame->dwInputLength, frame->pOutput, out.stride, XVID_LOWDELAY) != DIVX_OK) {
    return 0;
  }
  frame->dwOutputLength = static_cast<DWORD>(out.bytes);
  return 1;
}
