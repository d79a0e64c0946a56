/*
 * Turns meetings and transcript segments into prompts, sends them through askCurrentProvider and,
 * for translation, reads the answer back into one text per segment. Notes take a single request
 * whose answer is returned as it comes. Translation works through batches in order, and the
 * segment index at the head of each line is what ties an answer line to its segment. The
 * instructions, translationUserText and applyTranslationAnswer therefore have to agree on the
 * "<n>|<text>" form.
 */
#include "app/core/ai/AIPrompts.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>

#include "app/core/ai/AIClient.h"
#include "app/core/meetings/TranscriptExport.h"
#include "platform/concurrency/Cancellation.h"

namespace ostrel {

namespace {

std::string_view trimSpacesAndTabs(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string meetingHeader(const Meeting& meeting) {
    std::string out = "<meeting>\nTitle: " + meeting.title;
    out += "\nPlatform: ";
    out += platformDisplayName(meeting.platform);
    out += "\nDate: " + localizedDateTime(meeting.startedAt, LocalizedDateStyle::full);
    // Absent values drop their whole line, label included, so the model is not shown a label for
    // something the meeting lacks.
    if (meeting.organizer) out += "\nOrganiser: " + *meeting.organizer;
    if (!meeting.attendees.empty()) out += "\nAttendees: " + attendeeNames(meeting);
    out += "\nThe person who recorded this is labelled \"" + Settings::myName() + "\" in the transcript.";
    if (meeting.agenda) out += "\nInvite notes:\n" + *meeting.agenda;
    out += "\n</meeting>";
    return out;
}

std::string notesInstructions(OutputLanguage language) {
    std::string out =
        "You write meeting notes from a transcript. The transcript comes from automatic speech recognition, so "
        "expect misheard words; correct obvious errors silently using context. Speakers on the call side are "
        "labelled \"Speaker 1\", \"Speaker 2\" and so on; where the conversation or the attendee list makes "
        "someone's identity clear, use their name. Write in ";
    out += language.rawValue();
    out +=
        ", whatever language the meeting was held in. Use Markdown with these sections in this order:\n"
        "\n"
        "## Summary\n"
        "Three to six sentences on what the meeting was for and what came out of it.\n"
        "\n"
        "## Key points\n"
        "Bullets of the substantive points discussed.\n"
        "\n"
        "## Decisions\n"
        "Bullets. Write \"None recorded.\" if there were none.\n"
        "\n"
        "## Action items\n"
        "A checklist, one per line: \"- [ ] Owner: task (due date if stated)\". Use \"Unassigned\" when no owner "
        "was given. Write \"None recorded.\" if there were none.\n"
        "\n"
        "## Open questions\n"
        "Bullets of anything left unresolved. Omit the section if there are none.\n"
        "\n"
        "Be concrete and faithful to the transcript. Do not invent owners, dates or numbers.";
    return out;
}

std::string notesUserText(const Meeting& meeting) {
    return meetingHeader(meeting) + "\n\n<transcript>\n" + transcriptText(meeting) + "\n</transcript>";
}

std::string translationInstructions(OutputLanguage language) {
    std::string out = "You translate meeting transcript lines into ";
    out += language.rawValue();
    out +=
        ". Each input line is \"<n>|<text>\". Return exactly one output line per input line, in the same order, as "
        "\"<n>|<translation>\". Keep the numbering. If a line is already in ";
    out += language.rawValue();
    out +=
        ", return it unchanged. Translate naturally, as a professional interpreter would, keeping names, numbers "
        "and technical terms accurate. Output nothing else.";
    return out;
}

// `size` must be above zero, because `start` advances by it. With 320 segments and a size of 150
// the batches hold 0 to 149, 150 to 299 and 300 to 319; a count of zero gives no batches.
std::vector<std::vector<std::size_t>> indexBatches(std::size_t count, std::size_t size) {
    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t start = 0; start < count; start += size) {
        auto& batch = batches.emplace_back();
        for (std::size_t i = start; i < std::min(count, start + size); ++i) batch.push_back(i);
    }
    return batches;
}

std::string translationUserText(const std::vector<TranscriptSegment>& segments, const std::vector<std::size_t>& batch) {
    std::string out;
    for (std::size_t index : batch) {
        if (!out.empty()) out += '\n';
        // The index counts from the start of the transcript, not of the batch, so the second
        // full-size batch begins with "150|". The parser can then write straight to that position.
        out += std::to_string(index);
        out += '|';
        // A line feed left in a text would begin a new line without an index and break the rule of
        // one line per segment.
        for (char c : segments[index].text) out += c == '\n' ? ' ' : c;
    }
    return out;
}

// `result` must already have an entry for every index in the batch, since entries are assigned and
// not added. A skipped line leaves its entry as it was; if an index comes twice, the later line
// wins.
void applyTranslationAnswer(std::string_view answer, const std::vector<std::size_t>& batch,
                            std::vector<std::string>& result) {
    while (!answer.empty()) {
        auto end = answer.find('\n');
        std::string_view line = answer.substr(0, end);
        answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);

        // Bars in front of the number are passed over, so "|12|Hola" reads as index 12 with
        // "Hola". The first bar after the number ends it, and further bars belong to the text:
        // "7|a|b" gives "a|b".
        auto numberStart = line.find_first_not_of('|');
        if (numberStart == std::string_view::npos) continue;
        auto bar = line.find('|', numberStart);
        // A line that ends right at the bar, such as "12|", carries no translation and must not
        // replace the entry.
        if (bar == std::string_view::npos || bar + 1 >= line.size()) continue;
        std::string_view number = trimSpacesAndTabs(line.substr(numberStart, bar - numberStart));
        std::string_view text = line.substr(bar + 1);

        // std::from_chars does not accept a leading plus sign, so one is taken off first.
        if (!number.empty() && number.front() == '+') number.remove_prefix(1);
        if (number.empty()) continue;
        std::int64_t index = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
        // The number has to fill the whole field: "12a" stops early and is skipped, as is a value
        // too large for 64 bits.
        if (ec != std::errc() || ptr != number.data() + number.size()) continue;
        // The sign is tested before the cast, which would turn -1 into a huge index. Membership in
        // the batch also keeps the write below within `result` and stops an answer from changing
        // segments it was not asked about.
        if (index < 0 || std::find(batch.begin(), batch.end(), static_cast<std::size_t>(index)) == batch.end()) continue;
        result[static_cast<std::size_t>(index)] = std::string(trimSpacesAndTabs(text));
    }
}

std::string writeMeetingNotes(const Meeting& meeting, OutputLanguage language, std::stop_token stop) {
    return askCurrentProvider(notesInstructions(language), notesUserText(meeting), AITask::notes, stop);
}

std::vector<std::string> translateTranscript(const std::vector<TranscriptSegment>& segments, OutputLanguage language,
                                             const std::function<void(double)>& progress, std::stop_token stop) {
    std::vector<std::string> result;
    result.reserve(segments.size());
    // Starting from the original texts is what lets a segment missing from an answer keep its own
    // wording.
    for (const auto& segment : segments) result.push_back(segment.text);
    if (segments.empty()) return result;

    const auto instructions = translationInstructions(language);
    const auto batches = indexBatches(segments.size());
    for (std::size_t done = 0; done < batches.size(); ++done) {
        // Looked at before each request, so that a stop between batches does not start another
        // one. An exception here or from a request leaves the function, and the batches translated
        // so far are lost with `result`.
        platform::checkCancellation(stop);
        auto answer = askCurrentProvider(instructions, translationUserText(segments, batches[done]),
                                         AITask::translation, stop);
        applyTranslationAnswer(answer, batches[done], result);
        // Counts the batch just finished, so three batches report 1/3, 2/3 and 1. The casts
        // prevent an integer division, which would give 0 until the last batch.
        if (progress) progress(static_cast<double>(done + 1) / static_cast<double>(batches.size()));
    }
    return result;
}

}  // namespace ostrel
