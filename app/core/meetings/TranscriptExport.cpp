/*
 * Turns a meeting into plain text for display and export, without writing files or keeping state.
 * The transcript and notes exports share one header; the transcript export appends the timed lines
 * to it, while the notes export splits it again to lay it out as Markdown. The file name is built
 * separately from the start date and the title.
 */
#include "app/core/meetings/TranscriptExport.h"

#include <unicode/datefmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/core/foundation/Text.h"

namespace ostrel {

std::string formatClockTime(double seconds) {
    // Beyond what an int64 holds the floor is undefined; such values are not durations anyway.
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.2e18) seconds = 0;
    // For 3725.9 the floor is 3725, so h is 1, m is 125 / 60 = 2 and s is 3725 - 60 * 62 = 5,
    // giving "01:02:05".
    auto t = static_cast<std::int64_t>(std::floor(seconds));
    std::int64_t h = t / 3600, m = (t - 3600 * h) / 60, s = t - 60 * (t / 60);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, h, m, s);
    return buffer;
}

std::string_view platformDisplayName(Platform platform) {
    switch (platform) {
        case Platform::meet: return "Google Meet";
        case Platform::zoom: return "Zoom";
        case Platform::teams: return "Microsoft Teams";
        case Platform::other: return "Call";
    }
    // Reached only by a value outside the listed enumerators; the switch has no default, so
    // compilers can warn when a new platform is not handled.
    return "Call";
}

std::string transcriptText(const Meeting& meeting, const std::vector<std::string>* translated) {
    std::string out;
    for (std::size_t i = 0; i < meeting.transcript.size(); ++i) {
        const auto& line = meeting.transcript[i];
        if (i > 0) out += '\n';
        out += '[';
        out += formatClockTime(line.start);
        out += "] ";
        out += line.speaker;
        out += ": ";
        // Translations are matched by position. With three lines and two translations the third
        // line shows its original text; surplus translations are ignored.
        out += translated && i < translated->size() ? (*translated)[i] : line.text;
    }
    return out;
}

namespace {

// Combining marks count too, so a letter followed by a separate accent does not break a word in
// two.
bool isAlphanumeric(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

std::string attendeeNames(const Meeting& meeting) {
    std::string out;
    for (const auto& a : meeting.attendees) {
        if (!out.empty()) out += ", ";
        out += a.name ? *a.name : a.email ? *a.email : "Unknown";
    }
    return out;
}

std::string exportHeader(const Meeting& meeting) {
    std::string out = meeting.title;
    out += '\n';
    out += localizedDateTime(meeting.startedAt, LocalizedDateStyle::long_);
    out += " \u00B7 ";
    out += platformDisplayName(meeting.platform);
    if (!meeting.attendees.empty()) out += "\nAttendees: " + attendeeNames(meeting);
    return out;
}

std::string transcriptExportText(const Meeting& meeting, OutputLanguage language,
                                 const std::vector<std::string>* translated) {
    std::string out = exportHeader(meeting);
    if (translated) {
        out += "\nTranslated to ";
        out += language.rawValue();
    }
    out += "\n\n";
    out += transcriptText(meeting, translated);
    out += '\n';
    return out;
}

std::string notesExportText(const Meeting& meeting) {
    std::string out = "# " + meeting.title + "\n\n";
    auto header = exportHeader(meeting);
    std::vector<std::string> pieces;
    // Empty lines are dropped. The bound includes header.size(), where find gives npos and the
    // loop ends after one more step.
    for (std::size_t start = 0; start <= header.size();) {
        auto end = header.find('\n', start);
        if (end == std::string::npos) end = header.size();
        if (end > start) pieces.push_back(header.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        // Two spaces before a line break are a Markdown hard break; without them the date and
        // attendee lines would flow into one paragraph.
        if (i > 1) out += "  \n";
        out += pieces[i];
    }
    out += "\n\n";
    out += meeting.summary.value_or("");
    out += '\n';
    return out;
}

std::string exportFileName(const Meeting& meeting) {
    std::string date = iso8601String(meeting.startedAt).substr(0, 10);

    std::string words;
    std::string word;
    const auto* bytes = reinterpret_cast<const uint8_t*>(meeting.title.data());
    auto length = static_cast<int32_t>(meeting.title.size());
    // Does nothing on an empty word, so a run of separators gives a single dash: "Plan: next
    // steps" becomes "Plan-next-steps".
    auto endWord = [&] {
        if (word.empty()) return;
        if (!words.empty()) words += '-';
        words += word;
        word.clear();
    };
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        // Moves i past one whole code point and makes c negative for malformed UTF-8, which then
        // separates words like punctuation. Copying from start to i keeps the title's own bytes.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isAlphanumeric(c)) word.append(meeting.title, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        else endWord();
    }
    // The last word has no separator after it and would otherwise be lost.
    endWord();
    // The limit applies to the joined words, not to the date, and can cut inside a word.
    return date + " " + prefixCharacters(words, 60);
}

}  // namespace ostrel
