#pragma once
// The one road from the synthesis front end to Lexwright's written-to-spoken conversion
// (lexw_tn_fst, its string released with lexw_free_string). Tests put their own answer in its
// place for a scope.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vocalith::synthesis {

// The converted text, or none when the library declines (it returned NULL). A text holding a
// zero byte is not handed over: the library would see only the part before it, so it declines. A
// text longer than the library reads (8,192 bytes) is read in pieces within that bound, cut after
// sentence ends (at blanks in a longer sentence), and joined with the blanks between them.
std::optional<std::string> lexwrightWrittenToSpoken(std::string_view text, std::string_view language);

// While alive, every call above gets this answer instead of the library's (process-wide; one at a
// time). For tests.
class ScopedLexwrightAnswer {
public:
    using Answer = std::function<std::optional<std::string>(std::string_view text, std::string_view language)>;
    explicit ScopedLexwrightAnswer(Answer answer);
    ~ScopedLexwrightAnswer();
    ScopedLexwrightAnswer(const ScopedLexwrightAnswer&) = delete;
    ScopedLexwrightAnswer& operator=(const ScopedLexwrightAnswer&) = delete;

    // How many times the seam was asked while this answer stood.
    int calls() const;

    struct State;

private:
    State* state_;
};

}  // namespace vocalith::synthesis
