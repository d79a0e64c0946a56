/*
 * Reads a voice pack of fixed size from a raw float file or from JSON and hands out the style row
 * that fits a token count. Both ways of loading end in the constructor, whose count check lets the
 * slicing compute offsets without testing the storage size again. The row for r tokens sits at
 * index r - 1, and its two halves are returned in swapped order, the second one first.
 */
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"

namespace vocalith {

// load() reads file bytes straight into floats and binaryData() copies them out again, with no
// byte swap on either side.
static_assert(std::endian::native == std::endian::little, "voice packs are stored little-endian");

namespace {

// IEEE rounding to single precision without the undefined cast of an out-of-range double: values
// from FLT_MAX plus half its spacing on round to infinity, those below it to FLT_MAX.
float toFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Floats just under the largest one are 2^104 apart, so half a step is 2^103. The sum is
    // exactly 2^128 - 2^103, and a value at that midpoint goes to infinity, hence the >= below.
    constexpr double roundsToInfinity = largest + 0x1p103;
    const double magnitude = std::fabs(value);
    if (magnitude <= largest || std::isnan(value)) return static_cast<float>(value);
    const float result = magnitude >= roundsToInfinity ? std::numeric_limits<float>::infinity()
                                                       : std::numeric_limits<float>::max();
    return value < 0 ? -result : result;
}

}  // namespace

KokoroAneVoicePack::KokoroAneVoicePack(std::vector<float> storage) : storage_(std::move(storage)) {
    if (static_cast<std::int64_t>(storage_.size()) != elementCount)
        throw KokoroAneError::invalidVoicePack("expected " + std::to_string(elementCount) + " fp32 elements, got " +
                                               std::to_string(storage_.size()));
}

KokoroAneVoicePack KokoroAneVoicePack::load(const std::filesystem::path& file) {
    std::error_code ec;
    // exists() also returns false when the path cannot be examined, so that case is reported as
    // missing too.
    if (!std::filesystem::exists(file, ec)) throw KokoroAneError::voicePackMissing(file);
    // The size decides before anything is read, so a huge file is refused without reading it.
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec) throw std::filesystem::filesystem_error("cannot read voice pack", file, ec);
    if (bytes % sizeof(float) != 0)
        throw KokoroAneError::invalidVoicePack("file size " + std::to_string(bytes) +
                                               " is not a multiple of sizeof(Float)=" + std::to_string(sizeof(float)));
    const auto count = bytes / sizeof(float);
    if (count != static_cast<std::uint64_t>(elementCount))
        throw KokoroAneError::invalidVoicePack("expected " + std::to_string(elementCount) + " fp32 elements, got " +
                                               std::to_string(count));
    std::vector<float> storage(count);
    std::ifstream in(file, std::ios::binary);
    // A file that shrank after the size check ends up here as a short read. The stream may leave
    // errno at 0, and EIO then keeps the error from reading as success.
    if (!in || !in.read(reinterpret_cast<char*>(storage.data()), static_cast<std::streamsize>(bytes)))
        throw std::filesystem::filesystem_error("cannot read voice pack", file,
                                                std::error_code(errno ? errno : EIO, std::generic_category()));
    return KokoroAneVoicePack(std::move(storage));
}

KokoroAneVoicePack KokoroAneVoicePack::loadJSON(std::string_view json) {
    const auto document = parseOutsideJson(json);
    if (!document.is_object()) throw KokoroAneError::invalidVoicePack("JSON voice pack is not an object");
    std::vector<float> storage;
    storage.reserve(static_cast<std::size_t>(elementCount));
    // Rows are looked up by the keys "1" up to the row count, so their order in the document does
    // not matter and other keys are ignored.
    for (std::int64_t n = 1; n <= rows; ++n) {
        const auto row = document.find(std::to_string(n));
        const bool good = row != document.end() && row->is_array() && row->size() == rowLength &&
                          std::all_of(row->begin(), row->end(), [](const nlohmann::json& v) { return v.is_number(); });
        if (!good)
            throw KokoroAneError::invalidVoicePack("JSON voice pack row " + std::to_string(n) + " missing or not " +
                                                   std::to_string(rowLength) + " numbers");
        for (const auto& value : *row) storage.push_back(toFloat(value.get<double>()));
    }
    return KokoroAneVoicePack(std::move(storage));
}

std::vector<std::uint8_t> KokoroAneVoicePack::binaryData() const {
    std::vector<std::uint8_t> bytes(storage_.size() * sizeof(float));
    std::memcpy(bytes.data(), storage_.data(), bytes.size());
    return bytes;
}

KokoroAneVoicePack::Slice KokoroAneVoicePack::slice(std::int64_t tokenCount) const {
    // Counts outside the table use the nearest row: 0 and 1 both give index 0, and a count above
    // rows gives the last one.
    const std::int64_t row = std::clamp<std::int64_t>(tokenCount, 1, rows) - 1;
    const float* start = storage_.data() + row * rowLength;
    return {std::vector<float>(start + halfLength, start + rowLength), std::vector<float>(start, start + halfLength)};
}

}  // namespace vocalith
