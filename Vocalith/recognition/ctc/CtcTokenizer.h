#pragma once
// The token ids of the keyword-spotting CTC model's vocabulary, through the BPE tokenizer of a
// CTC model folder.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/ctc/BpeTokenizer.h"
#include "platform/core/Error.h"

namespace vocalith {

class CtcTokenizer {
public:
    class Error : public platform::ErrorKind<Error> {
    public:
        enum class Case { tokenizerNotFound, missingFile, initializationFailed, applicationSupportNotFound };
        static constexpr const char* domainName = "Vocalith.CtcTokenizer.Error";

        static Error tokenizerNotFound(const std::filesystem::path& folder);
        static Error missingFile(const std::string& name, const std::filesystem::path& folder);
        // Keeps `underlying` as the underlying error.
        static Error initializationFailed(const std::exception_ptr& underlying);
        static Error applicationSupportNotFound();

        Case errorCase() const noexcept { return case_; }
        const std::string& errorDescription() const noexcept { return description(); }

    private:
        Error(Case c, std::string description, std::shared_ptr<const platform::Error> underlying = nullptr);
        Case case_;
    };

    // Fails with tokenizerNotFound when the folder has no "tokenizer.json", and with
    // initializationFailed wrapping whatever loading the BPE tokenizer raised.
    explicit CtcTokenizer(const std::filesystem::path& modelDirectory);

    static std::shared_ptr<const CtcTokenizer> load();
    static std::shared_ptr<const CtcTokenizer> load(const std::filesystem::path& from);
    // Application Support + "Vocalith/Models/parakeet-ctc-110m-coreml"; neither made nor checked.
    static std::filesystem::path defaultModelDirectory();

    std::vector<int> encode(std::string_view text) const { return bpeTokenizer->encode(text, false, true); }
    std::vector<int> encodeWithoutBoundary(std::string_view text) const { return bpeTokenizer->encode(text, false, false); }
    // The encoding with the boundary, and the one without when it differs.
    std::vector<std::vector<int>> encodeVariants(std::string_view text) const;

    const std::shared_ptr<const BpeTokenizer> bpeTokenizer;
};

}  // namespace vocalith
