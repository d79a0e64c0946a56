#pragma once
// The ten stock voices of Supertonic-3 and their style files: two tensors ("style_ttl" for the
// text side, "style_dp" for the duration side) that the synthesizer passes to the models.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class Supertonic3Voice { f1, f2, f3, f4, f5, m1, m2, m3, m4, m5 };
}

class Supertonic3Voice : public platform::RawEnum<Supertonic3Voice, cases::Supertonic3Voice, 10> {
public:
    using RawEnum::RawEnum;
    using enum cases::Supertonic3Voice;
    static constexpr std::array<std::string_view, 10> rawValues{"F1", "F2", "F3", "F4", "F5",
                                                                "M1", "M2", "M3", "M4", "M5"};
    static constexpr Supertonic3Voice defaultVoice() { return m1; }

    // The name upper-cased, then matched exactly: "m2" and "M2" give m2, "x1" none.
    static std::optional<Supertonic3Voice> fromName(std::string_view name);
    // "voice_styles/" + raw value + ".json", relative to the model folder and to the repository.
    std::string fileName() const;
};

// A voice style file as it is written.
struct Supertonic3VoiceStyleData {
    struct Component {
        // The tensor, outermost axis first.
        std::vector<std::vector<std::vector<float>>> data;
        std::vector<std::int64_t> dims;
        // The element type as the file states it; kept, not checked.
        std::string type;
        bool operator==(const Component&) const = default;
    };

    Component styleTtl;
    Component styleDp;

    // Every key required, others ignored; a number that does not fit a 32-bit float or a dimension
    // that is not a 64-bit integer fails. Throws std::invalid_argument with a description.
    static Supertonic3VoiceStyleData decode(std::string_view json);
    // "style_ttl" then "style_dp", each with "data", "dims" and "type" in this order.
    std::string encode() const;

    bool operator==(const Supertonic3VoiceStyleData&) const = default;
};

// The form the synthesizer consumes.
struct Supertonic3VoiceStyle {
    std::string name;
    std::vector<float> ttlValues;
    std::vector<std::int64_t> ttlDims;
    std::vector<float> dpValues;
    std::vector<std::int64_t> dpDims;

    // Reads a style file: its dims must be [1, 50, 256] ("style_ttl", checked first) and
    // [1, 8, 16] ("style_dp"); the data is flattened row-major and its count is left for the
    // synthesizer's tensors to check. The name is the file name without its last extension.
    // Throws Supertonic3Error (voiceStyleLoadFailed, voiceStyleShapeMismatch).
    static Supertonic3VoiceStyle load(const std::filesystem::path& from);

    bool operator==(const Supertonic3VoiceStyle&) const = default;
};

}  // namespace vocalith
