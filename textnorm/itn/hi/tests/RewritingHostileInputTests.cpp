/*
 * Runs eight rewriting passes, from cardinal to whitelist, over arbitrary input and over long
 * texts. The first test checks that they return on input built around sample phrases; the second
 * also checks that their output is valid UTF-8. Both loop over the same table of named passes, and
 * the name identifies the pass when a check fails.
 */
#include "textnorm/itn/hi/Address.h"
#include "textnorm/itn/hi/CardinalPass.h"
#include "textnorm/itn/hi/Date.h"
#include "textnorm/itn/hi/Measure.h"
#include "textnorm/itn/hi/Money.h"
#include "textnorm/itn/hi/Telephone.h"
#include "textnorm/itn/hi/Time.h"
#include "textnorm/itn/hi/Whitelist.h"
#include "textnorm/itn/testing/Hostile.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright::itn::hi {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& passes() {
    // The names are views of string literals, which live as long as the program, so the static
    // table can hold them.
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"cardinal", testing::rewriting(cardinal::process)},   {"date", testing::rewriting(date::process)},
        {"time", testing::rewriting(time::process)},           {"money", testing::rewriting(money::process)},
        {"measure", testing::rewriting(measure::process)},     {"telephone", testing::rewriting(telephone::process)},
        {"address", testing::rewriting(address::process)},     {"whitelist", testing::rewriting(whitelist::process)},
    };
    return all;
}

TEST(HindiRewritingHostileInput, EveryPassReturnsOnAnyInput) {
    testing::expect_rules_return(
        0x4166,
        {"दो सौ पचास रुपये दो", "दो, सौ", "पाँच जनवरी दो हज़ार बीस", "जनवरी पाँच दो हज़ार बीस", "उन्नीस सौ नब्बे से दो हज़ार तक",
         "पाँच सौ ईसा पूर्व", "सन उन्नीस सौ सैंतालीस", "सवा तीन बजे", "तीन बजकर बीस मिनट दस सेकंड", "पाँच मिनट तीस सेकंड",
         "मैं तीन बीस पर आऊँगा", "दस रुपये और पाँच पैसे", "पाँच दशमलव पाँच यूरो", "दस त्रिनिदाद और टोबैगो डॉलर",
         "साढ़े तीन सौ ग्राम", "दस बाई बीस फुट", "दो किलोमीटर प्रति घंटा", "प्लस ९१ ९८७६५ ४३२१०", "nine eight seven six",
         "१२ ३४ बटा ५", "१५ / ३, गली", "डॉक्टर शर्मा"},
        passes());
}

// Texts of 100 KB of number words and of the words that start phrases: each pass reads them in
// one walk, and gives valid UTF-8.
TEST(HindiRewritingHostileInput, LongTexts) {
    // Counts 10 bytes a word, so 102400 / 10 = 10240 words. Phrases of two or three words divide
    // this count to keep the number of words about the same.
    constexpr std::size_t kWords = 100 * 1024 / 10;
    // Some texts repeat a phrase opener that is never completed, such as बाई or दशमलव, where
    // rescanning the rest from each word would make the time quadratic. Two end in a real phrase,
    // एक जनवरी or बजे, so that a match is tried after the long run.
    const std::vector<std::string> texts{
        testing::repeated("दो सौ पचास", kWords / 3), testing::repeated("एक", kWords),     testing::repeated("सौ", kWords),
        testing::repeated("बाई", kWords),            testing::repeated("दशमलव", kWords), testing::repeated("दस बाई", kWords / 2),
        testing::repeated("पाँच दशमलव", kWords / 2), testing::repeated("शून्य सौ", kWords / 2) + " एक जनवरी",
        testing::repeated("साढ़े", kWords) + " बजे", testing::repeated("९", kWords),
    };
    for (const std::string& text : texts) {
        for (const auto& [name, pass] : passes()) {
            // A rule may give nothing, so validity is checked only when there is text.
            if (const auto out = pass(text)) {
                EXPECT_TRUE(unicode::is_valid_utf8(*out)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::hi
