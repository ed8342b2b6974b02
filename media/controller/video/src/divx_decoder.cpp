/*
 * Decodes a stream through the decore entry point of "Divx.dll", which g_DivxLibrary holds. Open
 * closes any earlier decoder, creates one, hands it the output picture format and then switches
 * off those of the library's first four options that answer a query. Process then decodes one
 * frame per call into the caller's picture, and Close releases the library's decoder.
 */
#include "divx_decoder.h"

#include "divx/xvid_format.h"
#include "divx_library.h"

namespace {

constexpr int kOptionCount = 4;

}  // namespace

CDivxDecoder::~CDivxDecoder() { Close(); }

int CDivxDecoder::Open(const BITMAPINFOHEADER* header, const EncoderParams* params) {
  Close();
  m_pParams = params;
  if (!header || !g_DivxLibrary.IsUsable()) return 0;
  DivxDecoderCreate create{};
  if (g_DivxLibrary.Decore()(&m_hDecoder, DEC_OPT_CREATE, &create, nullptr) != DIVX_OK) {
    m_hDecoder = nullptr;
    return 0;
  }
  m_bih = *header;
  if (m_bih.biBitCount == 16) {
    m_masks[0] = 0xF800;
    m_masks[1] = 0x07E0;
    m_masks[2] = 0x001F;
  }
  int result = g_DivxLibrary.Decore()(m_hDecoder, DEC_OPT_SETOUTPUT, const_cast<BITMAPINFOHEADER*>(header), nullptr);
  // Options are numbered 0 to 3. DIVX_OPTION_QUERY plus the number asks whether an option exists,
  // and only options that answer DIVX_OK are set to 0.
  for (int32_t k = 0; k < kOptionCount; ++k) {
    int32_t query = DIVX_OPTION_QUERY + k, value = 0;
    if (g_DivxLibrary.Decore()(m_hDecoder, DEC_OPT_OPTION, &query, &value) == DIVX_OK) {
      int32_t option = k, off = 0;
      g_DivxLibrary.Decore()(m_hDecoder, DEC_OPT_OPTION, &option, &off);
    }
  }
  return result == DIVX_OK ? 1 : 0;
}

int CDivxDecoder::Process(VideoCodecFrame* frame) {
  if (!m_hDecoder || !frame || !frame->pInput || !frame->pOutput) return 0;
  // The whole picture's size, whatever the row order. For example, 320 x 240 at 32 bits is 1280 x
  // 240 = 307200 bytes, and a height of -240 gives the same.
  uint64_t picture = divx::RowBytes(m_bih.biWidth, m_bih.biBitCount) *
                     static_cast<uint64_t>(m_bih.biHeight < 0 ? -static_cast<int64_t>(m_bih.biHeight) : m_bih.biHeight);
  if (m_bih.biWidth <= 0 || frame->dwOutputLength < picture || frame->dwInputLength > 0x7FFFFFFF) return 0;
  DivxDecodeFrame in{frame->pOutput, frame->pInput, static_cast<int32_t>(frame->dwInputLength), 1, m_bih.biWidth};
  if (g_DivxLibrary.Decore()(m_hDecoder, DEC_OPT_DECODE, &in, nullptr) != DIVX_OK) return 0;
  // The output length becomes the full picture size, not a count reported by the library.
  frame->dwOutputLength = static_cast<DWORD>(picture);
  return 1;
}

void CDivxDecoder::Close() {
  if (m_hDecoder && g_DivxLibrary.IsUsable()) g_DivxLibrary.Decore()(m_hDecoder, DEC_OPT_RELEASE, nullptr, nullptr);
  m_hDecoder = nullptr;
}
