/*
 * Runs the keychain functions over an in-memory store and a real Secret Service in a private
 * session, then checks the default store and failing writes separately. Each test puts its own
 * store in the process-wide slot and hands the previous one back at the end. Some steps go to the
 * store directly, to create contents the keychain functions would not write or to make changes
 * fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/core/keychain/Keychain.h"
#include "platform/log/Log.h"
#include "platform/secrets/testing/PrivateSecretService.h"
#include "platform/testsupport/Process.h"

using namespace ostrel;
using platform::secrets::SecretStore;

namespace {

struct Backend {
    const char* name;
    // A function and not a ready store, because the parameters are built at registration, before
    // the private session has been checked.
    std::function<std::shared_ptr<SecretStore>()> make;
    bool real;
};

// Found by GoogleTest through the argument's type; it makes failure messages show the backend's
// name instead of raw bytes.
void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

}  // namespace

class KeychainTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam().real) {
            auto& session = platform::secrets::PrivateSecretService::shared();
            ASSERT_TRUE(session.ok()) << "Secret Service tests need dbus-daemon and gnome-keyring-daemon: "
                                      << session.error();
        }
        store = GetParam().make();
        // Installed before the clean-up below, so that previous is set by the time TearDown uses
        // it.
        previous = setKeychainStore(store);
        // The private session is shared between tests, so items may be left from an earlier one.
        // Removing an account that has no item must succeed as well.
        for (auto account : {"openai-api-key", "anthropic-api-key", "relay-device-token"})
            ASSERT_TRUE(store->remove(account));
    }
    void TearDown() override { setKeychainStore(previous); }

    std::shared_ptr<SecretStore> store, previous;
};

TEST_P(KeychainTest, WriteReadAndDeleteByEmptyOrNone) {
    platform::log::ScopedCapture capture;
    EXPECT_FALSE(readKeychainItem("openai-api-key"));
    EXPECT_TRUE(capture.entries().empty()) << "reading an account never written logs nothing";

    ASSERT_TRUE(writeKeychainItem("openai-api-key", "sk-proj-1"));
    // The second write checks that an existing item is replaced without an error.
    ASSERT_TRUE(writeKeychainItem("openai-api-key", "sk-proj-1"));
    EXPECT_EQ(readKeychainItem("openai-api-key"), "sk-proj-1");
    ASSERT_TRUE(writeKeychainItem("anthropic-api-key", "Raktas ąčęėįšųūž ✓"));
    EXPECT_EQ(readKeychainItem("anthropic-api-key"), "Raktas ąčęėįšųūž ✓");

    ASSERT_TRUE(writeKeychainItem("openai-api-key", ""));
    EXPECT_FALSE(readKeychainItem("openai-api-key"));
    ASSERT_TRUE(writeKeychainItem("anthropic-api-key", std::nullopt));
    EXPECT_FALSE(readKeychainItem("anthropic-api-key"));
    EXPECT_TRUE(capture.entries().empty());
}

TEST_P(KeychainTest, BytesThatAreNotUtf8ReadAsNone) {
    // Goes past writeKeychainItem straight to the store. The byte 0xff cannot occur in UTF-8, and
    // the escape ends there because k is not a hex digit.
    ASSERT_TRUE(store->write("relay-device-token", "to\xffken"));
    EXPECT_FALSE(readKeychainItem("relay-device-token"));
}

// The last argument names the instances. GoogleTest accepts only letters, digits and underscores
// there, so a backend's name has to keep to them.
INSTANTIATE_TEST_SUITE_P(
    Backends, KeychainTest,
    ::testing::Values(Backend{"InMemory", [] { return std::make_shared<platform::secrets::InMemorySecretStore>(); }, false},
                      Backend{"SecretService",
                              [] { return std::make_shared<platform::secrets::LibsecretStore>("com.trelisk.Ostrel"); },
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keychain, TheDefaultStoreIsTheSecretServiceUnderTheBundleIdentifier) {
    auto& session = platform::secrets::PrivateSecretService::shared();
    ASSERT_TRUE(session.ok()) << session.error();
    // Clearing the slot makes the next keychain call create the default store.
    auto previous = setKeychainStore(nullptr);
    ASSERT_TRUE(writeKeychainItem("relay-device-token", "device-1"));
    // A separate program looks the item up by its attributes, which proves the service and account
    // names under which it is stored and not just that the code can read back its own item.
    auto lookup = testsupport::runProcess(
        {"secret-tool", "lookup", "service", "com.trelisk.Ostrel", "account", "relay-device-token"});
    EXPECT_EQ(lookup.output, "device-1");
    ASSERT_TRUE(writeKeychainItem("relay-device-token", std::nullopt));
    setKeychainStore(previous);
}

TEST(Keychain, AFailedWriteKeepsTheOldValueAndIsReportedAndLogged) {
    auto store = std::make_shared<platform::secrets::InMemorySecretStore>();
    auto previous = setKeychainStore(store);
    ASSERT_TRUE(writeKeychainItem("openai-api-key", "sk-old"));
    // Set after the old value is stored, since from here on both writing and removing fail while
    // reading still works.
    store->failChanges(platform::secrets::Status::failure(-25308, "interaction not allowed"));

    platform::log::ScopedCapture capture;
    auto status = writeKeychainItem("openai-api-key", "sk-new");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.code, -25308);
    // The empty text takes the removal path, so a failed deletion must keep the old value too.
    EXPECT_FALSE(writeKeychainItem("openai-api-key", ""));
    EXPECT_EQ(readKeychainItem("openai-api-key"), "sk-old");

    auto entries = capture.entries();
    // One entry for the failed write and one for the failed removal; the successful read adds
    // none.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (platform::log::Entry{"com.trelisk.Ostrel", "keychain", platform::log::Type::error,
                                                "Keychain write for openai-api-key failed: -25308"}));
    for (const auto& e : entries) EXPECT_EQ(e.message.find("sk-"), std::string::npos) << "no secret in the log";
    setKeychainStore(previous);
}
