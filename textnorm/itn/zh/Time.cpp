/*
 * Writes clock times and durations in digits in one walk from left to right. process offers each
 * position to Scanner::at, which acts on a mark there: it reads the numerals before the mark and,
 * for an hour, the minutes and seconds after it. A conversion reports the characters it consumed,
 * and the walk goes on from its end.
 */
#include "textnorm/itn/zh/Time.h"

#include <cstdint>
#include <optional>

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/zh/Cardinal.h"

namespace lexwright::itn::zh::time {

namespace {

using cardinal::is_zh_numeral;

bool is_hour_mark(char32_t c) { return c == U'点' || c == U'點'; }

// A field of a clock time: at least two digits.
std::string field(std::int64_t v) {
    std::string s = std::to_string(v);
    if (s.size() < 2) s.insert(0, 1, '0');
    return s;
}

std::string clock(std::int64_t h, std::int64_t m, std::optional<std::int64_t> s = std::nullopt) {
    std::string out = field(h) + ":" + field(m);
    if (s) out.append(":").append(field(*s));
    return out;
}

// A conversion: the characters it consumed (from its run to its end) and what it writes.
struct Conversion {
    std::size_t begin;
    std::size_t end;
    std::string written;
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : t_(text) {}

    // The conversion at i, the remaining text starting at `floor`.
    std::optional<Conversion> at(std::size_t i, std::size_t floor) const {
        const char32_t c = t_.at(i);
        // A mark at floor has no unread character before it, so it cannot have a number.
        if (i == floor || !(c == U'分' || c == U'秒' || is_hour_mark(c))) return std::nullopt;
        const std::size_t run = t_.run_before(i, floor, is_zh_numeral);
        if (run == i) return std::nullopt;
        if ((c == U'分' || c == U'秒') && t_.at(i + 1) == U'钟') {
            // Durations have no range.
            const auto n = value(run, i);
            if (!n) return std::nullopt;
            return Conversion{run, i + 2, std::to_string(*n) + (c == U'分' ? "分钟" : "秒钟")};
        }
        // 分 and 秒 without 钟 count only when reached from an hour mark below; 五分 alone stays as
        // spoken.
        if (!is_hour_mark(c)) return std::nullopt;
        const auto h = value(run, i);
        // Hours run from 0 to 24, so 二十五点 is left alone.
        if (!h || !in_range(*h, 24)) return std::nullopt;
        const std::string hour = std::to_string(*h) + "点";
        const std::size_t rest = i + 1;
        if (rest == t_.size()) return Conversion{run, rest, hour};
        // Halves and quarters keep their words: 三点半 gives 3点半, not 03:30.
        if (t_.at(rest) == U'半') return Conversion{run, rest + 1, hour + "半"};
        const std::size_t x = t_.run_after(rest, is_zh_numeral);
        if (x > rest && x < t_.size()) {
            if (t_.at(x) == U'分') {
                if (const auto m = value(rest, x); m && in_range(*m, 59)) {
                    const std::size_t y = t_.run_after(x + 1, is_zh_numeral);
                    if (y > x + 1 && t_.at(y) == U'秒') {
                        // Seconds that are missing or above 59 do not undo the minutes: 三点二十分七十秒
                        // gives 03:20 and leaves 七十秒 as spoken.
                        if (const auto s = value(x + 1, y); s && in_range(*s, 59)) return Conversion{run, y + 1, clock(*h, *m, *s)};
                    }
                    return Conversion{run, x + 1, clock(*h, *m)};
                }
            } else if (t_.at(x) == U'刻') {
                // An hour has four quarters: a larger count is no time and stays for the other passes.
                if (const auto q = value(rest, x); q && in_range(*q, 3)) return Conversion{run, x + 1, hour + std::to_string(*q) + "刻"};
            }
        }
        // Reached when the run including its 零 gave no time; the minutes are read again without
        // it, so that 三点零五分 gives 03:05.
        if (t_.at(rest) == U'零' && rest + 1 < t_.size()) {
            const std::size_t z = t_.run_after(rest + 1, is_zh_numeral);
            if (z > rest + 1 && t_.at(z) == U'分') {
                if (const auto m = value(rest + 1, z); m && in_range(*m, 59)) return Conversion{run, z + 1, clock(*h, *m)};
            }
        }
        // 三点五 is a decimal, for the decimal pass.
        if (cardinal::zh_digit_value(t_.at(rest))) return std::nullopt;
        // The hour stands alone before other text: 三点开会 gives 3点开会.
        return Conversion{run, rest, hour};
    }

    // The reference points into the scanner, which must outlive its use.
    const cjk::CharText& text() const { return t_; }

private:
    static bool in_range(std::int64_t v, std::int64_t highest) { return v >= 0 && v <= highest; }

    std::optional<std::int64_t> value(std::size_t begin, std::size_t end) const {
        return cardinal::zh_to_number(t_.bytes(begin, end));
    }

    cjk::CharText t_;
};

}  // namespace

std::string process(std::string_view text) {
    const Scanner scanner(text);
    const cjk::CharText& t = scanner.text();
    std::string out;
    out.reserve(text.size());
    std::size_t floor = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto conversion = scanner.at(i, floor);
        if (!conversion) continue;
        t.copy(out, floor, conversion->begin);
        out += conversion->written;
        floor = conversion->end;
        // The loop's ++i then lands on floor. For 三点二十分 the mark is at 1 and the end is 5, so i
        // goes to 4 and the walk resumes at 5.
        i = floor - 1;
    }
    t.copy(out, floor, t.size());
    return out;
}

}  // namespace lexwright::itn::zh::time
