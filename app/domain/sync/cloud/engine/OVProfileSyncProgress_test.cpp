/*
 * Checks the progress reports of profile syncs and the tracker that holds the current report per
 * profile id. The report tests build reports by kind and compare their text and percentage,
 * driving the progress by hand. The tracker tests share a fixture that binds the test thread as
 * the main one and counts change notifications; these arrive only once the main run loop is
 * served, so a test calls drain() before it counts them.
 */
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

// The kinds, whether they hold a progress, and the text key they show (none for no text).
struct KindCase {
    uint64_t kind;
    bool transfer;
    const char* key;
};

TEST(OVProfileSyncProgressTest, EachKindShowsItsTextAndOnlyTransfersHoldAProgress) {
    const KindCase cases[] = {
        {0, false, nullptr},
        {1, false, "SyncProgressWaitingForDownloadOfProfileText"},
        {2, true, "SyncProgressDownloadingProfileTextFormat"},
        {3, false, "SyncProgressWaitingForUploadOfProfileText"},
        {4, true, "SyncProgressUploadingProfileTextFormat"},
        {5, false, "SyncProgressApplyingChangesText"},
        {6, true, "SyncProgressDownloadingFilesTextFormat"},
        {7, true, "SyncProgressUploadingFilesTextFormat"},
        {8, false, "SyncProgressSendingChangesText"},
        {9, false, nullptr},
        {10, false, nullptr},
        {11, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        auto report = OVProfileSyncProgress::normalProgressOfKind(c.kind);
        EXPECT_EQ(report->kind(), c.kind);
        EXPECT_EQ(report->progress() != nullptr, c.transfer);
        EXPECT_FALSE(report->error());
        if (c.key == nullptr) {
            EXPECT_EQ(report->infoString(), "");
            continue;
        }
        const std::string text = localizedText(c.key);
        // A lookup that gives back the key itself counts as a missing text. ASSERT ends the whole
        // test here, so the kinds after this one are not checked.
        ASSERT_NE(text, c.key) << "the text is missing from the table";
        if (c.transfer) {
            // The expected text is formatted with the report's own percentage, so the check does
            // not depend on how a number is written in the current language.
            EXPECT_EQ(report->infoString(), formatLocalized(text, {report->percentCompleted()}));
            EXPECT_NE(report->infoString().find("0"), std::string::npos);
        } else {
            EXPECT_EQ(report->infoString(), text);
        }
    }
}

TEST(OVProfileSyncProgressTest, ThePercentageFollowsTheDrivenProgress) {
    auto profile = OVProfileSyncProgress::normalProgressOfKind(OVProfileSyncProgress::kDownloadingProfile);
    const std::string none = profile->percentCompleted();
    EXPECT_NE(none.find('0'), std::string::npos);
    // The check for '0' alone would also pass for "100", so the full value is ruled out
    // separately.
    EXPECT_EQ(none.find("100"), std::string::npos);
    // One completed unit reaches 100 percent without a total being set, so a new report must start
    // with a total of one unit.
    profile->progress()->setCompletedUnitCount(1);
    EXPECT_NE(profile->percentCompleted().find("100"), std::string::npos);

    auto files = OVProfileSyncProgress::normalProgressOfKind(OVProfileSyncProgress::kDownloadingFiles);
    // 1 of 4 units gives 25 percent, which shows that the value is computed from both counts and
    // does not merely switch between 0 and 100.
    files->progress()->setTotalUnitCount(4);
    files->progress()->setCompletedUnitCount(1);
    EXPECT_NE(files->percentCompleted().find("25"), std::string::npos) << files->percentCompleted();
    EXPECT_NE(files->infoString().find(files->percentCompleted()), std::string::npos);

    // The constructor attaches no progress, unlike normalProgressOfKind for the same kind. The
    // result must equal the text captured in `none` before any unit was completed.
    OVProfileSyncProgress bare(OVProfileSyncProgress::kUploadingFiles);
    EXPECT_EQ(bare.percentCompleted(), none) << "without a progress the value is 0";
}

class OVProfileSyncProgressTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the test thread the main one, so drain() can serve the main queue here and
        // isMainThread() holds in the observer.
        fnd::RunLoop::main().bindCurrentThread();
        tracker = OVProfileSyncProgressTracker::create();
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            OVProfileSyncProgressTracker::kDidChangeNotification, tracker.get(), nullptr,
            [this](const fnd::Notification&) {
                // One call off the main thread turns the flag false for the rest of the test,
                // whatever the later calls do.
                announcedOnMain = announcedOnMain && fnd::isMainThread();
                ++announcements;
            });
    }
    // The observer captures the fixture, so it has to go before the fixture is destroyed.
    void TearDown() override { fnd::NotificationCenter::defaultCenter().removeObserver(token); }
    // Serves what the tracker queued on the main queue.
    void drain() {
        fnd::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<OVProfileSyncProgressTracker> tracker;
    fnd::NotificationObserverToken token;
    int announcements = 0;
    bool announcedOnMain = true;
};

TEST_F(OVProfileSyncProgressTrackerTest, ReportsAreReplacedAndAnnouncedLater) {
    EXPECT_FALSE(tracker->fetchProfileSyncProgressForProfileId("p1"));
    auto download = tracker->setProgressKind(OVProfileSyncProgress::kDownloadingProfile, "p1");
    EXPECT_EQ(announcements, 0) << "announced on a later turn of the main loop";
    drain();
    EXPECT_EQ(announcements, 1);
    // Compares shared pointers: the tracker must hand back the very report it returned from
    // setProgressKind, not an equal one.
    EXPECT_EQ(tracker->fetchProfileSyncProgressForProfileId("p1"), download);

    tracker->setFailedWithError(fnd::Error("OVCErrorDomain", 8, {}), "p1");
    auto failed = tracker->fetchProfileSyncProgressForProfileId("p1");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), OVProfileSyncProgress::kFailed);
    ASSERT_TRUE(failed->error());
    EXPECT_EQ(failed->error()->code, 8);
    EXPECT_EQ(failed->infoString(), "");
    EXPECT_FALSE(failed->progress());

    // The failure above has not been drained yet, so the next drain serves both changes: 1 from
    // before, 1 for the failure and 1 for the whole list make 3.
    tracker->setProgressKind(OVProfileSyncProgress::kIdle, std::vector<std::string>{"a", "b", "c"});
    drain();
    EXPECT_EQ(announcements, 3) << "one for the failure, one for the three profiles";
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_EQ(tracker->fetchProfileSyncProgressForProfileId(id)->kind(),
                  OVProfileSyncProgress::kIdle);
    }
    EXPECT_TRUE(announcedOnMain);
}

// The engine writes from its queue while the screen reads on the main thread.
TEST_F(OVProfileSyncProgressTrackerTest, WritesBesideReadsOfTheScreen) {
    std::thread writer([this] {
        for (int i = 0; i < 2000; ++i) {
            // Both loops walk the ids p0 to p6, so each report is replaced some 285 times while
            // the other thread may be fetching it.
            auto report = tracker->setProgressKind(OVProfileSyncProgress::kUploadingFiles,
                                                   "p" + std::to_string(i % 7));
            // The report is already in the tracker at this point, so the reader may be formatting
            // its text while the count changes.
            report->progress()->setCompletedUnitCount(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Null until the writer has first set this id, which is no failure.
        if (auto report = tracker->fetchProfileSyncProgressForProfileId("p" + std::to_string(i % 7))) {
            EXPECT_FALSE(report->infoString().empty());
        }
    }
    // Joined before the drain, so no write can queue an announcement after the queue was served.
    writer.join();
    drain();
    EXPECT_GT(announcements, 0);
}

}  // namespace
}  // namespace orv
