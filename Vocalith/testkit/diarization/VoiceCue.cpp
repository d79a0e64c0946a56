#include "Vocalith/testkit/diarization/VoiceCue.h"

#include <algorithm>
#include <cmath>

namespace vocalith::testkit {

namespace {

constexpr int kBands = 128;

// Band position of a frequency on the Slaney mel scale of the 128 bands from 0 to 8000 Hz.
double melBand(double hz) {
    const double step = std::log(6.4) / 27.0;
    const double mel = hz < 1000 ? hz * 3.0 / 200.0 : 15.0 + std::log(hz / 1000.0) / step;
    const double top = 15.0 + std::log(8.0) / step;
    return mel / (top / 129.0) - 1.0;
}

double bandValue(const float* e, double band) {
    const int i = std::clamp(static_cast<int>(std::floor(band)), 0, kBands - 2);
    const double fraction = std::clamp(band - i, 0.0, 1.0);
    return e[i] * (1 - fraction) + e[i + 1] * fraction;
}

}  // namespace

// The fundamental is the comb of harmonics up to 800 Hz that stands out most from the valleys
// between them. A comb three times too high (every third harmonic of a low voice) is taken back
// down when the low comb holds a fair share of its score, or when the bands under 230 Hz are
// nearly as loud as the loudest low band.
int voiceCue(const float* e) {
    float lowMax = e[1], under = e[2];
    for (int j = 1; j < 43; ++j) lowMax = std::max(lowMax, e[j]);
    for (int j = 2; j <= 9; ++j) under = std::max(under, e[j]);
    if (lowMax <= -11.0f) return -1;
    const auto comb = [&](double f0) {
        double score = 0;
        for (int h = 1; h * f0 < 800; ++h) score += bandValue(e, melBand(h * f0)) - bandValue(e, melBand((h + 0.5) * f0));
        return score;
    };
    double best = -1e30, f0 = 0;
    for (double f = 80; f <= 400; f *= 1.02) {
        const double score = comb(f);
        if (score > best) best = score, f0 = f;
    }
    if (f0 >= 230 && comb(f0 / 3) >= 0.4 * best) f0 /= 3;
    const int voice = f0 < 130 ? 0 : f0 < 230 ? 1 : 2;
    return voice == 2 && under - lowMax > -2.5f ? 0 : voice;
}

}  // namespace vocalith::testkit
