#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "Vocalith/recognition/streaming/PunctuationCommitLayer.h"

using namespace vocalith;
using Kind = CommitReason::Kind;

namespace {

const std::set<char32_t> sentenceMarks{U'.', U'?', U'!'};

// The updates a layer reported, with a wait for the next one that satisfies a condition. Declared
// before the layer: a timer may still report until the layer is gone, so the layer goes first.
class Reports {
public:
    PunctuationCommitLayer::UpdateCallback callback() {
        return [this](const CommitLayerUpdate& u) {
            std::lock_guard lock(mutex_);
            updates_.push_back(u);
            changed_.notify_all();
        };
    }
    std::vector<CommitLayerUpdate> all() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }
    std::size_t count(Kind kind) const {
        std::size_t n = 0;
        for (const auto& u : all()) n += u.lastCommitReason && u.lastCommitReason->kind == kind;
        return n;
    }
    // Waits (generously) for an update with this reason; none when it never came.
    std::optional<CommitLayerUpdate> waitFor(Kind kind) {
        std::unique_lock lock(mutex_);
        std::optional<CommitLayerUpdate> found;
        changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const auto& u : updates_)
                if (u.lastCommitReason && u.lastCommitReason->kind == kind) return found = u, true;
            return false;
        });
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CommitLayerUpdate> updates_;
};

// Lets every timer that is due by now run: the executor moves due timers into its queue when it
// wakes, so the second of two jobs posted after the due time runs after them.
void letDueTimersRun(PunctuationCommitLayer& layer, Reports& reports, double seconds) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() <= due) std::this_thread::yield();
    layer.setUpdateCallback(reports.callback());
    layer.setUpdateCallback(reports.callback());
}

}  // namespace

TEST(PunctuationCommitLayer, CommitsUpToTheLastMarkOfTheText) {
    const struct {
        const char* text;
        const char* committed;
        const char* ghost;
        std::optional<CommitReason> reason;
    } cases[] = {
        {"hello world. how are", "hello world. ", "how are", CommitReason::punctuation(U'.')},
        {"hello world.", "hello world. ", "", CommitReason::punctuation(U'.')},  // one added space
        {"one. two! three", "one. two! ", "three", CommitReason::punctuation(U'!')},  // the last mark counts
        {"wait?   then", "wait?   ", "then", CommitReason::punctuation(U'?')},  // the text's own spaces
        {"no mark here", "", "no mark here", std::nullopt},
        {"", "", "", std::nullopt},
        {"caf\u00e9 ok!\u00a0na", "caf\u00e9 ok!\u00a0", "na", CommitReason::punctuation(U'!')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reports reports;
        PunctuationCommitLayer layer(3600, sentenceMarks, true);
        layer.setUpdateCallback(reports.callback());
        const auto u = layer.processPartialText(c.text);
        EXPECT_EQ(u.committedText, c.committed);
        EXPECT_EQ(u.ghostText, c.ghost);
        EXPECT_EQ(u.lastCommitReason, c.reason);
        EXPECT_EQ(u.totalText, std::string(c.committed) + c.ghost);
        ASSERT_EQ(reports.all().size(), 1u);
        EXPECT_EQ(reports.all()[0].totalText, u.totalText);
    }
    EXPECT_NE(CommitReason::punctuation(U'.'), CommitReason::punctuation(U'!'));
}

TEST(PunctuationCommitLayer, EndsOfUtteranceJoinTheGhostTextsWithOneSpace) {
    PunctuationCommitLayer layer(3600, sentenceMarks, true);
    layer.processPartialText("good morning");
    EXPECT_EQ(layer.processEOU().committedText, "good morning");
    layer.processPartialText("everyone");
    const auto joined = layer.processEOU();
    EXPECT_EQ(joined.committedText, "good morning everyone");
    EXPECT_EQ(joined.ghostText, "");
    EXPECT_EQ(joined.totalText, "good morning everyone");
    EXPECT_EQ(joined.lastCommitReason, CommitReason::endOfUtterance());

    layer.processPartialText(" then. more");  // the punctuation commit ends with the space
    EXPECT_EQ(layer.processEOU().committedText, "good morning everyone then. more");
}

TEST(PunctuationCommitLayer, ManualCommitWithoutGhostTextStillReports) {
    Reports reports;
    PunctuationCommitLayer layer(3600, sentenceMarks, true);
    layer.setUpdateCallback(reports.callback());
    layer.processPartialText("done.");
    const auto u = layer.manualCommit();
    EXPECT_EQ(u.committedText, "done. ");
    EXPECT_EQ(u.ghostText, "");
    EXPECT_EQ(u.lastCommitReason, CommitReason::manualCommit());
    EXPECT_EQ(reports.all().size(), 2u);

    layer.reset();
    ASSERT_EQ(reports.all().size(), 3u);
    const auto cleared = reports.all().back();
    EXPECT_EQ(cleared.committedText, "");
    EXPECT_EQ(cleared.ghostText, "");
    EXPECT_EQ(cleared.totalText, "");
    EXPECT_FALSE(cleared.lastCommitReason);
    EXPECT_EQ(layer.processPartialText("again").totalText, "again");
}

// The debounce times to try, shortest first: a busy machine may take longer than a short one
// between two calls, and then the first timer rightly commits before the next input.
constexpr double debounces[] = {0.02, 0.2, 2.0, 20.0};

TEST(PunctuationCommitLayer, AQuietTailIsCommittedByTheNewestTimerOnly) {
    for (const double debounce : debounces) {
        Reports reports;
        PunctuationCommitLayer layer(debounce, sentenceMarks, true);
        layer.setUpdateCallback(reports.callback());
        layer.processPartialText("first");
        // Cancels the first timer, unless it has committed already.
        if (!layer.processPartialText("first draft").committedText.empty()) continue;
        const auto committed = reports.waitFor(Kind::debounceTimeout);
        ASSERT_TRUE(committed);
        EXPECT_EQ(committed->committedText, "first draft");
        EXPECT_EQ(committed->ghostText, "");
        letDueTimersRun(layer, reports, 2.5 * debounce);
        EXPECT_EQ(reports.count(Kind::debounceTimeout), 1u);
        return;
    }
    FAIL() << "no two calls came within the longest debounce";
}

TEST(PunctuationCommitLayer, LateAndDisabledTimersCommitNothing) {
    {
        Reports reports;
        PunctuationCommitLayer layer(0.02, sentenceMarks, false);
        layer.setUpdateCallback(reports.callback());
        layer.processPartialText("kept as ghost");
        letDueTimersRun(layer, reports, 0.05);
        EXPECT_EQ(reports.count(Kind::debounceTimeout), 0u);
        EXPECT_EQ(layer.manualCommit().committedText, "kept as ghost");
    }
    for (const double debounce : debounces) {
        Reports reports;
        PunctuationCommitLayer layer(debounce, sentenceMarks, true);
        layer.setUpdateCallback(reports.callback());
        layer.processPartialText("said");
        layer.processEOU();  // commits before the timer is due, unless the timer was first
        if (reports.count(Kind::debounceTimeout) != 0) continue;
        letDueTimersRun(layer, reports, 2.5 * debounce);
        EXPECT_EQ(reports.count(Kind::debounceTimeout), 0u);
        EXPECT_EQ(reports.all().back().committedText, "said");
        return;
    }
    FAIL() << "no two calls came within the longest debounce";
}

TEST(PunctuationCommitLayer, ADebounceOfZeroCommitsAtTheNextTurnAndAPendingTimerDiesWithTheLayer) {
    auto fired = std::make_shared<std::atomic<int>>(0);
    {
        Reports reports;
        PunctuationCommitLayer layer(0, sentenceMarks, true);
        layer.setUpdateCallback(reports.callback());
        layer.processPartialText("now");
        ASSERT_TRUE(reports.waitFor(Kind::debounceTimeout));
    }
    {
        PunctuationCommitLayer layer(3600, sentenceMarks, true);
        layer.setUpdateCallback([fired](const CommitLayerUpdate& u) {
            if (u.lastCommitReason == CommitReason::debounceTimeout()) ++*fired;
        });
        layer.processPartialText("pending");
    }  // an hour-long timer does not hold the layer: its executor is gone, nothing of it runs any more
    EXPECT_EQ(fired->load(), 0);
}

TEST(PunctuationCommitLayer, RefusesADebounceOutsideTheTimersDomain) {
    for (double seconds : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW(PunctuationCommitLayer(seconds, sentenceMarks, true), std::invalid_argument);
    }
}
