#pragma once
// Errors of model loading and prediction, in Core ML's domain and with its codes, which the
// download recovery classifies.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace platform::ml {

inline constexpr std::string_view MLModelErrorDomain = "com.apple.CoreML";

enum class MLModelErrorCode : std::int64_t {
    generic = 0,
    featureType = 1,
    io = 3,
    customLayer = 4,
    customModel = 5,
    update = 6,
    parameters = 7,
    predictionCancelled = 11,
};

class MLModelError : public platform::ErrorKind<MLModelError> {
public:
    MLModelError(MLModelErrorCode code, std::string description,
                 std::shared_ptr<const platform::Error> underlying = nullptr)
        : ErrorKind(std::string(MLModelErrorDomain), static_cast<std::int64_t>(code), std::move(description),
                    std::move(underlying)) {}

    MLModelErrorCode errorCode() const noexcept { return static_cast<MLModelErrorCode>(code()); }
};

}  // namespace platform::ml
