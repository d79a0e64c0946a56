// The Hindi, Japanese and Chinese classes of the grammar path speak exactly as the rule path does,
// on generated inputs: the expected text is that of the first rule of the language's chain that
// reads the input, as the rule path tries them.
#include "platform/core/Sanitizers.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/text/testing/HostileInput.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"
#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Time.h"
#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Time.h"
#include "textnorm/tn/zh/Whitelist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lexwright::fst {
namespace {
namespace asian {

using Rule = std::function<std::optional<std::string>(std::string_view)>;
using Generator = std::function<std::string(std::mt19937&)>;

// Both ends are included, and `lo` must not exceed `hi`. Each call advances the shared generator,
// so a draw added anywhere changes every later input of that run.
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// The array's length is deduced, so a table can grow without a change here. An entry listed twice
// is drawn twice as often, which the tables below use as weights.
template <class T, std::size_t N>
const T& one_of(std::mt19937& rng, const T (&items)[N]) {
    return items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(N) - 1))];
}

// Zeros may lead, as in "007", and a count of 0 gives an empty string.
std::string digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(rng, 0, 9));
    return s;
}

// A number of up to `most` digits, short ones as often as long ones, without a leading zero.
std::string number(std::mt19937& rng, int most) {
    // Half the draws take 4 as the longest length and half take `most`. With `most` at 18, well
    // over half of the numbers therefore have one to four digits.
    const int n = pick(rng, 1, pick(rng, 0, 1) ? 4 : most);
    // The first digit comes from 1 to 9, which keeps zeros from leading; a length of 1 adds
    // nothing after it.
    return std::to_string(pick(rng, 1, 9)) + digits(rng, n - 1);
}

// Puts `mark` between groups of three counted from the right, for a string of digits only: a sign
// or a point in `d` would be counted as a digit.
std::string grouped(const std::string& d, const std::string& mark) {
    std::string out;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // A mark goes in where the digits still to come are a multiple of three: in "1234567" at
        // index 1 (six left) and index 4 (three left), giving "1,234,567". The test on `i` keeps
        // "123" from starting with a mark.
        if (i > 0 && (d.size() - i) % 3 == 0) out += mark;
        out += d[i];
    }
    return out;
}

// Takes 0 to 99 only: 7 gives "07", while 100 would put a character that is no digit in the tens'
// place.
std::string two_digits(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

std::string value(std::mt19937& rng, int lo, int hi) {
    const int v = pick(rng, lo, hi);
    // Numbers below ten come out half the time with a zero in front ("05") and half without ("5"),
    // so hours, days and months are tried in both spellings.
    return v < 10 && pick(rng, 0, 1) ? two_digits(v) : std::to_string(v);
}

// Cardinals up to 18 digits: the grammar's reading stops there.
std::string cardinal(std::mt19937& rng) {
    std::string d = number(rng, 18);
    switch (pick(rng, 0, 3)) {
    case 0: d = grouped(d, ","); break;
    case 1: d = grouped(d, " "); break;
    // The comma lands anywhere inside the number, so "12345" may become "1,2345" or "1234,5":
    // commas that do not group by three are tried too. Numbers of one or two digits stay as they
    // are.
    case 2: if (d.size() > 2) d.insert(static_cast<std::size_t>(pick(rng, 1, static_cast<int>(d.size()) - 1)), ","); break;
    default: break;
    }
    // The zero is added after the marks, so it joins the first group: "1,234" becomes "01,234".
    if (pick(rng, 0, 5) == 0) d = "0" + d;
    // One in four is negative, and half of those have a blank after the sign.
    return pick(rng, 0, 3) == 0 ? (pick(rng, 0, 1) ? "-" : "- ") + d : d;
}

// Mostly short, so that few of them are read as telephone numbers (seven digits and a point).
std::string point_decimal(std::mt19937& rng, const std::vector<std::string>& scales) {
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    // One input in six has no whole part, as in ".5".
    if (pick(rng, 0, 5) != 0) s += pick(rng, 0, 4) == 0 ? number(rng, 12) : number(rng, 3);
    s.append(".").append(digits(rng, pick(rng, 1, 3)));
    // One in three ends in a scale word, with or without a blank before it. `scales` must not be
    // empty, or the range given to pick() would be upside down.
    if (pick(rng, 0, 2) == 0) s.append(pick(rng, 0, 1) ? " " : "").append(scales[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(scales.size()) - 1))]);
    return s;
}

std::string ordinal(std::mt19937& rng, const std::vector<std::string>& endings) {
    // A third of the numbers are kept within 1 to 12, which number() would otherwise seldom give.
    const std::string n = pick(rng, 0, 2) == 0 ? std::to_string(pick(rng, 1, 12)) : number(rng, 18);
    // The ending is drawn without regard to the number, so "2th" and "11st" occur as well. The
    // list of endings must not be empty.
    return n + endings[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(endings.size()) - 1))];
}

std::string telephone(std::mt19937& rng) {
    static const char* const kSeparators[] = {" ", "-", ".", " - "};
    // One in three starts with a country code of one or two digits, with or without a blank after
    // the plus: "+91 " or "+ 91 ".
    std::string s = pick(rng, 0, 2) == 0 ? (pick(rng, 0, 1) ? "+" : "+ ") + std::to_string(pick(rng, 1, 99)) + " " : "";
    if (pick(rng, 0, 3) == 0) s.append("(").append(digits(rng, pick(rng, 2, 4))).append(") ");
    // The separator is drawn once and used between all groups, so one number never mixes them:
    // "123-4567-89", not "123-4567.89".
    const std::string sep = one_of(rng, kSeparators);
    s.append(digits(rng, pick(rng, 3, 5))).append(sep).append(digits(rng, 4));
    // Without this last group a number has seven to nine digits after its optional prefixes; with
    // it, nine to thirteen.
    if (pick(rng, 0, 1)) s.append(sep).append(digits(rng, pick(rng, 2, 4)));
    return s;
}

std::string address(std::mt19937& rng) {
    // Three of the nine entries are empty, so a third of the names are two words run together,
    // such as "rajinfo".
    static const char* const kMarks[] = {"", "", "", "_", "-", "~", "+", "1", "42"};
    static const char* const kWords[] = {"raj", "Kumar", "info", "abc", "Mail", "x", "web", "data"};
    static const char* const kTops[] = {"com", "in", "org", "co.jp", "cn"};
    // Every call draws afresh, so an address that uses the name twice gets two independent ones.
    const auto name = [&] { return std::string(one_of(rng, kWords)) + one_of(rng, kMarks) + one_of(rng, kWords); };
    switch (pick(rng, 0, 3)) {
    case 0: return name() + "@" + one_of(rng, kWords) + "." + one_of(rng, kTops);
    case 1: return std::string(pick(rng, 0, 1) ? "https://" : "HTTP://") + one_of(rng, kWords) + "." + one_of(rng, kTops) +
                   (pick(rng, 0, 1) ? "/" + name() : "");
    case 2: return std::string(pick(rng, 0, 1) ? "www." : "WWW.") + name() + "." + one_of(rng, kTops);
    // Two names joined by a point stand before the "@", which tests that the point there is spoken
    // as part of the address.
    default: return name() + "." + name() + "@" + one_of(rng, kWords) + "." + one_of(rng, kTops);
    }
}

// `units` must be a non-empty indexable table of pairs whose first half is the unit as written.
// `commaGroups` tells whether the language also takes "," between thousands; without it only
// blanks are used.
template <class Units>
std::string measure(std::mt19937& rng, const Units& units, bool commaGroups) {
    const auto& unit = units[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(units.size()) - 1))].first;
    std::string s = pick(rng, 0, 4) == 0 ? (pick(rng, 0, 1) ? "-" : "- ") : "";
    // A quarter of the amounts are exactly 1, a value that number() alone would give only rarely.
    std::string whole = pick(rng, 0, 3) == 0 ? "1" : number(rng, 12);
    // When commas are allowed, grouped amounts are split evenly between "," and a blank; otherwise
    // the second draw is not made and the blank is taken.
    if (pick(rng, 0, 3) == 0) whole = grouped(whole, commaGroups && pick(rng, 0, 1) ? "," : " ");
    if (pick(rng, 0, 9) == 0) whole.clear();
    s.append(whole);
    // Where "," groups thousands, a comma that groups nothing is the decimal mark (after digits
    // that no blank groups: those are not in the grammar yet).
    if (commaGroups && whole.find(' ') == std::string::npos && pick(rng, 0, 7) == 0) {
        // One or two digits after the comma are too few for a group of thousands, so "12,5 kg" can
        // only be read as a decimal.
        return s.append(",").append(digits(rng, pick(rng, 1, 2))).append(" ").append(unit);
    }
    // An empty whole part forces the point and its digits, so a unit never stands without a
    // number.
    if (whole.empty() || pick(rng, 0, 2) == 0) s.append(".").append(digits(rng, pick(rng, 1, 4)));
    // The cast is needed because std::isalpha is undefined for negative values, which the bytes of
    // a non-ASCII unit can have where char is signed.
    const bool letter = unit.size() == 1 && std::isalpha(static_cast<unsigned char>(unit[0]));
    // A unit of one letter is always set off by a blank ("5 m"), since the measure grammar reads
    // such units only that way; longer ones may follow the number directly ("5km").
    return s.append(letter || pick(rng, 0, 1) ? " " : "").append(unit);
}

std::string clock(std::mt19937& rng) {
    const std::string colon = pick(rng, 0, 4) == 0 ? " : " : ":";
    // The hour may lack its leading zero but the minutes always have two digits, as in "9:05". At
    // least a quarter of the times are full hours, which have words of their own.
    return value(rng, 0, 23) + colon + (pick(rng, 0, 3) == 0 ? std::string("00") : two_digits(pick(rng, 0, 59)));
}

// The letter case varies on purpose between entries, since month names are read in any case.
// Callers index with 0 to 11.
const char* const kMonthsEn[] = {"january", "February", "march", "april", "may", "june",
                                 "July", "august", "september", "october", "november", "December"};

std::string day_with_ending(std::mt19937& rng) {
    static const char* const kEndings[] = {"", "", "st", "nd", "rd", "th"};
    // A third of the days have no ending. The others get one that need not suit the number, such
    // as "3th", and the day may have a leading zero.
    return value(rng, 1, 31) + one_of(rng, kEndings);
}

// --- Hindi -------------------------------------------------------------------------------------

std::string hi_money(std::mt19937& rng) {
    static const char* const kLeading[] = {"\u20B9", "Rs.", "Rs", "$", "\u20AC", "\u00A3", "\u00A5", "Rs. ", "\u20B9 "};
    static const char* const kTrailing[] = {"\u20B9", " INR", "INR", " \u20AC", " EUR"};
    static const char* const kScales[] = {"crore", " lakh", " hazaar"};
    std::string amount = pick(rng, 0, 3) == 0 ? "1" : number(rng, 13);
    if (pick(rng, 0, 2) == 0) amount = grouped(amount, ",");
    switch (pick(rng, 0, 6)) {
    case 0: amount.append(".").append(digits(rng, pick(rng, 1, 3))); break;
    // The amount drawn above is thrown away here, so values below one unit are tried with and
    // without the zero: "0.5" and ".5".
    case 1: amount = (pick(rng, 0, 1) ? "0." : ".") + digits(rng, pick(rng, 1, 2)); break;
    case 2: amount = number(rng, 4) + (pick(rng, 0, 1) ? "." + digits(rng, pick(rng, 1, 2)) : "") + one_of(rng, kScales); break;
    case 3: amount.append(".00"); break;
    // One digit and 6 to 14 more make 7 to 15, so there are at least two points: "1234567" becomes
    // "1.234.567". The optional tail adds up to three, which is where the limit of 18 comes from.
    case 4:
        // Several "." group digits (every mark then does, in any sizes), up to 18 digits.
        amount = grouped((pick(rng, 0, 5) == 0 ? "0" : std::to_string(pick(rng, 1, 9))) + digits(rng, pick(rng, 6, 14)), ".");
        if (pick(rng, 0, 2) == 0) amount.append(pick(rng, 0, 1) ? "." : ",").append(digits(rng, pick(rng, 1, 3)));
        break;
    // Two draws in seven come here and keep the plain or comma-grouped amount.
    default: break;
    }
    // The currency stands on one side only: a quarter of the amounts have it after the number, the
    // rest before.
    return pick(rng, 0, 3) == 0 ? amount + one_of(rng, kTrailing) : one_of(rng, kLeading) + amount;
}

std::string hi_time(std::mt19937& rng) {
    static const char* const kMinuteWords[] = {"", " minat", " minute", "minat", " Minat"};
    switch (pick(rng, 0, 3)) {
    // The nested draw gives " baje" half the time and shares the other half between the spelling
    // without a blank and the one with a capital.
    case 0: return value(rng, 0, 23) + (pick(rng, 0, 1) ? " baje" : pick(rng, 0, 1) ? "baje" : " Baje");
    case 1: return value(rng, 0, 23) + (pick(rng, 0, 1) ? " baj kar " : " BAJ KAR ") + value(rng, 0, 59) + one_of(rng, kMinuteWords);
    // Two of the four draws end here, so half of the Hindi times are written with a colon.
    default: return clock(rng);
    }
}

std::string hi_date(std::mt19937& rng) {
    const std::string month = kMonthsEn[pick(rng, 0, 11)];
    switch (pick(rng, 0, 4)) {
    // 100 to 299 times ten gives decades from "1000s" to "2990s".
    case 0: return std::to_string(pick(rng, 100, 299) * 10) + "s";
    // The two separators are drawn apart, so "5/3-2024" occurs as well as "5/3/2024". The year has
    // four digits, perhaps with zeros in front, or is a bare number from 1 to 99.
    case 1: return value(rng, 1, 31) + (pick(rng, 0, 1) ? "/" : "-") + value(rng, 1, 12) + (pick(rng, 0, 1) ? "/" : "-") +
                   (pick(rng, 0, 1) ? digits(rng, 4) : std::to_string(pick(rng, 1, 99)));
    // The comma does not depend on the year, so "5 june," can end in one. Days are not matched to
    // months either: "31 february" is a possible input.
    case 2: return day_with_ending(rng) + " " + month + (pick(rng, 0, 1) ? "," : "") + (pick(rng, 0, 1) ? " " + digits(rng, 4) : "");
    default: return month + " " + day_with_ending(rng) + (pick(rng, 0, 1) ? (pick(rng, 0, 1) ? ", " : " ") + digits(rng, 4) : "");
    }
}


// --- Japanese and Chinese -----------------------------------------------------------------------

std::string ja_money(std::mt19937& rng) {
    static const char* const kSigns[] = {"\u00A5", "$", "\u20AC", "\u00A3", "$ "};
    // "man" is listed twice, so it is drawn two times in three.
    static const char* const kScales[] = {"man", " oku", "man"};
    std::string amount = pick(rng, 0, 3) == 0 ? "1" : number(rng, 13);
    if (pick(rng, 0, 2) == 0) amount = grouped(amount, pick(rng, 0, 1) ? "," : " ");
    switch (pick(rng, 0, 5)) {
    case 0: amount.append(".").append(digits(rng, pick(rng, 1, 3))); break;
    case 1: amount = (pick(rng, 0, 1) ? "0." : ".") + digits(rng, pick(rng, 1, 2)); break;
    // The amount is built anew from at most four digits, so a scale word never follows a grouped
    // number.
    case 2: amount = number(rng, 4) + (pick(rng, 0, 1) ? "." + digits(rng, pick(rng, 1, 2)) : "") + one_of(rng, kScales); break;
    case 3: amount.append(".00"); break;
    default: break;
    }
    // The suffix is added to any of the amounts above, so it also meets grouped numbers and scale
    // words.
    return pick(rng, 0, 3) == 0 ? amount + "\u5186" : one_of(rng, kSigns) + amount;
}

std::string zh_money(std::mt19937& rng) {
    // Three of the six entries carry the yuan's sign, because its class speaks the digits after
    // the point in another way than the other currencies do.
    static const char* const kSigns[] = {"\u00A5", "\u00A5", "$", "\u20AC", "\u00A3", "\u00A5 "};
    static const char* const kScales[] = {"wan", " yi", "wan"};
    std::string amount = pick(rng, 0, 3) == 0 ? "1" : number(rng, 13);
    if (pick(rng, 0, 2) == 0) amount = grouped(amount, pick(rng, 0, 1) ? "," : " ");
    switch (pick(rng, 0, 5)) {
    case 0: amount.append(".").append(digits(rng, pick(rng, 1, 3))); break;
    case 1: amount = (pick(rng, 0, 1) ? "0." : ".") + digits(rng, pick(rng, 1, 2)); break;
    case 2: amount = number(rng, 4) + (pick(rng, 0, 1) ? "." + digits(rng, pick(rng, 1, 2)) : "") + one_of(rng, kScales); break;
    case 3: amount.append(".0"); break;
    default: break;
    }
    // The amount built above is dropped: before this suffix stands a plain number with up to three
    // decimals, with neither groups nor a scale word.
    if (pick(rng, 0, 3) == 0) return number(rng, 6) + (pick(rng, 0, 1) ? "." + digits(rng, pick(rng, 1, 3)) : "") + "\u5143";
    return one_of(rng, kSigns) + amount;
}

std::string ja_time(std::mt19937& rng) {
    switch (pick(rng, 0, 3)) {
    case 0: return clock(rng);
    case 1: return value(rng, 0, 23) + "\u6642";
    case 2: return value(rng, 0, 23) + "\u6642" + value(rng, 0, 59) + "\u5206";
    // Minutes may also stand without the character that closes them.
    default: return value(rng, 0, 23) + "\u6642" + value(rng, 0, 59);
    }
}

std::string zh_time(std::mt19937& rng) {
    // One marker is drawn for the whole input, before the shape is known; the colon shape ignores
    // it.
    const char* marker = pick(rng, 0, 1) ? "\u70B9" : "\u65F6";
    switch (pick(rng, 0, 3)) {
    case 0: return clock(rng);
    case 1: return value(rng, 0, 23) + marker;
    // The blanks on the two sides of the minutes are drawn apart, so each may be there without the
    // other.
    case 2: return value(rng, 0, 23) + marker + (pick(rng, 0, 1) ? " " : "") + value(rng, 0, 59) + (pick(rng, 0, 1) ? " " : "") + "\u5206";
    default: return value(rng, 0, 23) + marker + value(rng, 0, 59);
    }
}

// The year, if present, lies between 1000 and 2999 and so never starts with a zero, unlike the
// years of the Hindi dates.
std::string month_first(std::mt19937& rng) {
    return std::string(kMonthsEn[pick(rng, 0, 11)]) + " " + day_with_ending(rng) +
           (pick(rng, 0, 1) ? (pick(rng, 0, 1) ? ", " : " ") + std::to_string(pick(rng, 1000, 2999)) : "");
}

std::string ja_date(std::mt19937& rng) {
    const std::string year = std::to_string(pick(rng, 1000, 2999));
    switch (pick(rng, 0, 4)) {
    case 0: return std::to_string(pick(rng, 100, 299) * 10) + "s";
    // Two in three have the day's marker; the others end in the bare day number.
    case 1: return year + "\u5E74" + value(rng, 1, 12) + "\u6708" + value(rng, 1, 31) + (pick(rng, 0, 2) ? "\u65E5" : "");
    case 2: return month_first(rng);
    default: {
        // The separator is drawn once and used twice, so a numeric date does not mix "/" and "-".
        const std::string sep = pick(rng, 0, 1) ? "/" : "-";
        return year + sep + value(rng, 1, 12) + sep + value(rng, 1, 31);
    }
    }
}

std::string zh_date(std::mt19937& rng) {
    const std::string year = std::to_string(pick(rng, 1000, 2999));
    const std::string sep = pick(rng, 0, 1) ? "/" : "-";
    switch (pick(rng, 0, 6)) {
    case 0: return std::to_string(pick(rng, 100, 299) * 10) + "s";
    case 1: return year + "\u5E74" + value(rng, 1, 12) + "\u6708" + value(rng, 1, 31) + (pick(rng, 0, 1) ? "\u65E5" : "\u53F7");
    case 2: return value(rng, 1, 12) + "\u6708" + value(rng, 1, 31) + (pick(rng, 0, 1) ? "\u65E5" : "\u53F7");
    case 3: return pick(rng, 0, 1) ? year + "\u5E74" : value(rng, 1, 12) + "\u6708";
    case 4: return month_first(rng);
    // Only here does the year come last, and half the time it is a number from 1 to 99. These
    // inputs exercise the grammar that speaks the year before the month and day.
    case 5: return value(rng, 1, 31) + sep + value(rng, 1, 12) + sep + (pick(rng, 0, 1) ? year : std::to_string(pick(rng, 1, 99)));
    default: return year + sep + value(rng, 1, 12) + sep + value(rng, 1, 31);
    }
}

// A comma that groups nothing is a decimal mark in Japanese.
std::string ja_decimal(std::mt19937& rng, const std::vector<std::string>& scales) {
    // Three in four are the decimals with a point that the other languages share; the rest test
    // how commas and points are told apart.
    if (pick(rng, 0, 3) != 0) return point_decimal(rng, scales);
    std::string s = pick(rng, 0, 4) == 0 ? "-" : "";
    switch (pick(rng, 0, 2)) {
    // One or two digits after the comma cannot form a group of three, so "12,5" is a decimal.
    case 0: return s + number(rng, 3) + "," + digits(rng, pick(rng, 0, 1) ? 1 : 2);
    // Three digits do follow the comma here, but at least four stand before it without a mark, as
    // in "12345,678", so the comma cannot be one of thousands.
    case 1: return s + number(rng, 3) + digits(rng, 3) + "," + digits(rng, 3);
    // With both marks present the commas group and the point is the decimal mark: "1,234.56".
    default: return s + grouped(number(rng, 9), ",") + "." + digits(rng, 2);
    }
}

std::string zh_measure(std::mt19937& rng) {
    // A quarter of the inputs are percentages, some with a blank before the sign; the rest come
    // from the unit table, with thousands grouped by blanks only.
    if (pick(rng, 0, 3) == 0) {
        std::string s = pick(rng, 0, 3) == 0 ? (pick(rng, 0, 1) ? "-" : "- ") : "";
        s += number(rng, 8);
        if (pick(rng, 0, 1)) s.append(".").append(digits(rng, pick(rng, 1, 3)));
        return s + (pick(rng, 0, 3) == 0 ? " %" : "%");
    }
    return measure(rng, tn::zh::measure::UNITS, false);
}

using Chain = std::vector<std::pair<const char*, Rule>>;

// Each language's rules in the order the rule path tries them.
Chain hindi_chain() {
    namespace hi = tn::hi;
    // Apart from "whitelist", the names must match those of the class cases in the first test,
    // which counts by name how often a class's own rule answers.
    return {{"whitelist", hi::whitelist::parse}, {"money", hi::money::parse}, {"measure", hi::measure::parse},
            {"date", hi::date::parse}, {"time", hi::time::parse}, {"electronic", hi::electronic::parse},
            {"telephone", hi::telephone::parse}, {"ordinal", hi::ordinal::parse}, {"decimal", hi::decimal::parse},
            {"cardinal", hi::cardinal::parse}};
}

Chain japanese_chain() {
    namespace ja = tn::ja;
    return {{"whitelist", ja::whitelist::parse}, {"money", ja::money::parse}, {"measure", ja::measure::parse},
            {"date", ja::date::parse}, {"time", ja::time::parse}, {"electronic", ja::electronic::parse},
            {"telephone", ja::telephone::parse}, {"ordinal", ja::ordinal::parse}, {"decimal", ja::decimal::parse},
            {"cardinal", ja::cardinal::parse}};
}

Chain chinese_chain() {
    namespace zh = tn::zh;
    return {{"whitelist", zh::whitelist::parse}, {"money", zh::money::parse}, {"measure", zh::measure::parse},
            {"date", zh::date::parse}, {"time", zh::time::parse}, {"electronic", zh::electronic::parse},
            {"telephone", zh::telephone::parse}, {"ordinal", zh::ordinal::parse}, {"decimal", zh::decimal::parse},
            {"cardinal", zh::cardinal::parse}};
}

// The first answer of the chain, and the rule that gave it.
std::optional<std::string> first_answer(const Chain& chain, std::string_view input, const char** by = nullptr) {
    // Order decides: an input that several rules can read gets the answer of the earliest one, and
    // later rules are not run.
    for (const auto& [name, rule] : chain) {
        if (auto spoken = rule(input)) {
            // Written only when a rule answers, so a caller's starting value survives when none
            // does. The pointer is to a string literal and stays valid after the chain is gone.
            if (by) *by = name;
            return spoken;
        }
    }
    return std::nullopt;
}

// `name` is compared with the names in the chain, so the two must be spelled alike.
struct ClassCase {
    const char* name;
    Generator generate;
};

// One language's two paths side by side: `grammar` is the function under test, and `chain` gives
// the text expected of it for what `classes` generate.
struct Language {
    const char* code;
    std::function<std::string(std::string_view)> grammar;
    Chain chain;
    std::vector<ClassCase> classes;
};

// What the address sanitizer looks for shows on a class's first draws as on its later ones.
constexpr int kDraws = platform::addressSanitized ? 40 : 400;

void expect_grammar_equals_rules(const Language& lang) {
    for (const auto& c : lang.classes) {
        // Each class starts from the same seed, so adding or changing one class leaves the inputs
        // of the others as they were.
        std::mt19937 rng(20261215);
        int ownRule = 0;
        for (int i = 0; i < kDraws; ++i) {
            const std::string input = c.generate(rng);
            const char* by = nullptr;
            const auto spoken = first_answer(lang.chain, input, &by);
            // Inputs that no rule reads are not compared, and they do not count towards the share
            // checked after the loop either.
            if (!spoken) continue;
            // The text is compared, not the pointers, since equal literals need not share an
            // address.
            if (std::string_view(by) == c.name) ++ownRule;
            EXPECT_EQ(lang.grammar(input), *spoken) << lang.code << " " << c.name << " (read by " << by << "): " << input;
        }
        // Without this floor a generator whose inputs are mostly read by other rules, or by none,
        // would pass while hardly testing its class. At 400 draws more than 300 must be read by
        // the class's own rule; at 40, more than 30.
        EXPECT_GT(ownRule, kDraws * 3 / 4) << lang.code << " " << c.name << ": the generator should mostly make inputs its rule reads";
    }
    // Thousands and signed numbers beside the telephone numbers they resemble.
    for (std::string_view input : {"1 000 000", "1.000.000", "12 345 678", "-1234567", "-9223372036854775808",
                                   "+1 000 000", "(1) 000 000", "012 345 678", "1-000-000"}) {
        // Kept as the name in the failure message when no rule reads the input.
        const char* by = "no rule";
        const auto spoken = first_answer(lang.chain, input, &by);
        // Here an input without a reading is checked too: the grammar must return it unchanged.
        EXPECT_EQ(lang.grammar(input), spoken.value_or(std::string(input))) << lang.code << " (read by " << by << "): " << input;
    }
}

TEST(AsianClasses, GrammarPathEqualsRulePath) {
    namespace hi = tn::hi;
    namespace ja = tn::ja;
    namespace zh = tn::zh;
    // Copied into vectors of strings, the type the generators take. The lambdas below hold these
    // by reference, so they must live as long as the table of languages.
    const std::vector<std::string> hiScales(hi::decimal::SCALE_WORDS.begin(), hi::decimal::SCALE_WORDS.end());
    const std::vector<std::string> jaScales(ja::decimal::SCALE_WORDS.begin(), ja::decimal::SCALE_WORDS.end());
    const std::vector<std::string> zhScales(zh::decimal::SCALE_WORDS.begin(), zh::decimal::SCALE_WORDS.end());
    // The aliases above make hi, ja and zh mean the rule path's namespaces, so the grammar path
    // has to be called with its fst:: prefix.
    const Language languages[] = {
        {"hi",
         [](std::string_view t) { return fst::hi::normalize(t); },
         hindi_chain(),
         {
             {"money", hi_money},
             {"measure", [](std::mt19937& rng) { return measure(rng, hi::measure::UNITS, true); }},
             {"date", hi_date},
             {"time", hi_time},
             {"electronic", address},
             {"telephone", telephone},
             {"ordinal", [](std::mt19937& rng) { return ordinal(rng, {"st", "nd", "rd", "th", "vaan", "veen"}); }},
             {"decimal", [&](std::mt19937& rng) { return point_decimal(rng, hiScales); }},
             {"cardinal", cardinal},
         }},
        {"ja",
         [](std::string_view t) { return fst::ja::normalize(t); },
         japanese_chain(),
         {
             {"money", ja_money},
             {"measure", [](std::mt19937& rng) { return measure(rng, ja::measure::UNITS, true); }},
             {"date", ja_date},
             {"time", ja_time},
             {"electronic", address},
             {"telephone", telephone},
             {"ordinal", [](std::mt19937& rng) { return pick(rng, 0, 2) ? ordinal(rng, {"st", "nd", "rd", "th"}) : "\u7B2C" + number(rng, 18); }},
             {"decimal", [&](std::mt19937& rng) { return ja_decimal(rng, jaScales); }},
             {"cardinal", cardinal},
         }},
        {"zh",
         [](std::string_view t) { return fst::zh::normalize(t); },
         chinese_chain(),
         {
             {"money", zh_money},
             {"measure", zh_measure},
             {"date", zh_date},
             {"time", zh_time},
             {"electronic", address},
             {"telephone", telephone},
             {"ordinal", [](std::mt19937& rng) {
                  // One in three has the marker in front instead of an ending, half of those with
                  // a blank after it.
                  return pick(rng, 0, 2) ? ordinal(rng, {"st", "nd", "rd", "th"}) : (pick(rng, 0, 1) ? "\u7B2C" : "\u7B2C ") + number(rng, 18);
              }},
             {"decimal", [&](std::mt19937& rng) { return point_decimal(rng, zhScales); }},
             {"cardinal", cardinal},
         }},
    };
    for (const auto& language : languages) expect_grammar_equals_rules(language);
}

// Random and hostile text, and mutations of every class's shapes, through the three languages'
// grammar paths: each call returns, and no answer is longer than the longest spelling of its
// input (an address mark spoken by three words).
TEST(AsianClasses, HostileTextReturnsBoundedAnswers) {
    // Shapes of all three languages are mixed, and each input goes to every grammar, so each one
    // also meets the spellings of the other two.
    const std::vector<std::string> samples = {
        "\u20B91,50,000.50", "Rs. 2.50", "5 lakh INR", "1.5 kg", "-3 \u00B0C", "50%", "5 june 2024", "june 5, 2024",
        "05-06-2024", "1990s", "14:30", "9 : 05", "raj.kumar@xyz.in", "https://a.in/b_c", "+91 98765 43210",
        "11th", "5vaan", "2.5 crore", "-1,234", "\u00A5500", "500\u5186", "$2.25oku", "2024\u5E743\u670815\u65E5",
        "3\u664215\u5206", "\u7B2C3", "3,5", "1.5man", "\u00A512.34", "100\u5143", "\u00A51.5yi", "3\u67085\u53F7",
        "8\u70B9 30 \u5206", "14\u65F6", "\u7B2C 12", "-1.5%", "1 000 m", "www.ab-1.c", "March 5, 2024", "5/3/2024"};
    const std::function<std::string(std::string_view)> languages[] = {
        [](std::string_view t) { return fst::hi::normalize(t); }, [](std::string_view t) { return fst::ja::normalize(t); },
        [](std::string_view t) { return fst::zh::normalize(t); }};
    // The fixed seed is meant to make a failing input come back on the next run.
    lexwright::testing::HostileInputGenerator generator(0x67a5, samples);
    std::size_t changed = 0;
    // Inputs run to the grammar path's longest text: a small count, whatever the time.
    lexwright::testing::feed_hostile_inputs(generator, std::chrono::milliseconds(0), [&](const std::string& input) {
        for (const auto& normalize : languages) {
            const std::string out = normalize(input);
            // Sizes are in bytes: an input of 10 bytes may give at most 224. The constant leaves
            // room for very short inputs, where one character can become several words.
            EXPECT_LE(out.size(), 16 * input.size() + 64) << input;
            if (out != input) ++changed;
        }
    }, 64);
    // A grammar that returned everything as it came would meet the length bound, so at least one
    // answer must differ from its input.
    EXPECT_GT(changed, 0u);
}

// Written without blanks, a number starts wherever its digits (or its currency sign) start and is
// read whole; the characters around it stay as written.
TEST(AsianClasses, NumbersGluedToTextAreReadWhole) {
    // The cases below keep references to these two functions, not copies, so both must outlive the
    // table.
    const std::function<std::string(std::string_view)> ja = [](std::string_view t) { return fst::ja::normalize(t); };
    const std::function<std::string(std::string_view)> zh = [](std::string_view t) { return fst::zh::normalize(t); };
    const struct {
        const std::function<std::string(std::string_view)>& grammar;
        Chain chain;
        std::string before, number, after;
    } cases[] = {
        {zh, chinese_chain(), "\u6211\u6709", "\u00A512.34", ""},
        {zh, chinese_chain(), "\u6211\u6709", "3", "\u4E2A\u82F9\u679C"},
        {zh, chinese_chain(), "\u5171", "1,234", "\u4EBA\u3002"},
        {ja, japanese_chain(), "x", "12.5", ""},
        {ja, japanese_chain(), "\u5408\u8A08", "\u00A51,500", "\u3067\u3059"},
        {ja, japanese_chain(), "ABC", "123", ""},
    };
    for (const auto& c : cases) {
        // The rules see the number alone while the grammar gets it with its neighbours, so a match
        // shows that the number was found and read whole.
        const auto spoken = first_answer(c.chain, c.number);
        // The check must end the test on failure, because the answer is dereferenced just below.
        ASSERT_TRUE(spoken) << c.number;
        // Spoken words keep a blank from the characters before them.
        const std::string want = c.before + (c.before.empty() ? "" : " ") + *spoken + c.after;
        // For "ABC" and "123" the expected text is "ABC", a blank and the words of 123. No blank
        // is expected after the words, so a following text is joined to them directly.
        EXPECT_EQ(c.grammar(c.before + c.number + c.after), want) << c.before << c.number << c.after;
    }
}

// Running text: plain words stay, and every class token is spoken as the first rule that reads it
// speaks it, blanks between them kept.
TEST(AsianClasses, SentencesSpeakEachTokenAsItsRuleDoes) {
    // `tokens` are joined by single blanks into one input, so they are written here as they stand
    // in running text.
    struct Sentence {
        std::function<std::string(std::string_view)> grammar;
        Chain chain;
        std::vector<std::string> tokens;
    };
    const Sentence sentences[] = {
        {[](std::string_view t) { return fst::hi::normalize(t); },
         hindi_chain(),
         {"bill", "\u20B91,250.50", "due", "5 june 2024", "at", "14:30", "for", "12", "log", "2.5 kg", "call", "+91 98765 43210"}},
        {[](std::string_view t) { return fst::ja::normalize(t); },
         japanese_chain(),
         {"\u4F1A\u8B70", "2024\u5E743\u670815\u65E5", "3\u664215\u5206", "\u00A51,500", "\u7B2C3", "ab.c@de.f", "03-1234-5678"}},
        {[](std::string_view t) { return fst::zh::normalize(t); },
         chinese_chain(),
         {"\u4F1A\u8BAE", "2024\u5E743\u67085\u65E5", "8\u70B930\u5206", "\u00A512.34", "50%", "-1,234", "3.14"}},
    };
    for (const auto& s : sentences) {
        std::string text, want;
        for (const auto& token : s.tokens) {
            // Each token is read on its own, and a word that no rule reads stands for itself. The
            // sentence thus also tests that neighbouring tokens do not change each other's
            // reading.
            const std::string spoken = first_answer(s.chain, token).value_or(token);
            // Both strings grow in step, with a blank before every token but the first, so they
            // differ only where a token is spoken.
            text += text.empty() ? token : " " + token;
            want += want.empty() ? spoken : " " + spoken;
        }
        EXPECT_EQ(s.grammar(text), want) << text;
    }
}

}  // namespace asian
}  // namespace
}  // namespace lexwright::fst
