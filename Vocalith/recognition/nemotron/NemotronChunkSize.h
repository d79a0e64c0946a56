#pragma once
// The three latencies of the English cache-aware Nemotron recognizer, each a model repository of
// its own. The raw value is the chunk latency in milliseconds.

#include <array>
#include <cstdint>
#include <string>

#include "Vocalith/registry/Repo.h"
#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class NemotronChunkSize : std::uint8_t { ms2240, ms1120, ms560 };
}

class NemotronChunkSize : public platform::RawEnum<NemotronChunkSize, cases::NemotronChunkSize, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::NemotronChunkSize;
    static constexpr std::array<int, 3> rawValues{2240, 1120, 560};

    Repo repo() const noexcept;
    // "nemotron_coreml_<ms>ms"; the recognizer loads from the repository's local folder instead.
    std::string subdirectory() const;
};

}  // namespace vocalith
