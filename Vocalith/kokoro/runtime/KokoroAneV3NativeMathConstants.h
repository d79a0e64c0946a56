#pragma once
// The sine of a float phase, evaluated in double and rounded once: the phase is reduced by pi / 2
// in three parts with fused multiply-adds (exact to far below a float's last place for |x| below
// 2^20), then a Taylor polynomial of sine or cosine on [-pi/4, pi/4] picks the quadrant. The
// running phases of a long utterance reach 10^5 and more, where libm's sinf takes its slow
// reduction. Larger or non-finite phases go to sinf.

namespace vocalith::kokoro_native_math::constants {

inline constexpr double phaseLimit = 1048576.0;
inline constexpr double twoOverPi = 0.63661977236758134308;
inline constexpr double halfPi1 = 1.5707963267948966;  // pi / 2 in three parts
inline constexpr double halfPi2 = 6.123233995736766e-17;
inline constexpr double halfPi3 = -1.4973849048591698e-33;
inline constexpr double sineTerms[] = {-1.0 / 6,          1.0 / 120,           -1.0 / 5040,          1.0 / 362880,
                                       -1.0 / 39916800,   1.0 / 6227020800,    -1.0 / 1307674368000, 1.0 / 355687428096000};
inline constexpr double cosineTerms[] = {-1.0 / 2,        1.0 / 24,          -1.0 / 720,         1.0 / 40320,
                                         -1.0 / 3628800,  1.0 / 479001600,   -1.0 / 87178291200, 1.0 / 20922789888000};

}  // namespace vocalith::kokoro_native_math::constants
