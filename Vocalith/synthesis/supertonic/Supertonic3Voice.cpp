/*
 * Resolves stock voice names and turns voice style files into the flat arrays the synthesizer
 * consumes. Loading runs in stages: the bytes are read, decoded into nested tensors under strict
 * type checks, compared by their stated dims with the fixed shapes, and flattened. The helpers
 * that decode a component report bad input as std::invalid_argument naming the key, and load turns
 * such failures into a Supertonic3Error that carries the path. Encoding writes the same keys back,
 * so a decoded style survives a round trip.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Internal.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

std::optional<Supertonic3Voice> Supertonic3Voice::fromName(std::string_view name) {
    // The raw values are ASCII, and no character outside ASCII upper-cases to one of their
    // letters alone, so ASCII upper-casing decides the same as full case mapping.
    std::string upper(name);
    // Digits and the bytes of multi-byte characters pass through unchanged, and the locale plays
    // no part.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return fromRawValue(upper);
}

std::string Supertonic3Voice::fileName() const { return "voice_styles/" + std::string(rawValue()) + ".json"; }

namespace {

using Json = nlohmann::json;

// `where` is the dotted key, such as "style_ttl.data", and serves the messages alone. The number
// is read as a double first, because converting an out-of-range double to float is undefined.
float floatValue(const Json& value, const std::string& where) {
    if (!value.is_number()) throw std::invalid_argument("\"" + where + "\" holds a value that is not a number");
    const double v = value.get<double>();
    // The negated comparison makes a NaN fail as well. 1e39 is refused, the largest float being
    // about 3.4e38; a tiny value passes and may round to zero.
    if (!(std::fabs(v) <= double(std::numeric_limits<float>::max())))
        throw std::invalid_argument("\"" + where + "\" holds a number that does not fit a 32-bit float");
    return static_cast<float>(v);
}

// The references point into `root`, while the returned component owns copies and may outlive the
// document.
Supertonic3VoiceStyleData::Component component(const Json& root, const char* key) {
    const Json& value = supertonic3_detail::requiredObject(root, "voice style", key);
    const std::string owner(key);
    Supertonic3VoiceStyleData::Component c;
    const Json& data = supertonic3_detail::requiredMember(value, owner, "data");
    const Json& dims = supertonic3_detail::requiredMember(value, owner, "dims");
    const Json& type = supertonic3_detail::requiredMember(value, owner, "type");
    const std::string dataName = owner + ".data";
    if (!data.is_array()) throw std::invalid_argument("\"" + dataName + "\" is not an array");
    c.data.reserve(data.size());
    // Rows may differ in length, and nothing here compares the data with "dims".
    for (const Json& plane : data) {
        if (!plane.is_array()) throw std::invalid_argument("\"" + dataName + "\" is not an array of arrays of arrays");
        auto& planeOut = c.data.emplace_back();
        planeOut.reserve(plane.size());
        for (const Json& row : plane) {
            if (!row.is_array()) throw std::invalid_argument("\"" + dataName + "\" is not an array of arrays of arrays");
            auto& rowOut = planeOut.emplace_back();
            rowOut.reserve(row.size());
            for (const Json& x : row) rowOut.push_back(floatValue(x, dataName));
        }
    }
    if (!dims.is_array()) throw std::invalid_argument("\"" + owner + ".dims\" is not an array");
    for (const Json& d : dims) {
        // is_number_integer also holds for unsigned values, and one above the signed maximum would
        // wrap: 18446744073709551615 would be stored as -1. Zero and negative dimensions pass here
        // and are stopped by the shape comparison in load.
        if (!d.is_number_integer() ||
            (d.is_number_unsigned() && d.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
            throw std::invalid_argument("\"" + owner + ".dims\" holds a value that is not a 64-bit integer");
        c.dims.push_back(d.get<std::int64_t>());
    }
    if (!type.is_string()) throw std::invalid_argument("\"" + owner + ".type\" is not a string");
    c.type = type.get<std::string>();
    return c;
}

// dump writes enough digits for each widened float to read back as the same double, so decode
// returns equal floats.
nlohmann::ordered_json encodeComponent(const Supertonic3VoiceStyleData::Component& c) {
    nlohmann::ordered_json out;
    out["data"] = c.data;
    out["dims"] = c.dims;
    out["type"] = c.type;
    return out;
}

// The first pass only counts, so that the second appends without reallocating. With rows of 256,
// element [0][1][1] lands at index 256 + 1 = 257.
std::vector<float> flatten(const std::vector<std::vector<std::vector<float>>>& data) {
    std::size_t count = 0;
    for (const auto& plane : data)
        for (const auto& row : plane) count += row.size();
    std::vector<float> values;
    values.reserve(count);
    for (const auto& plane : data)
        for (const auto& row : plane) values.insert(values.end(), row.begin(), row.end());
    return values;
}

}  // namespace

Supertonic3VoiceStyleData Supertonic3VoiceStyleData::decode(std::string_view json) {
    const Json root = supertonic3_detail::parseObjectDocument(json);
    Supertonic3VoiceStyleData style;
    style.styleTtl = component(root, "style_ttl");
    style.styleDp = component(root, "style_dp");
    return style;
}

std::string Supertonic3VoiceStyleData::encode() const {
    // ordered_json keeps insertion order; the plain json type sorts its keys and would put
    // "style_dp" first.
    nlohmann::ordered_json root;
    root["style_ttl"] = encodeComponent(styleTtl);
    root["style_dp"] = encodeComponent(styleDp);
    return root.dump();
}

Supertonic3VoiceStyle Supertonic3VoiceStyle::load(const std::filesystem::path& from) {
    namespace C = Supertonic3Constants;
    const std::string path = from.string();
    std::string bytes;
    // Reading and decoding have separate handlers so that only a decoding failure carries the
    // "decode: " prefix.
    try {
        bytes = platform::paths::readModelFolderFile(from, "read voice style");
    } catch (const std::exception& e) {
        throw Supertonic3Error::voiceStyleLoadFailed(path, e.what());
    }
    Supertonic3VoiceStyleData data;
    try {
        data = Supertonic3VoiceStyleData::decode(bytes);
    } catch (const std::exception& e) {
        throw Supertonic3Error::voiceStyleLoadFailed(path, std::string("decode: ") + e.what());
    }
    const std::vector<std::int64_t> ttlShape{1, C::ttlStyleTokens, C::ttlStyleDim};
    const std::vector<std::int64_t> dpShape{1, C::dpStyleTokens, C::dpStyleDim};
    // The whole list is compared, rank included, so [50, 256] fails against [1, 50, 256].
    if (data.styleTtl.dims != ttlShape)
        throw Supertonic3Error::voiceStyleShapeMismatch("style_ttl", ttlShape, data.styleTtl.dims);
    if (data.styleDp.dims != dpShape)
        throw Supertonic3Error::voiceStyleShapeMismatch("style_dp", dpShape, data.styleDp.dims);
    Supertonic3VoiceStyle style;
    style.ttlValues = flatten(data.styleTtl.data);
    // Moving is fine only after both shape checks, whose errors still need the dims.
    style.ttlDims = std::move(data.styleTtl.dims);
    style.dpValues = flatten(data.styleDp.data);
    style.dpDims = std::move(data.styleDp.dims);
    style.name = from.filename().replace_extension().string();
    return style;
}

}  // namespace vocalith
