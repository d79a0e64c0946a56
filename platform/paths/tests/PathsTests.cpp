/*
 * Checks the path lookups, the atomic writer and the whole-file readers against real files in
 * temporary folders. The environment and the umask belong to the whole process, so tests that
 * change them put the old values back. Many files to be read are made with writeAtomically, so a
 * fault in the writer can also show up in the reader tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>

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
    // A null `value` unsets the variable. The old value is copied before the change, because
    // setenv may invalidate the pointer getenv gave. Only the pointer `name` is kept, so it must
    // outlive the object; the callers pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // No old value means the variable was unset, which is restored as unset and not as empty.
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
    // The cast gives the list one element type, since a bare nullptr and a string literal would
    // not deduce to the same one. Null stands for an unset variable.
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
    // An error code converts to true when it holds an error, so false means the write succeeded.
    ASSERT_FALSE(writeAtomically(file, "new contents"));
    EXPECT_EQ(testsupport::readFile(file), "new contents");
    // One entry is the target itself; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndReportsTheError) {
    testsupport::TempDir dir;
    // The target is a folder: the temporary file is written, the rename fails.
    fs::create_directories(dir / "meeting.json");
    EXPECT_TRUE(writeAtomically(dir / "meeting.json", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "meeting.json"));
    // The failed rename must not leave the temporary file beside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // The folder is missing.
    EXPECT_TRUE(writeAtomically(dir / "missing" / "meeting.json", "x"));
}

TEST(AtomicFile, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    testsupport::TempDir dir;
    const auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    // umask can only be read by setting it, so this call also fetches the value to restore at the
    // end.
    const mode_t saved = ::umask(022);
    struct Case { mode_t umask; NewFileAccess access; unsigned mode; };
    // Standard access is 0666 less the umask: 022 leaves 0644, 077 leaves 0600 and 002 leaves
    // 0664. Owner access gives 0600 under either umask tried.
    for (const auto& c : {Case{022, NewFileAccess::standard, 0644}, Case{077, NewFileAccess::standard, 0600},
                          Case{002, NewFileAccess::standard, 0664}, Case{022, NewFileAccess::owner, 0600},
                          Case{077, NewFileAccess::owner, 0600}}) {
        ::umask(c.umask);
        const auto file = dir / "new.json";
        // Each case has to create the file anew, since a replaced file would keep the mode of the
        // case before.
        fs::remove(file);
        ASSERT_FALSE(writeAtomically(file, "x", c.access));
        EXPECT_EQ(modeOf(file), c.mode) << std::oct << "umask " << c.umask;
    }
    ::umask(022);
    // Under umask 022 a newly created file would get 0644, which is none of these modes, so a
    // match shows that the old file's mode was carried over.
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
    // The length is given because the zero byte would otherwise end the string after "a". The line
    // ending and the 0xff byte would show a text conversion.
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_FALSE(writeAtomically(dir / "bytes", bytes));
    EXPECT_EQ(readWholeFile(dir / "bytes"), bytes);
    ASSERT_FALSE(writeAtomically(dir / "empty", ""));
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
    // A missing file gives none, unlike the empty file above, which gives an empty string.
    EXPECT_EQ(readWholeFile(dir / "missing"), std::nullopt);
}

// A model folder is outside data: a pipe must not block the load, a link to a device must not fill
// memory, a huge (even sparse) file is refused before a byte of it is read.
TEST(ModelFolderFile, ReadsOnlyRegularFilesWithinTheCap) {
    testsupport::TempDir dir;
    // The backslash is doubled, so the file holds the escape as plain characters and the reader
    // must return it undecoded.
    const std::string json = "{\"0\":\"\\u2581a\"}";
    ASSERT_FALSE(writeAtomically(dir / "vocab.json", json));
    EXPECT_EQ(readModelFolderFile(dir / "vocab.json", "read vocabulary"), json);
    fs::create_symlink(dir / "vocab.json", dir / "linked.json");
    EXPECT_EQ(readModelFolderFile(dir / "linked.json", "read vocabulary"), json);
    ASSERT_FALSE(writeAtomically(dir / "empty.json", ""));
    EXPECT_EQ(readModelFolderFile(dir / "empty.json", "read vocabulary"), "");
    // Exactly the cap is still allowed; over-cap.json below, one byte longer, is refused.
    ASSERT_FALSE(writeAtomically(dir / "at-cap.json", std::string(64, 'x')));
    EXPECT_EQ(readModelFolderFile(dir / "at-cap.json", "read vocabulary", 64).size(), 64u);
    // The reader into unfilled storage takes the same bytes and refuses the same files.
    const auto readBytes = [](const fs::path& file, std::uintmax_t cap = kModelFolderFileCap) {
        // The string copies the bytes out while the temporary FileBytes that owns them still
        // lives.
        return std::string(readModelFolderBytes(file, "read vocabulary", cap).view());
    };
    EXPECT_EQ(readBytes(dir / "linked.json"), json);
    EXPECT_EQ(readBytes(dir / "empty.json"), "");
    EXPECT_EQ(readBytes(dir / "at-cap.json", 64), std::string(64, 'x'));

    // Nobody opens this pipe for writing, so a blocking open would hang the test here.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.json");
    {
        std::ofstream sparse(dir / "sparse.json", std::ios::binary);
        // Seeking to 2147483648 and writing one byte gives a size of 2147483649 with hardly any
        // disk space used, the number expected in the message below.
        sparse.seekp(2LL * 1024 * 1024 * 1024);
        sparse.put('}');
    }
    ASSERT_FALSE(writeAtomically(dir / "over-cap.json", std::string(65, 'x')));
    struct Case {
        fs::path file;
        std::uintmax_t cap;
        std::errc code;
        std::string_view message;
    } cases[] = {
        {dir / "fifo.json", kModelFolderFileCap, std::errc::invalid_argument, "not a regular file"},
        {dir / "zero.json", kModelFolderFileCap, std::errc::invalid_argument, "not a regular file"},
        {dir.path(), kModelFolderFileCap, std::errc::invalid_argument, "not a regular file"},
        {dir / "sparse.json", kModelFolderFileCap, std::errc::file_too_large, "2147483649 bytes, over the 16 MB limit"},
        {dir / "over-cap.json", 64, std::errc::file_too_large, "65 bytes, over the 64 bytes limit"},
        {dir / "missing.json", kModelFolderFileCap, std::errc::no_such_file_or_directory, "read vocabulary"},
    };
    for (const auto& c : cases) {
        // Both readers must refuse each file with the same code, text and path.
        for (const bool intoString : {true, false}) {
            try {
                if (intoString) (void)readModelFolderFile(c.file, "read vocabulary", c.cap);
                else (void)readBytes(c.file, c.cap);
                ADD_FAILURE() << c.file << " was read";
            } catch (const fs::filesystem_error& e) {
                // Error codes are equal only if their categories match too, so the readers have to
                // report errno in the generic category.
                EXPECT_EQ(e.code(), std::make_error_code(c.code)) << c.file;
                EXPECT_NE(std::string_view(e.what()).find(c.message), std::string_view::npos) << e.what();
                EXPECT_EQ(e.path1(), c.file);
            }
        }
    }
}
