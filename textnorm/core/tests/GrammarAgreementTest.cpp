// The grammar path against the rule path: the written inputs of each language's rule tables, read
// by lexw_tn_fst and by lexw_tn_normalize_lang. Both give the same reading, except for the inputs
// listed with each language, each with the reason the two differ.
#include "textnorm/core/lexwright.h"
#include "OwnedText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grammar_agreement {
namespace {

// Each C result goes straight into this helper, so the tests never hold a raw pointer of their
// own. What comes out can be compared with another result, or with an optional string as the
// sentence test does.
constexpr auto take = lexwright::testing::take_owned;

// One input that the two paths are known to read differently. An entry takes effect only through
// the same text in the language's inputs, because the check walks the inputs and looks here for
// each of them. Recording a difference therefore takes two steps: put the text among the inputs,
// then list it here with its reason.
struct Difference {
    // Compared byte by byte with the input, so blanks, case and marks all count. "MARCH 5TH,
    // 2024." is listed for Chinese, and that says nothing about "March 5TH, 2024", which has to
    // agree.
    std::string_view input;
    // For the maintainer alone: the check never reads it, and no failure message prints it. It
    // records which path reads the text better, or what one of them cannot do, which is what you
    // need to know before changing either path to remove the difference.
    std::string_view why;
};

// Everything one language's run needs. The objects are filled by position, so the order of the
// three fields is part of every table below: code, inputs, differences. All texts are views of
// string literals, so nothing else has to be kept alive beside the object.
struct Language {
    // Handed as it is to both C functions, which is why it is a zero-terminated string while the
    // texts are views.
    const char* code;
    // Texts to read, without expected results: for a new text the rule path's own reading is what
    // the grammar is held to. The order has no effect, and a text that occurs twice, such as
    // "555-0199" in the English list, is merely checked twice.
    std::vector<std::string_view> inputs;
    // The exceptions to agreement. The list cannot go stale unnoticed, since a text named here
    // fails the test as soon as both paths read it alike.
    std::vector<Difference> differences;
};

// Why the two paths read an input differently. A "gap" is a reading the grammar path does not have yet.
constexpr std::string_view kAddresses = "the single-text rule chain has no address rule and leaves a street address as written; the grammar reads its numbers";
// Stands with three English texts: "AB-12", "#1" and "5/ab". Codes in which letters and digits
// touch without a mark, such as "B52" or "ABC123", are not listed and must be read alike.
constexpr std::string_view kCodes = "grammar better for speech: the number in a code after a mark is read, where the rule path leaves the whole token";
// Used for all the languages except English, each time for a text whose very last character is the
// mark, such as "may 5,". A final mark alone does not make a difference, though: the German
// "3/5/2024." is not listed, so both paths have to treat its full stop in the same way.
constexpr std::string_view kMarkKept = "grammar better: the mark after the reading is kept; the rule path drops it";
constexpr std::string_view kTwoBlanks = "grammar better: the rule path writes two blanks between two dots";
constexpr std::string_view kNonAscii = "the grammar leaves an address with letters beyond ASCII whole; the rule path reads it around them";

// Runs every input of a language through both C entries and compares the two readings with each
// other, not with a written-out text. The check works in both directions: an input that is not
// listed has to agree, and a listed one has to differ. The EXPECT macros do not end the function,
// so one run reports all the inputs that went wrong, which helps when a change in a rule moves
// many of them at once.
void expect_paths_agree(const Language& l) {
    for (const auto input : l.inputs) {
        // A string_view does not promise a terminating zero, and the C entries need one, so the
        // text is copied first. The copy is shared by both calls and outlives them.
        const std::string text(input);
        // The reference for the unlisted inputs. This is the single-text entry, which takes the
        // input as one item to be read, and not the sentence entry that the last test uses. That
        // matters for addresses: the single-text chain has no address rule, so all inputs with a
        // house number and a street end up among the English differences.
        const auto rules = take(lexw_tn_normalize_lang(text.c_str(), l.code));
        // The grammar gets the very same bytes and the same code, so whatever differs comes from
        // the two paths and not from how the test prepared the text.
        const auto grammar = take(lexw_tn_fst(text.c_str(), l.code));
        bool listed = false;
        // Once set, the flag stays set, whatever the later entries hold. A plain scan is enough
        // here: the longest list, the English one, has eighteen entries.
        for (const auto& d : l.differences) listed = listed || d.input == input;
        if (listed) {
            // Guards the list itself. Suppose a change lets both paths read "#1" in the same way:
            // then this check fails, and the entry has to be taken out, after which the input is
            // held to agreement like the rest. It asks only that the readings differ and does not
            // say which one is right, so a listed input has no protection here against a grammar
            // reading that gets worse.
            EXPECT_NE(grammar, rules) << l.code << " \"" << input << "\" is listed as a difference but both read it alike";
        } else {
            // One test covers a language's whole list, so the message has to name the code and the
            // input, or a failure could not be traced to its text. The quotes make outer blanks
            // visible, which are the point of inputs such as " 42 ".
            EXPECT_EQ(grammar, rules) << l.code << " \"" << input << "\"";
        }
    }
}

// English.
const Language kEnglish{"en",
    {
        "0", "7", "42", "1234", "2024", "12345", "12,345", "1,000,000", "0042", "0,042", "-12345", "-007", "-0", " 42 ",
        "00", "99999", "99,999", "100", "101", "1,001", "1,2,3", "3.14", "0.5", ".5", "-.25", "-2.05", "101.1",
        "1.5 million", "5million", "-5 billion", "2.5 K", "10 T", "007.5", "  -0.0  ", "12.50", "1990s", "1990 s",
        "1920s", "1900s", "2000s", "2010s", "1000s", "90s", "'90s", "10s", "'1990s", "the 5th January 2024",
        "Jan. 5, 2024", "January 5 2024", "5-Jan-2024", "5 January, 2024", "5 January", "Sept 1st", "Jan.. 05",
        "Jan/5/2024", "2024-01-05", "13/05/2024", "01/05/2024", "12/31/99", "1/5/05", "31/12/1999", "12/31/1999",
        "2024.1.5", "2024-1-5th", "3Q 2024", "3q2024", "1Q24", "4Q 2023", "500 BC", "500 b.c.", "1066 A.D.", "44 b.c.",
        "0 AD", "1984", "2005", "123 N Main St, Springfield, IL 62704", "123 St", "123 n Main St", "123 Main ST",
        "123 Main St, Apt 4", "123 E 5th Ave", "1600 Pennsylvania Ave", "221 Baker St", "105 Elm Rd", "1905 Elm Rd",
        "2005 Elm Rd", "7 Elm Rd", "007 Elm Rd", "0 Main St", "123 Main St, Springfield, il 62704-1234",
        "https://www.example.com/index.html", "first.last@example.co.uk", "192.168.0.1", "yes/no", "TCP/IP",
        "http://a.io/x.php", "ftp://files.de", "www.viduza.com", "viduza.com", "mail@host.xyz", "mail@host.com",
        "photo.jpg", "1.2.3.4", "999.1.1.1", "my-site_2.org", "example.com", "example.de", "example.com/docs",
        "viduzadeveloper@earlyaccess.com", "enterpriseservices@x.io", "file:///tmp/a.json", "HTTPS://A.COM", "2+3=5",
        "x+1=2", "10/2=5", "-5=x", "2*3=6", "a=b", "Chapter IV", "Volume VIII", "section ix", "Stage XIV", "Level II",
        "Part ii", "Paragraph MCMXC", "chapter IV", "Part IIII", "Part IC", "1990-1995", "9:00-10:00", "1990s-2000s", "$5-$10", "2x4", "1+1",
        "1990-95", "5-10 km", "5-10", "1990-12345", "1990-0123", "7-01", "12-1,000", "3+4,000", "2x07", "$5", "$1.50",
        "\u00A32.5m", "$15/hr", "$15 / hr", "US$5", "\u20AC1", "\u00A30.01", "\u00A30.02", "\u00A5500", "\u20A91000",
        "$105", "$1,005", "$1,234.56", "$5M", "$5 million", "$1m", "$1.5k", "$2.75b", "$1,500k", "$1", "$0", "$1,205",
        "$1.125", "$1.1250", "$.125", "$1.5", "$1.05", "$2.01", "$5.00", "$0.50", "$.5", "$0.00", "$5.", "$1.01/mo", "a",
        "early access", "four", "1st", "2nd", "3rd", "4th", "11th", "12th", "21st", "100th", "101st", "111th", "1,000th",
        "0th", "2th", "11st", "101th", "13th", "13rd", "1000000th", "1000001st", "112nd", "00th", "1000000000000000th",
        "1/2", "1/3", "2/3", "1/4", "3/4", "1/5", "5/8", "7/22", "1/100", "3/1", "1/4th", "5/16TH", "1 / 2", "1 1/2",
        "2 1/4", "3 2/3", "-1 1/2", "3/0", "1/0", "1/-4", "2/-4", "1 2/1", "2/2", "3/4st", "+1/+2", "555-123-4567",
        "(555) 123-4567", "555.123.4567", "555-1234", "+1 555 123 4567", "+1-555-123-4567", "+44 20 7946 0958",
        "1-800-CALL-NOW", "A-1-B", "12-34-56-78", "(555)1234567", "555+123-4567", "B52", "MP3", "A100", "A101", "X05",
        "R2D2", "ABC123", "AB-12", "24/7", "5/s", "12345-6789", "50%", "#1", "1--2", "5", "A3", "a1", "007", "5/ab",
        "\u20AC5", "A1000000000000000000", "14:30", "14:00", "0:00", "9:05", "9:05 a.m.", "2:00 PM", "12:30pm",
        "10:30 EST", "12:30 p.m. est", "5pm", "5 P.M. UTC", "5.30pm", "5.05 am", "1:01:15", "0:01:01", "13:00 pm",
        "23:59", "12:3", "12:003", "10 : 30 am", "10:30 Est", "10:30est", "10:30 g.m.t", "1:01:00 pm", "5 km", "5km",
        "1 km", "-1 km", "101 km", "1,000 km", "1.5 km", "1.0 km", ".5 kg", "-3.5 \u00B0C", "25\u00B0C", "98.6 F",
        "60 km/h", "10 sq ft", "3 lbs", "100%", "2 hrs", "2 min", "5 million km", "5 Million km", "10x20 m2",
        "3X4 km\u00B3", "1.5-inch", "2.5x", "5 km/s", "5 mg/ml", "100/s", "5 m", "1995 s", "R&D", "A+B", "mp3", "abc123",
        "@home", "A/B", "++", "50\u00B0", "\u00A92024",
        // Arithmetic, dimensions, scale words and words after a decimal.
        "2 + 3 = 5", "a <= b", "x = -1", "1.5-Inch", "5,000 million km", "10X20 m2",
        // Numbers joined by "+" or "x" and clock times with blanks around the colon, and their edges.
        "2 x 4", "2 + 3", "1 +1", "2x 4", "-1+2", "1+-2", "1,000+2", "0x10", "1x1000000", "1+1=2", "x4", "4x", "2X4",
        "0x1F", "10:30 am", "10 :30", "10: 30", "10 : 30 pm EST", "1 : 01 : 15",
        // Long numbers, fractions only where written as such, ratios, a full stop after an amount.
        "50000", "1234567890", "10000000000000000000000", "9/11", "10/3", "-24/7", "24 / 7", "999/1000", "1/1000th",
        "5/2nd", "2:1", "16:9", "16 : 9", "2:001", "9:5 am", "10:3 EST", "$0.", "$.", "$5,000.",
        // Abbreviations, and numerals after a keyword or a name.
        "Dr.", "Mrs", "vs.", "etc.", "St.", "e.g.", "Henry VIII", "Louis XIV", "War II", "Stage V", "Henry V",
        "HENRY VIII", "Henry viii", "Louis CK",
        // Street abbreviations after a street's name, and numerals after other capitalised words.
        "Main St.", "Main St", "5th St.", "Oak Dr.", "Elm Rd", "Mt.", "Rd.", "Rocky II", "Episode IV", "Paul II",
        // Numbers that are codes.
        "911", "999", "112", "9111", "5551234567", "15551234567", "ZIP 90210", "code 007", "extension 4021", "ext. 12",
        "flight UA857", "Flight 1200", "room 4B", "gate B12", "platform 9", "room 4b",
        // Factors, sizes, ranges of numbers, cents, feet and inches, an amount before a thing.
        "3x", "10X", "10x12", "18-25", "9-5", "555-0199", "1990 - 1995", "50\u00A2", "1\u00A2", "-5\u00A2",
        "5'11\"", "1'1\"", "a $100 bill", "an \u20AC80 ticket",
        // Telephone numbers with one hyphen.
        "555-0199",
        // A currency symbol after the amount, and a minus sign before it.
        "5 \u20AC", "1 \u20AC", "5$", "2.50\u20AC", "3 billion \u20AC", "-5 \u20AC", "-$5", "-\u00A31.50",
    },
    {
        {"123 N Main St, Springfield, IL 62704", kAddresses},
        {"123 St", kAddresses},
        {"123 n Main St", kAddresses},
        {"123 Main ST", kAddresses},
        {"123 Main St, Apt 4", kAddresses},
        {"123 E 5th Ave", kAddresses},
        {"1600 Pennsylvania Ave", kAddresses},
        {"221 Baker St", kAddresses},
        {"105 Elm Rd", kAddresses},
        {"1905 Elm Rd", kAddresses},
        {"2005 Elm Rd", kAddresses},
        {"7 Elm Rd", kAddresses},
        {"007 Elm Rd", kAddresses},
        {"0 Main St", kAddresses},
        {"123 Main St, Springfield, il 62704-1234", kAddresses},
        {"AB-12", kCodes},
        {"#1", kCodes},
        {"5/ab", kCodes},
    }};

// Eighteen English inputs are listed: fifteen street addresses and three codes. Their neighbours
// show where the exceptions end. "Main St" and "Elm Rd" have no house number and must agree, while
// "7 Elm Rd" is listed. "5/ab" is listed, but "5/s" and "24/7" are not. Many inputs come in small
// groups that vary one thing, such as "2 x 4", "2x 4", "2x4" and "0x1F", or "9:5 am", "10:3 EST"
// and "12:003", so a looser pattern in one path shows up at once as a disagreement.
TEST(GrammarAndRulePaths, EnglishReadsAlike) { expect_paths_agree(kEnglish); }

// German.
const Language kGerman{"de",
    {
        // Amounts past nine digits.
        "1.000.000.000 \u20AC", "\u20AC1234567890", "9223372036854775807 \u20AC", "9.223.372.036.854.775.807 \u20AC", "\u20AC9223372036854775807",
        "9223372036854775808 \u20AC", "1000000000000000000", "-9223372036854775807",
        "42", "1.000.000", "1 000 000", "1000000", "-5", "- 5", "5 km", "5km", "1 km", "-1 \u00B0C", "2 t", "1 t", "5 m",
        "60 km/h", "50%", "1,5 kg", "1.5 kg", ",5 l", "1.000.000 m", "1.000 m", "1 000 m", "1 mi", "2 mi", "-1,5 km",
        "1990s", "2000s", "3. mai", "1. januar 2024", "march 3rd, 2024", "may 5", "03.05.2024", "1/2/24", "31-12-1999",
        "3. Mai", "1. januar 2024!", "june 1st 2024", "june 1st, 24", "1.1.0", "may 5,", "030 1234567", "(030) 123-4567",
        "+49 30 1234567", "123 4567", "+49 (0)30 12345678", "030+123 4567", "030 -- 1234567", "+ 49 30 1234567", "null",
        // "+" after the first byte: between digits it joins their groups, beside a mark it is one.
        "030 123+4567", "030+ 123 4567", "030 ++ 123 4567", "+030 123 4567", "+49+30 1234567", "1+234 567", "1.000+000",
        // Leading zeros before a day or month, as the date rule reads them.
        "022.011.4751", "003.005.2024", "030.123.4567", "00.05.2024",
        "ab.c@de.f", "https://www.ab.c/d-e", "www.ab1.c", "a@b@c", "HTTPS://Ab.CD", "https://", "http://a.b",
        "m\u00FC@ab.c", "a..b@c.d", "a_b~c@d.e", "3,14", "-0,5", "1,5 millionen", "2,75 milliarden", "21,0",
        "1,5millionen", "0,50", "3,5", ",5", "-,5", "1,5 tausend", "1.000,5", "1000000000000000,5", "8:15", "08:05",
        "0:00", "00:00", "0:30", "12:00", "12:30", "1:00", "13:45", "8 Uhr", "8 UHR 30", "0 uhr", "8 : 15", "5 \u20AC",
        "5\u20AC", "5 EUR", "\u20AC5", "1 \u20AC", "2,50 \u20AC", "2,5 \u20AC", "0,99 \u20AC", "0,01 \u20AC", "0 \u20AC",
        "1.000,50 \u20AC", "1.000.000 \u20AC", "1.000 \u20AC", "$1.50", "\u00A32,50", "\u00A5100", "\u20AC5 millionen",
        "\u20AC1,5 milliarden", "5 millionen \u20AC", "\u20AC1,999",
        // Small fractions, and numbers around a "/" that are none.
        "1/2", "3/4", "2/2", "9/10",
        // Thousands grouped by a narrow no-break space.
        "1\u202F000\u202F000", "8:15 Uhr", "8:15 uhr", "2010.", "1100.", "2099.", "2100.", "1099.",
        // A full stop after a telephone number ends the sentence.
        "030 1234567.", "+49 30 1234567.",
        // "N." alone, after a determiner or before a lower-case word; dates before a stop and after a preposition.
        "25.", "-5.", "007.", "der 3.", "Zum 2000.", "am 3. tag", "der 3. Mai", "3. tag", "30.06.2025.", "3/5/2024.",
        "3. Mai 1999.", "am 14. februar", "bis zum 3. Mai", "Ab dem 03.05.2024.", "am may 5",
        // Years in hundreds.
        "1987.", "1987,", "im Jahr 1987", "Seit 1990", "um 1900", "1990er", "2000er",
        "1.1.1100", "march 3rd, 1987", "1099.", "1999.",
        "Heinrich VIII.", "Ludwig XIV", "endete 2:1", "Spiel 0:0",
        // Codes with leading zeros, digit by digit; a sign or a group mark makes them numbers.
        "01067", "00", "0612345678", "-01067", "01.067",
    },
    {
        {"may 5,", kMarkKept},
        {"1. januar 2024!", kMarkKept},
        {"a@b@c", "grammar better: an address has one \"@\"; the rule path accepts a second one"},
        {"m\u00FC@ab.c", kNonAscii},
        {"a..b@c.d", kTwoBlanks},
    }};

TEST(GrammarAndRulePaths, GermanReadsAlike) { expect_paths_agree(kGerman); }

// Spanish.
const Language kSpanish{"es",
    {
        // Amounts past nine digits.
        "1234567890 \u20AC", "\u20AC1.000.000.000",
        "1990s", "2000s", "5 de mayo", "05 de Mayo de 2020.", "1 de enero", "5 de mayo de 2020", "5/5/2020", "January 5",
        "january 5th", "january 5th, 2020", "january 5 2020", "january 5, 2020", "january,5", "january 5, 20",
        "31/2/2020", "5-5-2020", "5/5/20", "info.ventas@correo.es", "https://www.sitio.es", "a@b", "Info_1@x-y.es",
        "a+b@x.es", "caf\u00E9@x.es", "https://", "HTTP://A.ES/x", "www.ab.es", "http://a:8080/~b", "  a@b\t", "a..b@c",
        "5 km", "5km", "1 km", "0 km", "21 kg", "101 m", "-1 \u00B0C", "21000 m", "5 m", "60 km/h", "3 mph", "50%",
        "50 %", "1%", "1,5 kg", "1.5 kg", "0,25 l", ",5 l", "1.000.000 m", "1.000,5 m", "1.000 m", "1 000 m", "5 L",
        "5 l", "$12,50", "$1", "\u20AC21", "\u20AC31", "\u00A31", "\u00A321", "\u00A5300", "$0,01", "$0,5", "$0,21",
        "\u20AC0", "$1.234,56", "$1.234.567", "5 \u20AC", "5EUR", "12 EUR", "12,5 \u20AC", "$2,5 millones",
        "\u20AC3 mil millones", "$5 mil", "$1 millon", "$12,999", "5 millones \u20AC", "$1.234", "$1.5", "uno",
        "treinta y uno", "ciento uno", "veintiuno", "veintiuno mil", "dos", "", "3,14", "3.14", ",5", "-2,75", "1,000",
        "2,5 millones", "1,5mil", "2,5 mil millones", "1.000,5", "1o", "1a", "1er", "1.er", "2.o", "3.a", "4os", "5as",
        "5.os", "10.as", "11a", "20o", "21o", "100a", " 7a ", "19o", "0:00", "12:00", "00:00", "1:00", "13:00", "14:30",
        "9:05", "0:15", "21:45", " 7 : 5 ", "+34 912 345 678", "91-234-5678", "(91) 234.56.78", "+ 34 912 345 678",
        "12+34 567 89", "912+345 678", "+34+912 345 678", "+ 34+912 345 678", "12+34 567 8", "1 000+000",
        "005/05/2020", "005-005-2020",
        "1/2", "3/4", "2/3", "9/10", "+34 912 345 678.", "91-234-5678.",
        // Ordinal indicators.
        "1.\u00BA", "1\u00BA", "2.\u00AA", "3\u00AA",
        // Telephone numbers as Spanish writes them, and thousands.
        "600 123 456", "912 345 678", "500 123 456", "600.123.456", "1 000 000", "1\u202F000\u202F000",
        // Counts before a noun, in its gender and short form.
        "21 a\u00F1os", "1 casa", "21 personas", "200000 personas", "201 Casas", "21000", "21000000", "1 lb", "21 mi",
        "200 t", "-1 a\u00F1os",
        // Runs led by "0", digit by digit.
        "01067", "0612345678", "00", "007", "-007", "0,5", "05:30", "0", "05 personas",
        // Roman numerals after a century's word or a monarch's name, and no others.
        "siglo XXI", "Siglo XIX", "Felipe VI", "Alfonso XIII", "Isabel II", "Juan Pablo II", "siglo MIX", "siglo C",
        "Cap\u00EDtulo IV", "felipe VI",
    },
    {
        {"05 de Mayo de 2020.", kMarkKept},
        {"caf\u00E9@x.es", kNonAscii},
        {"a..b@c", kTwoBlanks},
    }};

TEST(GrammarAndRulePaths, SpanishReadsAlike) { expect_paths_agree(kSpanish); }

// French.
const Language kFrench{"fr",
    {
        // Amounts past nine digits.
        "1 000 000 000 \u20AC", "1234567890 \u20AC",
        "1990s", "2000s", "1er mai", "15 mars", "1er janvier 2024", "1ere mai", "2e mai", "2eme mai", "15e mars",
        "march 3rd, 2024", "january 1st", "03/05/2024", "1-1-2000", "14/07/1789", "1900s", "1er Janvier", "2 mai 2024.",
        "may 1st, 0", "1/1/0", "14h30", "8h", "8H05", "12h", "12h15", "0h", "0h15", "00:45", "23:59", "1h", "21h",
        "14:30", "14h 30", "7:5", "9 : 05", "contact.service@exemple.fr", "https://www.site.fr", "a@b", "Info_2@x-y.fr",
        "a+b@x.fr", "caf\u00E9@x.fr", "https://", "HTTP://A.FR/x", "www.ab.fr", "http://a:8080/~b", "x@a..b",
        "a?b=1&c#d%e@x.fr", "5 km", "1 km", "3,5 kg", "100 km/h", "20\u00B0C", "50 %", "50%", "-1 m", "1 000 mm", "5 m",
        "5km", "1,0 km", "1.000,5 km", "1.000 km", "0 kg", "2 lb", "5 min", "3,14", "3.5", "-0,5", "2,5 millions", ",75",
        "1.000,5", "5 \u20AC", "\u20AC5", "5 EUR", "0,50 \u20AC", "\u00A32,50", "$3,99", "\u00A5500", "\u20AC 1 000",
        "1.000 \u20AC", "1.000.000 \u20AC", "\u20AC1,5", "\u20AC1,05", "\u20AC1,", "\u20AC0", "\u00A31", "\u00A321",
        "\u20AC3 mille", "\u20AC1 000 millions", "\u20AC1,5 million", "$2 milliards", "5 millions \u20AC", "\u20AC1,999",
        "01 23 45 67 89", "+33 1 23 45 67 89", "+ 33 1 23 45 67 89", "(01) 23.45.67.89", "12+34-567",
        "01+23 45 67 89", "+33+1 23 45 67 89", "(01)+23.45.67.89", "1 000 000+1",
        // The day of a date with an ordinal ending, and ordinals that are no day.
        "1ere mai 2024", "2e mai 2024", "2E MAI", "1ER mai", "2er mai", "01er mai", "31e mai", "0e mai", "2emes mai",
        "2e", "2eme", "15e", "1ere",
        "1/2", "3/4", "2/3", "9/10", "01 23 45 67 89.", "+33 1 23 45 67 89.",
        // A hyphen between letters is no range.
        "Est-il", "a-t-il", "1\u202F000\u202F000",
        // Counts before a feminine noun.
        "1 personne", "21 personnes", "81 Heures", "1001 nuits", "1 t", "21 min", "1 lb", "1 km/h",
        // Runs led by "0", two by two.
        "0612345678", "01067", "00", "007", "-0612", "0,5", "05:30", "0",
        // Roman numerals after a monarch's name, and no others.
        "Louis XIV", "Fran\u00E7ois Ier", "Fran\u00E7ois I", "Marie Ire", "\u00C9lisabeth II", "Louis C", "Louis MIX",
        "Chapitre IV",
    },
    {
        {"2 mai 2024.", kMarkKept},
        {"caf\u00E9@x.fr", kNonAscii},
        {"x@a..b", kTwoBlanks},
        {"\u20AC1,", kMarkKept},
    }};

TEST(GrammarAndRulePaths, FrenchReadsAlike) { expect_paths_agree(kFrench); }

// Hindi.
const Language kHindi{"hi",
    {
        "1990s", "2000s", "5 june 2024", "1st January, 2024.", "15 august", "june 5, 2024", "January 1st 2024", "march 3",
        "5/6/2024", "25-12-2023", "1/1/24", "31 february", "5 june, 2024", "14:30", "9:05", "09:30", "12:00", "0:00",
        "9 : 05", "9:5", "5 baje", "5 BAJE", "5 baj kar 30 minat", "5 baj kar 30 minute", "5 baj kar 30",
        "5 baj kar 0 minat", "12.5", "0.25", ".5", "-3.75", "-.5", "1.50", "2.5 crore", "1.5lakh", "3.2 hazaar", "1st",
        "2nd", "4th", "10th", "11th", "21st", "100th", "5vaan", "7veen", "3th", "\u20B9500", "Rs500", "Rs. 500",
        "500\u20B9", "500 INR", "\u20B91", "Rs. 2.50", "\u20B92.5", "\u20B90.01", "\u20B90", "\u20B91,50,000",
        "\u20B91,50,000.50", "\u20B95 lakh", "\u20B91.5 crore", "\u20B92 hazaar", "$10", "$1.50", "$1,000", "\u20AC2",
        "2 EUR", "2\u20AC", "\u00A31.01", "\u00A5100", "\u20B91.000.000", "\u20B9.5", "\u20B91.999", "5 lakh \u20B9",
        "5 km", "5km", "1 km", "1 h", "2 h", "1.5 h", "-1 \u00B0C", "1.5 kg", "1,5 kg", "50%", "60 km/h", "1,000 m",
        "1 000 m", "9876543210", "987654321", "+919876543210", "9876543210.", "+91 98765 43210", "(011) 2345-6789", "98765-43210", "12+34 567 89", "+ 91 98765 43210", "1.234567",
        // Several "." group digits as "," does, in any sizes: the amount has no cents.
        "\u20B91.000", "\u20B91.000.000.5", "\u20B91.2.3", "\u20B91,000.000.00", "Rs.1.000.000", "Rs 1.000.000",
        "\u20B9 1.000.000", "1.000.000 INR", "1.000.000\u20B9", "1.000.000 EUR", "$1.000.000", "\u20B90.000.001",
        "\u20B90.000.000", "\u20B9123.456.789.012.345.678", "\u20B91.000.000.000.000.000.000.000",
        "2 \u092E\u0908 2024", "15 \u0905\u0917\u0938\u094D\u0924", "1\u202F000 m",
        "1/2", "3/4", "1/3", "99/100",
        "7:30 \u092C\u091C\u0947", "7 \u092C\u091C\u0947", "15 \u0905\u0917\u0938\u094D\u0924 1947", "5/6/1999",
        "1 june 1100", "1 june 2000", "1/1/24",
        "raj.kumar@xyz", "A_B@q.r", "a+b@c", "user2@c", "www.abc", "https://a/b-c", "HTTP://X", "http://", "a~b:c@d..e",
    },
    {
        {"1st January, 2024.", kMarkKept},
        {"a~b:c@d..e", kTwoBlanks},
    }};

TEST(GrammarAndRulePaths, HindiReadsAlike) { expect_paths_agree(kHindi); }

// Japanese.
const Language kJapanese{"ja",
    {
        "-5", "-0", "1.2.3", "1,2,3", "12 345", "3.14", "0.5", ".5", "-2.5", "3,5", "1.5man", "2.5 oku", "1,000.5",
        "ichi", "zero", "2024\u5E743\u670815\u65E5", "2024\u5E741\u67081\u65E5", "2024\u5E7412\u670824\u65E5",
        "2024\u5E743\u670815", "2024\u5E743\u670815\u65E5\u3002", "march 15, 2024", "January 20th 2024", "may 5",
        "2024/03/15", "2024-3-15", "1990s", "3:15", "4:00", "7:01", "9:10", "14:30", "17:45", "19:08", "0:03", "12:20",
        "23:59", "6:16", "3\u6642", "3\u664215\u5206", "3\u664215", "3\u6642\u5206", "3\u664215\u5206\u3002",
        "www.ab-1.c", "ab.c@de.f", "https://www.ab.c/d_e", "HTTPS://WWW.AB.C", "http://", "www.", "ab+c@d.e", "a~b:2@c",
        "5 km", "5km", "5 m", "60 km/h", "50%", "-3 \u00B0C", "1.5 kg", "1,5 kg", ",5 l", "1 000 m", "1,000 m", "\u7B2C3",
        "\u7B2C21", "3rd", "3th", "1th", "2st", "\u00A5500", "500\u5186", "$5", "$5.50", "$5.5", "$0.05", "$0.99", "$0",
        "\u20AC2", "\u00A33.20", "\u00A51.50", "$1,000.50", "$1,000", "\u00A51,000", "1,000\u5186", "\u00A55man",
        "\u00A53man", "$1.5man", "$2.25oku", "$1 000man", "$1.999", "5man\u5186", "03-1234-5678", "+81 90-1234-5678",
        "+ 81 90-1234-5678", "03--1234 5678", "12+34-567", "3/4", "1/2", "15/16", "12.5\u5186", "\u00A51.00", "\u00A50.25", "\u00A5.5", "1.50\u5186",
        "4\u6708", "7\u6708", "9\u6708", "7\u67087\u65E5", "12\u670831\u65E5", "2025\u5E749\u67089\u65E5", "09012345678", "0901234567", "090123456", "1234567890123456",
    },
    {
        {"2024\u5E743\u670815\u65E5\u3002", kMarkKept},
        {"3\u6642\u5206", "grammar better: 分 without minutes is kept; the rule path drops it"},
        {"3\u664215\u5206\u3002", kMarkKept},
        {"www.", "grammar better: no blank is left at the end; the rule path ends with one"},
    }};

TEST(GrammarAndRulePaths, JapaneseReadsAlike) { expect_paths_agree(kJapanese); }

// Chinese.
const Language kChinese{"zh",
    {
        "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u53F7", "2024\u5E743\u67085", "3\u67085\u65E5", "2024\u5E74",
        "12\u6708", "2\u670831\u65E5", "2024\u5E743\u67085\u65E5\u3002", "March 5, 2024", "march 5th 2024",
        "MARCH 5TH, 2024.", "JANUARY 1ST 2024", "March 5TH, 2024", "March 5", "2024-03-05", "2024/3/5", "05/03/2024", "5-3-24", "1990s", "2000s",
        "8\u70B930\u5206", "8\u65F65\u5206", "12\u70B9", "14:30", "09:05", "0:00", "23:59", "3\u70B9 30 \u5206", "7:5",
        "12\u65F6", "12\u70B90\u5206", "3.14", "0.05", "-2.5", ".5", "12.30", "1.5 yi", "2.35wan", "2.50", "-0.5", "-.5",
        "3.5yi", "3.5 yi", "5 km", "5km", "3.5kg", "-10\u00B0C", "100 km/h", "2 GB", "50%", "-1.5%", "0.5 l", ".5 kg",
        "5 m", "5mm", "5 mi", "10 kHz", "1.000 km", "5 L", "5 l", "5 %", "-5 kg", "- 5 kg", "1 000 kg", "ab.c@de.f",
        "https://www.ab.c/d_e", "www.ab-1.c", "http://", "HTTPS://WWW.AB.C", "www.", "ab+c@d.e", "a~2@b", "\u00A5100",
        "100\u5143", "\u00A5 100", "\u00A512.34", "12.5\u5143", "\u00A50.5", "\u00A50.05", "\u00A51.00", "\u00A50.00",
        "\u00A5.0", "\u00A51.999", "$5", "$1.05", "$2.50", "$2.5", "$2.00", "\u20AC3", "\u00A34", "\u00A55wan",
        "\u00A51.5yi", "$3wan", "\u00A51,000", "010-1234-5678", "+86 138 0013 8000", "+ 86 138 0013 8000", "12+34-567",
        "3/4", "1/2", "99/100", "13912345678", "1391234567", "139123456", "+8613912345678", "13912345678.", "-13912345678",
        // Scores after their words.
        "\u6BD4\u5206\u662F2:1", "\u4E2D\u56FD\u961F\u4EE53:1\u83B7\u80DC", "\u6211\u4EEC\u8D62\u4E8610:12",
    },
    {
        {"2024\u5E743\u67085\u65E5\u3002", kMarkKept},
        {"MARCH 5TH, 2024.", kMarkKept},
        {"www.", "grammar better: no blank is left at the end; the rule path ends with one"},
    }};

TEST(GrammarAndRulePaths, ChineseReadsAlike) { expect_paths_agree(kChinese); }

// Within sentences: the grammar path and the sentence entry give the same reading, each written
// out here so that the two cannot agree on a wrong one.
TEST(GrammarAndRulePaths, SentencesReadAlike) {
    // Many rows work as opposites, in which the same characters read differently because of their
    // neighbours. In "It is 5 in. Not 5 in March." the first "in." means inches and the second is
    // the plain word. 1987 is "neunzehnhundertsiebenundachtzig" as a German year but "eintausend
    // neunhundertsiebenundachtzig" before "Euro". In Chinese, 3:1 is the score "san bi yi" and
    // 8:30 the time "ba dian san shi fen", although the same character can stand before both. When
    // you add a row for a wider rule, add the case it must not touch.
    const struct {
        // All languages share one table, so each row carries its code, which goes to both entries
        // and into the failure message. The same characters depend on it: 1/2 is "ein halb" in
        // German, "un medio" in Spanish and "aadha" in Hindi.
        const char* language;
        // The whole sentence, including the parts that have to come back as they are. Some rows
        // have nothing to read at all: "He went in. He said No." must be returned unchanged,
        // because its "in." and "No." only look like abbreviations, and in the French "Est-il venu
        // ?" the hyphen and the blank before the mark must both survive.
        const char* text;
        // Compared exactly, with its blanks and capitals. In the Chinese and Japanese rows a
        // reading inside the text gets a blank before it and none after it, and a reading at the
        // very start gets none. Months become lower case, so "Jan 5, 2025" gives "january fifth,
        // twenty twenty five". So do the names of monarchs in German, Spanish and French: "Louis
        // XIV aimait Versailles." gives "louis quatorze aimait Versailles.", where the place keeps
        // its capital.
        const char* spoken;
    } cases[] = {
        {"en", "There were 50000 fans; 1 in 5 left.", "There were fifty thousand fans; one in five left."},
        {"en", "Open 24/7, the 16:9 screen.", "Open twenty four seven, the sixteen to nine screen."},
        {"en", "Dr. Smith met Henry VIII in World War II.", "doctor Smith met Henry the eighth in World War two."},
        {"en", "It is 5 in. Not 5 in March.", "It is five inches. Not five in March."},
        {"en", "He went in. He said No.", "He went in. He said No."},
        {"en", "It costs $5.", "It costs five dollars."},
        {"en", "In 2010, we moved.", "In twenty ten, we moved."},
        {"en", "Monday, Jan 5, 2025", "Monday, january fifth, twenty twenty five"},
        {"en", "It costs $5. Then more.", "It costs five dollars. Then more."},
        {"en", "Call 555-0199 now.", "Call five five five, zero one nine nine now."},
        {"en", "It costs -5 \u20AC, or $3 billion.", "It costs minus five euros, or three billion dollars."},
        {"de", "Er kam 2010. Dann ging er.", "Er kam zweitausendzehn. Dann ging er."},
        {"de", "Um 8:15 Uhr", "Um acht uhr fuenfzehn"},
        {"es", "Llama al 600 123 456.", "Llama al seis cero cero, uno dos tres, cuatro cinco seis."},
        {"hi", "2 \u092E\u0908 2024", "do mai do hazaar chaubees"},
        {"de", "Ruf 030+123 4567 an", "Ruf null drei null eins zwei drei, vier fuenf sechs sieben an"},
        {"es", "llama al 12+34 567 89 hoy", "llama al uno dos tres cuatro, cinco seis siete, ocho nueve hoy"},
        {"de", "Nimm 1/2 Liter und 3/4 Wasser.", "Nimm ein halb Liter und drei viertel Wasser."},
        {"de", "Ruf 030 1234567.", "Ruf null drei null, eins zwei drei vier fuenf sechs sieben."},
        {"es", "el 1.\u00BA de mayo", "el primero de mayo"},
        {"es", "Toma 1/2 vaso.", "Toma un medio vaso."},
        {"es", "Llama al +34 912 345 678.", "Llama al mas tres cuatro, nueve uno dos, tres cuatro cinco, seis siete ocho."},
        {"fr", "Appelle le 01 23 45 67 89.", "Appelle le zero un, deux trois, quatre cinq, six sept, huit neuf."},
        {"fr", "Prends 3/4 de litre.", "Prends trois quarts de litre."},
        {"fr", "Est-il venu ?", "Est-il venu ?"},
        {"fr", "le 2e mai", "le deux mai"},
        {"fr", "le 2e jour", "le deuxieme jour"},
        {"fr", "le 1ere mai 2024", "le premier mai deux mille vingt-quatre"},
        {"fr", "la 1re mai", "la premiere mai"},
        {"fr", "il est venu le 15e mars.", "il est venu le quinze mars."},
        {"hi", "kul \u20B91.000.000 hai", "kul das lakh rupaye hai"},
        {"hi", "kul \u20B91.000 hai", "kul ek rupaya hai"},
        // A full stop read with an abbreviation, a date or an era stays where it ends the sentence:
        // at the end of the text, or (in English) before a capitalised word that no title precedes.
        {"en", "Bring pens, paper, etc. Then go home.", "Bring pens, paper, et cetera. Then go home."},
        {"en", "It weighs 3.5 lbs. Then more.", "It weighs three point five pounds. Then more."},
        {"en", "He is 6 ft. He is tall.", "He is six feet. He is tall."},
        {"en", "We met on 5 May. Then we left.", "We met on the fifth of may. Then we left."},
        {"en", "It was 300 BC. Then it was 200 BC.", "It was three hundred BC. Then it was two hundred BC."},
        {"en", "Born Sept. 9, 1999. Then moved.", "Born september ninth, nineteen ninety nine. Then moved."},
        {"en", "I bought pens etc.", "I bought pens et cetera."},
        {"en", "Bring pens etc. and go.", "Bring pens et cetera and go."},
        {"en", "Ask Dr. Smith, Mrs. Gray, Ms. Lee and Mr. Jones in St. Louis.",
         "Ask doctor Smith, misses Gray, miss Lee and mister Jones in saint Louis."},
        {"en", "Smith vs. Jones ended.", "Smith versus Jones ended."},
        {"en", "At 5 p.m. Then we ate.", "At five PM. Then we ate."},
        {"en", "Invoice due 01.02.2025.", "Invoice due january second twenty twenty five."},
        {"en", "Invoice due 01.02.2025. Pay now.", "Invoice due january second twenty twenty five. Pay now."},
        {"de", "Ich bin der 3.", "Ich bin der dritte."},
        // German "N.": the cardinal where the stop ends the sentence, the ordinal after a
        // determiner (dative after "am", "zum", ...) or before a lower-case word.
        {"de", "Ich bin 25.", "Ich bin fuenfundzwanzig."},
        {"de", "Wir waren 12. Es war kalt.", "Wir waren zwoelf. Es war kalt."},
        {"de", "Lies Seite 12 bis 15.", "Lies Seite zwoelf bis fuenfzehn."},
        {"de", "Es war -5.", "Es war minus fuenf."},
        {"de", "Zum 2000. Mal.", "Zum zweitausendsten Mal."},
        {"de", "Ich wohne in der Hauptstr. 5.", "Ich wohne in der Hauptstr. fuenf."},
        {"de", "Der 3. Platz und der 3. Mai", "Der dritte Platz und der dritte mai"},
        {"de", "Er kam am 3. tag und ging am 4.", "Er kam am dritten tag und ging am vierten."},
        {"de", "Es ist der 12. test", "Es ist der zwoelfte test"},
        // A digit date before a full stop is a date, and the stop stays.
        {"de", "Die Frist endet am 30.06.2025.", "Die Frist endet am dreissigsten juni zweitausendfuenfundzwanzig."},
        {"de", "Frist: 30.06.2025. Danach nicht.", "Frist: dreissigster juni zweitausendfuenfundzwanzig. Danach nicht."},
        {"de", "Am 3. Mai 1999. Dann.", "Am dritten mai neunzehnhundertneunundneunzig. Dann."},
        // After "am", "vom", "bis", "bis zum", "seit dem", "ab dem" a date's day is dative; alone it is not.
        {"de", "am 14. Februar", "am vierzehnten februar"},
        {"de", "Vom 1. bis 3. Mai", "Vom ersten bis dritten mai"},
        {"de", "Offen bis zum 3. Mai, ab dem 1.6.2025 zu.", "Offen bis zum dritten mai, ab dem ersten juni zweitausendfuenfundzwanzig zu."},
        {"de", "seit dem 1. Januar 2020", "seit dem ersten januar zweitausendzwanzig"},
        {"de", "Berlin, 3. Mai 2024", "Berlin, dritter mai zweitausendvierundzwanzig"},
        // German years from 1100 to 1999, in hundreds where they are years.
        {"de", "Er wurde 1987 geboren.", "Er wurde neunzehnhundertsiebenundachtzig geboren."},
        {"de", "Im Jahr 1987 kam er, seit 1990 lebt er hier.", "Im Jahr neunzehnhundertsiebenundachtzig kam er, seit neunzehnhundertneunzig lebt er hier."},
        {"de", "Von 1990 bis 1999 war er dort.", "Von neunzehnhundertneunzig bis neunzehnhundertneunundneunzig war er dort."},
        {"de", "Er kam 1987. Es war 1987, als alles begann.", "Er kam neunzehnhundertsiebenundachtzig. Es war neunzehnhundertsiebenundachtzig, als alles begann."},
        {"de", "Er kaufte 1500 B\u00FCcher f\u00FCr 1987 Euro.", "Er kaufte eintausend fuenfhundert B\u00FCcher f\u00FCr eintausend neunhundertsiebenundachtzig Euro."},
        {"de", "PLZ 01067, Handy 0612345678", "PLZ null eins null sechs sieben, Handy null sechs eins zwei drei vier fuenf sechs sieben acht"},
        {"de", "Um 05:30 nimm 0,5 Liter.", "Um fuenf uhr dreissig nimm null komma fuenf Liter."},
        // Regnal numerals and scores.
        {"de", "Heinrich VIII. war K\u00F6nig, nach ihm kam Ludwig XIV", "heinrich der achte war K\u00F6nig, nach ihm kam ludwig der vierzehnte"},
        {"de", "Er sah Heinrich VIII.", "Er sah heinrich der achte."},
        {"de", "Elisabeth II. war lange K\u00F6nigin.", "elisabeth die zweite war lange K\u00F6nigin."},
        {"de", "Er gewann 6:4, 6:3.", "Er gewann sechs zu vier, sechs zu drei."},
        {"de", "Sie wurde 2. im Lauf, fast jeder 3. Deutsche kam, Frist: 15. Nov. bitte.",
         "Sie wurde zweite im Lauf, fast jeder dritte Deutsche kam, Frist: fuenfzehnte Nov. bitte."},
        {"de", "Das Spiel endete 2:1.", "Das Spiel endete zwei zu eins."},
        {"de", "Es steht 0:3, um 2:15 Uhr.", "Es steht null zu drei, um zwei uhr fuenfzehn."},
        {"de", "Am 31.12.1999 endeten die 1990er Jahre.", "Am einunddreissigsten dezember neunzehnhundertneunundneunzig endeten die neunzehnhundertneunziger Jahre."},
        // Chinese and Japanese sentences without blanks, read piece by piece.
        {"zh", "\u6211\u67093\u4E2A\u82F9\u679C\u3002", "\u6211\u6709 san\u4E2A\u82F9\u679C\u3002"},
        {"zh", "\u4EF7\u683C\u662F12.5\u5143\uFF0C\u597D\u3002", "\u4EF7\u683C\u662F shi er yuan wu jiao\uFF0C\u597D\u3002"},
        {"ja", "\u308A\u3093\u3054\u304C3\u500B\u3042\u308A\u307E\u3059\u3002", "\u308A\u3093\u3054\u304C san\u500B\u3042\u308A\u307E\u3059\u3002"},
        {"ja", "\u4F1A\u8B70\u306F2024\u5E743\u670815\u65E5\u3067\u3059\u3002",
         "\u4F1A\u8B70\u306F ni sen ni juu yon nen san gatsu juu go nichi\u3067\u3059\u3002"},
        {"ja", "\u300C\u00A5500\u300D\u3068\u66F8\u304F", "\u300C go hyaku en\u300D\u3068\u66F8\u304F"},
        // Japanese money fractions, months and a month and day without a year.
        {"ja", "\u5024\u6BB5\u306F12.5\u5186\u3067\u3059\u3002", "\u5024\u6BB5\u306F juu ni ten go en\u3067\u3059\u3002"},
        {"ja", "\u4E03\u5915\u306F7\u67087\u65E5\u3067\u3059\u3002", "\u4E03\u5915\u306F shichi gatsu nanoka\u3067\u3059\u3002"},
        {"ja", "9\u6708\u306B\u4F1A\u3044\u307E\u3057\u3087\u3046\u3002", "ku gatsu\u306B\u4F1A\u3044\u307E\u3057\u3087\u3046\u3002"},
        {"ja", "2024\u5E743\u670815\u65E5\u3002", "ni sen ni juu yon nen san gatsu juu go nichi\u3002"},
        // Fractions.
        {"zh", "3/4\u7684\u4EBA", "si fen zhi san\u7684\u4EBA"},
        {"ja", "3/4\u3092\u98DF\u3079\u305F", "yon bun no san\u3092\u98DF\u3079\u305F"},
        {"hi", "1/2 \u0915\u092A", "aadha \u0915\u092A"},
        {"hi", "3/4 \u0915\u092A", "teen bata chaar \u0915\u092A"},
        // Words said once, and years in hundreds.
        {"hi", "\u0935\u0939 7:30 \u092C\u091C\u0947 \u0906\u092F\u093E", "\u0935\u0939 saat baj kar tees minat \u0906\u092F\u093E"},
        {"hi", "15 \u0905\u0917\u0938\u094D\u0924 1947 \u0915\u094B", "pandrah agast unees sau saintaalees \u0915\u094B"},
        {"zh", "2025\u5E743\u67084\u65E510:30\u5F00\u4F1A", "er ling er wu nian san yue si ri shi dian san shi fen\u5F00\u4F1A"},
        // Mobile numbers, digit by digit.
        {"zh", "\u6253\u7535\u8BDD\u7ED913912345678\u3002", "\u6253\u7535\u8BDD\u7ED9 yi san jiu yi er san si wu liu qi ba\u3002"},
        {"ja", "\u96FB\u8A71\u306F09012345678\u3067\u3059\u3002", "\u96FB\u8A71\u306F zero kyuu zero ichi ni san yon go roku nana hachi\u3067\u3059\u3002"},
        {"hi", "\u092B\u094B\u0928 9876543210", "\u092B\u094B\u0928 nau aath saat chhah paanch chaar teen do ek shunya"},
        {"es", "El c\u00F3digo postal es 01067.", "El c\u00F3digo postal es cero uno cero seis siete."},
        {"fr", "Appelle le 0612345678 ce soir.", "Appelle le zero six, douze, trente-quatre, cinquante-six, soixante-dix-huit ce soir."},
        {"es", "Tengo 21 a\u00F1os.", "Tengo veintiun a\u00F1os."},
        {"es", "Compr\u00E9 1 casa.", "Compr\u00E9 una casa."},
        {"es", "Hay 21 personas.", "Hay veintiuna personas."},
        {"es", "Son 21000 euros y 200 horas.", "Son veintiun mil euros y doscientas horas."},
        {"es", "Pesa 1 lb.", "Pesa una libra."},
        {"es", "Fue de 6,4 grados y cuesta 2,50 euros.", "Fue de seis coma cuatro grados y cuesta dos coma cinco cero euros."},
        {"fr", "Il y a 1 personne.", "Il y a une personne."},
        {"fr", "Il y a 21 personnes depuis 1 heure.", "Il y a vingt et une personnes depuis une heure."},
        // Roman numerals after a century's word or a monarch's name; scores.
        {"es", "Vivimos en el siglo XXI.", "Vivimos en el siglo veintiuno."},
        {"es", "Felipe VI e Isabel II, como Alfonso XIII y Juan Pablo II", "felipe sexto e isabel segunda, como alfonso trece y juan pablo segundo"},
        {"es", "El cap\u00EDtulo IV del siglo MIX.", "El cap\u00EDtulo IV del siglo MIX."},
        {"fr", "Louis XIV aimait Versailles.", "louis quatorze aimait Versailles."},
        {"fr", "Fran\u00E7ois Ier et \u00C9lisabeth II, chapitre IV.", "fran\u00E7ois premier et \u00E9lisabeth deux, chapitre IV."},
        {"es", "El rey Juan Carlos I abdic\u00F3.", "El rey juan carlos primero abdic\u00F3."},
        {"fr", "Louis-Philippe Ier r\u00E9gna.", "louis-philippe premier r\u00E9gna."},
        // A lone I, V or X with a stop after a name is its initial.
        {"es", "Luis V. P\u00E9rez lleg\u00F3 con Carlos V y Juan X.", "Luis V. P\u00E9rez lleg\u00F3 con carlos quinto y Juan X."},
        {"fr", "Marie X., 34 ans, et Pierre X. ont vu Louis V", "Marie X., trente-quatre ans, et Pierre X. ont vu louis cinq"},
        {"zh", "\u6BD4\u5206\u662F2:1", "\u6BD4\u5206\u662F er bi yi"},
        {"zh", "\u4E2D\u56FD\u961F\u4EE53:1\u83B7\u80DC\u3002", "\u4E2D\u56FD\u961F\u4EE5 san bi yi\u83B7\u80DC\u3002"},
        {"zh", "\u6240\u4EE58:30\u5F00\u4F1A\u3002", "\u6240\u4EE5 ba dian san shi fen\u5F00\u4F1A\u3002"},
        {"zh", "\u6240\u4EE55:30\u80DC\u5229\u5E7F\u573A\u89C1", "\u6240\u4EE5 wu dian san shi fen\u80DC\u5229\u5E7F\u573A\u89C1"},
        {"zh", "\u4ED6\u4EE58:30\u8D1F\u8D23\u503C\u73ED", "\u4ED6\u4EE5 ba dian san shi fen\u8D1F\u8D23\u503C\u73ED"},
        {"zh", "\u4ED6\u4EEC\u8F93\u4E869:30\u7684\u706B\u8F66", "\u4ED6\u4EEC\u8F93\u4E86 jiu dian san shi fen\u7684\u706B\u8F66"},
        {"zh", "\u6211\u8D62\u4E8610:30\u7684\u6BD4\u8D5B", "\u6211\u8D62\u4E86 shi dian san shi fen\u7684\u6BD4\u8D5B"},
        {"zh", "\u4E2D\u56FD\u961F\u4EE51:2\u8D1F\u4E8E\u65E5\u672C\u961F\u3002",
         "\u4E2D\u56FD\u961F\u4EE5 yi bi er\u8D1F\u4E8E\u65E5\u672C\u961F\u3002"},
        {"zh", "\u6BD4\u5206\u4E3A2:1\u7684\u6BD4\u8D5B", "\u6BD4\u5206\u4E3A er bi yi\u7684\u6BD4\u8D5B"},
    };
    // The rows do not depend on each other, so a new one can go under the heading it belongs to,
    // and a failing row does not keep the later ones from running.
    for (const auto& c : cases) {
        // The expected text is wrapped in an optional that holds a value, so an empty result from
        // the grammar fails here as a plain mismatch and needs no null check of its own.
        EXPECT_EQ(take(lexw_tn_fst(c.text, c.language)), std::optional<std::string>(c.spoken)) << c.language << " \"" << c.text << "\"";
        // The rule path is called through its sentence entry here, which finds the pieces to read
        // within running text; expect_paths_agree uses the single-text entry instead. As each path
        // has its own check against the written reading, a failure tells which of the two went
        // astray, and the message is repeated because it belongs to one check only.
        EXPECT_EQ(take(lexw_tn_normalize_sentence_lang(c.text, c.language)), std::optional<std::string>(c.spoken))
            << c.language << " \"" << c.text << "\"";
    }
}

}  // namespace
}  // namespace grammar_agreement
