// Tessmark's sound player: decodes a WAVE file and plays it into the sound
// sink.

#include <fstream>
#include <iterator>
#include <vector>

#include "Tessmark/MidiPlayer.h"
#include "host_path.h"
#include "standin/detail/wav.h"
#include "standin_state.h"

namespace {

// The notification sounds are short; anything larger is refused unread.
constexpr std::streamoff kMaxSoundFile = 32 * 1024 * 1024;

// Opening at the end makes tellg return the file's size; a failed tellg gives -1, which the size
// check refuses along with anything over 32 MiB. The read then takes the whole file at once, and a
// short read returns false, though bytes has already been resized by then.
bool ReadSmallFile(const std::string& hostPath, std::vector<uint8_t>& bytes) {
  std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxSoundFile) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

}  // namespace

CMidiPlayer::CMidiPlayer() = default;
CMidiPlayer::~CMidiPlayer() = default;

bool CMidiPlayer::PlaySoundFile(const char* path) {
  namespace wav = standin::detail;
  if (path == nullptr) return false;
  // The request is recorded before the file is read, so a missing, oversized or undecodable file
  // is still recorded even though the call returns false.
  standin::hall::detail::RecordSound(path);
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(hall::detail::HostPath(path), bytes)) return false;
  wav::WavInfo info;
  if (wav::ParseWav(bytes.data(), bytes.size(), &info) != wav::WavStatus::Ok) return false;
  standin::hall::SoundClip clip;
  clip.path = path;
  clip.rate = info.rate;
  clip.channels = info.chans;
  // Samples are interleaved, so the buffer holds frames times channels values: 1000 stereo frames
  // give 2000 samples, all of which DecodeFrames fills starting at frame 0.
  clip.samples.resize(static_cast<size_t>(info.frames) * info.chans);
  wav::DecodeFrames(info.encoding, info.chans, info.data, 0, static_cast<uint32_t>(info.frames),
                    clip.samples.data());
  standin::hall::detail::PlayIntoSink(std::move(clip));
  return true;
}
