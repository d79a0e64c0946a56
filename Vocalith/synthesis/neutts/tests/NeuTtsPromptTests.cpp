/*
 * Checks how prompts are built, how speech ids turn back into codes, how failures are worded and
 * how a speaker reference travels through JSON. A small tokenizer is assembled in memory, so no
 * model files are needed and expected ids can be written out by hand. The tests join those ids
 * with bytes and concat and compare them with the result of the prompt code, while promptError
 * turns a thrown error into a value whose case, payload or message can be compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"

using namespace vocalith;
using Ids = std::vector<std::int64_t>;
using json = nlohmann::json;
using Prompt = NeuTtsPrompt;
using Reference = NeuTtsPrompt::SpeakerReference;

namespace {

// These ids lie above the byte range 0 to 255, so an id in a failed comparison shows whether it
// came from text or from a special token. Speech code c has the id speech0 + c, for example code 7
// is 2007.
constexpr std::int64_t start = 1000, end = 1001, generation = 1002, speech0 = 2000, happy = 1003;

// Bytes are their own ids; the special tokens as added tokens, "<|speech_0|>" only when asked.
NeuTtsBpeTokenizer tokenizer(bool withSpeech = true) {
    json vocab = json::object();
    const auto chars = bytesToUnicode();
    // With an empty merge list no bytes are joined, so each one keeps its own id and the length of
    // a text in bytes is its length in tokens.
    for (int b = 0; b < 256; ++b) vocab[chars[static_cast<std::size_t>(b)]] = b;
    json added = json::array({{{"content", "<|TEXT_PROMPT_START|>"}, {"id", start}},
                              {{"content", "<|TEXT_PROMPT_END|>"}, {"id", end}},
                              {{"content", "<|SPEECH_GENERATION_START|>"}, {"id", generation}}});
    vocab["<|HAPPY|>"] = happy;  // found in the vocabulary when not an added token
    if (withSpeech) added.push_back({{"content", "<|speech_0|>"}, {"id", speech0}});
    return NeuTtsBpeTokenizer::fromJson(json{{"model", {{"vocab", vocab}, {"merges", json::array()}}},
                                             {"added_tokens", added}}
                                            .dump());
}

// Meant for ASCII text: where char is signed, a byte from 0x80 up would become a negative id.
Ids bytes(std::string_view text) { return Ids(text.begin(), text.end()); }

Ids concat(std::initializer_list<Ids> parts) {
    Ids out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An exception of another type passes through and fails the test by itself. When nothing is thrown
// the failure is recorded and a placeholder returned, so the caller's comparisons still have a
// value.
Prompt::PromptError promptError(const std::function<void()>& f) {
    try {
        f();
    } catch (const Prompt::PromptError& e) {
        return e;
    }
    ADD_FAILURE() << "no prompt error";
    return Prompt::PromptError::unknownSpeaker("");
}

TEST(NeuTtsPrompt, Building) {
    const auto t = tokenizer();
    const Reference ref{{0, 7, 65535}, "Hi"};
    EXPECT_EQ(Prompt::build("yo", ref, "neutral", t),
              concat({{start}, bytes("Hi yo"), {end, generation, speech0, speech0 + 7, speech0 + 65535}}));
    // The emotion token takes the place of the space that joins the reference text and the new
    // text in the neutral prompt.
    EXPECT_EQ(Prompt::build("yo", ref, "happy", t),
              concat({{start}, bytes("Hi"), {happy}, bytes("yo"), {end, generation, speech0, speech0 + 7, speech0 + 65535}}));
    // The joining space stays even when the text is empty.
    EXPECT_EQ(Prompt::build("", Reference{{}, "Hi"}, "neutral", t), concat({{start}, bytes("Hi "), {end, generation}}));
    // Curly quotes become ASCII, form KC folds full-width letters and ligatures.
    EXPECT_EQ(Prompt::build("\u201C\uFF21\uFB01\u2019\u201D", Reference{{}, "\u2018x"}, "neutral", t),
              concat({{start}, bytes("'x \"Afi'\""), {end, generation}}));
}

TEST(NeuTtsPrompt, Errors) {
    const auto t = tokenizer();
    for (const char* emotion : {"Neutral", "HAPPY"}) {
        // Rejected before the tokenizer is consulted: even one without speech tokens.
        const auto e = promptError([&] { Prompt::build("x", {}, emotion, tokenizer(false)); });
        EXPECT_EQ(e.errorCase(), Prompt::PromptError::Case::unknownEmotion);
        EXPECT_EQ(e.errorDescription(), std::string("Unknown emotion '") + emotion +
                                            "'. Available: angry, disgusted, fearful, happy, neutral, sad, surprised");
    }
    // The emotion name is a known one, but this vocabulary holds only the token for happy.
    EXPECT_EQ(promptError([&] { Prompt::build("x", {}, "sad", t); }).errorDescription(),
              "Special token <|SAD|> missing from tokenizer vocabulary");
    // The reference has no codes to place, yet the first speech token is still required.
    EXPECT_EQ(promptError([&] { Prompt::build("x", {}, "neutral", tokenizer(false)); }).payload(), "<|speech_0|>");
    EXPECT_EQ(Prompt::PromptError::unknownSpeaker("bob").errorDescription(),
              "Unknown speaker 'bob'. Available: emily, paul, sophie, steven");

    // 3 special ids + "R " + text: 768 ids pass, 769 fail.
    const Reference ref{{}, "R"};
    // The count is 1 start id, 2 for "R ", 763 letters and 2 closing ids, which makes 768.
    EXPECT_EQ(Prompt::build(std::string(763, 'a'), ref, "neutral", t).size(), 768u);
    EXPECT_EQ(promptError([&] { Prompt::build(std::string(764, 'a'), ref, "neutral", t); }).errorDescription(),
              "Prompt is 769 tokens; prefill window is 768. Use shorter text.");
}

TEST(NeuTtsPrompt, SpeechCodes) {
    // Subtracting speech0 gives 0, 65535, 65536, -1 and -999; the results outside 0 to 65535 are
    // dropped without an error.
    EXPECT_EQ(Prompt::speechCodes({speech0, speech0 + 65535, speech0 + 65536, speech0 - 1, end}, tokenizer()),
              (Ids{0, 65535}));
    EXPECT_EQ(promptError([] { Prompt::speechCodes({1}, tokenizer(false)); }).payload(), "<|speech_0|>");
}

TEST(NeuTtsPrompt, SpeakerReferenceJson) {
    // A whole number written as 3.0 counts as a code, and an unknown key is ignored.
    const Reference ref = Reference::decode(R"({"codes": [0, 65535, 3.0], "text": "hello", "extra": 1})");
    EXPECT_EQ(ref, (Reference{{0, 65535, 3}, "hello"}));
    // Comparing parsed values keeps the test independent of key order and spacing.
    EXPECT_EQ(json::parse(ref.encode()), (json{{"codes", {0, 65535, 3}}, {"text", "hello"}}));

    // Each pair holds a refused input and a fragment its error description must contain, so the
    // message has to point at the offending key or element.
    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"text": "x"})", "codes"},
        {R"({"codes": []})", "text"},
        {R"({"codes": [1], "text": 5})", "text"},
        {R"({"codes": [1.5], "text": "x"})", "codes[0]"},
        {R"({"codes": [1, 65536], "text": "x"})", "codes[1] = 65536"},
        {R"({"codes": [-1], "text": "x"})", "codes[0] = -1"},
        {R"([1])", "dictionary"},
        {R"({"codes": [)", "parse"},
    };
    for (const auto& [text, mention] : refused) {
        try {
            Reference::decode(text);
            ADD_FAILURE() << text;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.domain(), platform::domains::cocoa);
            EXPECT_NE(e.description().find(mention), std::string::npos) << e.description();
        }
    }
}

}  // namespace
