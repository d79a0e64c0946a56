#pragma once
// The files beside the Nemotron 3 graph, read from the model cache (outside data): the learned
// silence embedding, the split graph's pre-encode projection and the release marker. Sizes are
// checked before anything is read, so a file of any size costs at most what a valid one does.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith::Nemotron3SideFiles {

inline constexpr std::int64_t projectionRows = 1024;
inline constexpr std::int64_t projectionColumns = 512;
inline constexpr std::int64_t projectionBytes = projectionRows * projectionColumns * 4;  // 2,097,152
// A marker longer than this is not the release tag whatever it holds.
inline constexpr std::size_t markerReadLimit = 256;

// Little-endian 32-bit floats; a trailing partial value is dropped.
std::vector<float> decodeFloats(std::string_view bytes);

// `dims` floats from the bytes of "learnable_sil_emb.bin"; a count other than `dims` fails with
// Nemotron3Error::modelLoadFailed.
std::vector<float> decodeSilenceEmbedding(std::string_view bytes, int dims);
// The embedding of `folder`; a missing or unreadable file, or the wrong count, fails with
// Nemotron3Error::modelLoadFailed.
std::vector<float> readSilenceEmbedding(const std::filesystem::path& folder, int dims);

// The 1024 x 512 matrix from exactly `projectionBytes` bytes, none otherwise.
std::optional<std::vector<float>> decodeProjection(std::string_view bytes);
std::optional<std::vector<float>> readProjection(const std::filesystem::path& folder);

// The marker's text without surrounding white space and line ends.
std::string trimmedMarker(std::string_view text);
// The trimmed marker of `folder` (read up to `markerReadLimit` bytes, then as UTF-8); none when
// it cannot be read.
std::optional<std::string> readMarker(const std::filesystem::path& folder);
// Writes the current release tag and a newline, atomically; false when it could not be written.
bool writeMarker(const std::filesystem::path& folder);

}  // namespace vocalith::Nemotron3SideFiles
