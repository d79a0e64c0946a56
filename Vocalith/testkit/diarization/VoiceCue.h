#pragma once
// The voice cue the diarizer stand-ins' "voice" behaviours share: which of three pitch bands a
// voice's fundamental lies in, read from a mean log-mel frame (128 bands, 0 to 8000 Hz, the
// diarizers' 0.97 pre-emphasis). Tuned on the three espeak-ng voices of the end-to-end tests.

namespace vocalith::testkit {

// -1 for a quiet frame, else 0 (fundamental below 130 Hz), 1 (below 230 Hz) or 2 (above).
int voiceCue(const float* meanLogMel);

}  // namespace vocalith::testkit
