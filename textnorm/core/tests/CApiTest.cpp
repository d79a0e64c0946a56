// The plain functions: NULL and UTF-8 rules, language codes, ownership, and the shared library.
#include "textnorm/core/lexwright.h"
#include "OwnedText.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

// Results are compared as optionals, which keeps a NULL result (std::nullopt) apart from an empty
// string.
constexpr auto take = lexwright::testing::take_owned;

// The hex escape ends at the bracket because that is no hex digit; a letter from a to f there
// would be swallowed into the escape.
constexpr const char* kInvalid = "abc\xC3(";  // a lead byte followed by an ASCII byte

TEST(LexwTnFst, AcceptsExactlyTheSevenCodes) {
    // The sentence holds nothing to convert, so one expected string serves all seven languages.
    for (const char* code : {"en", "de", "es", "fr", "hi", "ja", "zh"}) {
        EXPECT_EQ(take(lexw_tn_fst("Hello, world!", code)), "Hello, world!") << code;
    }
    // Near misses: other case, a prefix, a longer tag, a trailing blank, an unsupported language
    // and a code that is not valid UTF-8.
    for (const char* code : {"EN", "En", "english", "e", "", "en-US", "en ", "pt", "en\xC3"}) {
        EXPECT_EQ(take(lexw_tn_fst("Hello", code)), std::nullopt) << code;
    }
}

TEST(LexwTnFst, ChecksTheTextBeforeTheLanguage) {
    EXPECT_EQ(take(lexw_tn_fst(kInvalid, "en")), std::nullopt);
    EXPECT_EQ(take(lexw_tn_fst(nullptr, "en")), std::nullopt);
    EXPECT_EQ(take(lexw_tn_fst("x", nullptr)), std::nullopt);
    EXPECT_EQ(take(lexw_tn_fst(nullptr, nullptr)), std::nullopt);
}

// Empty input must give an empty string, not NULL. The second text, at 9000 bytes, is over the
// 8192 that lexw_tn_fst reads, so it must come back byte for byte.
TEST(LexwTnFst, TextTheClassifierRejectsComesBackUnchanged) {
    EXPECT_EQ(take(lexw_tn_fst("", "en")), "");
    const std::string overlong(9000, 'x');
    EXPECT_EQ(take(lexw_tn_fst(overlong.c_str(), "de")), overlong);
}

// A number is read whole or not at all: glued to letters it stays as written where words are
// written with blanks; in Chinese and Japanese it starts where its digits or its sign start, and
// reads as the single-text rules read it.
TEST(LexwTnFst, NumbersAreReadWholeOrNotAtAll) {
    const struct {
        const char *text, *language, *number;
        std::string before, after;
    } cases[] = {
        {"x12.34", "en", nullptr, "", ""},
        {"x12.5", "fr", nullptr, "", ""},
        {"\u6211\u6709\u00A512.34", "zh", "\u00A512.34", "\u6211\u6709", ""},
        {"x12.5", "ja", "12.5", "x", ""},
        {"\u5408\u8A08\u00A51,500\u3067\u3059", "ja", "\u00A51,500", "\u5408\u8A08", "\u3067\u3059"},
    };
    // The expected text is built from the hand-written rules instead of being spelled out, which
    // ties the two engines together. For "x12.5" in Japanese it is "x", a blank and whatever
    // lexw_tn_normalize_lang says for "12.5". A NULL there makes value() throw, which fails the
    // test.
    for (const auto& c : cases) {
        // Spoken words keep a blank from the characters before them.
        const auto want = c.number ? c.before + " " + take(lexw_tn_normalize_lang(c.number, c.language)).value() + c.after
                                   : std::string(c.text);
        EXPECT_EQ(take(lexw_tn_fst(c.text, c.language)), want) << c.text;
    }
}

TEST(LexwVersion, IsOneStaticString) {
    const char* a = lexw_version();
    EXPECT_STREQ(a, "1.0.0");
    EXPECT_EQ(std::to_string(LEXW_VERSION_MAJOR) + "." + std::to_string(LEXW_VERSION_MINOR) + "." +
                  std::to_string(LEXW_VERSION_PATCH),
              a);
    // Both sides are const char*, so this compares addresses: each call must return the same
    // static string, which the caller never releases.
    EXPECT_EQ(lexw_version(), a);
    lexw_free_string(nullptr);
}

TEST(RuleEntries, NullAndInvalidUtf8GiveNull) {
    using One = char* (*)(const char*);
    for (One f : {One{lexw_normalize}, One{lexw_normalize_sentence}, One{lexw_tn_normalize},
                  One{lexw_tn_normalize_sentence}}) {
        EXPECT_EQ(take(f(nullptr)), std::nullopt);
        EXPECT_EQ(take(f(kInvalid)), std::nullopt);
    }
    using Lang = char* (*)(const char*, const char*);
    for (Lang f : {Lang{lexw_normalize_sentence_lang}, Lang{lexw_tn_normalize_lang}, Lang{lexw_tn_normalize_sentence_lang}}) {
        EXPECT_EQ(take(f(nullptr, "en")), std::nullopt);
        EXPECT_EQ(take(f("x", nullptr)), std::nullopt);
        EXPECT_EQ(take(f(kInvalid, "en")), std::nullopt);
        // A language that is not valid UTF-8 gives NULL, unlike a valid but unknown one, which
        // falls back to English in the next check.
        EXPECT_EQ(take(f("x", kInvalid)), std::nullopt);
        EXPECT_EQ(take(f("x", "EN")), "x");  // the rule-based entries read unknown codes as English
    }
    EXPECT_EQ(take(lexw_normalize_with_options(nullptr, 1, 1)), std::nullopt);
    EXPECT_EQ(take(lexw_normalize_sentence_with_options(kInvalid, 0, 0, 0)), std::nullopt);
    EXPECT_EQ(take(lexw_tn_normalize_sentence_with_max_span(nullptr, 3)), std::nullopt);
    EXPECT_EQ(take(lexw_tn_normalize_sentence_with_max_span_lang("x", nullptr, 3)), std::nullopt);
}

// Text that no rule reads comes back trimmed (single texts) or re-joined token by token
// (sentences), never NULL; text a rule reads comes back converted.
TEST(RuleEntries, UnrecognisedTextComesBackAsTheOperationsSay) {
    EXPECT_EQ(take(lexw_normalize("")), "");
    EXPECT_EQ(take(lexw_normalize("  hello there \n")), "hello there");
    EXPECT_EQ(take(lexw_normalize("  twenty one \n")), "21");
    // Both flags are on; the second one keeps the lone word from being read as an ordinal.
    EXPECT_EQ(take(lexw_normalize_with_options(" second ", 1, 1)), "second");
    EXPECT_EQ(take(lexw_tn_normalize("\tabc def ")), "abc def");
    EXPECT_EQ(take(lexw_tn_normalize("\t5 km ")), "five kilometers");
    EXPECT_EQ(take(lexw_tn_normalize_lang(" abc ", "de")), "abc");
    EXPECT_EQ(take(lexw_tn_normalize_lang(" 5 ", "de")), "fuenf");
    EXPECT_EQ(take(lexw_tn_normalize_lang("$5", "EN")), "five dollars");  // English, where the grammars refuse
    EXPECT_EQ(take(lexw_tn_fst("$5", "EN")), std::nullopt);
    // Outer blanks go and a blank appears between ")" and "now", while the comma stays attached to
    // "there" as it was written.
    EXPECT_EQ(take(lexw_normalize_sentence("  Hi ,there (you)now  ")), "Hi ,there (you) now");
    // A maximum span of 0 means the default of 16 in this direction, so the result must equal the
    // plain entry's.
    EXPECT_EQ(take(lexw_normalize_sentence_with_options("a  b", 0, 0, 0)), take(lexw_normalize_sentence("a  b")));
    // In the written-to-spoken direction 0 means 1 instead, so the two zero cases must not be
    // merged.
    EXPECT_EQ(take(lexw_tn_normalize_sentence_with_max_span("a (b)c", 0)),
              take(lexw_tn_normalize_sentence_with_max_span("a (b)c", 1)));
    EXPECT_EQ(take(lexw_tn_normalize_sentence_with_max_span_lang(" x  y ", "fr", 4)), "x y");
}

// Readings through the entries callers use: thousands are numbers, not telephone numbers (which
// keep their reading); spoken numbers are not glued to the digits another pass wrote; a mark a
// rule passed over comes back.
TEST(RuleEntries, ReadingsCallersGet) {
    using Entry = char* (*)(const char*, const char*);
    // Each row names its entry, so one table covers the single-text, sentence and grammar paths.
    // Some rows fix where a reading must stop: the Chinese time with seventy seconds becomes 03:10
    // and leaves the seconds as written, since 70 is out of range for a clock, and "veinte
    // treinta" stays 20 30 rather than being added up to 50.
    const struct {
        Entry entry;
        const char* text;
        const char* language;
        const char* expected;
    } cases[] = {
        {lexw_tn_normalize_lang, "1 000 000", "fr", "un million"},
        {lexw_tn_normalize_lang, "1.000.000", "de", "eine million"},
        {lexw_tn_normalize_lang, "-1234567", "de", "minus eine million zweihundertvierunddreissigtausend fuenfhundertsiebenundsechzig"},
        {lexw_tn_normalize_lang, "12 345 678", "es", "doce millones trescientos cuarenta y cinco mil seiscientos setenta y ocho"},
        {lexw_tn_normalize_lang, "-9223372036854775808", "zh", "-9223372036854775808"},  // beyond the cardinal: as written
        {lexw_tn_normalize_lang, "1 000 000", "ja", "hyaku man"},
        {lexw_tn_normalize_lang, "-1234567", "en",
         "minus one million two hundred thirty four thousand five hundred and sixty seven"},
        {lexw_tn_normalize_lang, "01 23 45 67 89", "fr", "zero un, deux trois, quatre cinq, six sept, huit neuf"},
        {lexw_tn_normalize_lang, "+34 912 345 678", "es", "mas tres cuatro, nueve uno dos, tres cuatro cinco, seis siete ocho"},
        {lexw_tn_normalize_sentence_lang, "il y a 1 000 000 habitants", "fr", "il y a un million habitants"},
        {lexw_tn_fst, "il y a 1 000 000 habitants", "fr", "il y a un million habitants"},
        {lexw_tn_fst, "1.000.000", "de", "eine million"},
        {lexw_tn_fst, "Washington DC is far", "en", "Washington DC is far"},
        {lexw_tn_fst, "12 345 678", "es", "doce millones trescientos cuarenta y cinco mil seiscientos setenta y ocho"},
        {lexw_tn_normalize_sentence_lang, "Le 2 mai 2024, il a pay\u00E9 5 \u20AC.", "fr",
         "Le deux mai deux mille vingt-quatre, il a pay\u00E9 cinq euros."},
        {lexw_tn_normalize_sentence_lang, "Am 2. Mai 2024, zahlte er.", "de", "Am zweiter mai zweitausendvierundzwanzig, zahlte er."},
        {lexw_tn_normalize_sentence_lang, "El 2 de mayo de 2024, pag\u00F3.", "es",
         "El dos de mayo de dos mil veinticuatro, pag\u00F3."},
        {lexw_tn_normalize_sentence_lang, "15/08/2024, x", "hi", "pandrah agast do hazaar chaubees, x"},
        {lexw_tn_normalize_sentence_lang, "Dr. Smith saw Dr.", "en", "doctor Smith saw doctor."},
        {lexw_normalize_sentence_lang, "\u4E09\u70B9\u4E94\u5341", "zh", "3\u70B950"},
        {lexw_normalize_sentence_lang, "\u4E09\u70B9\u5341\u5206\u4E03\u5341\u79D2", "zh", "03:10\u4E03\u5341\u79D2"},
        {lexw_normalize_sentence_lang, "\u4E09\u70B9\u4E94\u5341", "ja", "3\u70B950"},
        // A percentage with a decimal; a whole one keeps its fraction.
        {lexw_normalize_sentence_lang, "百分之二点五", "zh", "2.5%"},
        {lexw_normalize_sentence_lang, "增长了百分之零点五和百分之五十", "zh", "增长了0.5%和50/100"},
        {lexw_normalize_sentence_lang, "quatre-vingt-dix pour cent des gens", "fr", "90 % des gens"},
        {lexw_normalize_sentence_lang, "veinte treinta", "es", "20 30"},
    };
    for (const auto& c : cases) {
        // `expected` is a plain string, so a NULL result counts as a mismatch. The language and
        // text in the message identify the failing row, and the remaining rows still run.
        EXPECT_EQ(take(c.entry(c.text, c.language)), c.expected) << c.language << ": " << c.text;
    }
}

TEST(LexwFreeString, ReleasesOnAnotherThread) {
    char* s = lexw_tn_fst("text", "ja");
    ASSERT_NE(s, nullptr);
    // The lambda copies the pointer, and with it the duty to release the string, which must not
    // depend on the allocating thread. The join makes the release finish inside the test.
    std::thread([s] { lexw_free_string(s); }).join();
}

TEST(LexwTnFst, ManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // "en" appears twice so that two threads can use the same language at the same time, besides
    // the different languages side by side.
    for (const char* code : {"en", "de", "es", "fr", "hi", "ja", "zh", "en"}) {
        threads.emplace_back([code] {
            for (int i = 0; i < 20; ++i) EXPECT_EQ(take(lexw_tn_fst("One, two.", code)), "One, two.");
        });
    }
    // Destroying a thread that is still joinable would terminate the process.
    for (auto& t : threads) t.join();
}

// Kept loaded after the test: OpenFst keeps one-time registrations in memory the library owns.
TEST(SharedLibrary, ExportsOnlyThePlainFunctions) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not a later call. RTLD_LOCAL keeps its symbols out of the global scope, and
    // RTLD_NODELETE makes the closing dlclose leave it mapped.
    std::unique_ptr<void, int (*)(void*)> lib(dlopen(LEXWRIGHT_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), dlclose);
    ASSERT_TRUE(lib) << dlerror();
    // These are the 18 functions declared in lexwright.h. C linkage lets dlsym find them by their
    // plain names; a new entry needs its name added here to be covered.
    for (const char* name : {"lexw_tn_fst", "lexw_free_string", "lexw_version", "lexw_normalize",
                             "lexw_normalize_with_options", "lexw_normalize_sentence",
                             "lexw_normalize_sentence_with_options", "lexw_normalize_sentence_lang",
                             "lexw_tn_normalize", "lexw_tn_normalize_lang", "lexw_tn_normalize_sentence",
                             "lexw_tn_normalize_sentence_with_max_span", "lexw_tn_normalize_sentence_lang",
                             "lexw_tn_normalize_sentence_with_max_span_lang", "lexw_add_rule", "lexw_remove_rule",
                             "lexw_clear_rules", "lexw_rule_count"}) {
        EXPECT_NE(dlsym(lib.get(), name), nullptr) << name;
    }
    // The mangled name of lexwright::custom_rules::rule_count(), an internal C++ function behind
    // the plain interface: it must not be visible from outside.
    EXPECT_EQ(dlsym(lib.get(), "_ZN9lexwright12custom_rules10rule_countEv"), nullptr);

    // dlsym returns an untyped pointer, so the compiler cannot check these casts; they must be
    // kept in step with the header by hand.
    auto version = reinterpret_cast<const char* (*)()>(dlsym(lib.get(), "lexw_version"));
    EXPECT_STREQ(version(), "1.0.0");
    auto tnFst = reinterpret_cast<char* (*)(const char*, const char*)>(dlsym(lib.get(), "lexw_tn_fst"));
    auto release = reinterpret_cast<void (*)(char*)>(dlsym(lib.get(), "lexw_free_string"));
    char* out = tnFst("Hi (there)!", "fr");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "Hi (there)!");
    // The string goes back to the release function of the library instance that allocated it,
    // looked up through the same handle.
    release(out);
}

}  // namespace
