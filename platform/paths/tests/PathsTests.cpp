#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>

#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/WholeFile.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using namespace platform::paths;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Paths, XdgVariablesWinAndRelativeOrEmptyOnesFallBackToHome) {
    ScopedEnv home("HOME", "/home/anna");
    {
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(dataHome(), fs::path("/srv/data"));
    }
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/share"}) {
        ScopedEnv data("XDG_DATA_HOME", value);
        ScopedEnv config("XDG_CONFIG_HOME", value);
        ScopedEnv cache("XDG_CACHE_HOME", value);
        EXPECT_EQ(dataHome(), fs::path("/home/anna/.local/share"));
        EXPECT_EQ(configHome(), fs::path("/home/anna/.config"));
        EXPECT_EQ(cacheHome(), fs::path("/home/anna/.cache"));
    }
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporarySibling) {
    testsupport::TempDir dir;
    auto file = dir / "meeting.json";
    testsupport::writeFile(file, "old");
    ASSERT_FALSE(writeAtomically(file, "new contents"));
    EXPECT_EQ(testsupport::readFile(file), "new contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndReportsTheError) {
    testsupport::TempDir dir;
    // The target is a folder: the temporary file is written, the rename fails.
    fs::create_directories(dir / "meeting.json");
    EXPECT_TRUE(writeAtomically(dir / "meeting.json", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "meeting.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // The folder is missing.
    EXPECT_TRUE(writeAtomically(dir / "missing" / "meeting.json", "x"));
}

TEST(AtomicFile, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    testsupport::TempDir dir;
    const auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    const mode_t saved = ::umask(022);
    struct Case { mode_t umask; NewFileAccess access; unsigned mode; };
    for (const auto& c : {Case{022, NewFileAccess::standard, 0644}, Case{077, NewFileAccess::standard, 0600},
                          Case{002, NewFileAccess::standard, 0664}, Case{022, NewFileAccess::owner, 0600},
                          Case{077, NewFileAccess::owner, 0600}}) {
        ::umask(c.umask);
        const auto file = dir / "new.json";
        fs::remove(file);
        ASSERT_FALSE(writeAtomically(file, "x", c.access));
        EXPECT_EQ(modeOf(file), c.mode) << std::oct << "umask " << c.umask;
    }
    ::umask(022);
    for (unsigned mode : {0600u, 0640u, 0664u}) {
        const auto file = dir / "meeting.json";
        testsupport::writeFile(file, "old");
        fs::permissions(file, static_cast<fs::perms>(mode));
        ASSERT_FALSE(writeAtomically(file, "new"));
        EXPECT_EQ(testsupport::readFile(file), "new");
        EXPECT_EQ(modeOf(file), mode) << std::oct << mode;
    }
    ::umask(saved);
}

TEST(WholeFile, ReadsEveryByteOrNothing) {
    testsupport::TempDir dir;
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_FALSE(writeAtomically(dir / "bytes", bytes));
    EXPECT_EQ(readWholeFile(dir / "bytes"), bytes);
    ASSERT_FALSE(writeAtomically(dir / "empty", ""));
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
    EXPECT_EQ(readWholeFile(dir / "missing"), std::nullopt);
}
