#pragma once
// Splits a streaming recognizer's live text into committed text, which never changes again, and
// ghost text, the provisional tail that the next partial result may still rewrite. Text is
// committed when a punctuation mark arrives, when the tail has been quiet for the debounce time,
// on request, or at an end of utterance.
//
// Every operation and the update callback run on the layer's own serial executor; the calls
// block until their operation has run. The debounce timer is a cancellable delayed job with a
// generation check, so a timer that wakes after newer input commits nothing; destroying the
// layer cancels it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/concurrency/SerialExecutor.h"

namespace vocalith {

struct CommitReason {
    enum class Kind { punctuation, debounceTimeout, manualCommit, endOfUtterance };
    Kind kind;
    char32_t mark = 0;  // the punctuation mark; 0 for the other kinds

    static CommitReason punctuation(char32_t mark) { return {Kind::punctuation, mark}; }
    static CommitReason debounceTimeout() { return {Kind::debounceTimeout}; }
    static CommitReason manualCommit() { return {Kind::manualCommit}; }
    static CommitReason endOfUtterance() { return {Kind::endOfUtterance}; }
    bool operator==(const CommitReason&) const = default;
};

struct CommitLayerUpdate {
    std::string committedText;
    std::string ghostText;
    std::string totalText;
    std::optional<CommitReason> lastCommitReason;  // none when the update committed nothing
    std::chrono::system_clock::time_point timestamp;
};

class PunctuationCommitLayer {
public:
    using UpdateCallback = std::function<void(const CommitLayerUpdate&)>;

    // Throws std::invalid_argument for a negative, non-finite or unreachable (beyond a century)
    // debounce time in seconds.
    PunctuationCommitLayer(double debounceTimeout, std::set<char32_t> punctuationMarks, bool commitOnTimeout);
    ~PunctuationCommitLayer();
    PunctuationCommitLayer(const PunctuationCommitLayer&) = delete;
    PunctuationCommitLayer& operator=(const PunctuationCommitLayer&) = delete;

    // The newest provisional text: everything after the committed part.
    CommitLayerUpdate processPartialText(const std::string& text);
    CommitLayerUpdate processEOU();
    CommitLayerUpdate manualCommit();
    // Clears both texts and reports (callback only) an empty update.
    void reset();
    void setUpdateCallback(UpdateCallback callback);

    double debounceTimeout() const noexcept { return debounceTimeout_; }
    bool commitOnTimeout() const noexcept { return commitOnTimeout_; }

private:
    void cancelTimer();
    void startTimer();
    CommitLayerUpdate commitGhost(CommitReason reason);
    // processEOU() and manualCommit(): a reported update even when there was no ghost text.
    CommitLayerUpdate commitOnRequest(CommitReason reason);
    CommitLayerUpdate makeUpdate(std::optional<CommitReason> reason) const;
    void report(const CommitLayerUpdate& update) const;

    const double debounceTimeout_;
    const std::set<char32_t> punctuationMarks_;
    const bool commitOnTimeout_;
    std::string committedText_;
    std::string ghostText_;
    std::chrono::system_clock::time_point lastUpdateTime_;
    std::shared_ptr<platform::SerialExecutor::Timer> debounceTask_;
    std::uint64_t debounceGeneration_ = 0;
    UpdateCallback updateCallback_;
    // Last: destroyed first, so that queued jobs still find the state above.
    platform::SerialExecutor executor_{"PunctuationCommitLayer"};
};

}  // namespace vocalith
