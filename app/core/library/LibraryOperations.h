#pragma once
// What the library window and the detail view read of the application and the operations their
// controls reach: the meeting store, the selection, the running steps and the pipeline. Each is
// set by whoever builds the window (the application state in the application, fakes in tests).

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/UUID.h"
#include "app/core/integrations/Integration.h"
#include "app/core/meetings/Meeting.h"
#include "app/core/meetings/MeetingStore.h"
#include "app/core/settings/Settings.h"

namespace ostrel {

struct LibraryOperations {
    std::function<const std::vector<Meeting>&()> meetings;  // newest first
    std::function<std::filesystem::path()> root;            // the meetings folder
    std::function<std::optional<UUID>()> selection;
    std::function<void(std::optional<UUID>)> setSelection;
    std::function<std::map<UUID, std::string>()> busy;
    std::function<std::optional<UUID>()> recordingID;
    std::function<void(const UUID&)> deleteMeeting;
    // MeetingStore.update with the title as typed.
    std::function<void(const UUID&, const std::string&)> commitTitle;
    std::function<void(const UUID&, bool thenWriteNotes)> transcribe;
    std::function<void(const UUID&, OutputLanguage)> writeNotes;
    std::function<void()> openSettings;
    // Opens the file manager on the meeting's folder with the folder selected.
    std::function<void(const std::filesystem::path&)> showInFileManager;
    // The store itself, for the detail view's speaker renaming and recording export.
    std::function<MeetingStore&()> store;
    std::function<void(const UUID&, OutputLanguage)> translate;
    std::function<std::vector<Integration>()> integrations;
    // One event to one integration, whatever its switches say; failures reach the last error.
    std::function<void(const UUID&, WebhookEvent, const Integration&)> deliverToIntegration;
};

}  // namespace ostrel
