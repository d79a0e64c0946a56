/*
 * Checks secret stores by writing, reading and removing items under a few fixed accounts. One
 * parameterized suite holds the in-memory store and the Secret Service store to the same
 * expectations; a second fixture covers what needs the real service: attributes, items from other
 * tools and daemon restarts. Tests of the real service share one private session per process, and
 * its keyring outlives each test, so the fixtures remove their accounts first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/secrets/SecretStore.h"
#include "platform/secrets/testing/PrivateSecretService.h"
#include "platform/testsupport/Process.h"

using namespace platform::secrets;

namespace {

constexpr const char* service = "com.trelisk.Ostrel";

// One store under test. make builds a fresh one for each test; real marks the backend that needs
// the private session, so the in-memory case also runs where the daemons are not installed.
struct Backend {
    const char* name;
    std::function<std::unique_ptr<SecretStore>()> make;
    bool real;
};

std::ostream& operator<<(std::ostream& os, const Backend& b) { return os << b.name; }

// How many items the Secret Service holds for the account, seen by secret-tool.
int itemCount(const std::string& account) {
    auto result = testsupport::runProcess({"secret-tool", "search", "--all", "service", service, "account", account});
    int count = 0;
    // Counts a label only at the start of a line. The search needs a line end before it, so output
    // that opens with a label is counted apart: two lines that both begin with one give 1 here and
    // 1 below.
    for (std::size_t at = 0; (at = result.output.find("\nlabel = ", at)) != std::string::npos; ++at) ++count;
    if (result.output.rfind("label = ", 0) == 0) ++count;
    return count;
}

}  // namespace

class SecretStoreContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam().real) {
            auto& session = PrivateSecretService::shared();
            ASSERT_TRUE(session.ok()) << "Secret Service tests need dbus-daemon and gnome-keyring-daemon: "
                                      << session.error();
        }
        // Built only once the session is up, since starting it is what points
        // DBUS_SESSION_BUS_ADDRESS at the private bus. A failed ASSERT above leaves SetUp early,
        // and GoogleTest then skips the test body.
        store = GetParam().make();
        // Each test starts without the accounts it uses.
        for (auto account : {"openai-api-key", "relay-device-token", "webhook-1"})
            ASSERT_TRUE(store->remove(account)) << store->remove(account).message;
    }
    std::unique_ptr<SecretStore> store;
};

TEST_P(SecretStoreContract, AMissingItemReadsAsNoneWithoutFailure) {
    auto result = store->read("openai-api-key");
    EXPECT_FALSE(result.value);
    EXPECT_TRUE(result.status);
    EXPECT_TRUE(store->remove("openai-api-key")) << "removing a missing item succeeds";
}

TEST_P(SecretStoreContract, WritesReplaceAndReadBackExactBytes) {
    // The length 3 keeps the bytes after the null; built from the literal alone, that string would
    // end after its first letter. All values go to one account, so each pass after the first also
    // tests replacement.
    const std::string values[] = {"sk-first", "sk-second", "Žąsų raktas ✓", std::string("a\0b", 3), ""};
    for (const auto& value : values) {
        ASSERT_TRUE(store->write("openai-api-key", value));
        EXPECT_EQ(store->read("openai-api-key").value, value);
    }
    ASSERT_TRUE(store->write("relay-device-token", "token"));
    ASSERT_TRUE(store->remove("openai-api-key"));
    EXPECT_FALSE(store->read("openai-api-key").value);
    EXPECT_EQ(store->read("relay-device-token").value, "token") << "accounts are separate";
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SecretStoreContract,
    ::testing::Values(Backend{"InMemory", [] { return std::make_unique<InMemorySecretStore>(); }, false},
                      Backend{"SecretService", [] { return std::make_unique<LibsecretStore>(service); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        auto& session = PrivateSecretService::shared();
        ASSERT_TRUE(session.ok()) << session.error();
        ASSERT_TRUE(store.remove("webhook-1"));
    }
    LibsecretStore store{service};
};

TEST_F(SecretServiceStore, ItemsCarryTheServiceAndAccountAttributesAndAreNeverDuplicated) {
    ASSERT_TRUE(store.write("webhook-1", "s1"));
    ASSERT_TRUE(store.write("webhook-1", "s1"));
    ASSERT_TRUE(store.write("webhook-1", "s2"));
    EXPECT_EQ(itemCount("webhook-1"), 1);
    auto lookup = testsupport::runProcess({"secret-tool", "lookup", "service", service, "account", "webhook-1"});
    EXPECT_EQ(lookup.output, "s2");
    EXPECT_FALSE(LibsecretStore("com.trelisk.Other").read("webhook-1").value) << "another service";
}

TEST_F(SecretServiceStore, ReadsItemsThatOtherToolsStored) {
    // The shell supplies the pipe, as secret-tool store takes the secret from standard input here.
    // printf adds no line end, so the stored secret is exactly from-tool.
    auto stored = testsupport::runProcess(
        {"sh", "-c", std::string("printf 'from-tool' | secret-tool store --label=x service ") + service +
                         " account webhook-1"});
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    EXPECT_EQ(store.read("webhook-1").value, "from-tool");
}

// A new login keyring, or the daemon replaced: the store connects to the new service and goes on,
// where every store failed until the program restarted.
TEST_F(SecretServiceStore, AServiceRestartedBetweenTwoStoresTakesTheSecond) {
    // One store object lives through all three restarts, and a different operation comes first
    // after each: write, read, then remove. The first call is the one that meets the lost
    // connection, so each operation has to recover by itself.
    ASSERT_TRUE(store.write("webhook-1", "before"));
    ASSERT_EQ(store.read("webhook-1").value, "before");
    auto& session = PrivateSecretService::shared();
    ASSERT_TRUE(session.restart()) << session.error();
    auto second = store.write("webhook-1", "after");
    EXPECT_TRUE(second) << second.message;
    EXPECT_EQ(store.read("webhook-1").value, "after");
    EXPECT_EQ(itemCount("webhook-1"), 1);
    ASSERT_TRUE(session.restart()) << session.error();
    auto read = store.read("webhook-1");
    EXPECT_EQ(read.value, "after") << "a read after a restart: " << read.status.message;
    ASSERT_TRUE(session.restart()) << session.error();
    auto removed = store.remove("webhook-1");
    EXPECT_TRUE(removed) << removed.message;
    EXPECT_FALSE(store.read("webhook-1").value);
}

// The status given to failChanges comes back from write, and remove fails too, while read goes on
// and finds the earlier value.
TEST(InMemorySecretStore, AFailedChangeKeepsTheOldValueAndReportsTheStatus) {
    InMemorySecretStore store;
    ASSERT_TRUE(store.write("openai-api-key", "old"));
    store.failChanges(Status::failure(7, "locked"));
    auto status = store.write("openai-api-key", "new");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.code, 7);
    EXPECT_FALSE(store.remove("openai-api-key"));
    EXPECT_EQ(store.read("openai-api-key").value, "old");
}
