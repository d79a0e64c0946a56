#pragma once
// Reader of the safetensors files that hold the Chatterbox tables and voices: an 8-byte
// little-endian header length, a JSON header naming each tensor's dtype, shape and byte range,
// then the data. The whole header is validated when the file is opened; tensors are copied out
// one at a time as floats, 32-bit integers or a table.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"

namespace vocalith {

class SafetensorsFile {
public:
    struct Entry {
        std::string dtype;
        std::vector<std::int64_t> shape;
        // [begin, end) relative to dataStart.
        std::int64_t begin = 0;
        std::int64_t end = 0;
        std::int64_t byteCount() const noexcept { return end - begin; }
        bool operator==(const Entry&) const = default;
    };

    // Files above this size are refused before anything is read: the largest real one, the Nano
    // tables as F32, is about 175 MB.
    static constexpr std::uint64_t maxFileSize = std::uint64_t{1} << 30;
    // Header lengths above this are refused: real headers are a few hundred bytes.
    static constexpr std::uint64_t maxHeaderLength = std::uint64_t{16} << 20;

    // Maps and validates the file (only a regular file; tensors are copied out of the mapping as
    // they are asked for). Failures are ChatterboxError::malformedAsset, except an unreadable file
    // (platform::Error) and a header that is not JSON (the parser's error).
    explicit SafetensorsFile(const std::filesystem::path& url);
    // The same over bytes already in memory; `fileName` is used in messages.
    SafetensorsFile(std::string fileName, std::vector<std::uint8_t> data);

    const std::map<std::string, Entry>& entries() const noexcept { return entries_; }
    std::int64_t dataStart() const noexcept { return dataStart_; }
    std::span<const std::uint8_t> data() const noexcept { return data_; }

    const Entry& entry(const std::string& name) const;
    std::vector<float> floats(const std::string& name) const;
    std::vector<std::int32_t> int32s(const std::string& name) const;
    ChatterboxTables::Table table(const std::string& name) const;

private:
    void parse();

    std::string fileName_;
    std::shared_ptr<const void> storage_;  // the mapping or the bytes given, shared by copies
    std::span<const std::uint8_t> data_;
    std::map<std::string, Entry> entries_;
    std::int64_t dataStart_ = 0;
};

}  // namespace vocalith
