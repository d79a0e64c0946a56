#include "Vocalith/testkit/pockettts/PocketTtsStandIns.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "Vocalith/testkit/safetensors/SafetensorsWriter.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit::pockettts {

namespace fs = std::filesystem;

namespace {

void writeFloats(const fs::path& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

fs::path tokenizerModelPath() { return POCKETTTS_TEST_TOKENIZER; }

std::vector<fs::path> corpusPaths() {
    std::vector<fs::path> paths;
    std::stringstream list(POCKETTTS_TEST_CORPUS);
    for (std::string item; std::getline(list, item, ',');) paths.emplace_back(item);
    return paths;
}

float bosValue(std::size_t i) { return 0.5f + static_cast<float>(i); }

void writeConstantsPack(const fs::path& languageRoot, const ConstantsPackOptions& options) {
    const auto folder = languageRoot / "constants_bin";
    fs::create_directories(folder);
    std::vector<float> bos(32);
    for (std::size_t i = 0; i < bos.size(); ++i) bos[i] = bosValue(i);
    writeFloats(folder / "bos_emb.bin", bos);
    std::vector<float> table(static_cast<std::size_t>(options.tableRows) * 1024, 0.0f);
    for (std::int64_t r = 0; r < options.tableRows; ++r) {
        table[static_cast<std::size_t>(r) * 1024] = static_cast<float>(r);
        table[static_cast<std::size_t>(r) * 1024 + embedRowMarker] = 1.0f;
    }
    writeFloats(folder / "text_embed_table.bin", table);
    if (options.bosBeforeVoice) writeFloats(folder / "bos_before_voice.bin", std::vector<float>(1024, 0.25f));
    fs::copy_file(tokenizerModelPath(), folder / "tokenizer.model", fs::copy_options::overwrite_existing);
}

float voiceCacheValue(std::int64_t layer, std::int64_t index) {
    return static_cast<float>(layer * 1000 + index % 997);
}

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

}  // namespace vocalith::testkit::pockettts
