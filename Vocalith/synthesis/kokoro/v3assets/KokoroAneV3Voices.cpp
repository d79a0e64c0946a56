// Voice files of a v3 language folder: a valid local copy is taken as it is, anything else is
// fetched from the base revision (English voices in their JSON form, converted) into "voices/".

#include <cfloat>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/AssetFiles.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"

namespace vocalith::KokoroAneV3Assets {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// The same error class as in the other decoders, so text that is no voice at all differs by type
// from a voice with a bad row, which gives a KokoroAneError.
[[noreturn]] void notDecodable(const std::string& what) { throw Json::type_error::create(302, what, nullptr); }

struct VoiceLanguage {
    std::string_view name;
    // Languages with two prefixes fill the remaining places with empty text, which validateVoice
    // has to skip.
    std::array<std::string_view, 4> prefixes;
};

VoiceLanguage voiceLanguage(KokoroAneVariant variant) {
    switch (variant) {
        case KokoroAneVariant::english: return {"english", {"af_", "am_", "bf_", "bm_"}};
        case KokoroAneVariant::mandarin: return {"mandarin", {"zf_", "zm_", "", ""}};
        case KokoroAneVariant::japanese: return {"japanese", {"jf_", "jm_", "", ""}};
        default: throw KokoroAneError::invalidVoicePack("Unsupported ANE-v3 language");
    }
}

std::string repositoryPath(std::string_view name, KokoroAneVariant variant) {
    const std::string n(name);
    switch (variant) {
        // The ending chosen here also decides in ensureVoice whether the download is converted
        // from JSON.
        case KokoroAneVariant::english: return n == "af_heart" ? "ANE/" + n + ".bin" : "voices/" + n + ".json";
        case KokoroAneVariant::mandarin: return "ANE-zh/voices/" + n + ".bin";
        default: return "ANE-ja/voices/" + n + ".bin";
    }
}

bool validFile(const fs::path& file) {
    auto mapped = MappedFile::open(file);
    return mapped && isValidVoiceData(mapped->bytes());
}

}  // namespace

void validateVoice(std::string_view name, KokoroAneVariant variant) {
    const VoiceLanguage language = voiceLanguage(variant);
    bool prefixed = false;
    // Without the test for empty, the filler entries would match any name and each voice would
    // pass for Mandarin and Japanese.
    for (auto prefix : language.prefixes) prefixed = prefixed || (!prefix.empty() && name.substr(0, prefix.size()) == prefix);
    bool plain = true;
    // The name becomes part of a file path and an address, and this rule keeps slashes and dots
    // out of it. "zf_001" passes for Mandarin, "af_Heart" fails for English.
    for (unsigned char c : name) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!prefixed || !plain)
        throw KokoroAneError::invalidVoicePack("Voice '" + std::string(name) + "' does not belong to " +
                                               std::string(language.name));
}

bool isValidVoiceData(std::span<const std::byte> bytes) {
    if (bytes.size() != voiceByteCount) return false;
    // The length test above guarantees a multiple of 4, so the last read ends exactly at the end
    // of the data.
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        std::uint32_t bits;
        std::memcpy(&bits, bytes.data() + at, 4);
        // A float with all exponent bits set is an infinity or a NaN. 1.0f has the bits 0x3F800000
        // and passes.
        if ((bits & 0x7F800000u) == 0x7F800000u) return false;
    }
    return true;
}

bool isValidVoiceData(std::string_view bytes) {
    return isValidVoiceData(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

std::string binaryVoice(std::string_view jsonRows) {
    // Decoded as text keys to arrays of 32-bit floats: every value of the object must be such an
    // array, and a number beyond the float range does not decode.
    const Json j = parseOutsideJson(jsonRows);
    if (!j.is_object()) notDecodable("a JSON voice must be an object of rows");
    // Goes through all rows, including those whose keys lie outside 1 to 510 and are not used
    // below.
    for (const auto& [key, row] : j.items()) {
        if (!row.is_array()) notDecodable("row \"" + key + "\" is not an array");
        for (const auto& v : row) {
            if (!v.is_number()) notDecodable("row \"" + key + "\" holds a value that is not a number");
            // Written as a negated comparison so that a NaN, which compares false with everything,
            // is refused too.
            if (!(std::fabs(v.get<double>()) <= FLT_MAX))
                notDecodable("row \"" + key + "\" holds a number that does not fit in a float");
        }
    }
    std::string out;
    out.reserve(voiceByteCount);
    // Rows are looked up by number because the object is sorted by text, where "10" comes before
    // "2". The output has to follow the numeric order.
    for (std::size_t n = 1; n <= voiceRows; ++n) {
        const auto it = j.find(std::to_string(n));
        bool good = it != j.end() && it->size() == voiceRowWidth;
        if (good) {
            for (const auto& v : *it) {
                const float f = static_cast<float>(v.get<double>());
                if (!std::isfinite(f)) {
                    good = false;
                    break;
                }
                // Appends the 4 bytes of the float in the machine's own order. 510 rows of 256
                // values give 522240 bytes, the length isValidVoiceData expects.
                out.append(reinterpret_cast<const char*>(&f), sizeof f);
            }
        }
        if (!good) throw KokoroAneError::invalidVoicePack("Invalid English voice row " + std::to_string(n));
    }
    return out;
}

fs::path ensureVoice(std::string_view name, KokoroAneVariant variant, const fs::path& languageFolder,
                     std::stop_token stop) {
    return ensureVoice(name, variant, languageFolder, FetchContext{}, std::move(stop));
}

fs::path ensureVoice(std::string_view name, KokoroAneVariant variant, const fs::path& languageFolder,
                     const FetchContext& context, std::stop_token stop) {
    // Comes first, since the name is joined to folder paths right below.
    validateVoice(name, variant);
    const std::string file = std::string(name) + ".bin";
    const fs::path top = languageFolder / file;
    // Voices that the manifest lists at the top level are preferred over fetched ones in
    // "voices/". A damaged top-level copy is passed over here and not replaced.
    if (validFile(top)) return top;
    const fs::path kept = languageFolder / "voices" / file;
    if (validFile(kept)) return kept;

    const std::string path = repositoryPath(name, variant);
    std::string bytes = fetchAsset(path, context.pins.baseRevision, context, std::move(stop));
    if (path.ends_with(".json")) bytes = binaryVoice(bytes);
    // Checks the final bytes, whether downloaded as they are or converted, so a refused voice is
    // not written and the next call fetches it again.
    if (!isValidVoiceData(bytes)) throw KokoroAneError::invalidVoicePack("Invalid downloaded voice size");
    writeAssetFile(kept, bytes);
    return kept;
}

}  // namespace vocalith::KokoroAneV3Assets
