/*
 * Checks the store through the user defaults and keychain that the fixture provides, mostly by
 * writing a stored list, building a store on it and reading both places back. The order matters in
 * these tests: stored values and keychain failures must be set up before the call that meets them,
 * since the store reads its list only on construction. Deliveries appear here only for the case
 * that ends before any request.
 */
#include <gtest/gtest.h>

#include <regex>

#include "IntegrationsFixture.h"
#include "platform/log/Log.h"

using namespace ostrel;
using nlohmann::json;

namespace {

// Builds a complete entry with all six keys, so that a test can spoil exactly one thing about it.
json stored(const char* id, const char* name, json events = json::array({"meeting.notes_ready"})) {
    return {{"id", id}, {"name", name}, {"url", "https://hooks.example.com/" + std::string(name)},
            {"events", std::move(events)}, {"includeTranscript", false}, {"enabled", true}};
}

// Both ids are in upper case, the form in which the store writes them, so they can be compared
// directly with encoded ids and account names.
const char* idA = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const char* idB = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";

}  // namespace

TEST_F(IntegrationsTest, AddMakesAnEnabledNotesIntegrationWithItsSecret) {
    IntegrationStore store(environment());
    int changes = 0;
    store.observe([&] { ++changes; });
    Integration added = store.add();
    EXPECT_EQ(added.name, "New integration");
    EXPECT_EQ(added.url, "");
    EXPECT_EQ(added.events, std::set<WebhookEvent>{WebhookEvent::notesReady});
    EXPECT_TRUE(added.includeTranscript);
    EXPECT_TRUE(added.enabled);
    // One call of add() must notify once. The load in the constructor is not counted, as it ran
    // before the observer was registered.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(store.integrations(), std::vector{added});
    EXPECT_EQ(decodeIntegrations(*defaults->object("integrations")).integrations, std::vector{added});

    auto secret = readKeychainItem("webhook-" + added.id.uuidString());
    ASSERT_TRUE(secret);
    // 43 characters are 32 bytes in Base64 without the padding; "+" and "/" must not occur.
    EXPECT_TRUE(std::regex_match(*secret, std::regex("whkey_[A-Za-z0-9_-]{43}"))) << *secret;
    EXPECT_NE(IntegrationStore::newSecret(), IntegrationStore::newSecret());

    // Until the user types an address every delivery ends at once with the specified text.
    auto record = store.deliver(WebhookEvent::notesReady, Meeting{}, added);
    EXPECT_EQ(record.error, "The URL must start with https://");
    // No status, because the empty URL is turned down before a request is made.
    EXPECT_FALSE(record.status);
    EXPECT_EQ(record.integration, "New integration");
    EXPECT_EQ(record.event, "meeting.notes_ready");
    EXPECT_EQ(record.at, clock);
}

TEST_F(IntegrationsTest, AddKeepsTheIntegrationWhenTheKeychainFails) {
    platform::log::ScopedCapture capture;
    // Makes the write of the secret fail, while the user defaults still work.
    keychain->failChanges(platform::secrets::Status::failure(-25293, "locked"));
    IntegrationStore store(environment());
    store.add();
    EXPECT_EQ(store.integrations().size(), 1u);
    EXPECT_FALSE(capture.sink().matching("Keychain write for webhook-").empty());
}

TEST_F(IntegrationsTest, RemoveTakesEveryIntegrationOfTheIdAndOneSecret) {
    // Two entries share the first id, and with it one keychain account, since the account name is
    // made from the id alone.
    defaults->set("integrations", json::array({stored(idA, "a"), stored(idB, "b"), stored(idA, "a2")}));
    keychain->write(std::string("webhook-") + idA, "whkey_a");
    keychain->write(std::string("webhook-") + idB, "whkey_b");
    IntegrationStore store(environment());
    ASSERT_EQ(store.integrations().size(), 3u);
    store.remove(*UUID::fromString(idA));
    ASSERT_EQ(store.integrations().size(), 1u);
    EXPECT_EQ(store.integrations()[0].name, "b");
    EXPECT_FALSE(readKeychainItem(std::string("webhook-") + idA));
    EXPECT_EQ(readKeychainItem(std::string("webhook-") + idB), "whkey_b");

    // An unknown id changes nothing but still writes the list.
    defaults->remove("integrations");
    // The stored list was removed just before, so finding it again below proves that this call
    // wrote it.
    store.remove(UUID());
    EXPECT_EQ(store.integrations().size(), 1u);
    EXPECT_EQ(defaults->object("integrations")->size(), 1u);
    EXPECT_EQ(readKeychainItem(std::string("webhook-") + idB), "whkey_b");
}

TEST_F(IntegrationsTest, EditsAreWrittenAtOnce) {
    IntegrationStore store(environment());
    auto added = store.add();
    EXPECT_TRUE(store.update(added.id, [](Integration& i) {
        i.url = "https://hooks.example.com/x";
        i.events.insert(WebhookEvent::transcribed);
    }));
    // A second store on the same defaults sees only what was really saved, not the memory of the
    // first.
    IntegrationStore reloaded(environment());
    ASSERT_EQ(reloaded.integrations().size(), 1u);
    EXPECT_EQ(reloaded.integrations()[0].url, "https://hooks.example.com/x");
    // The edit added transcribed to the notesReady that add() had set.
    EXPECT_EQ(reloaded.integrations()[0].events.size(), 2u);
    EXPECT_FALSE(store.update(UUID(), [](Integration&) {}));
}

TEST_F(IntegrationsTest, StoredFormUsesTheFieldNamesAndCanonicalIds) {
    // The id is given in lower case and must come out in upper case.
    Integration i{*UUID::fromString("6f9619ff-8b86-d011-b42d-00c04fc964ff"), "Team", "https://x", {WebhookEvent::transcribed, WebhookEvent::notesReady}, true, false};
    json encoded = encodeIntegrations({i});
    EXPECT_EQ(encoded[0]["id"], idA);
    // The order is that of the set, whatever order the events were inserted in.
    EXPECT_EQ(encoded[0]["events"], json::array({"meeting.transcribed", "meeting.notes_ready"}));
    // A new field has to be added to the encoder, the decoder and this count.
    EXPECT_EQ(encoded[0].size(), 6u);
    EXPECT_EQ(parseIntegrations(encoded.dump()).integrations, std::vector{i});
}

// One entry that cannot be read must not cost the user the others.
TEST_F(IntegrationsTest, AnUnreadableEntryIsSkippedAndKeptAside) {
    // Three entries fail in three ways: an unknown event, a missing key and, with the 7, something
    // that is not an object. This gives the 3 expected in the log.
    json bad = stored(idB, "bad", json::array({"meeting.started"}));
    json missing = stored(idB, "missing");
    missing.erase("enabled");
    json list = json::array({stored(idA, "good"), bad, missing, 7});
    defaults->set("integrations", list);
    platform::log::ScopedCapture capture;

    IntegrationStore store(environment());
    ASSERT_EQ(store.integrations().size(), 1u);
    EXPECT_EQ(store.integrations()[0].name, "good");
    EXPECT_EQ(*defaults->object("integrations.broken"), list) << "the whole stored value is kept";
    // The main key was rewritten with the one readable entry during the load.
    EXPECT_EQ(defaults->object("integrations")->size(), 1u);
    EXPECT_FALSE(capture.sink().matching("Skipped 3 stored integration(s)").empty());

    // Only a load writes the copy, so saving a changed list must not touch it.
    store.add();
    EXPECT_EQ(*defaults->object("integrations.broken"), list) << "later changes leave it alone";
}

TEST_F(IntegrationsTest, AStoredValueThatIsNoListLoadsEmptyAndIsKept) {
    // A string is valid JSON but no array. It counts as one skipped value with nothing readable,
    // so the load returns before it saves.
    defaults->set("integrations", "not a list");
    IntegrationStore store(environment());
    EXPECT_TRUE(store.integrations().empty());
    EXPECT_EQ(defaults->object("integrations"), json("not a list")) << "nothing is written at load";
    EXPECT_EQ(defaults->object("integrations.broken"), json("not a list"));
    // Text cut off in the middle is counted in the same way, as one unreadable value.
    EXPECT_EQ(parseIntegrations("[1,").skipped, 1u);
}
