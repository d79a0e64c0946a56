/*
 * Builds the Export menu for a meeting and produces the text files behind its items. exportMenu
 * decides what is listed and enabled, textExportFor turns a chosen item into content with a
 * proposed name and type, and saveTextWithPanel asks for a path and writes it. The steps share no
 * state: the item carries the language or integration id that the later step needs.
 */
#include "app/core/meetingdetail/ExportMenu.h"

#include "app/core/meetings/TranscriptExport.h"
#include "platform/paths/AtomicFile.h"

namespace ostrel {

namespace {

ExportMenuItem item(ExportAction action, std::string label, bool enabled) {
    ExportMenuItem it;
    it.action = action;
    it.label = std::move(label);
    it.enabled = enabled;
    return it;
}

}  // namespace

// Fixed items stay in the menu and are disabled when there is nothing to export, while
// translations and integrations appear just when they exist.
std::vector<ExportMenuItem> exportMenu(const Meeting& meeting, const std::vector<Integration>& integrations) {
    const bool transcript = !meeting.transcript.empty();
    const bool notes = meeting.summary.has_value();
    std::vector<ExportMenuItem> items;
    items.push_back(item(ExportAction::transcript, "Transcript (.txt)", transcript));
    // Goes through the languages rather than the stored translations, so the items follow the
    // language list's order. The raw value is both the key of the translation and the start of the
    // label.
    for (auto language : OutputLanguage::allCases())
        if (meeting.translations.contains(std::string(language.rawValue())))
            items.push_back({ExportAction::translatedTranscript, std::string(language.rawValue()) + " transcript (.txt)",
                             true, language, std::nullopt});
    items.push_back(item(ExportAction::notesMarkdown, "Notes (.md)", notes));
    items.push_back(item(ExportAction::notesText, "Notes (.txt)", notes));
    // A default item is a divider, as its action starts out as one.
    items.push_back(ExportMenuItem());
    // The label follows the video alone, so a meeting with no files at all shows a disabled
    // "Recording (.m4a)".
    items.push_back(item(ExportAction::recording, meeting.videoFile ? "Recording (.mp4)" : "Recording (.m4a)",
                         meeting.systemAudioFile || meeting.micAudioFile || meeting.videoFile));
    // The divider belongs to the group: without integrations both are left out, so two dividers
    // never stand side by side.
    if (!integrations.empty()) {
        items.push_back(ExportMenuItem());
        for (const auto& integration : integrations)
            items.push_back({ExportAction::sendToIntegration, "Send to " + integration.name, transcript, std::nullopt,
                             integration.id});
    }
    items.push_back(ExportMenuItem());
    items.push_back(item(ExportAction::revealFolder, "Show recording in folder", true));
    return items;
}

TextExport transcriptExport(const Meeting& meeting) {
    return {exportHeader(meeting) + "\n\n" + transcriptText(meeting) + "\n", exportFileName(meeting) + ".txt",
            std::string(contentTypePlainText)};
}

TextExport translatedTranscriptExport(const Meeting& meeting, OutputLanguage language) {
    // Stands in when the language has no translation. Being a named constant, it lets the
    // reference below bind to either list without a copy, and the export text gets a pointer to an
    // empty list, not a null one.
    static const std::vector<std::string> none;
    auto found = meeting.translations.find(std::string(language.rawValue()));
    const auto& lines = found == meeting.translations.end() ? none : found->second;
    return {transcriptExportText(meeting, language, &lines),
            exportFileName(meeting) + " " + std::string(language.rawValue()) + ".txt", std::string(contentTypePlainText)};
}

TextExport notesMarkdownExport(const Meeting& meeting) {
    return {notesExportText(meeting), exportFileName(meeting) + " notes.md", std::string(contentTypeMarkdown)};
}

TextExport notesTextExport(const Meeting& meeting) {
    return {notesExportText(meeting), exportFileName(meeting) + " notes.txt", std::string(contentTypePlainText)};
}

std::optional<TextExport> textExportFor(const ExportMenuItem& item, const Meeting& meeting) {
    switch (item.action) {
    case ExportAction::transcript: return transcriptExport(meeting);
    case ExportAction::translatedTranscript:
        // The language is optional on the item, so a translated item without one yields no export
        // instead of reading an empty optional.
        if (item.language) return translatedTranscriptExport(meeting, *item.language);
        return std::nullopt;
    case ExportAction::notesMarkdown: return notesMarkdownExport(meeting);
    case ExportAction::notesText: return notesTextExport(meeting);
    // Also takes any action added later, which then saves no text until it gets a case of its own.
    default: return std::nullopt;
    }
}

WebhookEvent sendEvent(const Meeting& meeting) {
    return meeting.summary ? WebhookEvent::notesReady : WebhookEvent::transcribed;
}

std::error_code saveTextWithPanel(const TextExport& file, const TextPathChooser& choose) {
    auto chosen = choose(file.fileName, file.contentType);
    // A cancel returns the same empty error code as a completed write, so the caller cannot tell
    // the two apart from the result.
    if (!chosen) return {};
    return platform::paths::writeAtomically(*chosen, file.text);
}

}  // namespace ostrel
