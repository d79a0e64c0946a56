// Vocalith from C++: reads any audio file as 16 kHz mono samples and computes its log-mel features.
//
//   cmake -S . -B build -DCMAKE_PREFIX_PATH=<prefix> && cmake --build build && build/example FILE
#include <cstdio>
#include <exception>

#include "Vocalith/VocalithVersion.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/LogMel.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s AUDIO_FILE\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<float> samples = vocalith::AudioConverter().resampleAudioFile(argv[1]);
        vocalith::AudioMelSpectrogram mel;  // 128 bands, 25 ms windows every 10 ms
        const auto features = mel.computeFlatTransposed(samples);
        std::printf("Vocalith %s: %zu samples at 16 kHz, %d frames of 128 log-mel bands\n",
                    VOCALITH_VERSION_STRING, samples.size(), features.melLength);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
}
