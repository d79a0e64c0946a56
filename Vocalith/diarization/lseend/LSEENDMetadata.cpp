/*
 * Turns the model's JSON configuration into a geometry record and back. decode parses the text,
 * brings the keys to one spelling and reads each field through Decoder, which checks only type and
 * numeric range. Whether the numbers make a usable geometry is judged by validate, which callers
 * must run before sizing buffers from the record. It bounds the single fields first and the tensor
 * sizes built from them second.
 */
#include "Vocalith/diarization/lseend/LSEENDMetadata.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "platform/core/Error.h"

namespace vocalith {

namespace {

constexpr std::int64_t corruptData = 4864;  // Cocoa's coder-read-corrupt code
constexpr std::int64_t valueNotFound = 4865;
// 16,777,216 values, which is 64 MiB as float32.
constexpr std::int64_t maxTensorValues = std::int64_t{1} << 24;

platform::Error decodingError(std::int64_t code, std::string text) {
    return platform::Error(std::string(platform::domains::cocoa), code, std::move(text));
}

// chunk_size -> chunkSize: each underscore goes and the letter after it is upper-cased.
std::string fieldName(const std::string& key) {
    std::string out;
    bool upper = false;
    for (const char c : key) {
        // A leading underscore is kept because out is still empty; later ones are dropped, even
        // doubled or trailing. So enc_n_layers becomes encNLayers, and chunkSize passes through
        // unchanged.
        if (c == '_' && !out.empty()) {
            upper = true;
            continue;
        }
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper = false;
    }
    return out;
}

// Holds pointers into the parsed document, so it must not outlive that document.
struct Decoder {
    std::map<std::string, const nlohmann::json*> values;

    const nlohmann::json& at(const char* name) const {
        const auto it = values.find(name);
        if (it == values.end()) throw decodingError(valueNotFound, std::string("No value associated with key ") + name);
        return *it->second;
    }
    int integer(const char* name) const {
        const auto& v = at(name);
        // A number written as 10.0 is a float to the parser and is refused here, as are strings
        // and booleans.
        if (!v.is_number_integer()) {
            throw decodingError(corruptData, std::string("Expected to decode Int for key ") + name);
        }
        // Unsigned values are compared as unsigned: 18446744073709551615 read as int64 would turn
        // into -1 and slip through the signed test. 3000000000 is refused because it exceeds
        // 2147483647.
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                   : (v.get<std::int64_t>() > std::numeric_limits<int>::max() ||
                                      v.get<std::int64_t>() < std::numeric_limits<int>::min())) {
            throw decodingError(corruptData, std::string("Number does not fit in Int for key ") + name);
        }
        return static_cast<int>(v.get<std::int64_t>());
    }
    float real(const char* name) const {
        const auto& v = at(name);
        // Integers are accepted too, so a duration written as 1 decodes to 1.0.
        if (!v.is_number()) throw decodingError(corruptData, std::string("Expected to decode Float for key ") + name);
        const double d = v.get<double>();
        // The range is tested as double before narrowing, since converting something like 1e39 to
        // float is undefined.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            throw decodingError(corruptData, std::string("Number does not fit in Float for key ") + name);
        }
        return static_cast<float>(d);
    }
};

// Both ends are allowed values.
void requireRange(const char* field, std::int64_t value, std::int64_t low, std::int64_t high) {
    if (value < low || value > high) {
        throw LSEENDError::initializationFailed("Unsupported LS-EEND metadata: " + std::string(field) + " is " +
                                                std::to_string(value) + ", expected " + std::to_string(low) + " to " +
                                                std::to_string(high));
    }
}

// A size exactly at the limit passes.
void requireSize(const char* what, std::int64_t values, std::int64_t limit) {
    if (values > limit) {
        throw LSEENDError::initializationFailed("Unsupported LS-EEND metadata: " + std::string(what) + " would hold " +
                                                std::to_string(values) + " values, at most " + std::to_string(limit));
    }
}

}  // namespace

int LSEENDMetadata::nFFT() const {
    // Doubles from 1, so 400 gives 512, and 512 stays 512. The second loop condition keeps the
    // shift from overflowing int for huge values; validate limits winLength to 16384.
    int n = 1;
    while (n < winLength && n < (1 << 30)) n <<= 1;
    return n;
}

// Stops at the first field out of bounds. The order matters: some limits use earlier fields, and
// the products below rely on every factor being bounded.
void LSEENDMetadata::validate() const {
    requireRange("chunkSize", chunkSize, 1, 1000);
    // The isfinite test is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(frameDurationSeconds) || frameDurationSeconds <= 0.0f || frameDurationSeconds > 60.0f) {
        throw LSEENDError::initializationFailed("Unsupported LS-EEND metadata: frameDurationSeconds is " +
                                                std::to_string(frameDurationSeconds) + ", expected above 0 up to 60");
    }
    requireRange("maxSpeakers", maxSpeakers, 1, 64);
    requireRange("sampleRate", sampleRate, 1, 192000);
    requireRange("maxNspks", maxNspks, 1, 64);
    requireRange("hopLength", hopLength, 1, 16000);
    requireRange("winLength", winLength, 1, 16384);
    requireRange("nMels", nMels, 1, 512);
    requireRange("contextSize", contextSize, 0, 1000);
    // contextSize 7 allows at most 8, and contextSize 0 only 1. contextSize is checked first, so
    // adding 1 cannot overflow.
    requireRange("subsampling", subsampling, 1, std::min(100, contextSize + 1));
    requireRange("convDelay", convDelay, 0, 1000);
    requireRange("nUnits", nUnits, 1, 4096);
    // Keeping nHeads at or below nUnits makes headDim at least 1.
    requireRange("nHeads", nHeads, 1, nUnits);
    requireRange("encNLayers", encNLayers, 1, 64);
    requireRange("decNLayers", decNLayers, 1, 64);
    requireRange("convKernelSize", convKernelSize, 1, 1024);
    // Every factor is bounded above, so none of these products overflows.
    const std::int64_t head = headDim();
    // The first factor is widened so the whole product is computed in 64 bits. Four layers, four
    // heads and 256 units give a head size of 64 and 4 × 4 × 64 × 64 = 65536 values.
    requireSize("enc_kv", std::int64_t{encNLayers} * nHeads * head * head, maxTensorValues);
    requireSize("dec_kv", std::int64_t{decNLayers} * maxNspks * nHeads * head * head, maxTensorValues);
    requireSize("enc_conv_cache", std::int64_t{encNLayers} * convKernelSize * nUnits, maxTensorValues);
    requireSize("cnn_window", std::int64_t{nUnits} * 2 * convDelay, maxTensorValues);
    // The single bounds alone would allow 101901 frames of 512 mels, about 52 million values, so
    // the product needs its own limit.
    requireSize("features", std::int64_t{melFrames()} * nMels, maxTensorValues);
    requireSize("one step's audio", std::int64_t{hopLength} * subsampling * chunkSize, maxTensorValues);
}

LSEENDMetadata LSEENDMetadata::decode(std::string_view json) {
    // The last argument makes the parser return a discarded value on bad text instead of throwing
    // its own exception type.
    const auto document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_discarded()) throw decodingError(corruptData, "The given data was not valid JSON.");
    if (!document.is_object()) throw decodingError(corruptData, "Expected to decode a dictionary");
    Decoder d;
    // Unknown keys are stored but never read. If both spellings of a field occur, the snake case
    // one wins: the document iterates in sorted order, and an underscore sorts after capital
    // letters.
    for (const auto& [key, value] : document.items()) d.values[fieldName(key)] = &value;
    LSEENDMetadata m;
    // Fields are read in this order, so with several bad ones the error names the first.
    m.chunkSize = d.integer("chunkSize");
    m.frameDurationSeconds = d.real("frameDurationSeconds");
    m.maxSpeakers = d.integer("maxSpeakers");
    m.sampleRate = d.integer("sampleRate");
    m.maxNspks = d.integer("maxNspks");
    m.hopLength = d.integer("hopLength");
    m.winLength = d.integer("winLength");
    m.nMels = d.integer("nMels");
    m.contextSize = d.integer("contextSize");
    m.subsampling = d.integer("subsampling");
    m.convDelay = d.integer("convDelay");
    m.nUnits = d.integer("nUnits");
    m.nHeads = d.integer("nHeads");
    m.encNLayers = d.integer("encNLayers");
    m.decNLayers = d.integer("decNLayers");
    m.convKernelSize = d.integer("convKernelSize");
    return m;
}

nlohmann::json LSEENDMetadata::toJson() const {
    // Pairs that each start with a string make nlohmann build an object, not an array. decode
    // accepts these keys as they are.
    return {{"chunkSize", chunkSize},       {"frameDurationSeconds", frameDurationSeconds},
            {"maxSpeakers", maxSpeakers},   {"sampleRate", sampleRate},
            {"maxNspks", maxNspks},         {"hopLength", hopLength},
            {"winLength", winLength},       {"nMels", nMels},
            {"contextSize", contextSize},   {"subsampling", subsampling},
            {"convDelay", convDelay},       {"nUnits", nUnits},
            {"nHeads", nHeads},             {"encNLayers", encNLayers},
            {"decNLayers", decNLayers},     {"convKernelSize", convKernelSize}};
}

}  // namespace vocalith
