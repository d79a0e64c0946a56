/*
 * Writes miniature PocketTTS assets for tests: constants, voice caches and scripted twins of the
 * conditioner, flow-step, flow-decoder and Mimi models. The twins do simple arithmetic that leaves
 * traces of their inputs in their outputs, so a test can tell which token row, layer, position or
 * latent reached which stage. State travels as in a stateful decoder: caches and positions come in
 * as inputs, and updated copies go out for the caller to feed into the next call. Each twin
 * registers a handler under a script name and then writes a model folder that refers to that name.
 */
#include "Vocalith/testkit/pockettts/PocketTtsStandIns.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Vocalith/testkit/safetensors/SafetensorsWriter.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit::pockettts {

namespace fs = std::filesystem;

namespace {

// Raw 32-bit floats in the machine's byte order, with no header, so a reader has to know the
// count.
void writeFloats(const fs::path& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

fs::path tokenizerModelPath() { return POCKETTTS_TEST_TOKENIZER; }

// The corpus setting is a comma-separated list, so a path that contains a comma would be split in
// two.
std::vector<fs::path> corpusPaths() {
    std::vector<fs::path> paths;
    std::stringstream list(POCKETTTS_TEST_CORPUS);
    for (std::string item; std::getline(list, item, ',');) paths.emplace_back(item);
    return paths;
}

// Gives 0.5, 1.5 and so on up to 31.5 for the 32 entries. The fraction keeps them distinct from
// whole-number markers such as row numbers.
float bosValue(std::size_t i) { return 0.5f + static_cast<float>(i); }

void writeConstantsPack(const fs::path& languageRoot, const ConstantsPackOptions& options) {
    const auto folder = languageRoot / "constants_bin";
    fs::create_directories(folder);
    std::vector<float> bos(32);
    for (std::size_t i = 0; i < bos.size(); ++i) bos[i] = bosValue(i);
    writeFloats(folder / "bos_emb.bin", bos);
    std::vector<float> table(static_cast<std::size_t>(options.tableRows) * 1024, 0.0f);
    for (std::int64_t r = 0; r < options.tableRows; ++r) {
        // Column 0 holds the row's own number, so an embedding that turns up later names the token
        // it was looked up for. The marker column is 1 in each row, which sets row 0 apart from an
        // all-zero vector.
        table[static_cast<std::size_t>(r) * 1024] = static_cast<float>(r);
        table[static_cast<std::size_t>(r) * 1024 + embedRowMarker] = 1.0f;
    }
    writeFloats(folder / "text_embed_table.bin", table);
    if (options.bosBeforeVoice) writeFloats(folder / "bos_before_voice.bin", std::vector<float>(1024, 0.25f));
    fs::copy_file(tokenizerModelPath(), folder / "tokenizer.model", fs::copy_options::overwrite_existing);
}

// The remainder stays below 1000, so the value ranges of two layers never overlap: layer 2, index
// 1000 gives 2000 + 3 = 2003. As 1024 is not a multiple of 997, the same column in neighbouring
// positions differs too.
float voiceCacheValue(std::int64_t layer, std::int64_t index) {
    return static_cast<float>(layer * 1000 + index % 997);
}

// Writes one cache and one offset tensor per layer. `offset` is asked once for each layer, so a
// test can give layers different fill levels. Keys and values share the tensor, as its first
// dimension of 2; with 3 positions that makes 2 * 3 * 1024 = 6144 floats.
void writeVoice(const fs::path& file, std::int64_t layers, std::int64_t positions,
                const std::function<std::int64_t(std::int64_t)>& offset) {
    SafetensorsWriter writer;
    const std::int64_t count = 2 * positions * 16 * 64;
    std::vector<float> cache(static_cast<std::size_t>(count));
    for (std::int64_t l = 0; l < layers; ++l) {
        for (std::int64_t i = 0; i < count; ++i) cache[static_cast<std::size_t>(i)] = voiceCacheValue(l, i);
        const std::string prefix = "transformer.layers." + std::to_string(l) + ".self_attn/";
        writer.f32(prefix + "cache", {2, 1, positions, 16, 64}, cache);
        const std::int64_t value = offset(l);
        writer.i64(prefix + "offset", {1}, std::span<const std::int64_t>(&value, 1));
    }
    fs::create_directories(file.parent_path());
    writer.write(file);
}

// For tests that only inspect a model's declared inputs and outputs. These folders share one
// script name, so its handler is registered once per process, and running such a model throws.
void writeDescriptionModel(const fs::path& folder, std::vector<platform::ml::MLFeatureSpec> inputs,
                           std::vector<platform::ml::MLFeatureSpec> outputs) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        platform::ml::registerScriptedModel("pockettts_description", [](platform::ml::ScriptedCall&) {
            throw std::logic_error("a description-only stand-in is not meant to run");
        });
    });
    platform::ml::writeScriptedModel(folder, "pockettts_description", std::move(inputs), std::move(outputs));
}

namespace {

// The cache inputs of `layers` layers, named as the engine feeds them, and the twins' outputs.
void addCacheFeatures(std::int64_t layers, bool separate, std::vector<platform::ml::MLFeatureSpec>& inputs,
                      std::vector<platform::ml::MLFeatureSpec>& outputs) {
    const auto f32 = [](std::string name, std::vector<std::int64_t> shape) {
        return platform::ml::MLFeatureSpec{name, platform::ml::MLMultiArrayDataType::float32, std::move(shape)};
    };
    // The separate layout splits keys and values into two tensors, while the joined one stacks
    // them along a leading dimension of 2. "out_cache" therefore means the keys alone in the first
    // case and both halves in the second.
    const std::vector<std::int64_t> cache = separate ? std::vector<std::int64_t>{1, 512, 16, 64}
                                                     : std::vector<std::int64_t>{2, 1, 512, 16, 64};
    for (std::int64_t i = 0; i < layers; ++i) {
        const auto n = std::to_string(i);
        if (separate) {
            inputs.push_back(f32("k_cache" + n, cache));
            inputs.push_back(f32("v_cache" + n, cache));
            outputs.push_back(f32("out_v" + n, cache));
        } else {
            inputs.push_back(f32("cache" + n, cache));
        }
        inputs.push_back(f32("position" + n, {1}));
        outputs.push_back(f32("out_cache" + n, cache));
        outputs.push_back(f32("out_pos" + n, {1}));
    }
}

}  // namespace

// Stands in for the model that loads conditioning rows into the caches, either one row per call
// or, with `block`, up to 256 rows of which "valid_len" counts. `calls`, if given, receives the
// row count of each run; the handler keeps the bare pointer, so the vector must outlive the
// model's use.
void writeConditionerTwin(const fs::path& folder, std::int64_t layers, bool separate, bool block,
                          std::vector<std::int64_t>* calls) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const auto f32 = [](std::string name, std::vector<std::int64_t> shape) {
        return MLFeatureSpec{std::move(name), MLMultiArrayDataType::float32, std::move(shape)};
    };
    std::vector<MLFeatureSpec> inputs{f32("conditioning", {1, block ? 256 : 1, 1024})};
    if (block) inputs.push_back(f32("valid_len", {1}));
    std::vector<MLFeatureSpec> outputs;
    addCacheFeatures(layers, separate, inputs, outputs);
    // The folder is part of the name so that twins in different folders keep their own handlers
    // and settings.
    const std::string script = "pockettts_conditioner_" + folder.string();
    platform::ml::registerScriptedModel(script, [layers, separate, block, calls](platform::ml::ScriptedCall& call) {
        const auto& conditioning = call.input("conditioning");
        const auto rows = block ? static_cast<std::int64_t>(call.input("valid_len")[0]) : 1;
        if (calls) calls->push_back(rows);
        const float* source = static_cast<const float*>(conditioning.dataPointer());
        for (std::int64_t i = 0; i < layers; ++i) {
            const auto n = std::to_string(i);
            const auto p = static_cast<std::int64_t>(call.input("position" + n)[0]);
            const auto& keysIn = call.input(separate ? "k_cache" + n : "cache" + n);
            auto keys = call.output("out_cache" + n);
            // The whole input cache is copied first, so rows from earlier calls survive and only
            // the new ones are overwritten below. In the joined layout this copy covers the values
            // as well.
            std::memcpy(keys->dataPointer(), keysIn.dataPointer(), keysIn.byteLength());
            float* k = static_cast<float*>(keys->dataPointer());
            // In the joined layout the values start after 512 positions of 1024 floats; the
            // separate layout redirects this pointer to its own tensor.
            float* v = k + 512 * 1024;
            if (separate) {
                const auto& valuesIn = call.input("v_cache" + n);
                auto values = call.output("out_v" + n);
                std::memcpy(values->dataPointer(), valuesIn.dataPointer(), valuesIn.byteLength());
                v = static_cast<float*>(values->dataPointer());
            }
            // Rows land at the layer's current position: with p = 125 and 3 rows, positions 125 to
            // 127 are filled and the new position is 128. The writes go straight to memory, so p +
            // rows must not exceed 512.
            for (std::int64_t r = 0; r < rows; ++r)
                for (std::int64_t d = 0; d < 1024; ++d) {
                    k[(p + r) * 1024 + d] = source[r * 1024 + d];
                    // Adding the layer number makes swapped layers visible. In layer 0 keys and
                    // values are equal.
                    v[(p + r) * 1024 + d] = source[r * 1024 + d] + static_cast<float>(i);
                }
            call.output("out_pos" + n)->setValue(0, static_cast<double>(p + rows));
        }
    });
    platform::ml::writeScriptedModel(folder, script, std::move(inputs), std::move(outputs));
}

// Stands in for one autoregressive step: it records the incoming latent, reports the position and
// appends to the key caches. Outputs named in `omit` are declared but left out of the result, for
// testing how a caller copes. `eosAt` gets the position before the step and supplies the
// end-of-speech value. `sequences` must outlive the model's use, since only its pointer is
// captured.
void writeFlowStepTwin(const fs::path& folder, std::int64_t layers, bool separate,
                       std::function<float(std::int64_t position)> eosAt, std::vector<std::string> omit,
                       std::int64_t transformerWidth, std::vector<std::vector<float>>* sequences) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const auto f32 = [](std::string name, std::vector<std::int64_t> shape) {
        return MLFeatureSpec{std::move(name), MLMultiArrayDataType::float32, std::move(shape)};
    };
    std::vector<MLFeatureSpec> inputs{f32("sequence", {1, 1, 32})};
    if (!separate) inputs.push_back(f32("bos_emb", {32}));
    std::vector<MLFeatureSpec> outputs{f32("out_transformer", {1, 1, transformerWidth}), f32("out_eos", {1, 1, 1})};
    addCacheFeatures(layers, separate, inputs, outputs);
    const std::string script = "pockettts_flowstep_" + folder.string();
    platform::ml::registerScriptedModel(script, [=](platform::ml::ScriptedCall& call) {
        const auto& sequence = call.input("sequence");
        // Layer 0's position stands for all layers here, so the caller has to keep them in step.
        const auto p = static_cast<std::int64_t>(call.input("position0")[0]);
        if (sequences) {
            std::vector<float>& seen = sequences->emplace_back(32);
            for (std::int64_t j = 0; j < 32; ++j) seen[j] = static_cast<float>(sequence[j]);
        }
        for (const auto& name : omit) call.leaveOut(name);
        // An output that was left out must not be filled either, hence this check before each
        // write.
        const auto wanted = [&](const std::string& name) {
            return std::find(omit.begin(), omit.end(), name) == omit.end();
        };
        if (wanted("out_transformer")) {
            auto t = call.output("out_transformer");
            t->setValue(0, static_cast<double>(p));
            // Element 0 carries the position and elements 32 to 63 echo the latent. The count
            // check lets a test declare a narrower width without writing past the end.
            for (std::int64_t j = 0; j < 32 && 32 + j < t->count(); ++j) t->setValue(32 + j, sequence[j]);
        }
        if (wanted("out_eos")) call.output("out_eos")->setValue(0, eosAt(p));
        for (std::int64_t i = 0; i < layers; ++i) {
            const auto n = std::to_string(i);
            const auto& keysIn = call.input(separate ? "k_cache" + n : "cache" + n);
            if (wanted("out_cache" + n)) {
                auto keys = call.output("out_cache" + n);
                std::memcpy(keys->dataPointer(), keysIn.dataPointer(), keysIn.byteLength());
                // Marks only the first 32 of the row's 1024 floats: at p = 10 those are elements
                // 10240 to 10271. The values pass through unchanged in both layouts.
                for (std::int64_t j = 0; j < 32; ++j)
                    static_cast<float*>(keys->dataPointer())[p * 1024 + j] = static_cast<float>(sequence[j]);
            }
            if (separate && wanted("out_v" + n)) {
                const auto& valuesIn = call.input("v_cache" + n);
                auto values = call.output("out_v" + n);
                std::memcpy(values->dataPointer(), valuesIn.dataPointer(), valuesIn.byteLength());
            }
            if (wanted("out_pos" + n)) call.output("out_pos" + n)->setValue(0, static_cast<double>(p + 1));
        }
    });
    platform::ml::writeScriptedModel(folder, script, std::move(inputs), std::move(outputs));
}

// The result is the noise plus the first 32 transformer values. Fed with a flow-step result,
// element 0 becomes noise plus position, which ties each latent to its step. The sum is done in
// float, so a test computing it the same way can compare exactly.
void writeFlowDecoderTwin(const fs::path& folder, const std::string& outputName) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const std::string script = "pockettts_flowdecoder_" + folder.string();
    platform::ml::registerScriptedModel(script, [outputName](platform::ml::ScriptedCall& call) {
        const auto& transformer = call.input("transformer_out");
        const auto& noise = call.input("latent_init");
        auto out = call.output(outputName);
        for (std::int64_t i = 0; i < 32; ++i)
            out->setValue(i, static_cast<double>(static_cast<float>(noise[i]) + static_cast<float>(transformer[i])));
    });
    platform::ml::writeScriptedModel(
        folder, script,
        {{"transformer_out", MLMultiArrayDataType::float32, {1, 1024}},
         {"latent_init", MLMultiArrayDataType::float32, {1, 32}}},
        {{outputName, MLMultiArrayDataType::float32, {1, 32}}});
}

// The audio repeats the 32 latent values 60 times and adds the counter, so each sample shows both
// the latent and the call. With counter 3 and latent[5] = 0.5, sample 37 is 3.5. The counter goes
// out as "var_1" and has to be fed back as "attn0_offset"; if the caller drops it, successive
// frames carry the same offset.
void writeMimiDecoderTwin(const fs::path& folder, bool halfAudio) {
    using platform::ml::MLMultiArrayDataType;
    const std::string script = "pockettts_mimi_" + folder.string();
    platform::ml::registerScriptedModel(script, [](platform::ml::ScriptedCall& call) {
        const auto& latent = call.input("latent");
        const double counter = call.input("attn0_offset")[0];
        auto audio = call.output("audio");
        for (std::int64_t j = 0; j < 1920; ++j) audio->setValue(j, latent[j % 32] + counter);
        call.output("var_1")->setValue(0, counter + 1);
    });
    // `halfAudio` changes only the declared type of "audio"; the handler stores through setValue
    // and needs no second version.
    platform::ml::writeScriptedModel(
        folder, script,
        {{"latent", MLMultiArrayDataType::float32, {1, 32}}, {"attn0_offset", MLMultiArrayDataType::float32, {1}}},
        {{"audio", halfAudio ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32, {1, 1, 1920}},
         {"var_1", MLMultiArrayDataType::float32, {1}}});
}

}  // namespace vocalith::testkit::pockettts
