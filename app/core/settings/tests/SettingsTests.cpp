/*
 * Checks the settings readers, the launch migrations and the relay address against real defaults
 * files and an in-memory keychain. The tests share no state, since the fixture gives each a fresh
 * set, but within a test the order of the steps counts: later expectations build on what earlier
 * lines stored. Tables of cases cover the raw strings, and relaunch() separates what is saved from
 * what is merely registered.
 */
#include "SettingsFixture.h"

#include "app/core/ai/AIProvider.h"
#include "app/core/ai/RelayAccount.h"
#include "app/core/meetings/Meeting.h"
#include "app/core/settings/Settings.h"

using namespace ostrel;
using nlohmann::json;

TEST_F(SettingsTest, AFreshInstallationReadsTheFallbacks) {
    // The unregistered pass has to come first, because registration stays in force for the rest of
    // the test. Both passes expect the same values: the readers' own fallbacks agree with the
    // registered ones.
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "after registration" : "before registration");
        if (registered) Settings::migrateAndRegisterDefaults();
        EXPECT_EQ(NotesMode::current(), NotesMode::off);
        EXPECT_EQ(AIProvider::current(), AIProvider::claude);
        EXPECT_EQ(TranscriptionProvider::current(), TranscriptionProvider::local);
        EXPECT_FALSE(canUseElevenLabs());
        EXPECT_EQ(Settings::myName(), "Me");
        EXPECT_EQ(MicMode::current(), MicMode::justMe);
        EXPECT_EQ(CaptureMode::autoCurrent(), CaptureMode::audio);
        EXPECT_EQ(TranscriptLanguage::current(), TranscriptLanguage::automatic);
        EXPECT_EQ(OutputLanguage::current(), OutputLanguage::english);
        EXPECT_FALSE(RelayAccount::isActive());
    }
    ship({{"TreliskAIProvider", "openai"}});
    EXPECT_EQ(AIProvider::current(), AIProvider::openai);
    // "gemini" matches no provider, so the shipped preference is passed over and the reader is
    // back at its fallback.
    ship({{"TreliskAIProvider", "gemini"}});
    EXPECT_EQ(AIProvider::current(), AIProvider::claude);
}

TEST_F(SettingsTest, EnumerationReadersMatchExactRawStringsOnly) {
    // A plain function pointer is enough for read, since the lambdas in the table capture nothing.
    struct Case { const char* key; json stored; std::string_view expected; std::string_view (*read)(); };
    // Three kinds of miss are covered: wrong letter case ("Room"), an unknown value ("de") and a
    // value that is not a string (1, true). They end in the reader's fallback, not in an error.
    const Case cases[] = {
        {"micMode", "room", "room", [] { return MicMode::current().rawValue(); }},
        {"micMode", "off", "off", [] { return MicMode::current().rawValue(); }},
        {"micMode", "Room", "justMe", [] { return MicMode::current().rawValue(); }},
        {"micMode", 1, "justMe", [] { return MicMode::current().rawValue(); }},
        {"autoCaptureMode", "screen", "screen", [] { return CaptureMode::autoCurrent().rawValue(); }},
        {"autoCaptureMode", "Screen", "audio", [] { return CaptureMode::autoCurrent().rawValue(); }},
        {"transcriptLanguage", "lt", "lt", [] { return TranscriptLanguage::current().rawValue(); }},
        {"transcriptLanguage", "de", "auto", [] { return TranscriptLanguage::current().rawValue(); }},
        {"summaryLanguage", "Greek", "Greek", [] { return OutputLanguage::current().rawValue(); }},
        {"summaryLanguage", "german", "English", [] { return OutputLanguage::current().rawValue(); }},
        {"summaryLanguage", true, "English", [] { return OutputLanguage::current().rawValue(); }},
        {"notesMode", "local", "local", [] { return NotesMode::current().rawValue(); }},
        {"notesMode", "Cloud", "off", [] { return NotesMode::current().rawValue(); }},
    };
    for (const auto& c : cases) {
        defaults->set(c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored.dump();
        // Several cases share a key, and "notesMode" would also steer other readers, so nothing is
        // left behind for the next case.
        defaults->remove(c.key);
    }
}

// No mode is stored until near the end, so the first part shows what is inferred from the keychain
// alone.
TEST_F(SettingsTest, NotesModeFollowsKeysAndRelayWhenNotChosen) {
    keychain->write("openai-api-key", "sk-1");
    EXPECT_EQ(NotesMode::current(), NotesMode::cloud);
    EXPECT_EQ(AIProvider::current(), AIProvider::openai);
    // With both keys present Claude is preferred, although the OpenAI key was written first.
    keychain->write("anthropic-api-key", "sk-ant");
    EXPECT_EQ(AIProvider::current(), AIProvider::claude) << "both keys";
    keychain->remove("openai-api-key");
    EXPECT_EQ(AIProvider::current(), AIProvider::claude);
    // An empty Anthropic key is now the one entry left, so nothing implies cloud any more.
    keychain->write("anthropic-api-key", "");
    EXPECT_EQ(NotesMode::current(), NotesMode::off) << "an empty key counts as absent";

    connectRelay();
    EXPECT_EQ(NotesMode::current(), NotesMode::cloud);
    // The relay is still connected here: the stored "off" is read before keys and relay are looked
    // at.
    defaults->set("notesMode", "off");
    EXPECT_EQ(NotesMode::current(), NotesMode::off) << "a chosen mode wins";
}

TEST_F(SettingsTest, LocalNotesKeepEverythingOnTheMachine) {
    // The provider settings and the ElevenLabs key below would all lead to a cloud service if the
    // mode did not come first.
    defaults->set("notesMode", "local");
    defaults->set("aiProvider", "openai");
    defaults->set("transcriptionProvider", "elevenLabs");
    keychain->write("elevenlabs-api-key", "xi");
    EXPECT_EQ(AIProvider::current(), AIProvider::local);
    EXPECT_EQ(TranscriptionProvider::current(), TranscriptionProvider::local);
    EXPECT_FALSE(canUseElevenLabs());

    // The stored provider was passed over, not erased, so it takes effect as soon as the mode
    // allows it.
    defaults->set("notesMode", "cloud");
    EXPECT_EQ(AIProvider::current(), AIProvider::openai);
    defaults->set("aiProvider", "local");
    EXPECT_EQ(AIProvider::current(), AIProvider::local) << "a stored \"local\" is returned too";
}

TEST_F(SettingsTest, CloudTranscriptionProviderAndElevenLabs) {
    // Without cloud mode the reader would answer local for all the cases, and the table would
    // prove nothing.
    defaults->set("notesMode", "cloud");
    struct Case { json stored; TranscriptionProvider expected; };
    for (const auto& c : {Case{nullptr, TranscriptionProvider::local}, Case{"local", TranscriptionProvider::local},
                          Case{"openAI", TranscriptionProvider::openAI},
                          Case{"elevenLabs", TranscriptionProvider::elevenLabs},
                          Case{"ElevenLabs", TranscriptionProvider::local}}) {
        // A null case stands for a setting that is missing, so the key is removed rather than set
        // to null.
        c.stored.is_null() ? defaults->remove("transcriptionProvider") : defaults->set("transcriptionProvider", c.stored);
        EXPECT_EQ(TranscriptionProvider::current(), c.expected) << c.stored.dump();
    }

    // The last case left "ElevenLabs" stored, but canUseElevenLabs() does not look at the chosen
    // provider. It is false here for want of a key and a relay.
    EXPECT_FALSE(canUseElevenLabs());
    keychain->write("elevenlabs-api-key", "");
    EXPECT_FALSE(canUseElevenLabs());
    keychain->write("elevenlabs-api-key", "xi");
    EXPECT_TRUE(canUseElevenLabs());
    // The key goes before the relay is connected, so the final expectation rests on the relay
    // alone.
    keychain->remove("elevenlabs-api-key");
    connectRelay();
    EXPECT_TRUE(canUseElevenLabs());
}

TEST_F(SettingsTest, MyNameIsTrimmedOfSpacesAndTabsOnly) {
    struct Case { const char* stored; const char* expected; };
    // A newline is neither a space nor a tab. "\nAnna" therefore keeps it, and "Anna\nB " loses
    // just the last space.
    for (auto c : {Case{"  Anna \t", "Anna"}, Case{" \t ", "Me"}, Case{"", "Me"}, Case{"\nAnna", "\nAnna"},
                   Case{"Anna\nB ", "Anna\nB"}}) {
        defaults->set("myName", c.stored);
        EXPECT_EQ(Settings::myName(), c.expected) << '"' << c.stored << '"';
    }
}

TEST_F(SettingsTest, RegisteredDefaults) {
    // Nothing has been stored by the test, so the values below come from registration.
    Settings::migrateAndRegisterDefaults();
    EXPECT_TRUE(defaults->boolean("autoRecord"));
    EXPECT_EQ(defaults->string("autoCaptureMode"), "audio");
    EXPECT_TRUE(defaults->boolean("autoTranscribe"));
    EXPECT_TRUE(defaults->boolean("autoSummarise"));
    EXPECT_EQ(defaults->string("transcriptLanguage"), "auto");
    EXPECT_EQ(defaults->string("summaryLanguage"), "English");
    EXPECT_EQ(defaults->string("myName"), "");
    EXPECT_EQ(defaults->integer("videoFPS"), 15);
    EXPECT_FALSE(defaults->boolean("useRelay"));
    EXPECT_TRUE(defaults->boolean("noiseCancellation"));
    EXPECT_EQ(defaults->string("micMode"), "justMe");
    EXPECT_TRUE(defaults->boolean("removeFillers"));
    EXPECT_EQ(defaults->string("localServer"), "http://localhost:11434/v1");
    EXPECT_FALSE(defaults->boolean("autoSwitchMic"));
    EXPECT_FALSE(defaults->boolean("highQualityIsolation"));
    // These keys have to stay unregistered so that their readers can tell "not chosen" from a
    // choice: a registered "notesMode", for instance, would stop the mode from being inferred from
    // the keys.
    for (auto key : {"notesMode", "aiProvider", "transcriptionProvider", "relayURL", "openAINotesModel"})
        EXPECT_FALSE(defaults->object(key)) << key << " is not registered";
    relaunch();
    // With the registration gone a missing number reads as 0, not 15.
    EXPECT_EQ(defaults->integer("videoFPS"), 0) << "registration is not persisted";
}

TEST_F(SettingsTest, MigrationsRunOnce) {
    defaults->set("autoSwitchMic", true);
    defaults->set("openAINotesModel", "gpt-6.1-sol");
    defaults->set("noiseCancellation", false);
    // The migration is to work on values loaded from the file, as at a real launch, not on those
    // still in memory.
    relaunch();
    Settings::migrateAndRegisterDefaults();
    EXPECT_FALSE(defaults->persistentObject("autoSwitchMic"));
    // The stored value is gone, so this is the registered false showing through.
    EXPECT_FALSE(defaults->boolean("autoSwitchMic"));
    EXPECT_FALSE(defaults->persistentObject("openAINotesModel"));
    // No "micMode" was stored and "noiseCancellation" was a stored false, which is the one
    // combination that writes "off".
    EXPECT_EQ(defaults->persistentObject("micMode"), json("off"));
    EXPECT_TRUE(defaults->boolean("safeMicV1"));
    EXPECT_TRUE(defaults->boolean("modelDefaultsV2"));

    // The user's later choices survive every following start.
    defaults->set("autoSwitchMic", true);
    defaults->set("openAINotesModel", "gpt-6.1-sol");
    // "noiseCancellation" is still stored as false, but a stored "micMode" keeps the migration
    // from writing "off" again.
    defaults->set("micMode", "room");
    relaunch();
    Settings::migrateAndRegisterDefaults();
    EXPECT_TRUE(defaults->boolean("autoSwitchMic"));
    EXPECT_EQ(defaults->string("openAINotesModel"), "gpt-6.1-sol");
    EXPECT_EQ(MicMode::current(), MicMode::room);
}

TEST_F(SettingsTest, MicrophoneMigrationLeavesOtherCasesAlone) {
    // A null input means the key is absent, and a null expectation means the migration stored
    // nothing. The 0 shows that a number which reads as false counts like false.
    struct Case { json noiseCancellation; json micMode; json expected; };
    for (const auto& c : {Case{true, nullptr, nullptr}, Case{nullptr, nullptr, nullptr},
                          Case{false, "justMe", "justMe"}, Case{0, nullptr, "off"}}) {
        // The file carries over from one pass to the next, including an "off" the migration may
        // have written, so both keys are cleared first.
        defaults->remove("micMode");
        defaults->remove("noiseCancellation");
        if (!c.noiseCancellation.is_null()) defaults->set("noiseCancellation", c.noiseCancellation);
        if (!c.micMode.is_null()) defaults->set("micMode", c.micMode);
        relaunch();
        Settings::migrateAndRegisterDefaults();
        auto stored = defaults->persistentObject("micMode");
        // A missing object becomes JSON null here and so compares equal to the null in the table.
        EXPECT_EQ(stored.value_or(nullptr), c.expected) << c.noiseCancellation.dump() << " " << c.micMode.dump();
    }
    defaults->set("openAINotesModel", "gpt-6.1-terra");
    // The runs in the loop have set the marker; without removing it the model step would be
    // skipped and the test would pass for the wrong reason.
    defaults->remove("modelDefaultsV2");
    Settings::migrateAndRegisterDefaults();
    EXPECT_EQ(defaults->string("openAINotesModel"), "gpt-6.1-terra");
}

TEST_F(SettingsTest, EnumerationDetails) {
    // The bare name is a case of the plain enumeration, so it is wrapped in the class to reach
    // uploadCode() and label().
    EXPECT_FALSE(TranscriptLanguage(TranscriptLanguage::automatic).uploadCode());
    EXPECT_EQ(TranscriptLanguage(TranscriptLanguage::lt).uploadCode(), "lt");
    EXPECT_EQ(TranscriptLanguage(TranscriptLanguage::automatic).label(), "Detect automatically");
    EXPECT_EQ(NotesMode(NotesMode::cloud).label(), "OpenAI or Claude");
    EXPECT_EQ(OutputLanguage::allCases().size(), 14u);
    // Index 13 is the last of the 14 entries, so cases and raw values are shown to line up to the
    // end.
    EXPECT_EQ(OutputLanguage::allCases()[13].rawValue(), "Greek");
    EXPECT_EQ(OutputLanguage::fromRawValue("Lithuanian"), OutputLanguage::lithuanian);
    EXPECT_FALSE(OutputLanguage::fromRawValue("lithuanian"));
    EXPECT_EQ(AIProvider::fromRawValue("openai"), AIProvider::openai);
    EXPECT_FALSE(AIProvider::fromRawValue("OpenAI"));
}

TEST_F(SettingsTest, RelayBaseAddressAndActiveTest) {
    EXPECT_FALSE(RelayAccount::baseURL());
    // With no "relayURL" stored the shipped address is used; the stored one set further down then
    // takes its place.
    ship({{"TreliskRelayURL", "https://relay.shipped"}, {"TreliskInvite", "INV-1"}});
    EXPECT_EQ(RelayAccount::baseURL(), "https://relay.shipped");
    EXPECT_EQ(RelayAccount::defaultInvite(), "INV-1");
    defaults->set("relayURL", "https://relay.chosen");
    EXPECT_EQ(RelayAccount::baseURL(), "https://relay.chosen");
    defaults->set("relayURL", "");
    EXPECT_FALSE(RelayAccount::baseURL()) << "an empty stored address disables the shipped one";

    // Removing the empty setting brings the shipped address back. Switch and address are then in
    // order, and the token is the one thing missing.
    defaults->remove("relayURL");
    defaults->set("useRelay", true);
    EXPECT_FALSE(RelayAccount::isActive()) << "no device token";
    keychain->write("relay-device-token", "");
    EXPECT_TRUE(RelayAccount::isActive()) << "an empty token counts as present";
    // Address and token are still there, so this shows that the switch alone turns the relay off.
    defaults->set("useRelay", false);
    EXPECT_FALSE(RelayAccount::isActive());

    ship({{"TreliskInvite", ""}});
    EXPECT_FALSE(RelayAccount::defaultInvite());
}

TEST_F(SettingsTest, TheShippedInformationDictionaryCarriesNoInviteCode) {
    // Reads the dictionary from the source tree, so OSTREL_SOURCE_DIR has to be set: building a
    // path from a null pointer is undefined.
    auto shipped = platform::bundle::Bundle::fromFile(std::filesystem::path(std::getenv("OSTREL_SOURCE_DIR")) /
                                                      "app/core/resources/Info.json");
    EXPECT_EQ(shipped.string("CFBundleIdentifier"), "com.trelisk.Ostrel");
    EXPECT_FALSE(shipped.string("TreliskInvite"));
    // The same dictionary is installed as the main bundle, so the reader is checked as well as the
    // raw entry.
    platform::bundle::Bundle::setMain(std::make_shared<const platform::bundle::Bundle>(shipped));
    EXPECT_FALSE(RelayAccount::defaultInvite());
}
