/*
 * Builds on-disk PocketTTS test data: constants folders, voices, and model folders whose
 * predictions are run by lambdas instead of networks. A model writer works in two halves: it
 * registers a script under a name, then writes a folder that declares the features and refers to
 * the script by that name, so the script body runs later, at prediction. The conditioner and flow
 * step writers take their cache inputs and outputs from one helper, driven by a set of layer keys,
 * so the two models can pass the same state back and forth. The publishing function combines the
 * data writers with prebuilt bundles into a fake repository, going through a scratch folder.
 */
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/testsupport/TempDir.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit::pockettts {

namespace fs = std::filesystem;

namespace {

// Writes bare float32 values in the host's byte order, with no header, so a reader can only tell
// the count from the file size. The one check at the end also covers a file that could not be
// opened, because writing to such a stream leaves it failed.
void writeFloats(const fs::path& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

fs::path tokenizerModelPath() { return POCKETTTS_TEST_TOKENIZER; }

// The build passes the list as one string that is split at commas, so a corpus path must not
// contain a comma itself.
std::vector<fs::path> corpusPaths() {
    std::vector<fs::path> paths;
    std::stringstream list(POCKETTTS_TEST_CORPUS);
    for (std::string item; std::getline(list, item, ',');) paths.emplace_back(item);
    return paths;
}

// The 32 entries run from 0.5 to 31.5, all exact in float32 and none zero, so a shifted index or a
// buffer that was never filled shows up in a comparison.
float bosValue(std::size_t i) { return 0.5f + static_cast<float>(i); }

// Leaves a complete constants folder behind, creating missing parents. Files that are already
// there and not rewritten stay, so a caller that needs "bos_before_voice.bin" to be absent should
// start from an empty folder.
void writeConstantsPack(const fs::path& languageRoot, const ConstantsPackOptions& options) {
    const auto folder = languageRoot / "constants_bin";
    fs::create_directories(folder);
    std::vector<float> bos(32);
    for (std::size_t i = 0; i < bos.size(); ++i) bos[i] = bosValue(i);
    writeFloats(folder / "bos_emb.bin", bos);
    // Rows are 1024 floats wide and start as zeros, so only the first two values of a row need
    // writing. With the default marker, row 7 reads 7, 1, 0, 0 and so on, which lets a test read
    // the token id back from an embedding. The default 4001 rows make a file of about 16 MB.
    std::vector<float> table(static_cast<std::size_t>(options.tableRows) * 1024, 0.0f);
    for (std::int64_t r = 0; r < options.tableRows; ++r) {
        table[static_cast<std::size_t>(r) * 1024] = static_cast<float>(r);
        table[static_cast<std::size_t>(r) * 1024 + embedRowMarker] = options.marker ? options.marker(r) : 1.0f;
    }
    writeFloats(folder / "text_embed_table.bin", table);
    if (options.bosBeforeVoice) writeFloats(folder / "bos_before_voice.bin", std::vector<float>(1024, 0.25f));
    // Without overwrite_existing the copy would throw when the pack is written a second time into
    // the same folder.
    fs::copy_file(tokenizerModelPath(), folder / "tokenizer.model", fs::copy_options::overwrite_existing);
}

// Layer l's values lie between 1000 l and 1000 l + 996, so no two layers share a value: layer 2 at
// index 1000 gives 2003. The period 997 does not divide the 1024 floats of a position, so
// neighbouring positions differ too: in layer 0, index 0 holds 0 and index 1024 holds 27. For the
// layer counts used here the numbers are small enough to be exact in float32.
float voiceCacheValue(std::int64_t layer, std::int64_t index) {
    return static_cast<float>(layer * 1000 + index % 997);
}

// The offset comes from a callback instead of from `positions`, so a test can write a voice whose
// declared fill differs from its cache length, or from layer to layer.
void writeVoice(const fs::path& file, std::int64_t layers, std::int64_t positions,
                const std::function<std::int64_t(std::int64_t)>& offset) {
    SafetensorsWriter writer;
    // Keys and values, 16 heads of 64 floats each: 2048 floats per position, so a 10-position
    // voice has 20480 per layer.
    const std::int64_t count = 2 * positions * 16 * 64;
    std::vector<float> cache(static_cast<std::size_t>(count));
    for (std::int64_t l = 0; l < layers; ++l) {
        for (std::int64_t i = 0; i < count; ++i) cache[static_cast<std::size_t>(i)] = voiceCacheValue(l, i);
        const std::string prefix = "transformer.layers." + std::to_string(l) + ".self_attn/";
        writer.f32(prefix + "cache", {2, 1, positions, 16, 64}, cache);
        // The span needs an object to point at, so the callback's result is first stored in a
        // local.
        const std::int64_t value = offset(l);
        writer.i64(prefix + "offset", {1}, std::span<const std::int64_t>(&value, 1));
    }
    fs::create_directories(file.parent_path());
    writer.write(file);
}

// All description models share one script, since they differ only in declared features. The script
// throws, so a test that runs such a model by mistake fails with a clear message instead of
// reading made-up outputs.
void writeDescriptionModel(const fs::path& folder, std::vector<platform::ml::MLFeatureSpec> inputs,
                           std::vector<platform::ml::MLFeatureSpec> outputs) {
    static std::once_flag registered;
    // Registers on the first call only; callers on other threads wait until the name exists before
    // they write a folder that refers to it.
    std::call_once(registered, [] {
        platform::ml::registerScriptedModel("pockettts_description", [](platform::ml::ScriptedCall&) {
            throw std::logic_error("a description-only stand-in is not meant to run");
        });
    });
    platform::ml::writeScriptedModel(folder, "pockettts_description", std::move(inputs), std::move(outputs));
}

namespace {

// The cache inputs of a model of these layer keys, named as the engine feeds them, and its cache
// outputs under the keys' names.
void addCacheFeatures(const PocketTtsLayerKeys& keys, std::vector<platform::ml::MLFeatureSpec>& inputs,
                      std::vector<platform::ml::MLFeatureSpec>& outputs) {
    // The presence of value keys selects the layout. Combined caches hold both halves in one array
    // with a leading axis of 2, keys first; separate caches are two arrays of half that size.
    const bool separate = keys.vCacheKeys.has_value();
    const std::vector<std::int64_t> cache = separate ? std::vector<std::int64_t>{1, 512, 16, 64}
                                                     : std::vector<std::int64_t>{2, 1, 512, 16, 64};
    const auto f32 = [](std::string name, std::vector<std::int64_t> shape) {
        return platform::ml::MLFeatureSpec{std::move(name), platform::ml::MLMultiArrayDataType::float32, std::move(shape)};
    };
    // The other key lists are indexed by the length of `cacheKeys`, so they must be at least as
    // long.
    for (std::size_t i = 0; i < keys.cacheKeys.size(); ++i) {
        const auto n = std::to_string(i);
        if (separate) {
            // Input names are fixed and only output names follow the keys. Scripts can therefore
            // find a layer's inputs by its index, whatever its outputs are called.
            inputs.push_back(f32("k_cache" + n, cache));
            inputs.push_back(f32("v_cache" + n, cache));
            outputs.push_back(f32((*keys.vCacheKeys)[i], cache));
        } else {
            inputs.push_back(f32("cache" + n, cache));
        }
        inputs.push_back(f32("position" + n, {1}));
        outputs.push_back(f32(keys.cacheKeys[i], cache));
        outputs.push_back(f32(keys.positionKeys[i], {1}));
    }
}

}  // namespace

// `calls` is kept as a plain pointer inside the script, so the vector must outlive the last
// prediction; null turns recording off.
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
    addCacheFeatures(twinLayerKeys(layers, separate), inputs, outputs);
    // The folder path in the name keeps twins in different folders apart, so models with other
    // layer counts or layouts can be registered at the same time.
    const std::string script = "pockettts_conditioner_" + folder.string();
    platform::ml::registerScriptedModel(script, [layers, separate, block, calls](platform::ml::ScriptedCall& call) {
        const auto& conditioning = call.input("conditioning");
        // The length arrives as a float. Rows of the block beyond it are padding and are never
        // read; a length of 0 returns the caches and counters unchanged.
        const auto rows = block ? static_cast<std::int64_t>(call.input("valid_len")[0]) : 1;
        if (calls) calls->push_back(rows);
        const float* source = static_cast<const float*>(conditioning.dataPointer());
        for (std::int64_t i = 0; i < layers; ++i) {
            const auto n = std::to_string(i);
            // Each layer is written at its own counter, so layers that are out of step stay so and
            // can be seen in the result.
            const auto p = static_cast<std::int64_t>(call.input("position" + n)[0]);
            const auto& keysIn = call.input(separate ? "k_cache" + n : "cache" + n);
            auto keys = call.output("out_cache" + n);
            // The whole incoming cache is copied first, so positions outside the new rows come
            // back exactly as they were given. Doing it after the row loop would wipe out the new
            // rows.
            std::memcpy(keys->dataPointer(), keysIn.dataPointer(), keysIn.byteLength());
            float* k = static_cast<float*>(keys->dataPointer());
            // In the combined layout the values begin right after 512 key positions of 1024
            // floats. Separate caches replace this pointer with one into their own output below.
            float* v = k + 512 * 1024;
            if (separate) {
                const auto& valuesIn = call.input("v_cache" + n);
                auto values = call.output("out_v" + n);
                std::memcpy(values->dataPointer(), valuesIn.dataPointer(), valuesIn.byteLength());
                v = static_cast<float*>(values->dataPointer());
            }
            // Requires p + rows to be at most 512: in the combined layout, key position 512 is
            // already value position 0. With p = 10, row 2 starts at float 12 x 1024 = 12288.
            // Values differ from keys by the layer index, so a mix-up between layers, or between
            // keys and values above layer 0, is visible.
            for (std::int64_t r = 0; r < rows; ++r)
                for (std::int64_t d = 0; d < 1024; ++d) {
                    k[(p + r) * 1024 + d] = source[r * 1024 + d];
                    v[(p + r) * 1024 + d] = source[r * 1024 + d] + static_cast<float>(i);
                }
            call.output("out_pos" + n)->setValue(0, static_cast<double>(p + rows));
        }
    });
    platform::ml::writeScriptedModel(folder, script, std::move(inputs), std::move(outputs));
}

// The script holds copies of `eosAt` and `omit`, but only the pointer `sequences`, whose vector
// must outlive the last prediction.
void writeFlowStepTwin(const fs::path& folder, std::int64_t layers, bool separate,
                       std::function<float(std::int64_t position)> eosAt, std::vector<std::string> omit,
                       std::int64_t transformerWidth, std::vector<std::vector<float>>* sequences) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const auto f32 = [](std::string name, std::vector<std::int64_t> shape) {
        return MLFeatureSpec{std::move(name), MLMultiArrayDataType::float32, std::move(shape)};
    };
    std::vector<MLFeatureSpec> inputs{f32("sequence", {1, 1, 32})};
    // "bos_emb" is only declared, as a mark of the combined layout; the script does not read it.
    if (!separate) inputs.push_back(f32("bos_emb", {32}));
    // Outputs named in `omit` are still declared here. They are missing only from the results of a
    // call, so loading and key discovery see a complete model.
    std::vector<MLFeatureSpec> outputs{f32("out_transformer", {1, 1, transformerWidth}), f32("out_eos", {1, 1, 1})};
    addCacheFeatures(twinLayerKeys(layers, separate), inputs, outputs);
    const std::string script = "pockettts_flowstep_" + folder.string();
    platform::ml::registerScriptedModel(script, [=](platform::ml::ScriptedCall& call) {
        const auto& sequence = call.input("sequence");
        // Layer 0's counter stands for all layers here, unlike in the conditioner twin, so the
        // caller must keep the counters equal.
        const auto p = static_cast<std::int64_t>(call.input("position0")[0]);
        if (sequences) {
            // Adds a vector of 32 zeros and fills it in place; the reference is used only until
            // the next call adds another.
            std::vector<float>& seen = sequences->emplace_back(32);
            for (std::int64_t j = 0; j < 32; ++j) seen[j] = static_cast<float>(sequence[j]);
        }
        for (const auto& name : omit) call.leaveOut(name);
        // Each output below is touched only if it is wanted, so nothing is written to one that was
        // left out.
        const auto wanted = [&](const std::string& name) {
            return std::find(omit.begin(), omit.end(), name) == omit.end();
        };
        if (wanted("out_transformer")) {
            auto t = call.output("out_transformer");
            t->setValue(0, static_cast<double>(p));
            // The second bound serves narrow transformer outputs: with a width of 48 only 16
            // sequence values fit, at 32 to 47. The flow decoder twin reads the first 32 values,
            // so the position reaches the latent but the sequence does not.
            for (std::int64_t j = 0; j < 32 && 32 + j < t->count(); ++j) t->setValue(32 + j, sequence[j]);
        }
        if (wanted("out_eos")) call.output("out_eos")->setValue(0, eosAt(p));
        for (std::int64_t i = 0; i < layers; ++i) {
            const auto n = std::to_string(i);
            const auto& keysIn = call.input(separate ? "k_cache" + n : "cache" + n);
            if (wanted("out_cache" + n)) {
                auto keys = call.output("out_cache" + n);
                // Only the first 32 floats of position p are replaced; the other 992, and all
                // other positions, keep what came in. In the combined layout this copy also
                // carries the values half over.
                std::memcpy(keys->dataPointer(), keysIn.dataPointer(), keysIn.byteLength());
                for (std::int64_t j = 0; j < 32; ++j)
                    static_cast<float*>(keys->dataPointer())[p * 1024 + j] = static_cast<float>(sequence[j]);
            }
            // Separate values pass through unchanged, matching what the combined copy does to its
            // second half.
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

void writeFlowDecoderTwin(const fs::path& folder, const std::string& outputName) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const std::string script = "pockettts_flowdecoder_" + folder.string();
    platform::ml::registerScriptedModel(script, [outputName](platform::ml::ScriptedCall& call) {
        const auto& transformer = call.input("transformer_out");
        const auto& noise = call.input("latent_init");
        auto out = call.output(outputName);
        // The sum is made in float32, so a test that adds the same two floats gets an equal result
        // without a tolerance.
        for (std::int64_t i = 0; i < 32; ++i)
            out->setValue(i, static_cast<double>(static_cast<float>(noise[i]) + static_cast<float>(transformer[i])));
    });
    platform::ml::writeScriptedModel(
        folder, script,
        {{"transformer_out", MLMultiArrayDataType::float32, {1, 1024}},
         {"latent_init", MLMultiArrayDataType::float32, {1, 32}}},
        {{outputName, MLMultiArrayDataType::float32, {1, 32}}});
}

// The script writes through setValue instead of a float pointer, so the same body serves float32
// and float16 audio.
void writeMimiDecoderTwin(const fs::path& folder, bool halfAudio) {
    using platform::ml::MLMultiArrayDataType;
    const std::string script = "pockettts_mimi_" + folder.string();
    platform::ml::registerScriptedModel(script, [](platform::ml::ScriptedCall& call) {
        const auto& latent = call.input("latent");
        const double counter = call.input("attn0_offset")[0];
        auto audio = call.output("audio");
        // The 32 latent values repeat 60 times over the 1920 samples. With a counter of 3 and
        // latent[5] = 0.25, sample 37 is 3.25, so the audio shows both which latent was decoded
        // and how many steps came before it.
        for (std::int64_t j = 0; j < 1920; ++j) audio->setValue(j, latent[j % 32] + counter);
        call.output("var_1")->setValue(0, counter + 1);
    });
    platform::ml::writeScriptedModel(
        folder, script,
        {{"latent", MLMultiArrayDataType::float32, {1, 32}}, {"attn0_offset", MLMultiArrayDataType::float32, {1}}},
        {{"audio", halfAudio ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32, {1, 1, 1920}},
         {"var_1", MLMultiArrayDataType::float32, {1}}});
}

void writeMimiEncoderTwin(const fs::path& folder, const EncoderTwinOptions& options) {
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    const std::int64_t frames = options.frames, width = options.width;
    // Both ranks hold the same numbers in the same order; rank 3 only adds a leading axis of 1.
    const std::vector<std::int64_t> shape =
        options.rank == 2 ? std::vector<std::int64_t>{frames, width} : std::vector<std::int64_t>{1, frames, width};
    const std::string script = "pockettts_encoder_" + folder.string();
    platform::ml::registerScriptedModel(script, [options, shape, frames, width](platform::ml::ScriptedCall& call) {
        if (options.omitConditioning) {
            call.leaveOut("conditioning");
            return;
        }
        const auto& audio = call.input("audio");
        const std::int64_t n = audio.count();
        const float* samples = static_cast<const float*>(audio.dataPointer());
        // A frame-major float32 copy, then the declared type and layout.
        auto dense = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
        float* out = dense->data<float>();
        // The modulo keeps shorter inputs in range. With the default sizes and a full 240000
        // samples it never wraps: the last index is 1920 x 124 + 1023 = 239103.
        for (std::int64_t f = 0; f < frames; ++f)
            for (std::int64_t d = 0; d < width; ++d) out[f * width + d] = samples[(1920 * f + d) % n];
        // Values are always computed as float32 and converted afterwards, so one formula serves
        // every declared type.
        auto typed = MLMultiArray::make(shape, options.type);
        platform::ml::convertElements(*dense, *typed);
        if (!options.widthMajor) {
            call.setOutput("conditioning", typed);
            return;
        }
        const auto size = platform::ml::elementSize(options.type);
        auto storage = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(frames * width) * size);
        // Element (f, d) sits at f + d x frames: with 125 frames, (2, 3) is at 377. A reader that
        // ignores strides gets the wrong values. The three strides belong to the rank 3 shape. The
        // deleter frees nothing itself; capturing `storage` keeps the memory alive as long as the
        // view, past the end of this call.
        auto view = MLMultiArray::make(storage->data(), shape, options.type, {frames * width, 1, frames},
                                       [storage](void*) {});
        platform::ml::convertElements(*typed, *view);
        call.setOutput("conditioning", view);
    });
    platform::ml::writeScriptedModel(folder, script, {{"audio", MLMultiArrayDataType::float32, {1, 1, 240000}}},
                                     {{"conditioning", options.type, shape}});
}

fs::path torchStandInsFolder() { return POCKETTTS_TORCH_STANDINS; }

// The values differ per language so that state loaded from the wrong pack is noticed. Zero also
// tells publishRepository() to write no counter file.
float mimiCounterStart(std::string_view language) {
    if (language == "english") return 3.0f;
    if (language == "french_24l") return 5.0f;
    return 0.0f;
}

std::vector<std::string> repositoryDecoys() {
    return {".DS_Store", "verify.wav", "flowlm_step.mlpackage/Data/weights.bin", "constants/legacy.bin",
            "constants_bin/.DS_Store"};
}

void publishRepository(FakeHub& hub, const fs::path& scratch) {
    const std::string repo = "Quenmar/pocket-tts-coreml";
    const fs::path standIns = torchStandInsFolder();
    const auto publishTree = [&](const fs::path& folder, const std::string& prefix) {
        // Only regular files are published, so empty folders disappear. generic_string() gives
        // forward slashes on every platform, as repository paths need.
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                hub.writeFile(repo, prefix + fs::relative(e.path(), folder).generic_string(),
                              testsupport::readFile(e.path()));
    };
    // Packs the values into a byte string as the file would hold them; memcpy avoids writing
    // floats through a char buffer of unknown alignment.
    const auto floats = [](std::int64_t count, float (*value)(std::int64_t)) {
        std::string bytes(static_cast<std::size_t>(count) * 4, '\0');
        for (std::int64_t i = 0; i < count; ++i) {
            const float v = value(i);
            std::memcpy(&bytes[static_cast<std::size_t>(i) * 4], &v, 4);
        }
        return bytes;
    };
    struct Pack {
        std::string name;
        std::int64_t layers;
    };
    for (const auto& [name, layers] : std::vector<Pack>{{"english", 6}, {"german", 6}, {"french_24l", 24}}) {
        const std::string prefix = "v2.1/" + name + "/";
        // Models depend on the layer count alone, so english and german get the same bundles from
        // "layers6".
        const fs::path models = standIns / ("layers" + std::to_string(layers));
        for (const auto& bundle : fs::directory_iterator(models))
            if (bundle.path().extension() == ".mlmodelc")
                publishTree(bundle.path(), prefix + bundle.path().filename().string() + "/");
        for (const std::string bundle : {"flow_decoder_fused.mlmodelc", "mimi_decoder.mlmodelc"})
            publishTree(standIns / "shared" / bundle, prefix + bundle + "/");
        const fs::path root = scratch / name;
        // Everything found under the root gets published, so leftovers of an interrupted run must
        // go first.
        fs::remove_all(root);
        writeConstantsPack(root, {.tableRows = torchTableRows, .marker = torchTextMarker});
        writeVoice(root / "constants_bin" / "alba.safetensors", layers, albaPositions,
                   [](std::int64_t) { return albaPositions; });
        // Both voices give their cache length as every layer's offset, so all stored positions
        // count as filled.
        writeVoice(root / "constants_bin" / "marius.safetensors", layers, mariusPositions,
                   [](std::int64_t) { return mariusPositions; });
        if (const float start = mimiCounterStart(name); start != 0.0f)
            testsupport::writeFile(root / "constants_bin" / "mimi_init_state" / "attn0_offset.bin",
                                   std::string(reinterpret_cast<const char*>(&start), 4));
        if (name == "english")
            testsupport::writeFile(root / "constants_bin" / "mimi_init_state" / "conv0_prev.bin", std::string(4, '\0'));
        // Only the 24-layer pack carries its own encoder and projection; the others have just the
        // pair at the repository root.
        if (layers == 24) {
            testsupport::writeFile(root / "constants_bin" / "speaker_proj_weight.bin",
                                   floats(PocketTtsVoiceCloner::projectionValueCount, speakerProjValue));
            publishTree(standIns / "shared" / "mimi_encoderv3.mlmodelc", prefix + "mimi_encoderv3.mlmodelc/");
        }
        for (const auto& decoy : repositoryDecoys()) testsupport::writeFile(root / decoy, "decoy");
        // Must come after all files of the pack, decoys included, have been written, and before
        // the folder is removed.
        publishTree(root, prefix);
        fs::remove_all(root);
    }
    publishTree(standIns / "shared" / "mimi_encoderv2.mlmodelc", "mimi_encoderv2.mlmodelc/");
    hub.writeFile(repo, "encoder_recover_pinv.bin", floats(PocketTtsVoiceCloner::projectionValueCount, recoverPinvValue));
}

namespace {

// The arrays a zero-cost twin hands out, made on its first call.
struct ZeroCostArrays {
    // `values` stays empty in the combined layout, where `caches` holds both halves.
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> caches, values;
};

void handOutCaches(platform::ml::ScriptedCall& call, ZeroCostArrays& arrays, const PocketTtsLayerKeys& keys,
                   std::int64_t advance) {
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    const bool separate = keys.vCacheKeys.has_value();
    const auto layers = keys.cacheKeys.size();
    // The first call makes the arrays and later calls find them here. Results of successive calls
    // therefore share the same cache objects, and their contents say nothing about the inputs.
    if (arrays.caches.empty()) {
        const std::vector<std::int64_t> shape = separate ? std::vector<std::int64_t>{1, 512, 16, 64}
                                                         : std::vector<std::int64_t>{2, 1, 512, 16, 64};
        for (std::size_t i = 0; i < layers; ++i) {
            arrays.caches.push_back(MLMultiArray::make(shape, MLMultiArrayDataType::float32));
            if (separate) arrays.values.push_back(MLMultiArray::make(shape, MLMultiArrayDataType::float32));
        }
    }
    for (std::size_t i = 0; i < layers; ++i) {
        call.setOutput(keys.cacheKeys[i], arrays.caches[i]);
        if (separate) call.setOutput((*keys.vCacheKeys)[i], arrays.values[i]);
        // The counters are the one part of the state that is really computed, since the position
        // has to move on: at 10 with 7 valid rows the next value is 17.
        call.output(keys.positionKeys[i])->setValue(0, call.input("position" + std::to_string(i))[0] +
                                                           static_cast<double>(advance));
    }
}

// `flowLM` matters only for the fixed names; twinLayerKeys() fills in the transformer and
// end-of-speech names in either case.
PocketTtsLayerKeys zeroCostKeys(std::int64_t layers, bool separate, bool aneNames, bool flowLM) {
    if (!aneNames) return twinLayerKeys(layers, separate);
    if (!separate) throw std::invalid_argument("the ane names are those of separate caches");
    return PocketTtsLayerKeys::fixedNames(layers, flowLM);
}

}  // namespace

void writeZeroCostConditioner(const fs::path& folder, std::int64_t layers, bool separate, bool aneNames) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const auto keys = zeroCostKeys(layers, separate, aneNames, false);
    std::vector<MLFeatureSpec> inputs{{"conditioning", MLMultiArrayDataType::float32, {1, 256, 1024}},
                                      {"valid_len", MLMultiArrayDataType::float32, {1}}};
    std::vector<MLFeatureSpec> outputs;
    addCacheFeatures(keys, inputs, outputs);
    const std::string script = "pockettts_zero_conditioner_" + folder.string();
    // Belongs to this one model and is kept alive by the script that captures it.
    auto arrays = std::make_shared<ZeroCostArrays>();
    platform::ml::registerScriptedModel(script, [keys, arrays](platform::ml::ScriptedCall& call) {
        handOutCaches(call, *arrays, keys, static_cast<std::int64_t>(call.input("valid_len")[0]));
    });
    platform::ml::writeScriptedModel(folder, script, std::move(inputs), std::move(outputs));
}

void writeZeroCostFlowStep(const fs::path& folder, std::int64_t layers, bool separate, bool aneNames) {
    using platform::ml::MLFeatureSpec;
    using platform::ml::MLMultiArrayDataType;
    const auto keys = zeroCostKeys(layers, separate, aneNames, true);
    std::vector<MLFeatureSpec> inputs{{"sequence", MLMultiArrayDataType::float32, {1, 1, 32}}};
    if (!separate) inputs.push_back({"bos_emb", MLMultiArrayDataType::float32, {32}});
    // Both names are read without a check, so the keys must come with them, which is why this
    // writer asks zeroCostKeys() for the flow step's set.
    std::vector<MLFeatureSpec> outputs{{*keys.transformerOut, MLMultiArrayDataType::float32, {1, 1, 1024}},
                                       {*keys.eosLogit, MLMultiArrayDataType::float32, {1, 1, 1}}};
    addCacheFeatures(keys, inputs, outputs);
    const std::string script = "pockettts_zero_step_" + folder.string();
    auto arrays = std::make_shared<ZeroCostArrays>();
    platform::ml::registerScriptedModel(script, [keys, arrays](platform::ml::ScriptedCall& call) {
        call.output(*keys.transformerOut);
        call.output(*keys.eosLogit)->setValue(0, -10.0);
        handOutCaches(call, *arrays, keys, 1);
    });
    platform::ml::writeScriptedModel(folder, script, std::move(inputs), std::move(outputs));
}

}  // namespace vocalith::testkit::pockettts
