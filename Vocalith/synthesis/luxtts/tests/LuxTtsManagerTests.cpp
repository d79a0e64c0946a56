/*
 * Drives LuxTtsManager through its life: initialize fetches or finds the repository and makes a
 * store, cleanup drops it, and a later initialize starts again. The fixture supplies a models
 * folder and a fake hub, so a test chooses between a cached, a published and an absent repository.
 * Stores are handed out as shared pointers, and the tests compare those pointers to tell a kept
 * store from a new one. The English front end is loaded apart from the store and survives cleanup.
 * The last test covers the placing of pause marks and needs no manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsHubFixture.h"

using luxtts_test::LuxTtsError;
using vocalith::LuxTtsManager;

namespace {

class LuxTtsManagerTest : public luxtts_test::LuxTtsHubTest {
protected:
    std::vector<std::string> managerLines() const { return log.messages("LuxTtsManager"); }
};

}  // namespace

TEST_F(LuxTtsManagerTest, AvailableOnlyBetweenInitializeAndCleanup) {
    cached();
    LuxTtsManager manager(models, "ane");
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_FALSE(manager.store());
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_EQ(managerLines(), std::vector<std::string>{"LuxTTS ready (variant: ane)"});
    // This pointer is held past cleanup on purpose: the store object lives on, but asking it for a
    // model then fails with notInitialized.
    const auto store = manager.store();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->variant(), "ane");

    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_FALSE(manager.store());
    // The store a caller still holds has dropped its models.
    EXPECT_EQ(failureOf([&] { (void)store->textEncoder(); }), LuxTtsError::Case::notInitialized);
    manager.cleanup();  // on a manager that is not ready: nothing to do
    EXPECT_FALSE(manager.isAvailable());

    manager.initialize();  // a new store
    EXPECT_TRUE(manager.isAvailable());
    // The old store is still held here, so its address can't have been reused, and a different
    // pointer does mean a new object.
    EXPECT_NE(manager.store(), store);
}

TEST_F(LuxTtsManagerTest, SecondInitializeTouchesNothing) {
    cached();
    LuxTtsManager manager(models, "gpu");
    manager.initialize();
    const auto store = manager.store();
    // Counted before the second call, so that any downloader log line it writes shows as a
    // difference.
    const auto downloaderLinesBefore = downloaderLines().size();
    std::atomic<int> reports{0};
    manager.initialize([&](const vocalith::DownloadProgress&) { ++reports; });
    EXPECT_EQ(reports.load(), 0);
    EXPECT_EQ(manager.store(), store);
    EXPECT_EQ(downloaderLines().size(), downloaderLinesBefore);
    EXPECT_EQ(managerLines().size(), 1u);
}

TEST_F(LuxTtsManagerTest, FailedInitializeLeavesTheManagerCreatedAndARetryStartsOver) {
    LuxTtsManager manager(models, "gpu");
    // Nothing is cached or published yet, so the download has to fail. The same manager is used
    // again once the repository is on the hub.
    EXPECT_EQ(failureOf([&] { manager.initialize(); }), LuxTtsError::Case::downloadFailed);
    EXPECT_FALSE(manager.isAvailable());

    published();
    std::atomic<int> reports{0};
    manager.initialize([&](const vocalith::DownloadProgress&) { ++reports; });
    EXPECT_TRUE(manager.isAvailable());
    // The models folder was empty, so files had to be fetched and progress reported.
    EXPECT_GT(reports.load(), 0);
    EXPECT_NO_THROW((void)manager.store()->fmDecoder());
}

TEST_F(LuxTtsManagerTest, DownloadAndCreateGivesAReadyManagerOrTheError) {
    EXPECT_EQ(failureOf([&] { (void)LuxTtsManager::downloadAndCreate(models, "gpu"); }),
              LuxTtsError::Case::downloadFailed);
    cached();
    const auto manager = LuxTtsManager::downloadAndCreate(models, "gpu", platform::ml::MLComputeUnits::cpuOnly);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isAvailable());
    // The compute units given to downloadAndCreate must reach the configuration of the loaded
    // model.
    EXPECT_EQ(manager->store()->textEncoder()->configuration().computeUnits, platform::ml::MLComputeUnits::cpuOnly);
}

// Copies of the front end share the loaded tables: the same tables mean one load.
TEST_F(LuxTtsManagerTest, EnglishFrontEndLoadsOnceAndOutlivesCleanup) {
    cached();
    LuxTtsManager manager(models, "gpu");
    // Called before initialize: the front end needs no store.
    const auto first = manager.englishG2p();
    const auto second = manager.englishG2p();
    EXPECT_EQ(&first.entries(), &second.entries());
    EXPECT_FALSE(first.phonemize("hello").empty());

    manager.initialize();
    manager.cleanup();
    manager.initialize();
    // The first copy is still alive, so an equal address means the same tables and not new ones at
    // a reused address.
    EXPECT_EQ(&manager.englishG2p().entries(), &first.entries());
}

TEST_F(LuxTtsManagerTest, ConcurrentInitializeAndCleanup) {
    cached();
    LuxTtsManager manager(models, "gpu");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Threads 0 and 1 initialize while thread 2 cleans up, eight rounds each, on one manager.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                // An exception that leaves a thread's function ends the whole process, so expected
                // errors are sorted out in here and counted.
                try {
                    if (t == 2) manager.cleanup();
                    else manager.initialize();
                    // The store may already be gone, hence the null test. The local pointer keeps
                    // the object alive during the look-up even if another thread cleans up
                    // meanwhile.
                    if (const auto store = manager.store()) (void)store->vocoder(282);
                } catch (const LuxTtsError& e) {
                    // A cleanup between initialize and the look-up leaves the store empty.
                    if (e.errorCase() != LuxTtsError::Case::notInitialized) ++failures;
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Which thread came last is open, so the manager may be in either state. This call makes it
    // ready, or does nothing if it is.
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_NO_THROW((void)manager.store()->tokenizer());
}

TEST(LuxTtsPauseMarksTest, ExtraPausesSpreadEvenlyOverTheText) {
    const struct {
        std::int64_t allowance;
        std::vector<double> marks;
    } cases[] = {
        {4, {0.125, 0.375, 0.625, 0.875}}, {1, {0.5}}, {0, {}}, {-1, {}},
    };
    // Each mark is the middle of one of n equal parts, (i + 0.5) / n: for 4 the first is 0.5 / 4 =
    // 0.125 and the last 3.5 / 4 = 0.875. Zero and negative allowances give no marks. These values
    // are exact in binary, so comparing doubles with == works here; a count such as 3 would need a
    // tolerance.
    for (const auto& c : cases) EXPECT_EQ(vocalith::luxtts::spreadPauseMarks(c.allowance), c.marks) << c.allowance;
}
