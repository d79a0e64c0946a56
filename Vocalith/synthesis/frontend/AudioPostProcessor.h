#pragma once
// Clean-up of synthesised speech, in place: a first-order high-pass against rumble, a high-shelf
// cut against sibilants and a first-order low-pass that softens the top of the spectrum. Plain
// single-precision loops, one pass each.

#include <vector>

namespace vocalith::AudioPostProcessor {

// Rumble filter at 80 Hz; de-essing at 6 kHz when `deEssAmount` is below 0 (it never boosts);
// smoothing at 10 kHz when asked.
void applyTtsPostProcessing(std::vector<float>& samples, float sampleRate, float deEssAmount, bool smoothing);

// The passes on their own. A sample rate, cut-off or gain that is zero, negative or not finite
// (where it must be positive and finite) leaves the samples as they are: the filter's
// coefficients would turn every sample into NaN.
void removeRumble(std::vector<float>& samples, float sampleRate, float cutoffHz);
void onePoleFilter(std::vector<float>& samples, float sampleRate, float cutoffHz);
void deEss(std::vector<float>& samples, float sampleRate, float cutoffHz, float reductionDb);
void smoothHighFrequencies(std::vector<float>& samples, float sampleRate, float cutoffHz);

}  // namespace vocalith::AudioPostProcessor
