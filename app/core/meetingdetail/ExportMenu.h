#pragma once
// The Export menu: its items in order with their labels and states, and the saves of the text
// exports behind an injectable save panel.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/core/integrations/Integration.h"
#include "app/core/meetings/Meeting.h"
#include "app/core/settings/Settings.h"

namespace ostrel {

enum class ExportAction {
    transcript,
    translatedTranscript,
    notesMarkdown,
    notesText,
    recording,
    sendToIntegration,
    revealFolder,
    divider,
};

struct ExportMenuItem {
    ExportAction action = ExportAction::divider;
    std::string label;  // empty for a divider
    bool enabled = true;
    std::optional<OutputLanguage> language;  // translatedTranscript
    std::optional<UUID> integration;         // sendToIntegration
};

std::vector<ExportMenuItem> exportMenu(const Meeting& meeting, const std::vector<Integration>& integrations);

// A text export: its content, the proposed file name and the content type.
struct TextExport {
    std::string text;
    std::string fileName;
    std::string contentType;
};

inline constexpr std::string_view contentTypePlainText = "public.plain-text";
inline constexpr std::string_view contentTypeMarkdown = "net.daringfireball.markdown";

TextExport transcriptExport(const Meeting& meeting);
TextExport translatedTranscriptExport(const Meeting& meeting, OutputLanguage language);
TextExport notesMarkdownExport(const Meeting& meeting);
TextExport notesTextExport(const Meeting& meeting);

// The text export an item saves; none for the recording, the sends, the folder and dividers.
std::optional<TextExport> textExportFor(const ExportMenuItem& item, const Meeting& meeting);

// The event a "Send to" delivers: notes ready when the meeting has notes, else transcribed.
WebhookEvent sendEvent(const Meeting& meeting);

// The save panel: the chosen path for a proposed name and content type, none when cancelled.
using TextPathChooser =
    std::function<std::optional<std::filesystem::path>(const std::string& proposedName, std::string_view contentType)>;

// Offers the panel and writes the text to a temporary file beside the chosen one, which replaces
// it only once complete; a failed write leaves the old file as it was. A cancel is no error.
std::error_code saveTextWithPanel(const TextExport& file, const TextPathChooser& choose);

}  // namespace ostrel
