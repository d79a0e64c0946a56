/*
 * Gathers tensors in memory and serializes them as a safetensors file: an 8-byte length, a JSON
 * header, then the tensor data. The typed methods turn their values into bytes and hand them to
 * raw(), which stores them in call order. The header's offsets and the data are both produced by
 * walking that one list, so they agree only as long as both keep its order. The free functions
 * take any header text as it is and do the final assembly for the class too.
 */
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {
namespace {

// Copies the values in the host's byte order, which matches the format on little-endian machines.
// An empty span may have a null data pointer, hence the check before memcpy.
template <class T>
std::string bytesOf(std::span<const T> values) {
    std::string out(values.size() * sizeof(T), '\0');
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

}  // namespace

SafetensorsWriter& SafetensorsWriter::f32(const std::string& name, std::vector<std::int64_t> shape,
                                          std::span<const float> values) {
    return raw(name, "F32", std::move(shape), bytesOf(values));
}

SafetensorsWriter& SafetensorsWriter::f16(const std::string& name, std::vector<std::int64_t> shape,
                                          std::span<const float> values) {
    // The temporary halves may go at the end of the call because raw() copies the bytes.
    std::vector<platform::ml::Float16> halves(values.size());
    platform::ml::convertFloatToHalf(values.data(), halves.data(), values.size());
    return raw(name, "F16", std::move(shape), bytesOf(std::span<const platform::ml::Float16>(halves)));
}

SafetensorsWriter& SafetensorsWriter::i32(const std::string& name, std::vector<std::int64_t> shape,
                                          std::span<const std::int32_t> values) {
    return raw(name, "I32", std::move(shape), bytesOf(values));
}

SafetensorsWriter& SafetensorsWriter::i64(const std::string& name, std::vector<std::int64_t> shape,
                                          std::span<const std::int64_t> values) {
    return raw(name, "I64", std::move(shape), bytesOf(values));
}

// Nothing is checked against anything else: a shape that disagrees with the byte count, an unknown
// dtype or a repeated name all reach the file.
SafetensorsWriter& SafetensorsWriter::raw(const std::string& name, const std::string& dtype,
                                          std::vector<std::int64_t> shape, std::string_view bytes) {
    tensors_.push_back(Tensor{name, dtype, std::move(shape), std::string(bytes)});
    return *this;
}

// A second call replaces the first. The text goes into the header unparsed, so malformed JSON here
// makes the whole header malformed.
SafetensorsWriter& SafetensorsWriter::metadata(std::string jsonText) {
    metadata_ = std::move(jsonText);
    return *this;
}

// The outer object is joined as text, which keeps call order and lets a repeated name appear
// twice; a single json object would sort and merge the keys.
std::string SafetensorsWriter::headerText() const {
    std::string header = "{";
    bool first = true;
    if (metadata_) {
        header += "\"__metadata__\":" + *metadata_;
        first = false;
    }
    std::size_t offset = 0;
    for (const Tensor& t : tensors_) {
        // Offsets count from the start of the data, end exclusive: two F32 values give [0, 8], and
        // three I32 values after them [8, 20].
        nlohmann::json entry = {{"dtype", t.dtype},
                                {"shape", t.shape},
                                {"data_offsets", {offset, offset + t.bytes.size()}}};
        offset += t.bytes.size();
        if (!first) header += ",";
        // dump() quotes and escapes the name, so quotes or backslashes in it stay valid JSON.
        header += nlohmann::json(t.name).dump() + ":" + entry.dump();
        first = false;
    }
    header += "}";
    // Spaces to an 8-byte boundary, as converters write: the tensors start aligned.
    header.append((8 - header.size() % 8) % 8, ' ');
    // The padding is part of the returned text and so of the length field. A 61-byte header gains
    // 3 spaces; one of 64 gains none, thanks to the outer modulo.
    return header;
}

std::string SafetensorsWriter::bytes() const {
    std::string data;
    for (const Tensor& t : tensors_) data += t.bytes;
    return safetensorsBytes(headerText(), data);
}

void SafetensorsWriter::write(const std::filesystem::path& path) const {
    std::string data;
    for (const Tensor& t : tensors_) data += t.bytes;
    writeSafetensors(path, headerText(), data);
}

// A given lengthField changes only the number in the first 8 bytes, never the header or data that
// follow.
std::string safetensorsBytes(std::string_view header, std::string_view data, std::optional<std::uint64_t> lengthField) {
    const std::uint64_t length = lengthField.value_or(header.size());
    std::string out(8, '\0');
    // Least significant byte first, whatever the host: a length of 264 becomes 08 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    out += header;
    out += data;
    return out;
}

void writeSafetensors(const std::filesystem::path& path, std::string_view header, std::string_view data,
                      std::optional<std::uint64_t> lengthField) {
    // A bare file name has an empty parent path, for which there is no directory to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const std::string all = safetensorsBytes(header, data, lengthField);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(all.data(), static_cast<std::streamsize>(all.size()));
    // A file that could not be opened also ends up here, since write() on a failed stream leaves
    // it failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vocalith::testkit
