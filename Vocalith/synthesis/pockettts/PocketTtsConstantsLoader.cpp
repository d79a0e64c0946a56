#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/paths/WholeFile.h"

namespace vocalith::PocketTtsConstantsLoader {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
// Far above any stock voice (24 layers of 512 positions are about 100 MB) or text embedding table
// (4,001 rows are 16 MB); a bound on what one file may make us hold.
constexpr std::uintmax_t fileCap = std::uintmax_t{1} << 30;

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsConstantsLoader");
    return instance;
}

struct SafetensorsTensor {
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::int64_t byteOffset = 0;  // from the start of the file
    std::int64_t byteCount = 0;
};

std::string list(const std::vector<std::int64_t>& values) { return platform::ml::describeShape(values); }

// A float file: sized from the file system, checked, then mapped, and kept mapped for as long as
// its values live: they are the file's pages, the page cache's own. Copied, a 16 MB table cost the
// kernel 4,000 fresh pages, more than the copy. The files of a pack are only ever replaced by a
// rename, which leaves a mapped file as it was.
template <class Rule>
PocketTtsFloats readFloatFile(const fs::path& path, const std::string& name, std::int64_t expected, Rule&& rule) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw LoadError::fileNotFound(name);
    const auto bytes = fs::file_size(path);  // a folder fails here, with the file system's error
    if (bytes > fileCap)
        throw fs::filesystem_error("read " + name, path, std::make_error_code(std::errc::file_too_large));
    const auto count = static_cast<std::int64_t>(bytes / 4);
    if (!rule(bytes, count)) throw LoadError::invalidSize(name, expected, count);
    auto mapped = std::make_shared<const platform::paths::MappedModelFile>(
        platform::paths::mapModelFolderFile(path, "read " + name, fileCap));
    // A file cut short since it was sized is a failed read.
    if (mapped->bytes().size() < static_cast<std::size_t>(count) * 4)
        throw fs::filesystem_error("read " + name, path, std::make_error_code(std::errc::io_error));
    // A mapping starts on a page, so its floats lie on float boundaries.
    const std::span floats(reinterpret_cast<const float*>(mapped->bytes().data()), static_cast<std::size_t>(count));
    return {std::move(mapped), floats};
}

// The few values of a small float file, held alone.
std::vector<float> valuesOf(const PocketTtsFloats& floats) { return {floats.begin(), floats.end()}; }

std::optional<std::vector<float>> loadBosBeforeVoice(const fs::path& constantsFolder) {
    const auto path = constantsFolder / "bos_before_voice.bin";
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        logger().debug(
            "PocketTTS constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill will fail until the "
            "language pack is updated");
        return std::nullopt;
    }
    return valuesOf(readFloatFile(path, "bos_before_voice", 1024,
                                  [](std::uintmax_t, std::int64_t count) { return count == 1024; }));
}

// The integer value of a JSON number within the signed 64-bit range (a fraction is cut off);
// none for anything else. Booleans count only where `booleans` says.
std::optional<std::int64_t> integerValue(const json& value, bool booleans) {
    switch (value.type()) {
        case json::value_t::boolean:
            if (booleans) return value.get<bool>() ? 1 : 0;
            return std::nullopt;
        case json::value_t::number_integer: return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(int64Max)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        case json::value_t::number_float: {
            const double d = std::trunc(value.get<double>());
            // 2^63 itself is out of range; every double below it converts exactly.
            if (!std::isfinite(d) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
            return static_cast<std::int64_t>(d);
        }
        default: return std::nullopt;
    }
}

// Tensor records of a safetensors file, checked to lie inside it. json objects keep their keys
// sorted, so entries are visited in key order.
std::map<std::string, SafetensorsTensor> readSafetensorsHeader(std::string_view bytes, const std::string& name) {
    const std::string label = name + ".safetensors: ";
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (size < 8) throw LoadError::invalidSize(label + "too small", 8, size);
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = n << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if (n > static_cast<std::uint64_t>(int64Max))
        throw LoadError::invalidSize(label + "header length " + std::to_string(n) + " exceeds Int.max", int64Max, size);
    const auto headerLength = static_cast<std::int64_t>(n);
    if (size - 8 < headerLength) throw LoadError::invalidSize(label + "header overflow", size, headerLength);

    json header;
    try {
        header = parseOutsideJson(std::string_view(bytes).substr(8, static_cast<std::size_t>(headerLength)));
    } catch (const json::exception& e) {  // parse errors, and numbers beyond a double
        throw LoadError::malformed(label + "header JSON parse failed: " + e.what());
    }
    if (!header.is_object()) throw LoadError::malformed(label + "header is not a JSON object");

    const std::int64_t dataStart = 8 + headerLength;  // at most the file size
    std::map<std::string, SafetensorsTensor> tensors;
    for (const auto& [key, entry] : header.items()) {
        if (key == "__metadata__" || !entry.is_object()) continue;
        const auto dtype = entry.find("dtype");
        const auto shape = entry.find("shape");
        const auto offsets = entry.find("data_offsets");
        if (entry.empty() || dtype == entry.end() || !dtype->is_string() || shape == entry.end() ||
            !shape->is_array() || offsets == entry.end() || !offsets->is_array() || offsets->size() != 2)
            throw LoadError::malformed(label + "malformed entry '" + key + "'");
        SafetensorsTensor tensor;
        tensor.dtype = dtype->get<std::string>();
        for (const auto& dimension : *shape) {
            const auto value = integerValue(dimension, true);
            if (!value) throw LoadError::malformed(label + "bad shape for '" + key + "'");
            tensor.shape.push_back(*value);
        }
        const auto begin = integerValue((*offsets)[0], false);
        const auto end = integerValue((*offsets)[1], false);
        if (!begin || !end) throw LoadError::malformed(label + "bad offsets for '" + key + "'");
        if (*end < *begin) throw LoadError::invalidSize(label + "negative span for '" + key + "'", *begin, *end);
        // A negative begin would place the tensor before the data section, or before the file.
        if (*begin < 0) throw LoadError::invalidSize(label + "negative offset for '" + key + "'", 0, *begin);
        const std::int64_t length = *end - *begin;  // both non-negative: no overflow
        std::int64_t start = 0, stop = 0;
        if (__builtin_add_overflow(dataStart, *begin, &start) || __builtin_add_overflow(start, length, &stop))
            stop = int64Max;  // beyond any file
        if (stop > size)
            throw LoadError::invalidSize(label + "tensor '" + key + "' overflows file", size, stop);
        tensor.byteOffset = start;
        tensor.byteCount = length;
        tensors.emplace(key, std::move(tensor));
    }
    return tensors;
}

static_assert(std::endian::native == std::endian::little, "voice files are little-endian floats, used as they are");

// The floats of each layer's cache tensor, in layer order. Where the bytes stay alive in `owner`
// (the mapping of a voice file), a tensor on float boundaries is used where it lies; otherwise the
// tensors are copied, all into one buffer.
std::vector<PocketTtsFloats> readTensorFloats(std::string_view bytes,
                                              const std::vector<const SafetensorsTensor*>& tensors,
                                              const std::shared_ptr<const void>& owner) {
    const auto inPlace = [&](const SafetensorsTensor& t) {
        return owner && reinterpret_cast<std::uintptr_t>(bytes.data() + t.byteOffset) % alignof(float) == 0;
    };
    // Fewer records than bytes, each of at most a quarter of the bytes: the sum does not overflow.
    std::size_t copied = 0;
    for (const auto* t : tensors)
        if (!inPlace(*t)) copied += static_cast<std::size_t>(t->byteCount / 4);
    std::shared_ptr<float[]> buffer;
    if (copied > 0) buffer = std::make_shared_for_overwrite<float[]>(copied);
    std::vector<PocketTtsFloats> floats;
    std::size_t used = 0;
    for (const auto* t : tensors) {
        const auto count = static_cast<std::size_t>(t->byteCount / 4);
        if (inPlace(*t)) {
            floats.emplace_back(owner, std::span(reinterpret_cast<const float*>(bytes.data() + t->byteOffset), count));
            continue;
        }
        // An empty tensor has no storage to copy to (and memcpy must not see a null pointer).
        if (count > 0) std::memcpy(buffer.get() + used, bytes.data() + t->byteOffset, count * sizeof(float));
        floats.emplace_back(buffer, std::span<const float>(buffer.get() + used, count));
        used += count;
    }
    return floats;
}

PocketTtsVoiceCacheSnapshot readVoiceCacheSnapshot(std::string_view bytes, const std::string& label,
                                                   const std::shared_ptr<const void>& owner) {
    const std::string prefix = label + ".safetensors: ";
    const auto tensors = readSafetensorsHeader(bytes, label);

    static constexpr std::string_view layersPrefix = "transformer.layers.";
    std::map<std::int64_t, std::string> caches, offsets;  // layer -> tensor name
    for (const auto& [key, tensor] : tensors) {
        if (!key.starts_with(layersPrefix)) continue;
        const std::string_view rest = std::string_view(key).substr(layersPrefix.size());
        const auto dot = rest.find('.');
        if (dot == std::string_view::npos || dot == 0) continue;
        const auto layer = synthesis::parseInteger(rest.substr(0, dot));
        if (!layer) continue;
        const auto suffix = rest.substr(dot);
        auto* target = suffix == ".self_attn/cache" ? &caches : suffix == ".self_attn/offset" ? &offsets : nullptr;
        if (!target) continue;
        // Two spellings of one number ("1" and "01"): which one would count is not for the file's
        // key order to decide.
        const auto [it, inserted] = target->emplace(*layer, key);
        if (!inserted)
            throw LoadError::malformed(prefix + "layer " + std::to_string(*layer) + " named twice ('" + it->second +
                                       "' and '" + key + "')");
    }
    if (caches.empty()) throw LoadError::invalidSize(prefix + "no transformer.layers.*.self_attn/cache entries", 1, 0);

    std::vector<std::int64_t> cacheLayers, offsetLayers;
    for (const auto& [layer, _] : caches) cacheLayers.push_back(layer);
    for (const auto& [layer, _] : offsets) offsetLayers.push_back(layer);
    if (cacheLayers != offsetLayers)
        throw LoadError::malformed(prefix + "cache/offset layer indices differ (caches: " + list(cacheLayers) +
                                   ", offsets: " + list(offsetLayers) + ")");
    for (std::size_t p = 0; p < cacheLayers.size(); ++p)
        if (cacheLayers[p] != static_cast<std::int64_t>(p))
            throw LoadError::invalidSize(prefix + "layer indices not contiguous (gap at " + std::to_string(p) + ")",
                                         static_cast<std::int64_t>(p), cacheLayers[p]);

    const auto& shape0 = tensors.at(caches.at(0)).shape;
    if (shape0.size() != 5 || shape0[0] != 2 || shape0[1] != 1 || shape0[3] != 16 || shape0[4] != 64)
        throw LoadError::malformed(prefix + "unexpected cache shape " + list(shape0));

    // Every layer is checked before any floats are taken.
    std::vector<const SafetensorsTensor*> layerTensors;
    std::vector<std::int64_t> layerOffsets;
    for (std::size_t i = 0; i < cacheLayers.size(); ++i) {
        const auto layer = static_cast<std::int64_t>(i);
        const auto& cache = tensors.at(caches.at(layer));
        if (cache.shape != shape0)
            throw LoadError::malformed(prefix + "cache shape mismatch at layer " + std::to_string(i) + " (" +
                                       list(cache.shape) + " vs " + list(shape0) + ")");
        if (cache.dtype != "F32")
            throw LoadError::malformed(prefix + "layer " + std::to_string(i) + " cache dtype " + cache.dtype +
                                       " (want F32)");
        layerTensors.push_back(&cache);
        const auto& offset = tensors.at(offsets.at(layer));
        if (offset.dtype != "I64" || offset.shape != std::vector<std::int64_t>{1})
            throw LoadError::malformed(prefix + "layer " + std::to_string(i) + " offset shape/dtype unexpected (" +
                                       list(offset.shape) + ", " + offset.dtype + ")");
        // The offset is read 8 bytes wide; fewer would read past the tensor, maybe past the file.
        if (offset.byteCount < 8)
            throw LoadError::malformed(prefix + "layer " + std::to_string(i) + " offset holds " +
                                       std::to_string(offset.byteCount) + " bytes (want 8)");
        std::uint64_t bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = bits << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(offset.byteOffset + b)]);
        layerOffsets.push_back(static_cast<std::int64_t>(bits));
    }

    auto floats = readTensorFloats(bytes, layerTensors, owner);
    PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = shape0[2];
    for (std::size_t i = 0; i < floats.size(); ++i)
        snapshot.layers.push_back({std::move(floats[i]), layerOffsets[i]});
    return snapshot;
}

}  // namespace

PocketTtsVoiceCacheSnapshot readVoiceCacheSnapshot(std::string_view bytes, const std::string& label) {
    return readVoiceCacheSnapshot(bytes, label, nullptr);
}

PocketTtsConstantsBundle load(const fs::path& languageRoot) {
    const auto constants = languageRoot / "constants_bin";
    auto bosEmbedding = valuesOf(readFloatFile(constants / "bos_emb.bin", "bos_emb", 32,
                                               [](std::uintmax_t, std::int64_t count) { return count == 32; }));
    auto table = readFloatFile(constants / "text_embed_table.bin", "text_embed_table", 1024,
                               [](std::uintmax_t bytes, std::int64_t count) { return bytes >= 4 && count % 1024 == 0; });
    const auto tokenizerPath = constants / "tokenizer.model";
    std::error_code ec;
    if (!fs::exists(tokenizerPath, ec)) throw LoadError::fileNotFound("tokenizer.model");
    const auto modelData = platform::paths::readModelFolderFile(tokenizerPath, "read tokenizer.model");
    std::optional<SentencePieceTokenizer> tokenizer;
    try {
        tokenizer.emplace(modelData);
    } catch (const std::exception& e) {
        throw LoadError::tokenizerLoadFailed(e.what());
    }
    auto bosBeforeVoice = loadBosBeforeVoice(constants);
    logger().info("Loaded PocketTTS constants from " + (languageRoot / "").parent_path().filename().string());
    return {std::move(bosEmbedding), std::move(table), std::move(*tokenizer), std::move(bosBeforeVoice)};
}

std::string sanitizedVoiceName(std::string_view name) {
    // An ASCII name's clusters are its bytes: kept without the break iterator, whose first use in a
    // process costs more than the rest of a voice's load.
    if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string kept;
        for (const char c : name)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') kept += c;
        return kept;
    }
    // By grapheme cluster, so that a letter written with a combining accent stays whole.
    const auto text = synthesis::fromUtf8(name);
    icu::UnicodeString kept;
    for (const auto& [start, end] : synthesis::graphemes(text)) {
        const UChar32 first = text.char32At(start);
        if (synthesis::isLetter(first) || synthesis::isNumeric(first) || first == '_')
            kept.append(text, start, end - start);
    }
    return synthesis::toUtf8(kept);
}

PocketTtsVoiceData loadVoice(std::string_view name, const fs::path& languageRoot) {
    const auto sanitized = sanitizedVoiceName(name);
    if (sanitized.empty()) throw LoadError::fileNotFound("invalid voice name: " + std::string(name));
    const auto file = sanitized + ".safetensors";
    const auto path = languageRoot / "constants_bin" / fs::path(std::u8string(file.begin(), file.end()));
    std::error_code ec;
    if (!fs::exists(path, ec)) throw LoadError::fileNotFound(file);
    // Mapped and kept mapped, as a float file is (readFloatFile): the layers are the file's pages,
    // of which only the header's are touched here.
    const auto mapped = std::make_shared<const platform::paths::MappedModelFile>(
        platform::paths::mapModelFolderFile(path, "read voice " + file, fileCap));
    auto snapshot = readVoiceCacheSnapshot(
        std::string_view(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->bytes().size()), sanitized,
        mapped);
    logger().info("Loaded PocketTTS voice '" + sanitized + "' from safetensors (" +
                  std::to_string(snapshot.layers.size()) + " layers, seq=" + std::to_string(snapshot.cacheSeqLen) +
                  ")");
    return {{}, 0, std::move(snapshot)};
}

}  // namespace vocalith::PocketTtsConstantsLoader
