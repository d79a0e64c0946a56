#pragma once
// Stand-in model sets, tables and voices for the synthesizer tests, and an independent reading of
// the seeded draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"
#include "Vocalith/synthesis/frontend/SplitMix64.h"
#include "Vocalith/testkit/synthesis/chatterbox/ChatterboxGenerationStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::generation_testing {

// What a call throws: "processingFailed: <text>", "<case>: <payload>", "" when it succeeds.
inline std::string failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const ChatterboxError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

inline std::string processingFailed(const std::function<void()>& call) {
    try {
        call();
    } catch (const ChatterboxError& e) {
        if (e.errorCase() == ChatterboxError::Case::processingFailed) return e.payload();
        return "unexpected case: " + e.errorDescription();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

// The four stand-in models of one test, under a script prefix of their own.
struct StandInSet {
    testsupport::TempDir dir{"chatterbox-models"};
    testkit::ChatterboxStandInScripts scripts;
    std::shared_ptr<platform::ml::MLModel> prefill, decode, flow, vocoder;

    StandInSet(testkit::ChatterboxStandInScripts s, std::int64_t tokenBucket, std::int64_t frameBucket)
        : scripts(std::move(s)) {
        scripts.prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(this)) + (scripts.nano ? "-nano" : "");
        scripts.registerAll();
        scripts.writeModels(dir.path(), tokenBucket, frameBucket);
        prefill = platform::ml::MLModel::load(dir / "prefill.mlmodelc");
        decode = platform::ml::MLModel::load(dir / "decode.mlmodelc");
        flow = platform::ml::MLModel::load(dir / "flow.mlmodelc");
        vocoder = platform::ml::MLModel::load(dir / "vocoder.mlmodelc");
    }
    testkit::ChatterboxStandInLog& log() const { return *scripts.log; }
};

inline ChatterboxTables::Table table(std::int64_t rows, std::int64_t cols, float value = 0.0f) {
    return {rows, cols, std::vector<float>(static_cast<std::size_t>(rows * cols), value)};
}

// A voice of C conditioning rows, P prompt tokens (2P frames of 80 values) and a speaker embedding.
inline std::shared_ptr<ChatterboxTables::Voice> voice(std::int64_t c, std::int64_t hidden, std::int64_t p) {
    auto v = std::make_shared<ChatterboxTables::Voice>();
    v->condEmb = table(c, hidden, 0.25f);
    for (std::int64_t i = 0; i < p; ++i) v->promptTokens.push_back(static_cast<std::int32_t>((i * 7 + 3) % 6561));
    v->promptFeat = table(2 * p, 80);
    for (std::size_t i = 0; i < v->promptFeat.values.size(); ++i) v->promptFeat.values[i] = 0.001f * float(i % 997);
    v->embedding.assign(192, 0.5f);
    return v;
}

// A speech embedding table whose element 0 of row t names the token after t (the stop token
// unless `next` says otherwise); row 6561 names the first token.
inline std::shared_ptr<ChatterboxTables::Table> chain(std::int64_t rows, std::int64_t hidden, const std::map<int, int>& next) {
    auto t = std::make_shared<ChatterboxTables::Table>(table(rows, hidden));
    for (std::int64_t r = 0; r < rows; ++r) {
        const auto found = next.find(static_cast<int>(r));
        t->values[static_cast<std::size_t>(r * hidden)] = static_cast<float>(found == next.end() ? 6562 : found->second);
    }
    return t;
}

// The seeded draws as the engine defines them, written out once more for the tests.
struct Draws {
    std::uint64_t state;
    double uniform() {
        state += 0x9E3779B97F4A7C15ull;
        return static_cast<double>(splitMix64Mix(state) >> 11) / 9007199254740992.0;
    }
    float normal() {
        const double u1 = std::max(static_cast<double>(splitMix64Mix(state + 0x9E3779B97F4A7C15ull) >> 11) / 9007199254740992.0, 1e-12);
        state += 0x3C6EF372FE94F82Aull;
        const double u2 = static_cast<double>(splitMix64Mix(state) >> 11) / 9007199254740992.0;
        return static_cast<float>(std::cos(2.0 * 3.141592653589793 * u2) * std::sqrt(-2.0 * std::log(u1)));
    }
};

}  // namespace vocalith::generation_testing
