#pragma once
// Complete PocketTTS language packs of scripted twins, for the store, the entry points, sessions
// and the manager: the pack's model folders run the twins of PocketTtsStandIns.h (combined caches,
// every layer), and the state placement's "pocket_state.mlmodelc" is a twin with the functions
// "prefill" and "generate" over float16 states "k_cache<i>" and "v_cache<i>".

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/registry/PocketTtsPrecision.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit::pockettts {

// The end-of-speech logit the flow-LM twins give at a cache position.
using EosAt = std::function<float(std::int64_t position)>;

struct StateTwinOptions {
    std::int64_t layers = 6;
    platform::ml::MLMultiArrayDataType stateType = platform::ml::MLMultiArrayDataType::float16;
    std::vector<std::int64_t> stateShape{512, 1024};
    bool newPosition = true;                 // "prefill" reports "new_position"
    std::vector<std::string> omitOutputs;    // outputs of "generate" left out
    std::int64_t latentCount = 32;           // elements of "latent_final"
    bool omitLastValueCache = false;         // the state lacks "v_cache<layers − 1>"
    std::vector<std::int64_t>* prefillCalls = nullptr;  // each call's "valid_len"
};

// The state twin. "prefill" writes row r (its first value) into every layer's keys at position p + r
// and reports p + valid_len; "generate" writes the first sequence value into the keys at p and
// returns "latent_final" = "latent_init" + [p, 0, ...] and "is_eos" = eosAt(p).
void writeStateTwin(const std::filesystem::path& folder, EosAt eosAt, const StateTwinOptions& options = {});

// A language root (gpu or aneState) holding the placement's models as twins with the language's layer count, the test
// constants and the stock voice "alba" (a cache of `voicePositions` positions, offset that many).
void writeTwinPack(const std::filesystem::path& languageRoot, PocketTtsLanguage language,
                   PocketTtsModelPlacement placement, PocketTtsPrecision precision, EosAt eosAt,
                   std::int64_t voicePositions = 4, const StateTwinOptions& stateOptions = {});

// A language root of zero-cost twins of the real cache shapes, for benchmarks: the conditioner and
// flow-LM step of writeZeroCostConditioner() and writeZeroCostFlowStep() (the ane pack's under its
// fixed names), or the state twin; the speech never ends. Decoders, constants and "alba" (at
// `voicePositions`) as in writeTwinPack().
void writeZeroCostPack(const std::filesystem::path& languageRoot, PocketTtsLanguage language,
                       PocketTtsModelPlacement placement, std::int64_t voicePositions);

}  // namespace vocalith::testkit::pockettts
