// FrenchG2P: the fallback asked once per word and its answers kept, errors, and calls that
// overlap while one waits for the fallback.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "platform/testsupport/Wait.h"

namespace vocalith {
namespace {

KokoroAneLexicon smallLexicon() {
    KokoroAneLexicon l;
    l.lower = {{"les", "le"}, {"amis", "ami"}, {"le", "lə"}};
    return l;
}

// A table fallback that records every word it is asked.
struct RecordingFallback {
    std::map<std::string, std::optional<std::string>> answers;
    std::string failOn;  // throws once for this word
    std::mutex mutex;
    std::vector<std::string> asked;

    FrenchG2P::Fallback function() {
        return [this](const std::string& word) -> std::optional<std::string> {
            {
                std::lock_guard lock(mutex);
                asked.push_back(word);
            }
            if (word == failOn) {
                failOn.clear();
                throw std::runtime_error("model failed");
            }
            const auto it = answers.find(word);
            return it == answers.end() ? std::nullopt : it->second;
        };
    }
};

TEST(FrenchG2P, FallbackAskedOncePerWordAndItsSilenceRemembered) {
    RecordingFallback fallback;
    fallback.answers = {{"alpha", "alfa"}, {"bravo", "bʁavo"}, {"aujourd", "oʒuʁ"}, {"hui", "ɥi"}, {"haro", "ʼaʁo"}};
    FrenchG2P g2p(smallLexicon(), fallback.function());

    // "zulu" has no answer; "aujourd'hui" is not all letters, so only its parts are asked; "3" is dropped.
    EXPECT_EQ(g2p.phonemize("alpha zulu bravo-alpha alpha aujourd'hui 3 zulu les haro"),
              "alfˈa bʁavˈoalfˈa alfˈa oʒuʁyˈi le aʁˈo");
    EXPECT_EQ(fallback.asked, (std::vector<std::string>{"alpha", "zulu", "bravo", "aujourd", "hui", "haro"}));

    // Nothing is asked again: answers, and "" for no answer, are kept.
    EXPECT_EQ(g2p.phonemize("Zulu alpha, les amis"), "alfˈa, lez amˈi");
    EXPECT_EQ(fallback.asked.size(), 6u);
}

TEST(FrenchG2P, AThrowingFallbackEndsTheCallAndOnlyUncachedWordsAreAskedAgain) {
    RecordingFallback fallback;
    fallback.answers = {{"alpha", "alfa"}, {"boum", "bum"}, {"gamma", "ɡama"}};
    fallback.failOn = "boum";
    FrenchG2P g2p(smallLexicon(), fallback.function());

    EXPECT_THROW(g2p.phonemize("alpha boum gamma"), std::runtime_error);
    EXPECT_EQ(fallback.asked, (std::vector<std::string>{"alpha", "boum"}));
    EXPECT_EQ(g2p.phonemize("alpha boum gamma"), "alfˈa bˈum ɡamˈa");
    EXPECT_EQ(fallback.asked, (std::vector<std::string>{"alpha", "boum", "boum", "gamma"}));
}

TEST(FrenchG2P, AnotherCallRunsWhileOneWaitsForTheFallback) {
    std::promise<void> release;
    auto released = release.get_future().share();
    FrenchG2P* self = nullptr;
    std::future<std::string> inner;
    FrenchG2P g2p(smallLexicon(), [&](const std::string& word) -> std::optional<std::string> {
        // The second call needs the object while the first waits here: it would never finish
        // if the lock were held over the fallback.
        inner = std::async(std::launch::async, [&] { return self->phonemize("les amis"); });
        EXPECT_EQ(inner.wait_for(testsupport::generousDeadline), std::future_status::ready) << word;
        return "bip";
    });
    self = &g2p;
    EXPECT_EQ(g2p.phonemize("zip"), "bˈip");
    EXPECT_EQ(inner.get(), "lez amˈi");
}

TEST(FrenchG2P, ConcurrentCallsOnOneObject) {
    RecordingFallback fallback;
    fallback.answers = {{"alpha", "alfa"}, {"bravo", "bʁavo"}};
    FrenchG2P g2p(smallLexicon(), fallback.function());
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 20; ++n) results[i] = g2p.phonemize(i % 2 ? "les amis bravo" : "alpha, les amis");
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], i % 2 ? "lez amˈi bʁavˈo" : "alfˈa, lez amˈi") << i;
    // Overlapping calls may each ask for a word once; a finished answer is never asked again.
    EXPECT_LE(fallback.asked.size(), 8u);
    EXPECT_GE(fallback.asked.size(), 2u);
}

}  // namespace
}  // namespace vocalith
