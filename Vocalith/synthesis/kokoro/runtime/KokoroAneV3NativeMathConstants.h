#pragma once
// The sine of a float phase: the phase is reduced by pi / 2 in double, in two parts with fused
// multiply-adds (the third part of pi / 2 moves no reduced value of a float phase below 2^20 by
// as much as 10^-26, far below a float's last place), and the reduced
// value, rounded to float, goes through a Taylor polynomial of sine or cosine on [-pi/4, pi/4]
// (truncation below 0.05 units in the last place) by the quadrant. The running phases of a long
// utterance reach 10^5 and more, where libm's sinf takes its slow reduction. Larger or non-finite
// phases go to sinf.

namespace vocalith::kokoro_native_math::constants {

inline constexpr double phaseLimit = 1048576.0;
inline constexpr double twoOverPi = 0.63661977236758134308;
inline constexpr double halfPi1 = 1.5707963267948966;  // pi / 2 in two parts
inline constexpr double halfPi2 = 6.123233995736766e-17;
// sin r = r + r^3 (s1 + r^2 (s2 + r^2 (s3 + r^2 s4))), cos r = 1 + r^2 (c1 + ... + r^2 c5)
inline constexpr float sineTerms[] = {-1.0f / 6, 1.0f / 120, -1.0f / 5040, 1.0f / 362880};
inline constexpr float cosineTerms[] = {-1.0f / 2, 1.0f / 24, -1.0f / 720, 1.0f / 40320, -1.0f / 3628800};

}  // namespace vocalith::kokoro_native_math::constants
