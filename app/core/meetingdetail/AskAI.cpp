/*
 * Works out which AI menus a meeting offers and hands its text to a chat assistant. The hand-off
 * builds one Markdown prompt, copies it and then opens something to paste it into. All effects on
 * the desktop go through the functions in Desktop, so the code here keeps no state and depends on
 * the caller to fill them in.
 */
#include "app/core/meetingdetail/AskAI.h"

#include <vector>

#include "app/core/meetingdetail/TranslationTab.h"
#include "app/core/meetings/TranscriptExport.h"

namespace ostrel {

// With a transcript and notes off, the slot keeps its default of none. A running recording blocks
// the slot just while there is no transcript; busy blocks it in both forms.
AIMenus aiMenus(const Meeting& meeting, std::string_view notesModeRaw, bool busy, bool beingRecorded) {
    AIMenus menus;
    const bool transcript = !meeting.transcript.empty();
    if (!transcript) {
        menus.slot = PipelineSlot::transcribe;
        menus.slotEnabled = !busy && !beingRecorded;
    } else if (notesOn(notesModeRaw)) {
        menus.slot = PipelineSlot::aiMenu;
        menus.slotEnabled = !busy;
    }
    menus.askAI = notesModeRaw == "cloud";
    menus.notesAndTranscript = transcript;
    menus.notesOnly = meeting.summary.has_value();
    return menus;
}

namespace askai {

namespace {

// Keeps empty lines: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

}  // namespace

std::string Assistant::displayName() const {
    std::string name(rawValue());
    // Plain ASCII arithmetic, so a raw value must be non-empty and begin with a lower-case letter:
    // "chatGPT" becomes "ChatGPT".
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

std::vector<std::string> Assistant::desktopIDs() const {
    if (*this == claude) return {"com.anthropic.claudefordesktop"};
    return {"com.openai.chat"};
}

std::string Assistant::webPage() const {
    return *this == claude ? "https://claude.ai/new" : "https://chatgpt.com/";
}

std::string prompt(const Meeting& meeting, bool includeTranscript) {
    std::string out = "Below are the notes";
    if (includeTranscript) out += " and transcript";
    out += " from a meeting I recorded. Read them, then help me with follow-up questions about it.";

    out += "\n\n# " + meeting.title + "\n";
    auto header = lines(exportHeader(meeting));
    bool first = true;
    // Starts at 1 to leave out the header's first line, as the title is already written as the
    // heading. Empty lines are dropped, so the block stays in one piece.
    for (std::size_t i = 1; i < header.size(); ++i) {
        if (header[i].empty()) continue;
        if (!first) out += '\n';
        out += header[i];
        first = false;
    }

    if (meeting.summary) {
        out += "\n\n## Notes\n\n";
        auto notes = lines(*meeting.summary);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i) out += '\n';
            // One more "#" puts the notes' headings under "## Notes": "## Decisions" becomes "###
            // Decisions". The test looks at the first character alone.
            if (notes[i].starts_with('#')) out += '#';
            out += notes[i];
        }
    }
    if (includeTranscript && !meeting.transcript.empty()) out += "\n\n## Transcript\n\n" + transcriptText(meeting);
    return out;
}

std::string open(Assistant assistant, const Meeting& meeting, bool includeTranscript, const Desktop& desktop) {
    // Copies before anything opens, so the text is ready to paste when the application or page
    // appears.
    desktop.copyToClipboard(prompt(meeting, includeTranscript));
    for (const auto& id : assistant.desktopIDs()) {
        if (auto application = desktop.findApplication(id)) {
            desktop.openApplication(*application);
            return "Copied. In " + assistant.displayName() + ", start a new chat and press Ctrl+V.";
        }
    }
    desktop.openURL(assistant.webPage());
    return "Copied. Press Ctrl+V in the " + assistant.displayName() + " chat box.";
}

}  // namespace askai
}  // namespace ostrel
