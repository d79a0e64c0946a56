#pragma once
// A recognizer stand-in whose speech is tones: a tone of 250 Hz x k means token k. The
// preprocessor counts zero crossings per 1280-sample frame, the encoder marks the first frame of
// each tone, and the joint emits that token there. A recording is a list of segments, so the
// exact token sequence and timings of a transcription are known in advance.

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/TempDir.h"

namespace tonecoded {

using namespace vocalith;
constexpr std::int64_t frame = 1280;

struct Segment {
    std::int64_t token;   // 0: silence
    std::int64_t frames;
};

struct Recording {
    std::vector<float> samples;
    std::vector<DecodedToken> expected;  // duration 1, confidence 0.9
};

inline Recording synthesize(const std::vector<Segment>& segments, float level = 0.1f) {
    Recording r;
    for (const auto& s : segments) {
        if (s.token > 0) r.expected.push_back({s.token, std::int64_t(r.samples.size()) / frame, 0.9f, 1});
        const double f = 250.0 * double(s.token);
        for (std::int64_t i = 0; i < s.frames * frame; ++i)
            r.samples.push_back(s.token == 0 ? 0.0f : level * float(std::sin(2 * M_PI * f * (double(i) + 0.5) / 16000.0)));
    }
    return r;
}

// Tokens 1..24 are the words "w1".."w24".
inline AsrVocabulary vocabulary() {
    AsrVocabulary v;
    for (int k = 1; k <= 24; ++k) v[k] = "\u2581w" + std::to_string(k);
    return v;
}

inline std::int64_t toneCode(const float* audio) {
    int crossings = 0;
    for (std::int64_t i = 1; i < frame; ++i) crossings += (audio[i - 1] < 0) != (audio[i] < 0);
    return std::lround(crossings / 40.0);
}

struct Models {
    testsupport::TempDir dir;
    AsrModels models;
    struct Counters {
        std::atomic<std::int64_t> encoderCalls{0}, inFlight{0}, maxInFlight{0};
        std::atomic<double> tokenProbability{0.9};  // every emitted token's confidence
        // Runs at the start of every encoder call with its index (0-based): it may throw to fail
        // the prediction or wait to hold it.
        std::mutex hookMutex;
        std::function<void(std::int64_t call)> encoderHook;
    };
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    // What the preprocessor was handed: ("audio_length", samples in "audio_signal") per call.
    struct FrontEnd {
        std::mutex mutex;
        std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    };
    std::shared_ptr<FrontEnd> frontEnd = std::make_shared<FrontEnd>();

    void setEncoderHook(std::function<void(std::int64_t call)> hook) {
        std::lock_guard lock(counters->hookMutex);
        counters->encoderHook = std::move(hook);
    }

    explicit Models(AsrModelVersion version = AsrModelVersion::v3, const AsrVocabulary& pieces = vocabulary()) {
        static std::atomic<int> sets{0};
        testkit::StandInScripts scripts;
        scripts.prefix = "tone-" + std::to_string(++sets);
        scripts.encoderHiddenSize = version.encoderHiddenSize();
        scripts.decoderLayers = version.decoderLayers();
        scripts.joint = std::make_shared<testkit::ScriptedJointTable>(version.blankId());
        scripts.registerAll();
        using platform::ml::ScriptedCall;
        platform::ml::registerScriptedModel(scripts.prefix + "-preprocessor", [frontEnd = frontEnd](ScriptedCall& call) {
            const auto& audio = call.input("audio_signal");
            // The recognizer hands over a contiguous float array: read it directly, so that the
            // stand-in costs next to nothing beside the pipeline.
            const float* samples = audio.data<float>();
            const auto valid = static_cast<std::int64_t>(call.input("audio_length")[0]);
            const std::int64_t n = audio.shape()[1];
            {
                std::lock_guard lock(frontEnd->mutex);
                frontEnd->calls.emplace_back(valid, n);
            }
            const std::int64_t melFrames = n / 160;
            auto mel = call.output("mel", {1, 4, melFrames});
            for (std::int64_t b = 0; (b + 1) * frame <= n; ++b) {
                const auto code = toneCode(samples + b * frame);
                for (std::int64_t m = b * 8; m < b * 8 + 8 && m < melFrames; ++m) mel->setValue({0, 0, m}, double(code));
            }
            call.output("mel_length")->setValue(0, double((valid + 159) / 160));
        });
        const auto hidden = scripts.encoderHiddenSize;
        platform::ml::registerScriptedModel(scripts.prefix + "-encoder", [hidden, counters = counters](ScriptedCall& call) {
            const auto index = counters->encoderCalls++;
            std::function<void(std::int64_t)> hook;
            {
                std::lock_guard lock(counters->hookMutex);
                hook = counters->encoderHook;
            }
            if (hook) hook(index);
            const auto now = ++counters->inFlight;
            for (auto seen = counters->maxInFlight.load(); now > seen && !counters->maxInFlight.compare_exchange_weak(seen, now);) {
            }
            struct Leave {
                std::atomic<std::int64_t>& n;
                ~Leave() { --n; }
            } leave{counters->inFlight};
            const auto& mel = call.input("mel");
            const std::int64_t melFrames = mel.shape()[2];
            const auto validMel = static_cast<std::int64_t>(call.input("mel_length")[0]);
            const std::int64_t frames = (melFrames + 7) / 8;
            auto encoder = call.output("encoder", {1, hidden, frames});
            double previous = 0;
            for (std::int64_t t = 0; t < frames; ++t) {
                const double code = mel.value({0, 0, t * 8});
                encoder->setValue({0, 0, t}, double(t));
                encoder->setValue({0, 1, t}, code > 0 && code != previous ? code : 0.0);
                previous = code;
            }
            call.output("encoder_length")->setValue(0, double(std::min((validMel + 7) / 8, frames)));
        });
        const auto blank = version.blankId();
        platform::ml::registerScriptedModel(scripts.prefix + "-joint", [blank, counters = counters](ScriptedCall& call) {
            const auto code = std::llround(call.input("encoder_step").value({0, 1, 0}));
            call.output("token_id")->setValue(0, double(code > 0 ? code : blank));
            call.output("token_prob")->setValue(0, counters->tokenProbability.load());
            call.output("duration")->setValue(0, 1.0);
        });
        const auto folder = dir.path() / scripts.prefix;
        testkit::writeParakeetModelSet(folder, version, scripts, pieces);
        models = testkit::loadStandInModelSet(folder, version, pieces);
    }
};

// The same recording at another rate, silence held at a small positive offset instead of zero:
// a resampler rings around the edges of a tone, and that ringing must not cross zero where the
// preprocessor counts crossings. 16 kHz frames of 1280 samples stay 0.08 s long at any rate.
inline std::vector<float> synthesizeAt(const std::vector<Segment>& segments, double sampleRate, float level = 0.1f,
                                       float silence = 0.001f) {
    std::vector<float> out;
    for (const auto& s : segments) {
        const auto samples = std::llround(double(s.frames) * 0.08 * sampleRate);
        const double f = 250.0 * double(s.token);
        for (std::int64_t i = 0; i < samples; ++i)
            out.push_back(s.token == 0 ? silence : level * float(std::sin(2 * M_PI * f * (double(i) + 0.5) / sampleRate)));
    }
    return out;
}

}  // namespace tonecoded
