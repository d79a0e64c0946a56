#pragma once
// A scripted multilingual model set on a tone-coded stream, for comparing decode paths on the
// same frames. Frame t of the stream's chunk n carries [code, n, t, 1] in its first four channels
// (encoded [1, 4, T] and the projection [1, T, 640], the rest zeros) with code = (3n + t) mod 8:
// 0 is silence and 7 the "<en>" tag. Every decoder side answers the frame's code unless it is
// silence or the token it was fed (blank 9), and gives h_out = h_in + 1, c_out = the token fed;
// so every path, per frame or K frames at a time, must give the same tokens and timings. Token 8,
// "cd", is never spoken: only a bias continuing "▁b" chooses it, and a fused model fed it emits
// nothing for the token fed before it (its "c_in").

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace tone_set {

namespace fs = std::filesystem;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;
using Feature = vocalith::testkit::StandInFeature;

constexpr std::int64_t toneDim = 4, toneBlank = 9, toneUnspoken = 8, toneChunk = 17920, toneProj = 640;
constexpr auto F32 = MLMultiArrayDataType::float32;
constexpr auto F16 = MLMultiArrayDataType::float16;
constexpr auto I32 = MLMultiArrayDataType::int32;

struct Control {
    // stepCalls: per-step decoder-side calls (fused models and the joint).
    std::atomic<std::int64_t> encoderCalls{0}, decoderCalls{0}, batchedCalls{0}, stepCalls{0};
    // Every frame is silence.
    std::atomic<bool> silent{false};
    // Every non-silent frame keeps answering a new token: ten symbols per frame.
    std::atomic<bool> babble{false};
    // The per-step call at (chunk, frame) after `failAfterCalls` others there fails once; -1: never.
    std::atomic<std::int64_t> failChunk{-1}, failFrame{-1}, failAfterCalls{0};
    // The decoder call numbered `decoderLeavesOutAt` (as `decoderCalls` counts) has no
    // `decoderLeftOut` in its result; -1: none. Set both before the call.
    std::atomic<std::int64_t> decoderLeavesOutAt{-1};
    std::string decoderLeftOut = "decoder_out";
    // The encoder run of this chunk gives no frames (a folder with `openFrames`); -1: none.
    std::atomic<std::int64_t> emptyChunk{-1};
    std::mutex mutex;
    std::vector<std::int64_t> windowRows;  // real frames per batched call
    bool paddingDirty = false;             // a row past the window's end was not zero
    // Called at every encoder run and every per-step call, on the model's thread.
    std::function<void(std::int64_t chunk)> onEncode;
    std::function<void(std::int64_t chunk, std::int64_t frame)> onStep;
    // In place of the tone code: the code of frame t of chunk n, told whether the chunk's own mel
    // frames carry any sound (silence gives one flat value).
    std::function<std::int64_t(std::int64_t chunk, std::int64_t t, bool loud)> code;
    // Or, before `code`: the code from the mean over the bands of frame t's middle mel column
    // (about -16.6 for zeros, -14 for noise at 0.0006 RMS, above -13 for speech).
    std::function<std::int64_t(std::int64_t chunk, std::int64_t t, double level)> levelCode;
    // While recordStates is on: what every state-giving step read (its "token", h_in[0], c_in[0]).
    struct StateRead {
        std::int64_t token;
        double h, c;
    };
    bool recordStates = false;
    std::vector<StateRead> stateReads;
};

inline std::int64_t answer(std::int64_t code, std::int64_t last, const Control& control, std::int64_t beforeLast = -1) {
    if (code == 0 || control.silent) return toneBlank;
    if (control.babble) return last % 6 + 1;
    // After the unspoken token the frame's own was spoken already.
    return code == last || (last == toneUnspoken && code == beforeLast) ? toneBlank : code;
}

// A per-step answer at the frame whose channels are `frame` (read through its own layout).
inline std::int64_t stepAnswer(const platform::ml::MLMultiArray& frame, std::int64_t last, Control& control,
                               std::int64_t beforeLast = -1) {
    ++control.stepCalls;
    const auto chunk = static_cast<std::int64_t>(frame[1]), t = static_cast<std::int64_t>(frame[2]);
    std::function<void(std::int64_t, std::int64_t)> hook;
    {
        std::lock_guard lock(control.mutex);
        hook = control.onStep;
    }
    if (hook) hook(chunk, t);
    std::int64_t expected = chunk;
    if (control.failChunk == chunk && control.failFrame == t && control.failAfterCalls-- <= 0 &&
        control.failChunk.compare_exchange_strong(expected, -1))
        throw std::runtime_error("injected failure");
    return answer(static_cast<std::int64_t>(frame[0]), last, control, beforeLast);
}

inline std::int64_t fedBefore(ScriptedCall& call) { return static_cast<std::int64_t>(call.input("c_in")[0]);
}

inline void states(ScriptedCall& call, Control& control) {
    const auto& h = call.input("h_in");
    {
        std::lock_guard lock(control.mutex);
        if (control.recordStates)
            control.stateReads.push_back({std::int64_t(call.input("token")[0]), h[0], call.input("c_in")[0]});
    }
    auto hOut = vocalith::testkit::outputIfDeclared(call, "h_out");
    auto cOut = vocalith::testkit::outputIfDeclared(call, "c_out");
    for (std::int64_t i = 0; i < h.count(); ++i) {
        if (hOut) hOut->setValue(i, h[i] + 1);
        if (cOut) cOut->setValue(i, call.input("token")[0]);
    }
}

inline void oneHot(ScriptedCall& call, std::int64_t y) {
    auto out = vocalith::testkit::outputIfDeclared(call, "logits");
    if (!out) {
        vocalith::testkit::outputIfDeclared(call, "unused");
        return;
    }
    for (std::int64_t i = 0; i < out->count(); ++i) out->setValue(i, i == y ? 1.0 : 0.0);
}

struct Options {
    std::vector<std::string> models;        // "b1", "b2", "b3", "decoder", "joint", "batched"
    std::int64_t frames = 14;               // encoder frames per chunk
    bool openFrames = false;                // declared open: Control::emptyChunk can give none
    std::int64_t k = 8;                     // the batched joint's window
    MLMultiArrayDataType projType = F32;    // the encoder's projection
    MLMultiArrayDataType logitsType = F32;  // the batched joint's scores
    std::int64_t projChannels = toneProj;
    std::int64_t batchedLogitRows = 0;      // 0: K
    std::set<std::string> omit;             // "model:output" left out of a manifest
    bool stateful = false;
    bool tokenizer = true;
    bool commaForF = false;  // id 6 is "▁," (punctuation) in place of "▁f"
};

inline Options withModels(std::vector<std::string> models) {
    Options o;
    o.models = std::move(models);
    return o;
}

class ToneCodedSet {
public:
    explicit ToneCodedSet(std::string prefix) : prefix_(std::move(prefix)) {
        using platform::ml::registerScriptedModel;
        auto c = control;
        const auto encode = [c](ScriptedCall& call, std::int64_t chunk) {
            ++c->encoderCalls;
            std::function<void(std::int64_t)> hook;
            {
                std::lock_guard lock(c->mutex);
                hook = c->onEncode;
            }
            if (hook) hook(chunk);
            std::function<std::int64_t(std::int64_t, std::int64_t, bool)> code;
            {
                std::lock_guard lock(c->mutex);
                code = c->code;
                if (const auto levelCode = c->levelCode) {
                    const auto& mel = call.input("mel");
                    code = [&mel, levelCode](std::int64_t n, std::int64_t t, bool) {
                        const std::int64_t column = std::min<std::int64_t>(9 + 8 * t + 4, mel.shape()[2] - 1);
                        double sum = 0;
                        for (std::int64_t band = 0; band < mel.shape()[1]; ++band) sum += mel.value({0, band, column});
                        return levelCode(n, t, sum / double(mel.shape()[1]));
                    };
                }
            }
            bool loud = false;
            if (code) {
                const auto& mel = call.input("mel");  // [1, 128, 121]: 9 cached frames, then the chunk's
                double low = mel.value({0, 0, 9}), high = low;
                for (std::int64_t band = 0; band < mel.shape()[1]; band += 4)
                    for (std::int64_t j = 9; j < mel.shape()[2]; ++j) {
                        low = std::min(low, mel.value({0, band, j}));
                        high = std::max(high, mel.value({0, band, j}));
                    }
                loud = high - low > 1.0;
            }
            // Open frame counts give one frame per 8 mel columns after the 9 cached ones, or none.
            const bool empty = c->emptyChunk == chunk;
            const std::int64_t open = empty ? 0 : (call.input("mel").shape()[2] - 9) / 8;
            const auto frameOutput = [&](const std::string& name, std::vector<std::int64_t> openShape) {
                if (empty) return vocalith::testkit::outputIfDeclared(call, name, std::move(openShape));
                try {
                    return vocalith::testkit::outputIfDeclared(call, name);
                } catch (const std::invalid_argument&) {
                    return vocalith::testkit::outputIfDeclared(call, name, std::move(openShape));
                }
            };
            auto encoded = frameOutput("encoded", {1, toneDim, open});
            auto proj = frameOutput("encoder_proj", {1, open, toneProj});
            const std::int64_t frames = encoded->shape()[2];
            for (std::int64_t t = 0; t < frames; ++t) {
                const double value = code ? double(code(chunk, t, loud)) : double((3 * chunk + t) % 8);
                const double row[] = {value, double(chunk), double(t), 1};
                for (std::int64_t d = 0; d < toneDim; ++d) {
                    encoded->setValue({0, d, t}, row[d]);
                    if (proj) proj->setValue({0, t, d}, row[d]);
                }
            }
            call.output("cache_len_out")->setValue(0, call.input("cache_len")[0] + 1);
        };
        registerScriptedModel(prefix_ + "-encoder", [encode](ScriptedCall& call) {
            encode(call, static_cast<std::int64_t>(call.input("cache_len")[0]) - 1);
            for (const char* name : {"cache_channel", "cache_time"}) {
                const auto& in = call.input(name);
                auto out = vocalith::testkit::outputIfDeclared(call, std::string(name) + "_out");
                if (out)
                    for (std::int64_t i = 0; i < in.count(); ++i) out->setValue(i, in[i] + 1);
            }
        });
        registerScriptedModel(prefix_ + "-stateful-encoder", [encode](ScriptedCall& call) {
            auto& counter = call.state("counter");
            encode(call, static_cast<std::int64_t>(counter[0]));
            counter.setValue(0, counter[0] + 1);
        });
        registerScriptedModel(prefix_ + "-b1", [c](ScriptedCall& call) {
            oneHot(call, stepAnswer(call.input("encoder"), std::int64_t(call.input("token")[0]), *c, fedBefore(call)));
            states(call, *c);
        });
        registerScriptedModel(prefix_ + "-b3", [c](ScriptedCall& call) {
            oneHot(call,
                   stepAnswer(call.input("encoder_proj"), std::int64_t(call.input("token")[0]), *c, fedBefore(call)));
            states(call, *c);
        });
        registerScriptedModel(prefix_ + "-b2", [c](ScriptedCall& call) {
            const auto y = stepAnswer(call.input("encoder"), std::int64_t(call.input("token")[0]), *c, fedBefore(call));
            if (auto id = vocalith::testkit::outputIfDeclared(call, "token_id")) id->setValue(0, y);
            states(call, *c);
        });
        registerScriptedModel(prefix_ + "-decoder", [c](ScriptedCall& call) {
            if (c->decoderCalls++ == c->decoderLeavesOutAt) call.leaveOut(c->decoderLeftOut);
            const auto token = std::int64_t(call.input("token")[0]);
            if (auto out = vocalith::testkit::outputIfDeclared(call, "decoder_out")) out->setValue(0, token);
            states(call, *c);
        });
        registerScriptedModel(prefix_ + "-joint", [c](ScriptedCall& call) {
            oneHot(call, stepAnswer(call.input("encoder"), std::int64_t(call.input("decoder")[0]), *c));
        });
        registerScriptedModel(prefix_ + "-batched", [c](ScriptedCall& call) {
            ++c->batchedCalls;
            const auto& proj = call.input("encoder_proj");
            const auto last = std::int64_t(call.input("decoder")[0]);
            auto logits = vocalith::testkit::outputIfDeclared(call, "logits");
            if (!logits) vocalith::testkit::outputIfDeclared(call, "unused");
            const std::int64_t k = proj.shape()[1];
            std::int64_t rows = 0;
            bool dirty = false;
            for (std::int64_t f = 0; f < k; ++f) {
                const bool real = proj.value({0, f, 3}) == 1.0;
                rows += real;
                if (!real)
                    for (std::int64_t ch = 0; ch < proj.shape()[2]; ++ch) dirty = dirty || proj.value({0, f, ch}) != 0;
                const auto y = real ? answer(std::int64_t(proj.value({0, f, 0})), last, *c) : toneBlank;
                if (logits && f < logits->shape()[1])
                    for (std::int64_t v = 0; v < logits->shape()[3]; ++v) logits->setValue({0, f, 0, v}, v == y);
            }
            std::lock_guard lock(c->mutex);
            c->windowRows.push_back(rows);
            c->paddingDirty = c->paddingDirty || dirty;
        });
    }

    // A folder with "metadata.json", "tokenizer.json", the encoder and the named models.
    fs::path folder(const fs::path& f, const Options& o) const {
        fs::create_directories(f);
        std::ofstream(f / "metadata.json")
            << R"({"chunk_mel_frames": 112, "vocab_size": 9, "encoder_dim": 4, "decoder_hidden": 2, "decoder_layers": 1,
                  "cache_channel_shape": [1, 1, 2, 4], "cache_time_shape": [1, 1, 4, 2], "num_prompts": 4,
                  "default_prompt_id": 1, "prompt_dictionary": {"auto": 1, "en": 2}, "lang_tag_token_ids": [7]})";
        if (o.tokenizer)
            std::ofstream(f / "tokenizer.json")
                << (o.commaForF ? R"({"0": "▁abc", "1": "▁a", "2": "▁b", "3": "▁c", "4": "▁d", "5": "▁e", "6": "▁,", "7": "<en>", "8": "cd"})"
                            : R"({"0": "▁abc", "1": "▁a", "2": "▁b", "3": "▁c", "4": "▁d", "5": "▁e", "6": "▁f", "7": "<en>", "8": "cd"})");
        const auto keep = [&o](const std::string& model, std::vector<Feature> features) {
            std::erase_if(features, [&](const Feature& x) { return o.omit.contains(model + ":" + x.name); });
            // A manifest needs at least one output.
            if (features.empty()) features.push_back({"unused", F32, {1}});
            return features;
        };
        std::vector<Feature> in{{"mel", F32, {1, 128, 121}}, {"mel_length", I32, {1}}, {"cache_len", I32, {1}},
                                {"prompt_id", I32, {1}}};
        const std::int64_t frames = o.openFrames ? -1 : o.frames;
        std::vector<Feature> out{{"encoded", F32, {1, toneDim, frames}},
                                 {"encoder_proj", o.projType, {1, frames, o.projChannels}},
                                 {"cache_len_out", I32, {1}}};
        if (o.stateful) {
            vocalith::testkit::writeScriptedModelFolder(f / "encoder.mlmodelc", prefix_ + "-stateful-encoder", in,
                                                        keep("encoder", out), {{"counter", F32, {1}}});
        } else {
            in.push_back({"cache_channel", F32, {1, 1, 2, 4}});
            in.push_back({"cache_time", F32, {1, 1, 4, 2}});
            out.push_back({"cache_channel_out", F32, {1, 1, 2, 4}});
            out.push_back({"cache_time_out", F32, {1, 1, 4, 2}});
            vocalith::testkit::writeScriptedModelFolder(f / "encoder.mlmodelc", prefix_ + "-encoder", in,
                                                        keep("encoder", out));
        }
        const std::vector<Feature> decoderIn{
            {"token", I32, {1, 1}}, {"token_length", I32, {1}}, {"h_in", F32, {1, 1, 2}}, {"c_in", F32, {1, 1, 2}}};
        const std::vector<Feature> stateOut{{"h_out", F32, {1, 1, 2}}, {"c_out", F32, {1, 1, 2}}};
        const Feature logitsOut{"logits", F32, {1, 1, 1, toneBlank + 1}};
        for (const auto& m : o.models) {
            auto inputs = decoderIn;
            auto outputs = stateOut;
            std::string file;
            if (m == "b1" || m == "b2") inputs.push_back({"encoder", F32, {1, toneDim, 1}});
            if (m == "b3") inputs.push_back({"encoder_proj", F32, {1, 1, toneProj}});
            if (m == "b1" || m == "b3") outputs.insert(outputs.begin(), logitsOut);
            if (m == "b2") outputs.insert(outputs.begin(), Feature{"token_id", I32, {1}});
            if (m == "b1") file = "decoder_joint";
            if (m == "b2") file = "decoder_joint_argmax";
            if (m == "b3") file = "decoder_joint_noencproj";
            if (m == "decoder") {
                file = "decoder";
                outputs.insert(outputs.begin(), Feature{"decoder_out", F32, {1, 2, 1}});
            }
            if (m == "joint") {
                file = "joint";
                inputs = {{"encoder", F32, {1, toneDim, 1}}, {"decoder", F32, {1, 2, 1}}};
                outputs = {logitsOut};
            }
            if (m == "batched") {
                file = "joint_noencproj_batched";
                inputs = {{"encoder_proj", F32, {1, o.k, toneProj}}, {"decoder", F32, {1, 2, 1}}};
                outputs = {{"logits", o.logitsType, {1, o.batchedLogitRows ? o.batchedLogitRows : o.k, 1, toneBlank + 1}}};
            }
            vocalith::testkit::writeScriptedModelFolder(f / (file + ".mlmodelc"), prefix_ + "-" + m, inputs,
                                                        keep(m, outputs));
        }
        return f;
    }

    std::shared_ptr<Control> control = std::make_shared<Control>();

private:
    std::string prefix_;
};

struct ToneRun {
    std::vector<std::int64_t> ids;
    std::vector<vocalith::TokenTiming> timings;
    std::string text;
    std::optional<std::string> language;
};

// Five chunks and a half, fed in pieces, then finish(); a failed process() is retried when asked.
inline ToneRun stream(vocalith::StreamingNemotronMultilingualAsrManager& r, bool retry = false) {
    const std::vector<float> piece(toneChunk + toneChunk / 4, 0.01f);
    for (int i = 0; i < 4; ++i) {
        try {
            r.process(piece);
        } catch (const std::exception&) {
            if (!retry) throw;
            r.process(std::span<const float>());
        }
    }
    ToneRun run;
    run.ids = r.accumulatedTokenIds();
    run.language = r.detectedLanguage();
    auto done = r.finishWithTokenTimings();
    run.timings = std::move(done.timings);
    run.text = std::move(done.text);
    return run;
}

// Ids, times and pieces, as "id@start-end" for readable failures.
inline std::vector<std::string> timeline(const std::vector<vocalith::TokenTiming>& timings) {
    std::vector<std::string> out;
    for (const auto& t : timings)
        out.push_back(std::to_string(t.tokenId) + "@" + vocalith::decimalText(t.startTime) + "-" +
                      vocalith::decimalText(t.endTime));
    return out;
}

}  // namespace tone_set
