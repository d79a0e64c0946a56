/*
 * Keeps a committed and a ghost string and moves text from the second to the first. Partial text
 * is cut after its last punctuation mark, and text without a mark becomes the ghost and starts the
 * debounce timer. Requests and the timer commit the whole ghost through one shared routine. Calls
 * that change the text cancel the pending timer first, then build one update and report it to the
 * callback.
 */
#include "Vocalith/recognition/streaming/PunctuationCommitLayer.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace vocalith {

namespace {

struct CodePoint {
    char32_t value;
    std::size_t begin, end;  // byte offsets
};

// The text's code points with their byte ranges; a malformed byte stands for itself.
std::vector<CodePoint> codePoints(const std::string& text) {
    std::vector<CodePoint> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length, and the mask keeps its payload bits.
        // For E2 80 A6 the length is 3 and the value starts as E2 & 0F = 2; the next two bytes
        // make it 0x80 and then 0x2026.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        char32_t value = length == 1 ? b : b & (0x7F >> length);
        std::size_t n = 1;
        for (; n < length && i + n < text.size(); ++n) {
            const auto c = static_cast<unsigned char>(text[i + n]);
            if ((c & 0xC0) != 0x80) break;
            value = (value << 6) | (c & 0x3F);
        }
        // Going back to one byte makes the next pass start at the following byte, so the ranges
        // cover the text without gaps. E2 80 followed by "a" gives three entries.
        if (n < length) value = b, n = 1;  // truncated sequence
        out.push_back({value, i, i + n});
        i += n;
    }
    return out;
}

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A hundred years is about 3.15e18 ns, which still fits the signed 64-bit count of
// std::chrono::nanoseconds (about 9.22e18).
constexpr double longestDebounce = 100.0 * 365 * 24 * 3600;

}  // namespace

PunctuationCommitLayer::PunctuationCommitLayer(double debounceTimeout, std::set<char32_t> punctuationMarks,
                                               bool commitOnTimeout)
    : debounceTimeout_(debounceTimeout),
      punctuationMarks_(std::move(punctuationMarks)),
      commitOnTimeout_(commitOnTimeout),
      lastUpdateTime_(std::chrono::system_clock::now()) {
    // The timer takes whole nanoseconds: outside this range the conversion has no meaning.
    if (!std::isfinite(debounceTimeout) || debounceTimeout < 0 || debounceTimeout > longestDebounce)
        throw std::invalid_argument("Invalid debounce timeout: " + std::to_string(debounceTimeout) + " s");
}

// Cancelling on the executor keeps this from running alongside a timer job that is using the same
// members.
PunctuationCommitLayer::~PunctuationCommitLayer() {
    executor_.sync([this] { cancelTimer(); });
}

void PunctuationCommitLayer::cancelTimer() {
    if (debounceTask_) {
        debounceTask_->cancel();
        debounceTask_.reset();
    }
    // Raised even when no timer is set. A job that cancel() came too late for then finds a
    // different number and returns.
    ++debounceGeneration_;
}

void PunctuationCommitLayer::startTimer() {
    cancelTimer();
    // Must be read after cancelTimer() has raised it. From 4, the cancel makes 5 and the job keeps
    // 5; the next input makes 6, and the job no longer matches.
    const auto generation = debounceGeneration_;
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(debounceTimeout_));
    debounceTask_ = executor_.postAfter(delay, [this, generation] {
        if (!commitOnTimeout_ || debounceGeneration_ != generation) return;
        debounceTask_.reset();
        // No caller waits for this commit, so the callback is the only way its update gets out.
        if (!ghostText_.empty()) report(commitGhost(CommitReason::debounceTimeout()));
    });
}

CommitLayerUpdate PunctuationCommitLayer::makeUpdate(std::optional<CommitReason> reason) const {
    CommitLayerUpdate update;
    update.committedText = committedText_;
    update.ghostText = ghostText_;
    update.totalText = committedText_.empty() ? ghostText_ : ghostText_.empty() ? committedText_ : committedText_ + ghostText_;
    update.lastCommitReason = reason;
    update.timestamp = std::chrono::system_clock::now();
    return update;
}

void PunctuationCommitLayer::report(const CommitLayerUpdate& update) const {
    if (updateCallback_) updateCallback_(update);
}

CommitLayerUpdate PunctuationCommitLayer::commitGhost(CommitReason reason) {
    if (!ghostText_.empty()) {
        if (!committedText_.empty()) {
            // The last character has to be decoded, since a space such as U+3000 takes three bytes
            // and its last byte alone does not identify it. "Hi" and "there" join as "Hi there";
            // "Hi. " gets no second space.
            const auto points = codePoints(committedText_);
            if (!isWhitespace(points.back().value)) committedText_ += ' ';
        }
        committedText_ += ghostText_;
        ghostText_.clear();
    }
    return makeUpdate(reason);
}

// With "." as a mark, "Hello. How are" has its mark at index 5, so markEnd is 6 and restBegin 7:
// "Hello. " is committed and "How are" becomes the ghost. Committed text is appended without
// comparison, so passing the same sentence again commits it twice.
CommitLayerUpdate PunctuationCommitLayer::processPartialText(const std::string& text) {
    return executor_.sync([&] {
        cancelTimer();
        lastUpdateTime_ = std::chrono::system_clock::now();
        const auto points = codePoints(text);
        std::optional<CommitReason> reason;
        // The size stands for "no mark found".
        std::size_t mark = points.size();
        // Searching from the end finds the last mark, so several finished sentences are committed
        // in one step.
        for (std::size_t i = points.size(); i-- > 0;)
            if (punctuationMarks_.count(points[i].value)) {
                mark = i;
                break;
            }
        if (mark < points.size()) {
            std::size_t rest = mark + 1;
            while (rest < points.size() && isWhitespace(points[rest].value)) ++rest;
            const std::size_t markEnd = points[mark].end;
            const std::size_t restBegin = rest < points.size() ? points[rest].begin : text.size();
            committedText_ += text.substr(0, markEnd);
            // Whitespace after the mark is committed as it came. When the text ends at the mark,
            // one space is added, so "Hello." is stored as "Hello. " and the next sentence can
            // follow directly.
            committedText_ += restBegin > markEnd ? text.substr(markEnd, restBegin - markEnd) : std::string(" ");
            ghostText_ = text.substr(restBegin);
            reason = CommitReason::punctuation(points[mark].value);
        } else {
            ghostText_ = text;
            startTimer();
        }
        auto update = makeUpdate(reason);
        report(update);
        return update;
    });
}

CommitLayerUpdate PunctuationCommitLayer::commitOnRequest(CommitReason reason) {
    return executor_.sync([&] {
        cancelTimer();
        lastUpdateTime_ = std::chrono::system_clock::now();
        auto update = commitGhost(reason);
        report(update);
        return update;
    });
}

CommitLayerUpdate PunctuationCommitLayer::processEOU() { return commitOnRequest(CommitReason::endOfUtterance()); }

CommitLayerUpdate PunctuationCommitLayer::manualCommit() { return commitOnRequest(CommitReason::manualCommit()); }

void PunctuationCommitLayer::reset() {
    executor_.sync([&] {
        cancelTimer();
        committedText_.clear();
        ghostText_.clear();
        lastUpdateTime_ = std::chrono::system_clock::now();
        report(makeUpdate(std::nullopt));
    });
}

void PunctuationCommitLayer::setUpdateCallback(UpdateCallback callback) {
    // Replacing the callback on the executor means it cannot change while a report is calling it.
    // An empty function turns reports off.
    executor_.sync([&] { updateCallback_ = std::move(callback); });
}

}  // namespace vocalith
