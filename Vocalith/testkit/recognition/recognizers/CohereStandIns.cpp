/*
 * Builds a scripted encoder and decoder whose answers can be predicted from the audio, plus the
 * folder and inputs that tests feed them. A tone at the centre of a mel band becomes a band number
 * in the encoder output, and the decoder turns steady runs of such numbers into token codes. The
 * decoder also rebuilds the token history from its caches and changes its answer when history or
 * masks are inconsistent. Script registration and folder writing must use the same prefix and
 * option fields, because the manifests name the scripts and their features. Both scripts write to
 * one mutex-guarded log.
 */
#include "Vocalith/testkit/recognition/recognizers/CohereStandIns.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr auto cohereF32 = MLMultiArrayDataType::float32;
constexpr auto cohereI32 = MLMultiArrayDataType::int32;
constexpr std::int64_t cachePositions = 108;
constexpr std::int64_t logitCount = 16384;

std::string cacheName(char kind, std::int64_t layer) { return std::string(1, kind) + "_cache_" + std::to_string(layer); }

// The token a cache holds at position p: written as (token / 128, token % 128), exact in float16.
std::int64_t tokenAt(const MLMultiArray& cache, std::int64_t p) {
    // Float16 holds integers exactly only up to 2048, so a large token needs two elements: 13764
    // is stored as 107 and 68, and 107 * 128 + 68 restores it.
    return std::llround(cache.value({0, 0, p, 0})) * 128 + std::llround(cache.value({0, 0, p, 1}));
}

// The answers the encoder frames spell: steady runs of 3 frames or more, repeats merged.
std::vector<std::int64_t> spelled(const MLMultiArray& hidden, std::int64_t open) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (std::int64_t j = 0; j < open && j < hidden.shape()[1]; ++j) {
        const auto v = std::llround(hidden.value({0, j, 0}));
        // v is the band plus one, so bands 0 to 15 (v 1 to 16) give 100 and band 16 (v 17) gives
        // 101.
        const std::int64_t code = v == 0 ? 6 : 100 + (v - 1) / 16;
        if (!runs.empty() && runs.back().first == code) ++runs.back().second;
        else runs.emplace_back(code, 1);
    }
    // Short runs are dropped before neighbours are compared, so 100 x 5, 101 x 2, 100 x 4 yields a
    // single 100. Two adjacent tones of the same bucket therefore count as one answer.
    std::vector<std::int64_t> codes;
    for (const auto& [code, length] : runs)
        if (length >= 3 && (codes.empty() || codes.back() != code)) codes.push_back(code);
    return codes;
}

}  // namespace

void CohereStandIns::registerAll() const {
    // The lambdas hold a copy, so they don't depend on this object's lifetime and later option
    // changes don't reach them. The log is a shared pointer, so the copy still records where the
    // caller reads.
    const auto self = *this;
    platform::ml::registerScriptedModel(prefix + "-encoder", [self](ScriptedCall& call) {
        const auto& features = call.input("input_features");
        const auto bands = features.shape()[1], frames = features.shape()[2];
        {
            std::lock_guard lock(self.log->mutex);
            self.log->featureLengths.push_back(std::llround(call.input("feature_length")[0]));
        }
        auto hidden = call.output(self.omitHiddenStates ? "last_hidden" : "hidden_states");
        const float* f = features.data<float>();
        float* h = hidden->data<float>();
        const auto width = hidden->shape()[2];
        for (std::int64_t j = 0; j < hidden->shape()[1]; ++j) {
            // With 3500 mel frames the last encoder frame, 437, reads column 3496; the clamp
            // matters only for shorter inputs.
            const auto t = std::min(frames - 1, 8 * j);
            std::int64_t loudest = 0;
            float high = f[t], low = f[t];
            for (std::int64_t m = 1; m < bands; ++m) {
                const float v = f[m * frames + t];
                if (v > high) high = v, loudest = m;
                low = std::min(low, v);
            }
            // Adding one keeps band 0 distinct from a flat frame. On a tie the lowest band wins,
            // because the comparison above is strict.
            h[j * width] = high > low ? float(loudest + 1) : 0.0f;
        }
    });

    if (zeroCost) {
        struct Kept {
            std::vector<std::shared_ptr<MLMultiArray>> caches;
            std::shared_ptr<MLMultiArray> logits;
            std::int64_t last = 0;
        };
        // Arrays shared by all calls of this script; slot 2i holds layer i's key cache and 2i + 1
        // its value cache. The script never writes to the caches.
        auto kept = std::make_shared<Kept>();
        for (int i = 0; i < 16; ++i) kept->caches.push_back(MLMultiArray::make({1, 8, cachePositions, 128}, cacheType));
        kept->logits = MLMultiArray::make({1, logitCount}, cohereF32);
        platform::ml::registerScriptedModel(prefix + "-decoder", [kept](ScriptedCall& call) {
            const auto s = std::llround(call.input("position_id")[0]);
            float* logits = kept->logits->data<float>();
            // The logits array is reused, so the previous peak must be cleared first or two peaks
            // would remain. Position 9 then peaks at 100 + 9 % 7 = 102.
            logits[kept->last] = 0.0f;
            kept->last = 100 + s % 7;
            logits[kept->last] = 1.0f;
            call.setOutput("logits", kept->logits);
            for (std::int64_t i = 0; i < 8; ++i) {
                call.setOutput(cacheName('k', i) + "_out", kept->caches[static_cast<std::size_t>(2 * i)]);
                call.setOutput(cacheName('v', i) + "_out", kept->caches[static_cast<std::size_t>(2 * i + 1)]);
            }
        });
        return;
    }

    platform::ml::registerScriptedModel(prefix + "-decoder", [self](ScriptedCall& call) {
        const auto s = std::llround(call.input("position_id")[0]);
        const auto token = std::llround(call.input("input_id")[0]);
        const auto& hidden = call.input("encoder_hidden_states");
        const auto& cross = call.input("cross_attention_mask");
        const auto& mask = call.input("attention_mask");

        // Caches out: the inputs with the fed token written at the position.
        std::vector<std::shared_ptr<MLMultiArray>> caches;
        for (std::int64_t i = 0; i < 8; ++i)
            for (const char kind : {'k', 'v'}) {
                // Writing to a copy leaves the caller's input cache as it was, so the new token
                // reaches the next step only if the caller passes the output back in.
                auto out = platform::ml::convertedCopy(call.input(cacheName(kind, i)), self.cacheType);
                if (s >= 0 && s < cachePositions) {
                    out->setValue({0, 0, s, 0}, double(token / 128));
                    out->setValue({0, 0, s, 1}, double(token % 128));
                }
                caches.push_back(out);
                // An omitted output is still kept in the local list, so the history check below
                // covers all 16 caches.
                if (!(kind == 'v' && i == self.omitCacheLayer)) call.setOutput(cacheName(kind, i) + "_out", out);
            }

        // The self-mask must open exactly cachePositions 0 ... s.
        const auto maskLength = mask.shape().back();
        // Accepts both decoder variants: a fixed mask of 108 entries, or one that grows with the
        // step. At position 9 that is 10 zeros followed by 98 closed entries, or just 10 zeros.
        bool good = maskLength == cachePositions || maskLength == s + 1;
        for (std::int64_t p = 0; good && p < maskLength; ++p) good = mask[p] == (p <= s ? 0.0 : -10000.0);
        // The cross mask opens a prefix of the encoder frames.
        std::int64_t open = 0;
        while (open < cross.count() && cross[open] == 0.0) ++open;
        // A zero after the first closed entry fails here, so the open frames must be contiguous
        // from frame 0.
        for (std::int64_t j = open; j < cross.count(); ++j) good = good && cross[j] == -10000.0;
        {
            // Logged before the verdict, so rejected calls appear too. One lock covers the four
            // pushes, which keeps equal indices belonging to the same call.
            std::lock_guard lock(self.log->mutex);
            self.log->selfMaskLengths.push_back(maskLength);
            self.log->openCrossFrames.push_back(open);
            self.log->positions.push_back(s);
            self.log->fed.push_back(token);
        }

        // The history every cache holds must agree.
        std::vector<std::int64_t> history;
        for (std::int64_t p = 0; good && p <= s && p < cachePositions; ++p) {
            const auto t = tokenAt(*caches[0], p);
            for (const auto& c : caches) good = good && tokenAt(*c, p) == t;
            history.push_back(t);
        }
        // A -1 slot accepts any token, but positions 4 and 5 must hold the same one.
        const std::vector<std::int64_t> prompt{13764, 7, 4, 16, -1, -1, 5, 9, 11, 13};
        for (std::size_t p = 0; good && p < history.size() && p < prompt.size(); ++p)
            good = prompt[p] < 0 ? history[p] == history[4] : history[p] == prompt[p];
        // Before position 9 the peak stays at 0, whatever the checks found; a mismatch shows as 2
        // only from position 9 on.
        std::int64_t answer = 0;
        if (s >= 9) {
            const auto codes = spelled(hidden, open);
            const auto g = static_cast<std::size_t>(s - 9);
            // At position 11, g is 2: positions 10 and 11 must hold the first two codes, and the
            // answer is the third, or 3 if there are only two. Feeding on past the end token fails
            // the size test and answers 2.
            for (std::size_t k = 0; good && k < g; ++k) good = k < codes.size() && history[10 + k] == codes[k];
            answer = !good ? 2 : g < codes.size() ? codes[g] : 3;
        }
        if (!self.omitLogits) call.output("logits")->setValue(answer, 1.0);
    });
}

void CohereStandIns::writeModelSet(const fs::path& folder, const std::string& vocabularyJson, bool v2, bool v1) const {
    fs::create_directories(folder);
    writeScriptedModelFolder(folder / "cohere_encoder.mlmodelc", prefix + "-encoder",
                             {{"input_features", cohereF32, {1, 128, 3500}}, {"feature_length", cohereI32, {1}}},
                             {{omitHiddenStates ? "last_hidden" : "hidden_states", cohereF32, {1, 438, 1280}}});
    // Both variants run the same decoder script and differ only in file name and in whether the
    // self-mask length is fixed or flexible.
    for (const bool staticMask : {true, false}) {
        if ((staticMask && !v2) || (!staticMask && !v1)) continue;
        std::vector<StandInFeature> inputs{{"input_id", cohereI32, {1, 1}},
                                           {"position_id", cohereI32, {1, 1}},
                                           {"encoder_hidden_states", cohereF32, {1, -1, -1}},
                                           {"cross_attention_mask", cacheType, {1, 1, 1, -1}},
                                           {"attention_mask", cacheType, {1, 1, 1, staticMask ? cachePositions : -1}}};
        std::vector<StandInFeature> outputs;
        if (!omitLogits) outputs.push_back({"logits", cohereF32, {1, logitCount}});
        for (std::int64_t i = 0; i < 8; ++i)
            for (const char kind : {'k', 'v'}) {
                // Only layer 0's key cache can be left out; with it, the five inputs above and 16
                // caches make 21.
                if (cacheExternal || i > 0 || kind == 'v') inputs.push_back({cacheName(kind, i), cacheType, {1, 8, cachePositions, 128}});
                if (!(kind == 'v' && i == omitCacheLayer)) outputs.push_back({cacheName(kind, i) + "_out", cacheType, {1, 8, cachePositions, 128}});
            }
        const std::string name = staticMask ? "cohere_decoder_cache_external_v2.mlmodelc" : "cohere_decoder_cache_external.mlmodelc";
        writeScriptedModelFolder(folder / name, prefix + "-decoder", inputs, outputs);
    }
    std::ofstream(folder / "vocab.json", std::ios::binary) << vocabularyJson;
}

CohereMelSpectrogram::Config cohereTestMelConfig() {
    CohereMelSpectrogram::Config c;
    c.sampleRate = 16000;
    // At 16 kHz a hop of 160 samples is 10 ms, so an encoder frame steps 80 ms and the three-frame
    // minimum run needs about a quarter of a second of steady tone.
    c.winLength = 400;
    c.hopLength = 160;
    c.nMels = 128;
    c.fMin = 0;
    c.fMax = 8000;
    c.preemph = 0.97f;
    c.magPower = 2;
    c.logZeroGuard = 5.9604645e-08f;  // 2^-24
    c.cmvnEpsilon = 1e-5f;
    return c;
}

std::vector<float> cohereToneAudio(const CohereMelSpectrogram& mel, const std::vector<std::int64_t>& buckets,
                                   double seconds) {
    const auto rate = mel.config().sampleRate;
    const auto each = static_cast<std::int64_t>(std::llround(seconds * double(rate)));
    std::vector<float> samples;
    samples.reserve(buckets.size() * static_cast<std::size_t>(each));
    for (const auto bucket : buckets) {
        // Aims at the middle of a bucket's 16 bands, so a loudest band a few places off still
        // gives the same code: bucket 3 uses band 56, and 56 / 16 = 3. With 128 bands, buckets run
        // from 0 to 7.
        const auto& row = mel.melFilter()[static_cast<std::size_t>(16 * bucket + 8)];
        const auto peak = std::max_element(row.begin(), row.end()) - row.begin();
        // Converts the filter's strongest FFT bin to its centre frequency; with a 512-point FFT at
        // 16 kHz, bin 32 is 1000 Hz.
        const double hz = double(peak) * double(rate) / double(mel.nFFT());
        for (std::int64_t n = 0; n < each; ++n)
            samples.push_back(static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * hz * double(n) / double(rate))));
    }
    return samples;
}

std::string cohereVocabularyJson() {
    std::string json = R"({"0": "<unk>", "1": "<|nospeech|>", "2": "<pad>", "3": "<|endoftext|>", "4": "<|startoftranscript|>", "6": "\u2581flat")";
    for (int b = 0; b < 8; ++b) json += ", \"" + std::to_string(100 + b) + "\": \"\u2581b" + std::to_string(b) + "\"";
    return json + "}";
}

}  // namespace vocalith::testkit
