#pragma once
// The error of loading and downloading model sets; its description is shown to the user as is.

#include <filesystem>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class AsrModelsError : public platform::ErrorKind<AsrModelsError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { modelNotFound, downloadFailed, loadingFailed, modelCompilationFailed };

    static constexpr const char* domainName = "Vocalith.AsrModelsError";

    static AsrModelsError modelNotFound(std::string name, const std::filesystem::path& location);
    static AsrModelsError downloadFailed(std::string message);
    static AsrModelsError loadingFailed(std::string message);
    static AsrModelsError modelCompilationFailed(std::string message);

    Case errorCase() const noexcept { return case_; }
    // The message, or the file name of modelNotFound.
    const std::string& message() const noexcept { return message_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    AsrModelsError(Case c, std::string message, std::string description);

    Case case_;
    std::string message_;
};

}  // namespace vocalith
