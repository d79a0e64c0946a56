#pragma once
// Shared by the synthesizer's and the manager's tests: the NumPy transcription of one pass over
// the scripted stand-ins (luxtts_synth_reference.py), and prompts of a chosen length and level.

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"

namespace luxtts_test {

struct ReferencePass {
    std::vector<float> samples;
    std::int64_t promptFrames = -1, generatedFrames = -1, featuresLength = -1;
};

inline std::string joined(std::span<const std::int64_t> ids) {
    std::string out;
    for (const auto id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

inline ReferencePass referencePass(const std::filesystem::path& dir, std::span<const float> prompt,
                                   std::span<const std::int64_t> promptIds, std::span<const std::int64_t> textIds,
                                   float speed, std::uint64_t seed) {
    {
        std::ofstream out(dir / "ref-prompt.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(prompt.data()), std::streamsize(prompt.size() * sizeof(float)));
    }
    const auto script = testsupport::sourcePath("Vocalith/synthesis/luxtts/tests/luxtts_synth_reference.py").string();
    const auto run = testsupport::runProcess({"/usr/bin/python3", script, (dir / "ref-prompt.f32").string(),
                                              (dir / "ref-out.f32").string(), std::to_string(seed),
                                              std::to_string(speed), joined(promptIds), joined(textIds)});
    ReferencePass r;
    std::istringstream line(run.output);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    line >> r.promptFrames >> r.generatedFrames >> r.featuresLength;
    const std::string bytes = testsupport::readFile(dir / "ref-out.f32");
    r.samples.resize(bytes.size() / sizeof(float));
    std::memcpy(r.samples.data(), bytes.data(), r.samples.size() * sizeof(float));
    return r;
}

// The largest difference between two sample arrays of equal length (infinite when they differ).
inline double largestDifference(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size()) return 1e300;
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
}

// `frames` mel frames' worth of a square wave of amplitude `level` (its rms is `level`).
inline std::vector<float> squarePrompt(std::int64_t frames, float level) {
    std::vector<float> samples(static_cast<std::size_t>(frames * 256));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 24) % 2 ? level : -level;
    return samples;
}

}  // namespace luxtts_test
