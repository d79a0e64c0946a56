/*
 * Converts between the text of "tts.json" and a Supertonic3Config, and names the variant of a
 * vector estimator. Control runs from load through decode: the document is parsed, both sections
 * are looked up, each number passes through one checking helper, and a final test bounds the
 * values together. A config is returned only once every check has passed, so a caller never
 * receives a partly filled one.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3Config.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

#include "Vocalith/synthesis/supertonic/Supertonic3Internal.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

using Json = nlohmann::json;

std::int64_t size(const Json& object, const char* owner, const char* key) {
    const Json& value = supertonic3_detail::requiredMember(object, owner, key);
    // Must come before the signed read: the library also counts unsigned values as integers, and
    // 9223372036854775808 would otherwise wrap to a negative number and be reported as such.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throw std::invalid_argument(std::string("\"") + owner + "." + key + "\" does not fit a 64-bit integer");
    // A number written as 44100.0 is parsed as floating point and is refused here, even though its
    // value is whole.
    if (!value.is_number_integer())
        throw std::invalid_argument(std::string("\"") + owner + "." + key + "\" is not an integer");
    const auto v = value.get<std::int64_t>();
    if (v < 1) throw std::invalid_argument(std::string("\"") + owner + "." + key + "\" must be at least 1, got " + std::to_string(v));
    return v;
}

}  // namespace

Supertonic3Config Supertonic3Config::decode(std::string_view json) {
    const Json root = supertonic3_detail::parseObjectDocument(json);
    const Json& ae = supertonic3_detail::requiredObject(root, "tts.json", "ae");
    const Json& ttl = supertonic3_detail::requiredObject(root, "tts.json", "ttl");
    Supertonic3Config config;
    config.ae.sampleRate = size(ae, "ae", "sample_rate");
    config.ae.baseChunkSize = size(ae, "ae", "base_chunk_size");
    config.ttl.chunkCompressFactor = size(ttl, "ttl", "chunk_compress_factor");
    config.ttl.latentDim = size(ttl, "ttl", "latent_dim");
    // Each factor is at least 1, so the products overflow only past a bound already passed.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    // Tests a × b without computing it. For 512 and 6, 2147483647 / 512 is 4194303, and 6 is below
    // that. The division needs a ≥ 1, which size() has ensured.
    const auto within = [&](std::int64_t a, std::int64_t b) { return a <= limit && b <= limit / a; };
    if (config.ae.sampleRate > limit || !within(config.ae.baseChunkSize, config.ttl.chunkCompressFactor) ||
        !within(config.ttl.latentDim, config.ttl.chunkCompressFactor))
        throw std::invalid_argument(
            "sizes out of range: sample_rate, base_chunk_size × chunk_compress_factor and latent_dim × "
            "chunk_compress_factor must fit a 32-bit integer");
    return config;
}

Supertonic3Config Supertonic3Config::load(const std::filesystem::path& path) {
    return decode(platform::paths::readModelFolderFile(path, "read tts.json"));
}

std::string Supertonic3Config::encode() const {
    // The ordered type keeps insertion order; plain json would sort the keys and put
    // base_chunk_size before sample_rate.
    nlohmann::ordered_json root;
    root["ae"]["sample_rate"] = ae.sampleRate;
    root["ae"]["base_chunk_size"] = ae.baseChunkSize;
    root["ttl"]["chunk_compress_factor"] = ttl.chunkCompressFactor;
    root["ttl"]["latent_dim"] = ttl.latentDim;
    return root.dump();
}

std::optional<std::string> Supertonic3VectorEstimator::variantTag() const {
    // The second test also guards the dereference below. The default estimator, aneBucketed with
    // int4, gives "ane-int4".
    if (kind_ == Kind::fp16Dynamic || !quantization_) return std::nullopt;
    return std::string(kind_ == Kind::dynamic ? "dyn-" : "ane-") + std::string(quantization_->rawValue());
}

}  // namespace vocalith
