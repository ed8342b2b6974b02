/*
 * Reads and writes the 8-byte video packet header field by field in wire order; a failed read
 * leaves the caller's header untouched.
 */
#include "video_packet.h"

#include "wire.h"

bool ReadVideoPacketHeader(std::span<const uint8_t> packet, VideoPacketHeader* header) {
  wire::Reader r(packet);
  VideoPacketHeader h;
  h.bKeySequence = r.U8();
  h.bFramesSinceKey = r.U8();
  h.bFlags = r.U8();
  h.bReserved = r.U8();
  h.wWidth = r.U16();
  h.wHeight = r.U16();
  if (!r.ok()) return false;
  *header = h;
  return true;
}

bool WriteVideoPacketHeader(const VideoPacketHeader& header, std::span<uint8_t> packet) {
  // Capped at 8 bytes so the writer cannot run into the frame that follows the header.
  wire::Writer w(packet.first(std::min(packet.size(), kVideoHeaderBytes)));
  w.U8(header.bKeySequence).U8(header.bFramesSinceKey).U8(header.bFlags).U8(header.bReserved);
  w.U16(header.wWidth).U16(header.wHeight);
  return w.ok();
}
