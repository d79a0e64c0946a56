#pragma once
// Errors of the media layer: a file that cannot be opened, read or decoded, or a conversion the
// layer cannot make. The description is the decoder's own text, with what was being done.

#include <string>

#include "platform/core/Error.h"

namespace platform::media {

inline constexpr std::string_view mediaErrorDomain = "com.ostrel.media";

class MediaError : public ErrorKind<MediaError> {
public:
    enum Code : std::int64_t {
        openFailed = 1,
        unsupportedFormat = 2,
        readFailed = 3,
        truncated = 4,
        conversionFailed = 5,
        invalidFormat = 6,
    };
    MediaError(Code code, std::string description) : ErrorKind(std::string(mediaErrorDomain), code, std::move(description)) {}
};

}  // namespace platform::media
