#include "Vocalith/synthesis/frontend/LexwrightSeam.h"

#include <atomic>
#include <cassert>

#include "textnorm/core/lexwright.h"

namespace vocalith::synthesis {

struct ScopedLexwrightAnswer::State {
    Answer answer;
    std::atomic<int> calls{0};
};

namespace {
std::atomic<ScopedLexwrightAnswer::State*> current{nullptr};

// The library reads no longer text (it hands it back unread): a longer one goes in pieces.
constexpr std::size_t kPieceBytes = 8192;

bool isCutBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Sentence ends of the scripts written without blanks: "。", "！", "？".
bool endsWideSentence(std::string_view text, std::size_t end) {
    if (end < 3) return false;
    const std::string_view last = text.substr(end - 3, 3);
    return last == "\u3002" || last == "\uFF01" || last == "\uFF1F";
}

// The end of the piece that starts at `start`: all of the rest when it fits, else after the last
// sentence end within the bound, else at its last blank, else at its last character boundary.
std::size_t pieceEnd(std::string_view text, std::size_t start) {
    const std::size_t limit = start + kPieceBytes;
    if (text.size() <= limit) return text.size();
    std::size_t sentence = 0, blank = 0;
    for (std::size_t i = start + 1; i <= limit; ++i) {
        const char before = text[i - 1];
        if (i < text.size() && isCutBlank(text[i]) && (before == '.' || before == '!' || before == '?')) sentence = i;
        else if (endsWideSentence(text, i)) sentence = i;
        if (isCutBlank(before) && i - 1 > start) blank = i - 1;
    }
    if (sentence != 0) return sentence;
    if (blank != 0) return blank;
    std::size_t cut = limit;
    while (cut > start + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::optional<std::string> askLibrary(std::string_view text, const std::string& languageZ) {
    const std::string textZ(text);
    char* out = lexw_tn_fst(textZ.c_str(), languageZ.c_str());
    if (!out) return std::nullopt;
    std::string result(out);
    lexw_free_string(out);
    return result;
}

}  // namespace

ScopedLexwrightAnswer::ScopedLexwrightAnswer(Answer answer) : state_(new State{std::move(answer)}) {
    State* expected = nullptr;
    const bool installed = current.compare_exchange_strong(expected, state_);
    assert(installed && "one scoped Lexwright answer at a time");
    (void)installed;
}

ScopedLexwrightAnswer::~ScopedLexwrightAnswer() {
    current.store(nullptr);
    delete state_;
}

int ScopedLexwrightAnswer::calls() const { return state_->calls.load(); }

std::optional<std::string> lexwrightWrittenToSpoken(std::string_view text, std::string_view language) {
    if (auto* state = current.load()) {
        ++state->calls;
        return state->answer(text, language);
    }
    if (text.find('\0') != std::string_view::npos || language.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string languageZ(language);
    if (text.size() <= kPieceBytes) return askLibrary(text, languageZ);
    // Each piece is read alone and the blanks between pieces are kept; a piece the library
    // declines stays as written, and the text is declined only when every piece is.
    std::string result;
    bool anyRead = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = pieceEnd(text, start);
        const std::string_view piece = text.substr(start, end - start);
        if (auto spoken = askLibrary(piece, languageZ)) {
            result += *spoken;
            anyRead = true;
        } else {
            result += piece;
        }
        start = end;
        while (start < text.size() && isCutBlank(text[start])) result += text[start++];
    }
    if (!anyRead) return std::nullopt;
    return result;
}

}  // namespace vocalith::synthesis
