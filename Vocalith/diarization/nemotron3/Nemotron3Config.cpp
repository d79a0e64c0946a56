/*
 * Defines the named parameter sets, checks a configuration's sizes and allocates the streaming
 * memory from them. A preset name is resolved by an exact table lookup, with an int8 suffix peeled
 * off first and then applied to the model file name. Construction does not check anything;
 * validate is a separate call that the code using a configuration has to make. The state
 * constructor therefore accepts unchecked sizes.
 */
#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"

namespace vocalith {

// The thresholds, boost rates and spkcacheSilFramesPerSpk are not parameters here; they start from
// their in-class defaults and can be changed afterwards.
Nemotron3Config::Nemotron3Config(int chunkLen, int chunkLeftContext, int chunkRightContext, int fifoLen,
                                 int spkcacheLen, int spkcacheUpdatePeriod, std::string modelFileName,
                                 bool splitGraph)
    : chunkLen(chunkLen),
      chunkLeftContext(chunkLeftContext),
      chunkRightContext(chunkRightContext),
      fifoLen(fifoLen),
      spkcacheLen(spkcacheLen),
      spkcacheUpdatePeriod(spkcacheUpdatePeriod),
      modelFileName(std::move(modelFileName)),
      splitGraph(splitGraph) {}

// Checks run in the order written and the first failure throws, so a configuration with several
// bad fields reports just one. Only lower bounds are tested; zero is accepted for contexts and
// capacities but not for chunkLen.
void Nemotron3Config::validate() const {
    const auto atLeast = [](const char* field, int value, int least) {
        if (value < least)
            throw Nemotron3Error::invalidState(std::string(field) + " must be at least " + std::to_string(least) +
                                               ", got " + std::to_string(value));
    };
    atLeast("chunkLen", chunkLen, 1);
    atLeast("chunkLeftContext", chunkLeftContext, 0);
    atLeast("chunkRightContext", chunkRightContext, 0);
    atLeast("fifoLen", fifoLen, 0);
    atLeast("spkcacheLen", spkcacheLen, 0);
    atLeast("spkcacheSilFramesPerSpk", spkcacheSilFramesPerSpk, 0);
}

namespace {
// The presets share a left context of 0 and a speaker cache of 264 rows. Lengths are in encoder
// frames of 80 ms, so a chunk of 9 with right context 4 has a latency of 13 * 8 * 0.01 = 1.04 s.
Nemotron3Config nemotron3Preset(int chunkLen, int rightContext, int fifoLen, int period, const char* file,
                          bool split = false) {
    return Nemotron3Config(chunkLen, 0, rightContext, fifoLen, 264, period, file, split);
}
}  // namespace

// These objects hold strings and are built during this source file's static initialisation, so
// static initialisers elsewhere cannot count on them being ready. For this one packedFrames() is
// 264 + 40 + 380 = 684.
const Nemotron3Config Nemotron3Config::offline = nemotron3Preset(340, 40, 40, 300, "Nemotron3Diarizer_offline.mlmodelc");
const Nemotron3Config Nemotron3Config::low = nemotron3Preset(9, 4, 264, 222, "Nemotron3Diarizer_low.mlmodelc");
const Nemotron3Config Nemotron3Config::veryLow = nemotron3Preset(6, 2, 264, 222, "Nemotron3Diarizer_verylow.mlmodelc");
const Nemotron3Config Nemotron3Config::ultraLow = nemotron3Preset(3, 1, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc");
// Same chunk and right context as low, so the same latency, but with a fifo of 40 rows instead of
// 264 packedFrames() falls from 541 to 317.
const Nemotron3Config Nemotron3Config::fast = nemotron3Preset(9, 4, 40, 40, "Nemotron3Diarizer_fast.mlmodelc");
const Nemotron3Config Nemotron3Config::efficient = nemotron3Preset(48, 4, 264, 222, "Nemotron3Diarizer_efficient.mlmodelc");
const Nemotron3Config Nemotron3Config::fast24 = nemotron3Preset(24, 4, 40, 40, "Nemotron3Diarizer_fast24.mlmodelc");
const Nemotron3Config Nemotron3Config::fast32 = nemotron3Preset(32, 4, 40, 40, "Nemotron3Diarizer_fast32.mlmodelc");
const Nemotron3Config Nemotron3Config::fast128 = nemotron3Preset(128, 4, 40, 40, "Nemotron3Diarizer_fast128.mlmodelc");

namespace {

std::optional<Nemotron3Config> lookUpNemotron3Preset(std::string_view name) {
    struct Named {
        std::string_view name;
        const Nemotron3Config* preset;
    };
    // Points at the static presets, and a match returns a copy, so the caller can edit its
    // configuration without changing the shared one.
    static const Named presets[] = {
        {"offline", &Nemotron3Config::offline}, {"low", &Nemotron3Config::low},
        {"verylow", &Nemotron3Config::veryLow}, {"ultra", &Nemotron3Config::ultraLow},
        {"fast", &Nemotron3Config::fast},       {"fast24", &Nemotron3Config::fast24},
        {"fast32", &Nemotron3Config::fast32},   {"fast128", &Nemotron3Config::fast128},
        {"efficient", &Nemotron3Config::efficient},
    };
    for (const auto& p : presets)
        if (p.name == name) return *p.preset;
    struct Split {
        std::string_view name;
        int chunkLen;
        const char* file;
    };
    // Split models have no static member; their configuration is built on demand. The true passed
    // below sets splitGraph, which selects runSplit in the diarizer and the "split" hub directory.
    static const Split splits[] = {
        {"fast32-split", 32, "Nemotron3Diarizer_s32_split.mlmodelc"},
        {"fast32-split-w8a8", 32, "Nemotron3Diarizer_s32_split_w8a8.mlmodelc"},
        {"c128-split", 128, "Nemotron3Diarizer_c128_split.mlmodelc"},
        {"c128-split-w8a8", 128, "Nemotron3Diarizer_c128_split_w8a8.mlmodelc"},
        {"c192-split", 192, "Nemotron3Diarizer_c192_split.mlmodelc"},
        {"c256-split", 256, "Nemotron3Diarizer_c256_split.mlmodelc"},
    };
    for (const auto& s : splits)
        if (s.name == name) return nemotron3Preset(s.chunkLen, 4, 40, 40, s.file, true);
    return std::nullopt;
}

}  // namespace

std::optional<Nemotron3Config> Nemotron3Config::preset(std::string_view named) {
    constexpr std::string_view int8Suffix = "-int8";
    if (named.size() >= int8Suffix.size() && named.ends_with(int8Suffix)) {
        // Resolves the name without its suffix first. If that is unknown, as for "-int8" alone,
        // control falls through to a lookup of the full name.
        if (auto config = preset(named.substr(0, named.size() - int8Suffix.size()))) {
            constexpr std::string_view compiled = ".mlmodelc";
            std::string& file = config->modelFileName;
            // The replacement itself contains ".mlmodelc", 5 characters further on. The search
            // resumes after it, at 9 + 5 characters past the match; otherwise it would find the
            // same text again without end.
            for (std::size_t at = file.find(compiled); at != std::string::npos;
                 at = file.find(compiled, at + compiled.size() + 5))
                file.replace(at, compiled.size(), "_int8.mlmodelc");
            return config;
        }
    }
    return lookUpNemotron3Preset(named);
}

namespace {
// A configuration is checked where it is used; a bad one still makes an (empty) state.
std::size_t stateRows(int count) { return static_cast<std::size_t>(std::max(count, 0)); }
}  // namespace

// Allocates full capacity at once, for example 264 * 512 = 135168 floats for the speaker cache of
// a preset. The valid lengths start at 0, so the zero rows do not count as content.
Nemotron3StreamingState::Nemotron3StreamingState(const Nemotron3Config& config)
    : spkcache(stateRows(config.spkcacheLen) * Nemotron3Config::preEncoderDims, 0.0f),
      spkcachePreds(stateRows(config.spkcacheLen) * Nemotron3Config::numSpeakers, 0.0f),
      fifo(stateRows(config.fifoLen) * Nemotron3Config::preEncoderDims, 0.0f),
      fifoPreds(stateRows(config.fifoLen) * Nemotron3Config::numSpeakers, 0.0f) {}

}  // namespace vocalith
