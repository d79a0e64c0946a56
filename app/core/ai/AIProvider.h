#pragma once

#include "platform/core/RawEnum.h"

namespace ostrel {

namespace cases {
enum class AIProvider { claude, openai, local };
}

// The service that writes notes and translations.
class AIProvider : public platform::RawEnum<AIProvider, cases::AIProvider, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::AIProvider;
    static constexpr std::array<std::string_view, 3> rawValues{"claude", "openai", "local"};

    // The configured provider: local notes first, then the setting "aiProvider", then the
    // application's "TreliskAIProvider", then whichever provider key is stored.
    static AIProvider current();
};

}  // namespace ostrel
