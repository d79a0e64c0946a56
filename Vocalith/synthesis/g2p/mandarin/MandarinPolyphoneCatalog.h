#pragma once
// The label space of the Mandarin polyphone network ("POLYPHONIC_CHARS.txt"): the polyphonic
// characters, every reading in bopomofo sorted into the network's class order, and the readings
// each character may take.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

class MandarinPolyphoneCatalog {
public:
    class LoadError : public platform::ErrorKind<LoadError> {
    public:
        enum class Case { malformed };
        static constexpr const char* domainName = "Vocalith.MandarinPolyphoneCatalog.LoadError";

        static LoadError malformed(const std::string& message);

        Case errorCase() const noexcept { return Case::malformed; }

    private:
        explicit LoadError(std::string description);
    };

    // One reading per line: a character, spaces or tabs, its bopomofo. Lines end at LF or CR, blank
    // lines and lines starting "#" are skipped. The first faulty line throws LoadError.
    explicit MandarinPolyphoneCatalog(std::string_view text);

    // Reads the file as UTF-8; a read failure (or text that is not UTF-8) is thrown as the file
    // layer's std::filesystem::filesystem_error.
    static MandarinPolyphoneCatalog load(const std::filesystem::path& file);

    // The label indices of a character's readings, in file order; none when it is not listed.
    const std::vector<std::int64_t>* candidates(std::string_view character) const;
    std::optional<std::string> bopomofo(std::int64_t label) const;
    std::optional<std::string> bopomofoDigitForm(std::int64_t label) const;

    // A bopomofo syllable with its trailing tone mark turned into a tone digit ("ㄓㄨㄥˋ" gives
    // "ㄓㄨㄥ4"); no mark is the first tone. Empty text stays empty.
    static std::string toneDigitForm(std::string_view syllable);

    const std::vector<std::string>& chars() const noexcept { return chars_; }
    const std::vector<std::string>& labels() const noexcept { return labels_; }
    // Keyed by the characters' canonical (NFC) form.
    const std::unordered_map<std::string, std::vector<std::int64_t>>& candidatesByChar() const noexcept {
        return candidatesByChar_;
    }
    const std::unordered_map<std::string, std::int64_t>& charIndex() const noexcept { return charIndex_; }

private:
    std::vector<std::string> chars_;
    std::vector<std::string> labels_;
    std::unordered_map<std::string, std::vector<std::int64_t>> candidatesByChar_;
    std::unordered_map<std::string, std::int64_t> charIndex_;
};

}  // namespace vocalith
