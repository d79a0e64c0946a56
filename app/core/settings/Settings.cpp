/*
 * Turns stored strings and flags into the typed choices the program works with, and prepares the
 * defaults at launch. The notes mode comes first in the chain: the transcription provider and the
 * ElevenLabs test ask NotesMode::current() before anything else, and that in turn may look at API
 * keys and the relay. migrateAndRegisterDefaults() works on the stored values first and registers
 * the fallbacks last.
 */
#include "app/core/settings/Settings.h"

#include "app/core/keychain/Keychain.h"
#include "app/core/settings/RelayConnection.h"

namespace ostrel {

using platform::defaults::UserDefaults;

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

}  // namespace

std::string_view TranscriptLanguage::label() const noexcept {
    static constexpr std::array<std::string_view, 3> labels{"Detect automatically", "English", "Lithuanian"};
    // The case's position is the index, so the labels must stay in the order of the cases: lt is 2
    // and gives "Lithuanian".
    return labels[static_cast<std::size_t>(static_cast<cases::TranscriptLanguage>(*this))];
}

std::optional<std::string_view> TranscriptLanguage::uploadCode() const noexcept {
    if (*this == automatic) return std::nullopt;
    return rawValue();
}

TranscriptLanguage TranscriptLanguage::current() {
    return readEnumDefault<TranscriptLanguage>("transcriptLanguage", allCases());
}

std::string_view NotesMode::label() const noexcept {
    static constexpr std::array<std::string_view, 3> labels{"Off", "On this computer", "OpenAI or Claude"};
    return labels[static_cast<std::size_t>(static_cast<cases::NotesMode>(*this))];
}

NotesMode NotesMode::current() {
    if (auto stored = defaults()->string("notesMode"))
        if (auto mode = fromRawValue(*stored)) return *mode;
    // Reached with no stored mode or with one that matches no raw value, such as "Cloud": a key or
    // an active relay then implies cloud notes.
    if (hasKeychainItem("anthropic-api-key") || hasKeychainItem("openai-api-key")) return cloud;
    if (RelayConnection::isActive()) return cloud;
    return off;
}

MicMode MicMode::current() { return readEnumDefault<MicMode>("micMode", allCases()); }

OutputLanguage OutputLanguage::current() {
    return fromRawValue(defaults()->string("summaryLanguage").value_or("")).value_or(english);
}

TranscriptionProvider TranscriptionProvider::current() {
    // Audio never leaves the machine unless the user chose cloud notes.
    if (NotesMode::current() != NotesMode::cloud) return local;
    // Cloud may have been inferred from a key or the relay as well as chosen; with no provider
    // stored the answer is still local.
    return readEnumDefault<TranscriptionProvider>("transcriptionProvider", allCases());
}

bool canUseElevenLabs() {
    if (NotesMode::current() != NotesMode::cloud) return false;
    if (RelayConnection::isActive()) return true;
    return hasKeychainItem("elevenlabs-api-key");
}

namespace Settings {

std::string myName() {
    auto name = defaults()->string("myName").value_or("");
    // For "  Anna \t" first is 2 and last is 5, so four characters are kept. Text of nothing but
    // spaces and tabs has no first and gives "Me".
    auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return "Me";
    auto last = name.find_last_not_of(" \t");
    return name.substr(first, last - first + 1);
}

// Two steps leave a stored marker and so run once. The microphone step needs none, since the
// "micMode" it stores ends its own condition; it also asks for a stored "noiseCancellation",
// because a missing flag reads as false too.
void migrateAndRegisterDefaults() {
    auto d = defaults();

    // Older versions could leave the default input switched on; drop that once.
    if (!d->boolean("safeMicV1")) {
        d->remove("autoSwitchMic");
        d->set("safeMicV1", true);
    }

    // Noise cancellation turned off in an older version becomes the microphone mode "off".
    if (!d->persistentObject("micMode") && d->persistentObject("noiseCancellation") && !d->boolean("noiseCancellation"))
        d->set("micMode", "off");

    // The earlier default notes model gives way to the current one.
    if (!d->boolean("modelDefaultsV2")) {
        if (d->string("openAINotesModel") == "gpt-6.1-sol") d->remove("openAINotesModel");
        d->set("modelDefaultsV2", true);
    }

    // Registered values lie beneath the stored ones and are not saved, so they have to be
    // registered again at each launch.
    d->registerDefaults({
        {"autoRecord", true},
        {"autoCaptureMode", "audio"},
        {"autoTranscribe", true},
        {"autoSummarise", true},
        {"transcriptLanguage", "auto"},
        {"summaryLanguage", "English"},
        {"myName", ""},
        {"videoFPS", 15},
        {"useRelay", false},
        {"noiseCancellation", true},
        {"micMode", "justMe"},
        {"removeFillers", true},
        {"localServer", std::string(defaultLocalServer)},
        {"autoSwitchMic", false},
        {"highQualityIsolation", false},
    });
}

}  // namespace Settings

}  // namespace ostrel
