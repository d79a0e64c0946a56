#pragma once
// LuxTTS's mel front end: 24 kHz mono samples in, one frame of 100 natural-log mel energies per
// 256 samples out, as the flow-matching decoder's speech condition expects them.
// One instance serves one task at a time (its FFT plan is its own); the window and the
// filterbank are made once per process and shared by every instance.

#include <cstdint>
#include <span>
#include <vector>

namespace vocalith {

class LuxTtsMelExtractor {
public:
    LuxTtsMelExtractor();
    ~LuxTtsMelExtractor();
    LuxTtsMelExtractor(const LuxTtsMelExtractor&) = delete;
    LuxTtsMelExtractor& operator=(const LuxTtsMelExtractor&) = delete;

    // Frames [t][m], band m ascending in frequency; empty when the audio is shorter than 128
    // samples or the FFT plan could not be made.
    std::vector<std::vector<float>> extract(std::span<const float> audio) const;

    // (sampleCount + 128) / 256: the frames extract returns for that many samples.
    static std::int64_t frameCount(std::int64_t sampleCount);

    // w[i] = (1 - cos(2 pi i / N)) / 2 in single precision, the periodic window.
    static std::vector<float> makePeriodicHannWindow(int length);
    // HTK mel triangles over 0 ... sampleRate / 2, computed in double and stored in single,
    // nMels x (nFFT / 2 + 1), row-major, without normalisation.
    static std::vector<float> makeHtkMelFilterbank(int nFFT, int nMels, int sampleRate);
    // The samples with nFFT / 2 reflected samples on each side, the edge sample not repeated;
    // an input shorter than the reflection repeats its last (left side) or first (right side)
    // sample instead. Requires at least one sample.
    static std::vector<float> reflectPadded(std::span<const float> audio);

    const std::int64_t nFFT = 1024;
    const std::int64_t hop = 256;
    const std::int64_t nMels = 100;
    const std::int64_t sampleRate = 24000;
    const std::vector<float>& hannWindow;
    const std::vector<float>& melFilterbankFlat;

private:
    void* fftSetup_ = nullptr;  // fftwf_plan, real input of length nFFT, bins 0 ... nFFT / 2
};

}  // namespace vocalith
