#pragma once
// The catalogue of live recognizers a caller can choose by name: each variant's engine family,
// model repository and engine parameter, and a factory that makes the variant's recognizer with
// its models not yet loaded.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "Vocalith/recognition/nemotron/NemotronChunkSize.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/recognition/streaming/StreamingAsrManager.h"
#include "Vocalith/recognition/streaming/StreamingChunkSize.h"
#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"
#include "platform/core/RawEnum.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace cases {
enum class StreamingModelVariant : std::uint8_t {
    parakeetEou160ms, parakeetEou320ms, parakeetEou1280ms, nemotron2240ms, nemotron1120ms, nemotron560ms,
    parakeetUnified2080ms, parakeetUnified1120ms, parakeetUnified320ms, parakeetUnified640ms,
    parakeetUnifiedOffline15s,
};
enum class StreamingEngineFamily : std::uint8_t { parakeetEou, nemotron, parakeetUnified };
}  // namespace cases

class StreamingModelVariant : public platform::RawEnum<StreamingModelVariant, cases::StreamingModelVariant, 11> {
public:
    using RawEnum::RawEnum;
    using enum cases::StreamingModelVariant;
    static constexpr std::array<std::string_view, 11> rawValues{
        "parakeet-eou-160ms", "parakeet-eou-320ms", "parakeet-eou-1280ms", "nemotron-2240ms", "nemotron-1120ms",
        "nemotron-560ms", "parakeet-unified-2080ms", "parakeet-unified-1120ms", "parakeet-unified-320ms",
        "parakeet-unified-640ms", "parakeet-unified-offline-15s",
    };

    class EngineFamily : public platform::RawEnum<EngineFamily, cases::StreamingEngineFamily, 3> {
    public:
        using RawEnum::RawEnum;
        using enum cases::StreamingEngineFamily;
        static constexpr std::array<std::string_view, 3> rawValues{"parakeet-eou", "nemotron", "parakeet-unified"};
    };

    std::string_view displayName() const noexcept;
    EngineFamily engineFamily() const noexcept;
    Repo repo() const noexcept;
    // Each family's engine parameter; none for the variants of the other families.
    std::optional<StreamingChunkSize> eouChunkSize() const noexcept;
    std::optional<NemotronChunkSize> nemotronChunkSize() const noexcept;
    // The streaming unified presets; none for the offline variant too.
    std::optional<UnifiedConfig> unifiedConfig() const noexcept;

    // A new recognizer of the variant, nothing loaded. Without a configuration it gets a default
    // one. Never fails.
    std::unique_ptr<StreamingAsrManager> createManager(
        std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt) const;
};

}  // namespace vocalith
