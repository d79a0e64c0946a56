#pragma once
// Writes safetensors files: typed tensors (F32, F16, I32, I64) laid out one after the other, any
// tensor with a chosen dtype and raw bytes, extra header keys, and whole files from any header
// text for the hostile cases.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith::testkit {

class SafetensorsWriter {
public:
    SafetensorsWriter& f32(const std::string& name, std::vector<std::int64_t> shape, std::span<const float> values);
    // Stored as half precision (rounded to nearest even).
    SafetensorsWriter& f16(const std::string& name, std::vector<std::int64_t> shape, std::span<const float> values);
    SafetensorsWriter& i32(const std::string& name, std::vector<std::int64_t> shape,
                           std::span<const std::int32_t> values);
    SafetensorsWriter& i64(const std::string& name, std::vector<std::int64_t> shape,
                           std::span<const std::int64_t> values);
    // Any dtype text with any bytes; the shape is written as given.
    SafetensorsWriter& raw(const std::string& name, const std::string& dtype, std::vector<std::int64_t> shape,
                           std::string_view bytes);
    // A "__metadata__" value (any JSON text) written first in the header.
    SafetensorsWriter& metadata(std::string jsonText);

    std::string headerText() const;
    std::string bytes() const;
    void write(const std::filesystem::path& path) const;

private:
    struct Tensor {
        std::string name;
        std::string dtype;
        std::vector<std::int64_t> shape;
        std::string bytes;
    };
    std::vector<Tensor> tensors_;
    std::optional<std::string> metadata_;
};

// A file of the given header text and data; the length field is the header's byte count unless
// given.
std::string safetensorsBytes(std::string_view header, std::string_view data,
                             std::optional<std::uint64_t> lengthField = std::nullopt);
void writeSafetensors(const std::filesystem::path& path, std::string_view header, std::string_view data,
                      std::optional<std::uint64_t> lengthField = std::nullopt);

}  // namespace vocalith::testkit
