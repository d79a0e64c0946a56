// The text files of a Nemotron model folder are outside data: a pipe, a link to a device or a huge
// file in place of "metadata.json" or "tokenizer.json" fails at once, neither blocking the load nor
// filling memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualVariants.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

TEST(NemotronModelFolderFiles, MetadataThatIsNoRegularFileOrTooLargeIsRefused) {
    testsupport::TempDir dir{"nemotron-files"};
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.json");
    {
        std::ofstream sparse(dir / "sparse.json", std::ios::binary);
        sparse.seekp(1LL << 31);
        sparse.put('}');
    }
    const std::pair<const char*, std::function<void(const fs::path&)>> readers[] = {
        {"English", [](const fs::path& f) { (void)NemotronStreamingConfig::fromFile(f); }},
        {"multilingual", [](const fs::path& f) { (void)NemotronMultilingualStreamingConfig::fromFile(f); }},
    };
    const std::pair<const char*, std::errc> files[] = {
        {"fifo.json", std::errc::invalid_argument},
        {"zero.json", std::errc::invalid_argument},
        {"sparse.json", std::errc::file_too_large},
    };
    for (const auto& reader : readers) {
        for (const auto& file : files) {
            const fs::path path = dir / file.first;
            const auto error = testsupport::catchError<fs::filesystem_error>([&] { reader.second(path); });
            ASSERT_TRUE(error) << reader.first << " " << file.first;
            EXPECT_EQ(error->code(), file.second) << reader.first << " " << file.first;
        }
    }

    // The variant check reads the tokenizer after a good metadata file: a pipe there is no repair.
    std::ofstream(dir / "metadata.json") << R"({"vocab_size": 12})";
    for (const auto& [name, code] : files)
        EXPECT_FALSE(NemotronMultilingualVariants::tokenizerNeedsBlankRepair(dir / name, dir / "metadata.json")) << name;
}

}  // namespace
}  // namespace vocalith
