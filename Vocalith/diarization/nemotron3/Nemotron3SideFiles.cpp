/*
 * Loads and checks the files kept beside the model graph and writes the release marker. A read
 * goes one way: sideFileSize confirms a regular file and gives its size, readSideFilePrefix loads
 * a bounded number of bytes, and a decoding function turns them into floats or text. A bad silence
 * embedding throws, while a projection or marker that cannot be used comes back as nullopt. The
 * functions share no state, so they need no order of calls.
 */
#include "Vocalith/diarization/nemotron3/Nemotron3SideFiles.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"
#include "Vocalith/registry/ModelNamesRecognition.h"

namespace vocalith::Nemotron3SideFiles {

namespace fs = std::filesystem;

// The files hold little-endian floats, read here by plain copies.
static_assert(std::endian::native == std::endian::little);

namespace {

std::optional<std::string> readSideFilePrefix(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    // A file shorter than the limit sets only the eof and fail bits, so the bad bit is what tells
    // a read error from a short file. The buffer is then cut to the bytes that arrived.
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The error_code overloads turn a missing file, a directory or a failed lookup into nullopt
// instead of an exception.
std::optional<std::uintmax_t> sideFileSize(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

}  // namespace

std::vector<float> decodeFloats(std::string_view bytes) {
    // Integer division drops a partial last value: 10 bytes give 2 floats. The copy goes through
    // memcpy because the bytes need not be aligned for float.
    std::vector<float> values(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::vector<float> decodeSilenceEmbedding(std::string_view bytes, int dims) {
    const std::size_t count = bytes.size() / 4;
    if (count != static_cast<std::size_t>(std::max(dims, 0)))
        throw Nemotron3Error::modelLoadFailed(std::string(ModelNames::Nemotron3::silenceEmbeddingFile) + " has " +
                                              std::to_string(count) + " floats, expected " + std::to_string(dims));
    return decodeFloats(bytes);
}

std::vector<float> readSilenceEmbedding(const fs::path& folder, int dims) {
    const fs::path path = folder / ModelNames::Nemotron3::silenceEmbeddingFile;
    const auto missing = [&] {
        return Nemotron3Error::modelLoadFailed("Missing " + std::string(ModelNames::Nemotron3::silenceEmbeddingFile) +
                                               " in " + folder.string());
    };
    const auto size = sideFileSize(path);
    if (!size) throw missing();
    // The count is known from the size: a file far too large is refused without reading it.
    if (*size / 4 != static_cast<std::uintmax_t>(std::max(dims, 0)))
        throw Nemotron3Error::modelLoadFailed(std::string(ModelNames::Nemotron3::silenceEmbeddingFile) + " has " +
                                              std::to_string(*size / 4) + " floats, expected " + std::to_string(dims));
    const auto bytes = readSideFilePrefix(path, static_cast<std::size_t>(*size));
    if (!bytes) throw missing();
    // The count is checked a second time here, since the file can shrink between the size lookup
    // and the read.
    return decodeSilenceEmbedding(*bytes, dims);
}

std::optional<std::vector<float>> decodeProjection(std::string_view bytes) {
    if (bytes.size() != static_cast<std::size_t>(projectionBytes)) return std::nullopt;
    return decodeFloats(bytes);
}

std::optional<std::vector<float>> readProjection(const fs::path& folder) {
    const fs::path path = folder / ModelNames::Nemotron3::preEncodeProjectionFile;
    const auto size = sideFileSize(path);
    // The size must match to the byte, whereas the silence embedding accepts up to three trailing
    // bytes.
    if (!size || *size != static_cast<std::uintmax_t>(projectionBytes)) return std::nullopt;
    const auto bytes = readSideFilePrefix(path, static_cast<std::size_t>(projectionBytes));
    if (!bytes) return std::nullopt;
    return decodeProjection(*bytes);
}

std::string trimmedMarker(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::string> readMarker(const fs::path& folder) {
    const fs::path path = folder / ModelNames::Nemotron3::weightsVersionFile;
    if (!sideFileSize(path)) return std::nullopt;
    const auto bytes = readSideFilePrefix(path, markerReadLimit);
    if (!bytes) return std::nullopt;
    return trimmedMarker(*bytes);
}

bool writeMarker(const fs::path& folder) {
    const fs::path path = folder / ModelNames::Nemotron3::weightsVersionFile;
    // The temporary file lies in the same folder, so the rename stays within one file system and a
    // reader finds either the old marker or the complete new one.
    const fs::path temporary = folder / (std::string(ModelNames::Nemotron3::weightsVersionFile) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << ModelNames::Nemotron3::weightsVersion << '\n';
        if (!out.flush()) return false;
    }
    // The inner scope has closed the stream by now; some platforms refuse to rename a file that is
    // still open.
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (!ec) return true;
    fs::remove(temporary, ec);
    return false;
}

}  // namespace vocalith::Nemotron3SideFiles
