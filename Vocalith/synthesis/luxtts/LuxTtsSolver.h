#pragma once
// The arithmetic around LuxTTS's flow-matching integration that touches no model: how many
// feature frames to generate, the shifted time grid, the frame-to-token map and one anchored
// Euler step.

#include <cstdint>
#include <span>
#include <vector>

namespace vocalith::LuxTtsSolver {

// Prompt frames plus the generated ones: P + ceil((P / A) * B / speed), in double in that order.
// Requires A >= 1 and speed > 0. An estimate above LuxTtsConstants::maxFrames (however large,
// an infinite one included) throws LuxTtsError::inputTooLong with the "features length" text, so
// no caller converts an estimate that does not fit an integer.
std::int64_t featuresLength(std::int64_t promptFrames, std::int64_t promptTokenCount, std::int64_t textTokenCount,
                            double speed);

// num + 1 times from 0 to 1, k * t / ((k - 1) * t + 1) at t = i / num. Requires num >= 1.
std::vector<double> timeSteps(std::int64_t num, double tShift);

// For each of featuresLength frames the token it belongs to: every token gets
// featuresLength / tokensCount consecutive frames, the remaining frames the pad slot tokensCount.
// Throws LuxTtsError::degenerateDuration when a token would get no frame. Requires tokensCount >= 1.
std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength);

// One step from tCur to tNext through the data estimate x + (1 - tCur) v and, unless it is the
// last step, the noise estimate x - tCur v. x and v have equal lengths.
std::vector<double> anchorEulerUpdate(std::span<const double> x, std::span<const double> v, double tCur, double tNext,
                                      bool isLast);

}  // namespace vocalith::LuxTtsSolver
