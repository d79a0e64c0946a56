/*
 * Reads named tensors out of a safetensors file: an 8-byte header length, a JSON header, then the
 * raw data. Both constructors set a byte view and the storage that keeps it alive, then call
 * parse, which checks the header and records the type, shape and byte range of the tensors. The
 * readers look up an entry and copy its bytes out, so their results do not depend on the file
 * object. They do no range checks of their own and rely on those in parse.
 */
#include "Vocalith/synthesis/chatterbox/SafetensorsFile.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"
#include "Vocalith/foundation/OutsideJson.h"
#include "platform/core/HugePages.h"
#include "platform/core/Error.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {
namespace {

// Wraps a system error number in the platform's POSIX error domain, with the file's name but not
// its folder in the message.
platform::Error readFailure(const std::filesystem::path& url, int code) {
    return platform::Error(std::string(platform::domains::posix), code,
                           "The file \u201C" + url.filename().string() + "\u201D couldn\u2019t be read: " +
                               std::strerror(code));
}

// Sorts failures into two kinds: a file over the size limit is a malformed asset, like the same
// case in the in-memory constructor, while other file system errors become read failures with
// their code.
std::shared_ptr<const platform::paths::MappedModelFile> mapSafetensors(const std::filesystem::path& url) {
    try {
        return std::make_shared<const platform::paths::MappedModelFile>(
            platform::paths::mapModelFolderFile(url, "map safetensors file", SafetensorsFile::maxFileSize));
    } catch (const std::filesystem::filesystem_error& e) {
        if (e.code() == std::errc::file_too_large)
            throw ChatterboxError::malformedAsset(url.filename().string() + ": file too large");
        throw readFailure(url, e.code().value());
    }
}

// Gives nothing if the value is not an array or if one element is not accepted as an integer. An
// empty array is valid and gives an empty list, which is the shape of a scalar.
std::optional<std::vector<std::int64_t>> integerArray(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto n = jsonInteger(element);
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// True when the product fits. `out` is written even on overflow, so callers must drop it then. It
// may be the same variable as a factor, because the factors are passed by value.
bool multiplyChecked(std::int64_t a, std::int64_t b, std::int64_t& out) {
    return !__builtin_mul_overflow(a, b, &out);
}

}  // namespace

SafetensorsFile::SafetensorsFile(const std::filesystem::path& url) : fileName_(url.filename().string()) {
    auto mapped = mapSafetensors(url);
    // The view is taken before ownership moves to storage_. Moving the shared pointer leaves the
    // mapping where it is, so the view stays valid.
    data_ = mapped->bytes();
    storage_ = std::move(mapped);
    parse();
}

SafetensorsFile::SafetensorsFile(std::string fileName, std::vector<std::uint8_t> data) : fileName_(std::move(fileName)) {
    if (data.size() > maxFileSize) throw ChatterboxError::malformedAsset(fileName_ + ": file too large");
    // The bytes are moved to the heap first and the view is made from there; a view of the
    // parameter would dangle once the constructor returns.
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
    data_ = std::span<const std::uint8_t>(*owned);
    storage_ = std::move(owned);
    parse();
}

void SafetensorsFile::parse() {
    if (data_.size() < 8) throw ChatterboxError::malformedAsset(fileName_ + ": truncated header");
    std::uint64_t length = 0;
    // The length is little-endian, so the bytes are taken from the last to the first: 02 01
    // followed by six zeros gives 1, then 1 * 256 + 2 = 258. Building it by shifts works for any
    // alignment and byte order of the machine.
    for (int i = 7; i >= 0; --i) length = (length << 8) | data_[static_cast<std::size_t>(i)];
    // Cannot wrap around, since fewer than 8 bytes were refused above.
    const std::uint64_t available = data_.size() - 8;
    // The top bit set reads as a negative length.
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || length > available ||
        length > maxHeaderLength)
        throw ChatterboxError::malformedAsset(fileName_ + ": bad JSON header");

    const auto* begin = data_.data() + 8;
    const nlohmann::json header = parseOutsideJson(std::string_view(reinterpret_cast<const char*>(begin), length));
    if (!header.is_object()) throw ChatterboxError::malformedAsset(fileName_ + ": bad JSON header");

    // The offsets in the header count from here, not from the start of the file. With a header of
    // 100 bytes in a file of 508, the data starts at 108 and is 400 bytes long.
    dataStart_ = static_cast<std::int64_t>(8 + length);
    const auto dataSize = static_cast<std::int64_t>(data_.size()) - dataStart_;

    std::map<std::string, Entry> entries;
    for (const auto& [key, value] : header.items()) {
        // This reserved key holds free-form text about the file and describes no tensor, so the
        // entry checks would wrongly refuse it.
        if (key == "__metadata__") continue;
        const std::string& name = key;  // a lambda cannot capture a structured binding
        const auto bad = [&] { return ChatterboxError::malformedAsset(fileName_ + ": entry " + name); };
        if (!value.is_object()) throw bad();
        // Any string is accepted as the type here. A type the readers do not support raises an
        // error when that tensor is read, so it does not prevent the use of the others.
        const auto dtype = value.find("dtype");
        if (dtype == value.end() || !dtype->is_string()) throw bad();
        const auto shapeValue = value.find("shape");
        if (shapeValue == value.end()) throw bad();
        auto shape = integerArray(*shapeValue);
        if (!shape) throw bad();
        // Negative sizes are refused here, so table can multiply the dimensions without checking
        // signs. Whether the shape agrees with the byte count is tested there too, not here.
        for (std::int64_t d : *shape)
            if (d < 0) throw bad();
        const auto offsetsValue = value.find("data_offsets");
        if (offsetsValue == value.end()) throw bad();
        auto offsets = integerArray(*offsetsValue);
        if (!offsets || offsets->size() != 2) throw bad();
        const std::int64_t first = (*offsets)[0], last = (*offsets)[1];
        // This is the bounds check for all later reads: with 0 <= first <= last <= dataSize, the
        // range lies inside the file. Equal offsets are allowed and mean an empty tensor.
        if (first < 0 || last < first || last > dataSize) throw bad();
        entries.emplace(key, Entry{dtype->get<std::string>(), std::move(*shape), first, last});
    }
    entries_ = std::move(entries);
}

namespace {

// A table of a hundred megabytes and more faults in page by page on small pages, which costs
// several times the conversion itself: its buffer asks for huge pages before it is first written.
std::vector<float> hugeFloatBuffer(std::size_t count) {
    std::vector<float> out;
    // Reserving obtains the memory without writing to it, and resize then writes the zeros.
    // Swapping the advice and the resize would fault in small pages before the advice is given.
    out.reserve(count);
    platform::adviseHugePages(out.data(), count * sizeof(float), false);
    out.resize(count);
    return out;
}

}  // namespace

const SafetensorsFile::Entry& SafetensorsFile::entry(const std::string& name) const {
    const auto found = entries_.find(name);
    if (found == entries_.end()) throw ChatterboxError::malformedAsset("missing tensor '" + name + "'");
    return found->second;
}

// Returns the values in file order and ignores the shape. F32 is copied as it is and F16 is
// widened to 32 bits; other types end in an error.
std::vector<float> SafetensorsFile::floats(const std::string& name) const {
    const Entry& e = entry(name);
    const auto byteCount = static_cast<std::size_t>(e.byteCount());
    const std::size_t elementSize = e.dtype == "F32" ? 4 : 2;
    if (byteCount % elementSize != 0)
        throw ChatterboxError::malformedAsset("tensor '" + name + "': " + std::to_string(byteCount) + " bytes not " +
                                              std::to_string(elementSize) + "-aligned");
    const std::uint8_t* bytes = data_.data() + dataStart_ + e.begin;
    if (e.dtype == "F32") {
        std::vector<float> out = hugeFloatBuffer(byteCount / 4);
        // The guard matters because an empty vector may have a null data pointer, which memcpy
        // must not be given even for zero bytes. Copying by bytes also copes with a tensor that is
        // not 4-aligned in the file.
        if (byteCount > 0) std::memcpy(out.data(), bytes, byteCount);
        return out;
    }
    if (e.dtype == "F16") {
        const std::size_t count = byteCount / 2;
        std::vector<float> out = hugeFloatBuffer(count);
        // The tensor's bytes need not be 2-aligned in the file: widen through a small aligned buffer.
        platform::ml::Float16 halves[4096];
        // Works in blocks of up to 4096 values: 10000 of them take three rounds of 4096, 4096 and
        // 1808. `done` counts values, so it is doubled for the byte offset in the file.
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(count - done, std::size(halves));
            std::memcpy(halves, bytes + done * 2, n * 2);
            platform::ml::convertHalfToFloat(halves, out.data() + done, n);
            done += n;
        }
        return out;
    }
    throw ChatterboxError::malformedAsset("tensor '" + name + "': unsupported dtype " + e.dtype);
}

// Strict about the type: other integer widths are refused, not converted. As in floats, the shape
// is not consulted.
std::vector<std::int32_t> SafetensorsFile::int32s(const std::string& name) const {
    const Entry& e = entry(name);
    if (e.dtype != "I32") throw ChatterboxError::malformedAsset("tensor '" + name + "': expected I32, got " + e.dtype);
    const auto byteCount = static_cast<std::size_t>(e.byteCount());
    if (byteCount % 4 != 0)
        throw ChatterboxError::malformedAsset("tensor '" + name + "': " + std::to_string(byteCount) +
                                              " bytes not 4-aligned");
    std::vector<std::int32_t> out(byteCount / 4);
    if (byteCount > 0) std::memcpy(out.data(), data_.data() + dataStart_ + e.begin, byteCount);
    return out;
}

// Folds a tensor of any rank into two dimensions, with the last one as columns and the product of
// the others as rows. Shape [2, 3, 4] gives 6 rows of 4, [5] gives 1 row of 5, and a scalar gives
// 1 by 1.
ChatterboxTables::Table SafetensorsFile::table(const std::string& name) const {
    const Entry& e = entry(name);
    const std::int64_t cols = e.shape.empty() ? 1 : e.shape.back();
    std::int64_t rows = 1;
    const auto overflow = [&] { return ChatterboxError::malformedAsset("tensor '" + name + "': shape overflow"); };
    for (std::size_t i = 0; i + 1 < e.shape.size(); ++i)
        if (!multiplyChecked(rows, e.shape[i], rows)) throw overflow();
    std::int64_t total = 0;
    // The full product is checked as well, since rows and columns may each fit while rows * cols
    // does not. A wrapped total could otherwise happen to equal the real number of values.
    if (!multiplyChecked(rows, cols, total)) throw overflow();
    std::vector<float> values = floats(name);
    // Ties the declared shape to the data: [2, 3, 4] needs 24 values, which is 96 bytes of F32 or
    // 48 of F16. Code that indexes the table by rows and columns depends on this.
    if (static_cast<std::int64_t>(values.size()) != total)
        throw ChatterboxError::malformedAsset("tensor '" + name + "' shape/data mismatch");
    return ChatterboxTables::Table{rows, cols, std::move(values)};
}

}  // namespace vocalith
