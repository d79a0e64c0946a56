#pragma once
// File errors in the Cocoa domain with its codes, for the bundle checks whose texts users see.

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class CocoaError : public platform::ErrorKind<CocoaError> {
public:
    enum class Code : std::int64_t { fileNoSuchFile = 4, fileReadCorruptFile = 259, fileReadNoSuchFile = 260 };

    CocoaError(Code code, std::string path, std::string description)
        : ErrorKind(std::string(platform::domains::cocoa), static_cast<std::int64_t>(code), std::move(description)),
          path_(std::move(path)) {}

    Code errorCode() const noexcept { return static_cast<Code>(code()); }
    // NSFilePathErrorKey
    const std::string& filePath() const noexcept { return path_; }

private:
    std::string path_;
};

}  // namespace vocalith
