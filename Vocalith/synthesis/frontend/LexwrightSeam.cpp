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
}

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
    const std::string textZ(text), languageZ(language);
    char* out = lexw_tn_fst(textZ.c_str(), languageZ.c_str());
    if (!out) return std::nullopt;
    std::string result(out);
    lexw_free_string(out);
    return result;
}

}  // namespace vocalith::synthesis
