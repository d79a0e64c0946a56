/*
 * Assembles the model set from two ModelHub loads and one JSON file. load() fetches three models
 * with the chosen compute units, the fbank model separately on the CPU, and finally the PLDA psi
 * vector, which is stored as Base64 text holding 32-bit floats. A missing model or unusable psi
 * data throws, so a caller gets a complete set or none.
 */
#include "Vocalith/diarization/offline/OfflineDiarizerModels.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLModel;

namespace {

constexpr const char* kParametersFile = "plda-parameters.json";

std::string unitsName(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly: return ".cpuOnly";
        case MLComputeUnits::cpuAndGPU: return ".cpuAndGPU";
        case MLComputeUnits::all: return ".all";
        case MLComputeUnits::cpuAndNeuralEngine: return ".cpuAndNeuralEngine";
    }
    // Reached for a value outside the listed enumerators; the text goes into the log alone.
    return ".unknown";
}

// Standard alphabet; characters outside it are skipped, padding only at the end. Nothing for
// text that is not Base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    // Four characters carry three bytes. This is a capacity hint, so the rounding does no harm.
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0, symbols = 0, padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = value(c);
        // Skipped characters such as line breaks are allowed even after the padding, because this
        // test comes before the one for data after padding.
        if (v < 0) continue;
        if (padding > 0) return std::nullopt;  // data after padding
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            // Emits the top 8 bits and keeps the rest: after two symbols 12 bits are held, one
            // byte goes out and 4 bits stay. The mask drops the used bits, so the buffer holds at
            // most 12 bits and cannot overflow.
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    const int tail = symbols % 4;
    // One leftover symbol has 6 bits, too few for a byte. Padding may be absent, but if present it
    // must complete the group of four: "AACAPw==" has 6 symbols, tail 2 and padding 2, and passes.
    // Empty text passes too and gives no bytes.
    if (tail == 1 || padding > 2 || (padding > 0 && (tail + padding) % 4 != 0)) return std::nullopt;
    return out;
}

std::shared_ptr<MLModel> take(const std::map<std::string, std::shared_ptr<MLModel>>& models, std::string_view file,
                              std::string_view name) {
    const auto it = models.find(std::string(file));
    // An absent entry and a null pointer are treated alike. The lookup uses the file name, the
    // error the model name.
    if (it == models.end() || !it->second) throw OfflineDiarizationError::modelNotLoaded(std::string(name));
    return it->second;
}

}  // namespace

fs::path OfflineDiarizerModels::defaultModelsDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory(); }

std::vector<double> OfflineDiarizerModels::parsePldaPsi(std::string_view json) {
    // Malformed JSON throws the JSON library's own parse error; valid JSON of the wrong shape
    // throws OfflineDiarizationError. Both derive from std::exception, which is what
    // prepareModels() catches.
    const auto document = nlohmann::json::parse(json);
    const auto failed = [] { return OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters"); };
    if (!document.is_object()) throw failed();
    const auto tensors = document.find("tensors");
    if (tensors == document.end() || !tensors->is_object()) throw failed();
    const auto psi = tensors->find("psi");
    if (psi == tensors->end() || !psi->is_object()) throw failed();
    const auto data = psi->find("data_base64");
    if (data == psi->end() || !data->is_string()) throw failed();
    const auto bytes = decodeBase64(data->get_ref<const std::string&>());
    if (!bytes) throw failed();
    if (bytes->size() < 4) throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");
    // Whole floats count; 10 bytes give 2 values.
    std::vector<double> values(bytes->size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t* b = bytes->data() + 4 * i;
        // Puts the bytes together as little-endian whatever the host's byte order: 00 00 80 3F
        // becomes 0x3F800000, which is 1.0.
        const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                   std::uint32_t(b[3]) << 24;
        float f;
        // memcpy reinterprets the bits without breaking the aliasing rules, and widening to double
        // is exact.
        std::memcpy(&f, &bits, sizeof f);
        values[i] = f;
    }
    return values;
}

std::vector<double> OfflineDiarizerModels::loadPldaPsi(const fs::path& directory) {
    const std::array<fs::path, 4> places{directory / kParametersFile,
                                         directory / "speaker-diarization" / kParametersFile,
                                         directory / "speaker-diarization-coreml" / kParametersFile,
                                         directory / "speaker-diarization-offline" / kParametersFile};
    for (const auto& file : places) {
        std::error_code ec;
        if (!fs::exists(file, ec)) continue;
        // The first file that exists decides. If it cannot be read or parsed, the error goes to
        // the caller and later places are not tried.
        return parsePldaPsi(platform::paths::readModelFolderFile(file, "read PLDA parameters"));
    }
    throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " + directory.string());
}

OfflineDiarizerModels OfflineDiarizerModels::load(const std::optional<fs::path>& directory,
                                                  const std::optional<platform::ml::MLModelConfiguration>& configuration,
                                                  const DownloadProgressHandler& progressHandler) {
    namespace names = ModelNames::OfflineDiarizer;
    const fs::path base = directory ? *directory : defaultModelsDirectory();
    const AppLogger logger("OfflineDiarizerModels");
    logger.info("Loading offline diarization models from " + base.string());
    const auto start = std::chrono::steady_clock::now();
    // Of the configuration, load() uses just the compute units.
    const MLComputeUnits units = configuration ? configuration->computeUnits : MLComputeUnits::all;

    // The cache applies its recovery policy (and logs the host report once) inside each load.
    const DownloadConfig download{};
    const auto main = ModelHub::loadModels(
        Repo::diarizer,
        {std::string(names::segmentationFile), std::string(names::embeddingFile), std::string(names::pldaRhoFile)},
        base, units, std::string("offline"), download, progressHandler);
    OfflineDiarizerModels models;
    models.segmentationModel = take(main, names::segmentationFile, names::segmentation);
    models.embeddingModel = take(main, names::embeddingFile, names::embedding);
    models.pldaRhoModel = take(main, names::pldaRhoFile, names::pldaRho);
    // A separate call because one call applies one compute unit setting to its whole list; this
    // model stays on the CPU whatever the configuration says. The progress handler is given to
    // both calls.
    const auto fbank = ModelHub::loadModels(Repo::diarizer, {std::string(names::fbankFile)}, base,
                                            MLComputeUnits::cpuOnly, std::string("offline"), download, progressHandler);
    models.fbankModel = take(fbank, names::fbankFile, names::fbank);
    models.pldaPsi = loadPldaPsi(base);
    // Measured from before the first ModelHub call, so it covers any download, the loading and the
    // psi parsing as well as compilation.
    models.compilationDuration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    logger.info("Offline diarization models ready (compile: " + fixedDecimalText(models.compilationDuration, 3) +
                "s, computeUnits: segmentation/embedding/plda=" + unitsName(units) + ", fbank=.cpuOnly)");
    return models;
}

}  // namespace vocalith
