/*
 * Plays the four models as scripts and writes the model folders that name them. A token id planted
 * in element 0 of an embedding row comes back as the peak of the logits, so a test steers the
 * token loop through its embeddings. The prefill marks both ends of each layer's cache, and the
 * decode looks for those marks in its states. The flow and then the vocoder mix their inputs at
 * separate decimal scales, so a wrong index shows in the numbers. Folders and scripts meet by
 * name, so registerAll and writeModels need the same prefix and nano.
 */
#include "Vocalith/testkit/synthesis/chatterbox/ChatterboxGenerationStandIns.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;
using Variant = ChatterboxOutputVariant;

namespace {

constexpr auto f16 = MLMultiArrayDataType::float16;
constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;

struct Dimensions {
    std::int64_t batch, prefillLength, hidden, vocab, layers, layerBlock;
    std::vector<std::int64_t> stateShape;
};

// layerBlock is the element count of one layer's key or value state, the product of stateShape: 12
// * 1536 * 64 = 1,179,648 for nano and 2 * 16 * 1024 * 64 = 2,097,152 otherwise. The flat prefill
// cache is divided at multiples of it, so the two must change together.
Dimensions dimensions(bool nano) {
    if (nano) return {1, 512, 768, 6563, 12, 12 * 1536 * 64, {12, 1536, 64}};
    return {2, 256, 1024, 8194, 30, 2 * 16 * 1024 * 64, {2, 16, 1024, 64}};
}

// Only float16 and int32 change the declared type. A missing output is still declared with its
// normal type and is left out when the script runs.
MLMultiArrayDataType typeOf(Variant v, MLMultiArrayDataType normal) {
    if (v == Variant::float16) return f16;
    if (v == Variant::int32) return i32;
    return normal;
}

// The declared shape: the normal one, or one element short or long as a flat list.
std::vector<std::int64_t> shapeOf(Variant v, std::vector<std::int64_t> normal) {
    // An attention of {3, 2, 1024} has 6144 elements and becomes the flat {6143} or {6145}, so the
    // rank changes along with the count.
    if (v != Variant::oneShort && v != Variant::oneLong) return normal;
    std::int64_t count = 1;
    for (auto d : normal) count *= d;
    return {v == Variant::oneShort ? count - 1 : count + 1};
}

std::int64_t int32Input(const ScriptedCall& call, const char* name) {
    return call.input(name).data<std::int32_t>()[0];
}

// Reads through the array's own indexing, which also turns the int32 tokens into floats.
std::vector<float> floats(const MLMultiArray& a) {
    std::vector<float> v(static_cast<std::size_t>(a.count()));
    for (std::int64_t i = 0; i < a.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
    return v;
}

// The output unless the variant leaves it out.
std::shared_ptr<MLMultiArray> outputOrNone(ScriptedCall& call, const std::string& name, Variant v) {
    if (v == Variant::missing) {
        call.leaveOut(name);
        return nullptr;
    }
    return call.output(name);
}

// Logits of `halves` halves of `vocab`: the first peaks at `id`, the second one id further.
void writeLogits(MLMultiArray& out, std::int64_t vocab, std::int64_t id) {
    // With a vocabulary of 8194 and id 10 the peaks land at 10 and 8194 + 11 = 8205; id 8193 wraps
    // the second one to 8194 + 0. Nano has one batch and so no second half, and the bounds test
    // drops that peak.
    if (out.dataType() == f32 && out.isContiguous()) {  // made zero-filled
        float* v = out.data<float>();
        if (id >= 0 && id < out.count()) v[id] = 100.0f;
        if (vocab + (id + 1) % vocab < out.count()) v[vocab + (id + 1) % vocab] = 100.0f;
        return;
    }
    for (std::int64_t i = 0; i < out.count(); ++i) {
        const std::int64_t half = i / vocab;
        const std::int64_t k = i % vocab;
        const bool peak = (half == 0 && k == id) || (half == 1 && k == (id + 1) % vocab);
        out.setValue(i, peak ? 100.0 : 0.0);
    }
}

// Marks just the first and last element of each layer: in layer 2 the key cache gets 3 and -3, and
// the value cache gets 40 and 2 for an input_len of 40. Float16 holds such small integers exactly,
// so the decode can compare with ==. A oneShort cache lacks the last layer's end mark, hence the
// bounds tests.
void writeCache(MLMultiArray& out, const Dimensions& d, bool values, std::int64_t length) {
    for (std::int64_t l = 0; l < d.layers; ++l) {
        const std::int64_t first = l * d.layerBlock;
        const std::int64_t last = (l + 1) * d.layerBlock - 1;
        if (first < out.count()) out.setValue(first, values ? static_cast<double>(length) : static_cast<double>(l + 1));
        if (last < out.count()) out.setValue(last, values ? static_cast<double>(l) : -static_cast<double>(l + 1));
    }
}

// Takes the prompt length from layer 0's value state and demands the same from the other layers.
// The key marks carry the layer number at both ends, so swapped layers or a copy shifted by one
// element fail a comparison, and a zeroed state fails at once.
void requireTransferredStates(const ScriptedCall& call, const Dimensions& d, std::int64_t curLen) {
    double length = -1;
    for (std::int64_t l = 0; l < d.layers; ++l) {
        const auto& k = call.state("kv_k_" + std::to_string(l));
        const auto& v = call.state("kv_v_" + std::to_string(l));
        const auto* kh = k.data<Float16>();
        const auto* vh = v.data<Float16>();
        const std::int64_t end = d.layerBlock - 1;
        if (length < 0) length = platform::ml::halfToFloat(vh[0]);
        const bool ok = platform::ml::halfToFloat(kh[0]) == static_cast<float>(l + 1) &&
                        platform::ml::halfToFloat(kh[end]) == -static_cast<float>(l + 1) &&
                        platform::ml::halfToFloat(vh[0]) == static_cast<float>(length) &&
                        platform::ml::halfToFloat(vh[end]) == static_cast<float>(l) && length >= 1 && curLen >= length;
        if (!ok) throw std::runtime_error("decode state layer " + std::to_string(l) + " does not hold the prefill's cache");
    }
}

}  // namespace

void ChatterboxStandInScripts::registerAll() const {
    // The scripts capture a copy, so they outlive this object and ignore later changes to its
    // fields. The log pointer is copied with it, so the scripts and the test share one log.
    const ChatterboxStandInScripts s = *this;
    const Dimensions d = dimensions(nano);

    platform::ml::registerScriptedModel(prefix + "-prefill", [s, d](ScriptedCall& call) {
        const auto& x = call.input("inputs_embeds");
        const std::int64_t length = int32Input(call, "input_len");
        {
            std::lock_guard lock(s.log->mutex);
            s.log->prefillLengths.push_back(length);
            s.log->prefillEmbeds.assign(x.data<float>(), x.data<float>() + x.count());
        }
        // Reads batch 0 at row length - 1: for an input_len of 3 in nano that is element 2 * 768 =
        // 1536. This needs an input_len of at least 1.
        const auto id = std::lround(x.data<float>()[(length - 1) * d.hidden]);
        if (auto out = outputOrNone(call, "logits", s.prefillLogits)) writeLogits(*out, d.vocab, id);
        // Requested so that the output exists; no values are written into it.
        if (!s.nano) outputOrNone(call, "align_attn", s.prefillAttention);
        if (auto out = outputOrNone(call, "kv_k", s.prefillCache)) writeCache(*out, d, false, length);
        if (auto out = outputOrNone(call, "kv_v", s.prefillCache)) writeCache(*out, d, true, length);
    });

    platform::ml::registerScriptedModel(prefix + "-decode", [s, d](ScriptedCall& call) {
        // Taken first, so that neither the state check nor waiting for the lock delays the
        // recorded start.
        const auto start = std::chrono::steady_clock::now();
        const auto& x = call.input("inputs_embeds");
        const std::int64_t curLen = int32Input(call, "cur_len");
        // The check reads element layerBlock - 1, which a state one element short does not have.
        if (!s.stateOneShort && s.checkStates) requireTransferredStates(call, d, curLen);
        const float* e = x.data<float>();
        std::function<void()> after;
        {
            std::lock_guard lock(s.log->mutex);
            // Copied under the lock and called after its release, so the hook may lock the log
            // itself; a std::mutex cannot be locked twice by one thread.
            after = s.log->afterDecode;
            s.log->curLens.push_back(curLen);
            s.log->decodeSecond.push_back(e[1]);
            s.log->decodeStarts.push_back(start);
            ++s.log->decodeCalls;
            if (!s.nano) {
                float gap = 0;
                // The two batch rows lie d.hidden apart, and a gap of 0 means that both got the
                // same embedding. Nano has no second row to read.
                for (std::int64_t i = 0; i < d.hidden; ++i) gap = std::max(gap, std::abs(e[i] - e[d.hidden + i]));
                s.log->decodeBatchGap.push_back(gap);
            }
        }
        if (auto out = outputOrNone(call, "logits", s.decodeLogits)) writeLogits(*out, d.vocab, std::lround(e[0]));
        if (after) after();
        if (s.nano) return;
        // With an attentionKey of 5 the three heads are set at elements 5, 1029 and 2053. A
        // oneShort output has 2049 elements, so the bounds test skips the third.
        if (auto out = outputOrNone(call, "align_attn", s.decodeAttention); out && s.attentionKey >= 0)
            for (std::int64_t h = 0; h < 3; ++h)
                if (h * 1024 + s.attentionKey < out->count()) out->setValue(h * 1024 + s.attentionKey, 0.5 * double(h + 1));
    });

    platform::ml::registerScriptedModel(prefix + "-flow", [s](ScriptedCall& call) {
        const auto& tokens = call.input("tokens");
        const auto& z = call.input("z");
        const std::int64_t tokenLen = int32Input(call, "token_len");
        const std::int64_t width = z.shape()[2];
        {
            std::lock_guard lock(s.log->mutex);
            s.log->flowTokens = floats(tokens);
            s.log->flowZ = floats(z);
            s.log->flowPromptFeat = floats(call.input("prompt_feat"));
            s.log->flowEmbedding = floats(call.input("embedding"));
            s.log->flowLengths = {tokenLen, int32Input(call, "prompt_len")};
        }
        auto out = outputOrNone(call, "mel", s.mel);
        if (!out) return;
        const auto* zv = z.data<float>();
        const auto* tv = tokens.data<std::int32_t>();
        for (std::int64_t j = 0; j < out->count(); ++j) {
            const std::int64_t c = j / width, t = j % width;
            // Each token covers two frames. With a token_len of 3, frames 0 to 5 are filled, and
            // channel 2 of frame 5 is z(2, 5) + tokens[2] / 1000 + 0.00002; frames from 6 on get
            // 1e6.
            out->setValue(j, t < 2 * tokenLen ? double(zv[c * width + t]) + tv[t / 2] / 1000.0 + c / 100000.0 : 1e6);
        }
    });

    platform::ml::registerScriptedModel(prefix + "-vocoder", [s](ScriptedCall& call) {
        const auto& mel = call.input("mel");
        const auto& phases = call.input("phase_vec");
        const auto& noise = call.input("noise");
        const std::int64_t frames = mel.shape()[2];
        const float* m = mel.data<float>();
        const float* n = noise.data<float>();
        const float* p = phases.data<float>();
        {
            std::lock_guard lock(s.log->mutex);
            s.log->vocoderMel.assign(m, m + mel.count());
            s.log->vocoderPhases.assign(p, p + phases.count());
            if (s.keepVocoderNoise) s.log->vocoderNoise.assign(n, n + noise.count());
            // One value in any channel is enough, and the flag is not cleared here, so it covers
            // all vocoder calls on this log.
            for (std::int64_t i = 0; i < mel.count(); ++i)
                if (m[i] >= 1e5f) s.log->poisonReachedVocoder = true;
        }
        auto out = outputOrNone(call, "audio", s.audio);
        if (!out) return;
        for (std::int64_t j = 0; j < out->count(); ++j) {
            const std::int64_t f = j / 480;
            // Sample 485 takes frame 485 / 480 = 1 of mel channel 0, noise element 485 and phase
            // element 1 + 485 % 8 = 6. Samples past the last frame, possible with a large
            // audioSamples, take 0 for the mel.
            const double v = (f < frames ? m[f] : 0.0f) + n[j % noise.count()] / 1000.0 + p[1 + j % 8] / 10000.0;
            if (out->dataType() == f32) out->data<float>()[j] = static_cast<float>(v);
            else out->setValue(j, v);
        }
    });
}

void ChatterboxStandInScripts::writeModels(const std::filesystem::path& folder, std::int64_t tokenBucket,
                                           std::int64_t frameBucket) const {
    const Dimensions d = dimensions(nano);
    const std::vector<std::int64_t> logits{1, d.batch, d.vocab};
    const std::vector<std::int64_t> cache{d.layers * d.layerBlock};
    std::vector<StandInFeature> prefillOut{{"logits", typeOf(prefillLogits, f32), shapeOf(prefillLogits, logits)}};
    if (!nano) prefillOut.push_back({"align_attn", typeOf(prefillAttention, f32), shapeOf(prefillAttention, {3, 2, 1024})});
    // The cache variant affects length and presence only; the type stays float16, like that of the
    // states.
    prefillOut.push_back({"kv_k", f16, shapeOf(prefillCache, cache)});
    prefillOut.push_back({"kv_v", f16, shapeOf(prefillCache, cache)});
    writeScriptedModelFolder(folder / "prefill.mlmodelc", prefix + "-prefill",
                             {{"inputs_embeds", f32, {d.batch, d.prefillLength, d.hidden}}, {"input_len", i32, {1}}},
                             prefillOut);

    std::vector<StandInFeature> decodeOut{{"logits", typeOf(decodeLogits, f32), shapeOf(decodeLogits, logits)}};
    // Here oneShort means 2049 elements, two full rows of 1024 and one element of the third, while
    // oneLong keeps the normal shape.
    if (!nano)
        decodeOut.push_back({"align_attn", typeOf(decodeAttention, f32),
                             decodeAttention == Variant::oneShort ? std::vector<std::int64_t>{2049}
                                                                  : std::vector<std::int64_t>{3, 1024}});
    std::vector<StandInFeature> states;
    std::vector<std::int64_t> stateShape = stateOneShort ? std::vector<std::int64_t>{d.layerBlock - 1} : d.stateShape;
    for (std::int64_t l = 0; l < d.layers; ++l) {
        states.push_back({"kv_k_" + std::to_string(l), f16, stateShape});
        states.push_back({"kv_v_" + std::to_string(l), f16, stateShape});
    }
    writeScriptedModelFolder(folder / "decode.mlmodelc", prefix + "-decode",
                             {{"inputs_embeds", f32, {d.batch, 1, d.hidden}}, {"cur_len", i32, {1}}}, decodeOut, states);

    // The script indexes the mel by the width of z, so rows and columns agree only when
    // frameBucket is 2 * tokenBucket, such as 250 tokens with 500 frames.
    writeScriptedModelFolder(folder / "flow.mlmodelc", prefix + "-flow",
                             {{"tokens", i32, {1, tokenBucket}},
                              {"token_len", i32, {1}},
                              {"prompt_len", i32, {1}},
                              {"prompt_feat", f32, {1, 2 * tokenBucket, 80}},
                              {"embedding", f32, {1, 192}},
                              {"z", f32, {1, 80, 2 * tokenBucket}}},
                             {{"mel", typeOf(mel, f32), shapeOf(mel, {1, 80, frameBucket})}});
    // The audio length follows audioSamples alone, by default 500 * 480 = 240,000 samples for 500
    // frames. The audio variant can only change the type or drop the output.
    writeScriptedModelFolder(folder / "vocoder.mlmodelc", prefix + "-vocoder",
                             {{"mel", f32, {1, 80, frameBucket}},
                              {"phase_vec", f32, {1, 9, 1}},
                              {"noise", f32, {1, 9, frameBucket * 480}}},
                             {{"audio", typeOf(audio, f32), {1, audioSamples < 0 ? frameBucket * 480 : audioSamples}}});
}

}  // namespace vocalith::testkit
