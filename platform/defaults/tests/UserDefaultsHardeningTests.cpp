/*
 * Exercises stored settings at their extremes: a file that exists but is closed to its reader, and
 * numbers that no 64-bit integer can hold. Both tests write the JSON file before building the
 * defaults, because the constructor loads it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using platform::defaults::UserDefaults;
using nlohmann::json;

using testsupport::asUnprivilegedUser;

// A settings file that exists but cannot be read is kept, never replaced by the next write.
TEST(UserDefaultsHardening, AnUnreadableFileIsKeptAside) {
    char pattern[] = "/tmp/ostrel-defaults-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ::chmod(dir.c_str(), 0777);
    const fs::path file = dir / "defaults.json";
    testsupport::writeFile(file, R"({"myName": "Ana", "micMode": "room"})");
    ::chmod(file.c_str(), 0600);
    // Mode 0 shuts out an ordinary user, even as the owner; root would read the file regardless of
    // its mode.
    if (::geteuid() != 0) ::chmod(file.c_str(), 0);

    EXPECT_TRUE(asUnprivilegedUser([&] {
        UserDefaults defaults(file);
        // The name reads as missing because nothing was loaded, while `set` must still reach the
        // disk. Moving the old file aside is a rename, which needs write access to the directory,
        // not to the file.
        return !defaults.string("myName") && defaults.set("autoRecord", true);
    }));

    const fs::path aside = dir / "defaults.json.broken";
    ::chmod(aside.c_str(), 0600);
    ASSERT_TRUE(fs::exists(aside)) << "the unreadable file was replaced";
    EXPECT_EQ(json::parse(testsupport::readFile(aside)), json({{"myName", "Ana"}, {"micMode", "room"}}));
    // Only the new key: the old values stay in the file set aside and are not merged back.
    EXPECT_EQ(json::parse(testsupport::readFile(file)), json({{"autoRecord", true}}));
    fs::remove_all(dir);
}

TEST(UserDefaultsHardening, IntegersBeyondTheRangeReadAsItsEnds) {
    testsupport::TempDir dir;
    const fs::path file = dir / "defaults.json";
    testsupport::writeFile(file, R"({"big": 1e300, "small": -1e300, "unsigned": 18446744073709551615,
                                     "edge": 9223372036854775807, "fraction": -2.7, "text": "99999999999999999999"})");
    UserDefaults defaults(file);
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(defaults.integer("big"), largest);
    EXPECT_EQ(defaults.integer("small"), smallest);
    EXPECT_EQ(defaults.integer("unsigned"), largest);
    // Exactly the largest value, so it is returned as it is, not clamped.
    EXPECT_EQ(defaults.integer("edge"), largest);
    // Cut towards zero; rounding down would give -3.
    EXPECT_EQ(defaults.integer("fraction"), -2);
    // Text goes through strtoll, which itself stops at the largest value on overflow.
    EXPECT_EQ(defaults.integer("text"), largest);
}
