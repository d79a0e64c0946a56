#pragma once
// Re-encodes audio into small upload files: 16 kHz mono AAC at 24 kbit/s, cut into consecutive
// parts of about 6000 s, each with where it starts in the source.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {

struct AudioCompressor {
    struct Part {
        std::filesystem::path url;
        double offset = 0;
        bool operator==(const Part&) const = default;
    };

    static constexpr double sampleRate = 16000;
    static constexpr std::int64_t bitRate = 24000;
    static constexpr double partSeconds = 6000;

    // `partLength` is for tests, which cannot afford hours of audio.
    // Writes "<baseName>-<index>.m4a" into `folder`, replacing stale files of that name. Throws
    // MediaError when the source cannot be opened or read to its end, or a part not written; the
    // parts already written are then removed. The caller owns and removes the returned parts.
    static std::vector<Part> compress(const std::filesystem::path& source, const std::filesystem::path& folder,
                                      const std::string& baseName, double partLength = partSeconds);
};

}  // namespace ostrel
