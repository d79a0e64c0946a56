#pragma once
// What the streaming benchmarks share: the hour of tone-coded speech and percentiles.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Vocalith/testkit/asr/ToneCoded.h"

namespace streaming_bench {

// One hour: words of three 80 ms frames (tokens 1..24 in turn), ten to an utterance, then 1.76 s
// of silence: about 8,600 tokens.
inline std::vector<tonecoded::Segment> hour() {
    std::vector<tonecoded::Segment> s;
    std::int64_t frames = 0, k = 0;
    const std::int64_t total = 45000;
    while (frames + 52 <= total) {
        for (int w = 0; w < 10; ++w, ++k) s.push_back({1 + k % 24, 3});
        s.push_back({0, 22});
        frames += 52;
    }
    s.push_back({0, total - frames});
    return s;
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

}  // namespace streaming_bench
