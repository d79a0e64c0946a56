/*
 * Runs AssetDownloader::ensure and fetchData against the fixture's hub and checks the result on
 * disk. A descriptor names the source URL, the destination, whether an existing destination ends
 * the work early, and one of two ways to store the bytes. The download tests mostly run once per
 * storing mode, since both must create folders, replace files and clean up alike. Failures are
 * injected into the hub just before the call that is to meet them.
 */
#include <gtest/gtest.h>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/download/DownloadError.h"

using namespace vocalith;
using testsupport::readFile;
using testsupport::writeFile;
using vocalith::test::catchError;
using vocalith::testkit::Fault;

namespace {

class AssetDownloaderTest : public test::HubTest {
protected:
    // The destination lies two folders below dir, and neither folder is created here, so ensure
    // has to make them. fileMode picks the mover or the data writer.
    AssetDownloader::Descriptor descriptor(bool skipIfExists, bool fileMode) {
        return {"the lexicon", hub.fileUrl("o/r", "lexicon.json"), dir / "assets" / "deep" / "lexicon.json",
                skipIfExists,
                fileMode ? AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover)
                         : AssetDownloader::TransferMode::data(AssetDownloader::defaultDataWriter)};
    }
    AppLogger logger{"KokoroResources"};
};

}  // namespace

TEST_F(AssetDownloaderTest, FetchesIntoNewFoldersInBothModes) {
    hub.writeFile("o/r", "lexicon.json", R"({"a":"b"})");
    for (bool fileMode : {false, true}) {
        auto d = descriptor(false, fileMode);
        // Without this the second mode would find the folders, and the file, left by the first.
        std::filesystem::remove_all(dir / "assets");
        EXPECT_EQ(AssetDownloader::ensure(d, client, logger), d.destinationURL);
        EXPECT_EQ(readFile(d.destinationURL), R"({"a":"b"})");
        // Counts the entries of the destination folder: 1 means the asset alone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.destinationURL.parent_path()), {}), 1)
            << "no temporary file is left behind";
    }
    // One message per pass of the loop, so two modes give 2.
    EXPECT_EQ(log.sink().matching("Downloading the lexicon\u2026").size(), 2u);
    EXPECT_EQ(log.sink().matching("Cached the lexicon at ").size(), 2u);
}

TEST_F(AssetDownloaderTest, SkipsAnythingThatExistsWhenAskedTo) {
    auto d = descriptor(true, true);
    // The destination path itself becomes a directory, which shows that existence alone decides,
    // not the kind of entry.
    std::filesystem::create_directories(d.destinationURL);  // even a folder
    EXPECT_EQ(AssetDownloader::ensure(d, client, logger), d.destinationURL);
    EXPECT_TRUE(hub.requests().empty());

    hub.writeFile("o/r", "lexicon.json", "new");
    // The folder still occupies the destination, so this call must replace it with the downloaded
    // file.
    d.skipIfExists = false;
    EXPECT_EQ(AssetDownloader::ensure(d, client, logger), d.destinationURL);
    EXPECT_EQ(readFile(d.destinationURL), "new");
}

TEST_F(AssetDownloaderTest, BadAnswersLeaveThePreviousFileInPlace) {
    hub.writeFile("o/r", "lexicon.json", "new");
    for (bool fileMode : {false, true}) {
        auto d = descriptor(false, fileMode);
        std::filesystem::create_directories(d.destinationURL.parent_path());
        writeFile(d.destinationURL, "old");

        for (int status : {304, 404, 500}) {
            hub.inject(".*/lexicon.json", Fault::withStatus(status, status == 304 ? "" : "x"));  // a 304 has no body
            auto error = catchError<AssetDownloader::Error>([&] { AssetDownloader::ensure(d, client, logger); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->statusCode(), status);
            EXPECT_EQ(error->description(),
                      "Unexpected response (status " + std::to_string(status) + ") while downloading the lexicon");
        }
        // Here the body is at fault, so the error is a DownloadError. HTML is refused even when
        // labelled application/octet-stream.
        for (auto fault : {Fault::htmlPage(), Fault::htmlPage("application/octet-stream"), Fault::emptyBody()}) {
            hub.inject(".*/lexicon.json", fault);
            auto error = catchError<DownloadError>([&] { AssetDownloader::ensure(d, client, logger); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidArtifact);
        }
        hub.inject(".*/lexicon.json", Fault::truncatedBody(1));
        EXPECT_THROW(AssetDownloader::ensure(d, client, logger), platform::Error);

        // By now seven calls have failed in this mode, three on status, three on body and one cut
        // short, and the old bytes must have survived them all.
        EXPECT_EQ(readFile(d.destinationURL), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.destinationURL.parent_path()), {}), 1);
    }
}

TEST_F(AssetDownloaderTest, FetchDataReturnsBytesOrTheStatus) {
    hub.writeFile("o/r", "lexicon.json", "bytes");
    EXPECT_EQ(AssetDownloader::fetchData(hub.fileUrl("o/r", "lexicon.json"), "lex", client, logger), "bytes");
    auto error = catchError<AssetDownloader::Error>(
        [&] { AssetDownloader::fetchData(hub.fileUrl("o/r", "none.json"), "lex", client, logger); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 404);
}
