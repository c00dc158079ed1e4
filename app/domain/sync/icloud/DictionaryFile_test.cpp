/*
 * Exercises the dictionary container against real files in a temporary folder: opening, changing,
 * saving, reopening, and recovery from bad files and failed writes. Since changes and saves are
 * asynchronous, the tests wait for saves before they look at the disk, and one holds the save
 * queue with a gate to make the coalescing of saves repeatable.
 */
#include "app/domain/sync/icloud/DictionaryFile.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/sync/icloud/testing/ContainerFileTesting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/testing/Gate.h"

namespace orv {
namespace {

using testing::archivedRoot;
using testing::folderNames;
using testing::queuedEntry;
using testing::waitForSaves;

// Passes the fixture's task manager, so that opening a container does not fall back to the shared
// one.
class DictionaryFileTest : public testing::ContainerFileTest {
protected:
    std::shared_ptr<DictionaryFile> open(const std::string& name = ".profileInfos.plist") {
        return DictionaryFile::initWithPath(file(name).string(), tasks);
    }
};

TEST_F(DictionaryFileTest, NoContainerForAnEmptyPathOrAFolder) {
    std::filesystem::create_directories(file("Documents"));
    for (const std::string& path : {std::string(), file("Documents").string()}) {
        EXPECT_EQ(DictionaryFile::initWithPath(path, tasks), nullptr) << "path '" << path << "'";
    }
}

TEST_F(DictionaryFileTest, ChangesReachTheFileAsOneArchivedDictionary) {
    // The Documents folder does not exist yet, so this test also depends on the save creating it.
    auto infos = open("Documents/.profileInfos.plist");
    EXPECT_FALSE(infos->isFileExists());
    infos->setObject(fnd::Value("first"), "a");
    infos->setObject(queuedEntry(1), "entry");
    infos->addEntriesFromDictionary({{"b", fnd::Value(2)}, {"a", fnd::Value("replaced")}});
    infos->setObject(fnd::Value(3), "c");
    infos->removeObjectForKey("c");
    infos->removeObjectForKey("never there");
    // Needs no wait for the save, because the count runs after the changes queued before it. Left
    // are \"a\", \"entry\" and \"b\": \"a\" was overwritten, \"c\" was added and removed, and the
    // last removal had nothing to erase.
    EXPECT_EQ(infos->count(), 3u);
    waitForSaves(infos);

    fnd::ArchiveValue root = archivedRoot(file("Documents/.profileInfos.plist"));
    ASSERT_TRUE(root.isDictionary());
    auto entries = root.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["a"].value(), fnd::Value("replaced"));
    EXPECT_EQ(entries["b"].value(), fnd::Value(2));
    auto entry = entries["entry"].objectAs<Sync>();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEqual(*queuedEntry(1)));

    // A second container reads the file afresh, so these checks cover loading rather than the
    // first one's memory.
    auto reopened = open("Documents/.profileInfos.plist");
    EXPECT_EQ(reopened->count(), 3u);
    EXPECT_EQ(reopened->objectForKey("a").value(), fnd::Value("replaced"));
    EXPECT_TRUE(reopened->objectForKey("missing").isNone());
    // Saves replace the file whole: nothing but the file is left in its folder.
    EXPECT_EQ(folderNames(file("Documents")), std::vector<std::string>{".profileInfos.plist"});
}

TEST_F(DictionaryFileTest, RemoveAllObjectsLeavesAFileHoldingAnEmptyArchive) {
    auto infos = open();
    infos->setObject(fnd::Value(1), "a");
    waitForSaves(infos);
    infos->removeAllObjects();
    waitForSaves(infos);
    fnd::ArchiveValue root = archivedRoot(file(".profileInfos.plist"));
    // Checked on the archive itself, since a reopened container would also count 0 if the file
    // were missing.
    EXPECT_TRUE(root.isDictionary());
    EXPECT_EQ(root.count(), 0u);
    EXPECT_EQ(open()->count(), 0u);
}

TEST_F(DictionaryFileTest, AStoredValueDoesNotFollowLaterChangesOfTheCallersOwn) {
    auto infos = open();
    fnd::Value::Dictionary info{{"date", fnd::Value(1)}};
    fnd::Value::Array ids{fnd::Value("A")};
    fnd::ArchiveValue::Array objects{fnd::ArchiveValue(queuedEntry(1))};
    infos->setObject(fnd::Value(info), "info");
    infos->setObject(fnd::Value(ids), "ids");
    infos->setObject(fnd::ArchiveValue::array(objects), "objects");
    // These edits come after the values were handed over but possibly before the barriers apply
    // them, so the values must already be independent when setObject is called.
    info["date"] = fnd::Value(2);
    info["added"] = fnd::Value(true);
    ids.push_back(fnd::Value("B"));
    objects.push_back(fnd::ArchiveValue(queuedEntry(2)));

    EXPECT_EQ(infos->objectForKey("info").value(),
              fnd::Value(fnd::Value::Dictionary{{"date", fnd::Value(1)}}));
    EXPECT_EQ(infos->objectForKey("ids").value(), fnd::Value(fnd::Value::Array{fnd::Value("A")}));
    EXPECT_EQ(infos->objectForKey("objects").count(), 1u);
    waitForSaves(infos);
}

TEST_F(DictionaryFileTest, AChangeWhileASaveIsPendingRidesAlongAndALaterOneGetsItsOwnSave) {
    auto infos = open();
    fnd::testing::Gate saveQueueHeld;
    // Occupies the serial save queue, so the save scheduled by the first change cannot start until
    // the gate opens.
    infos->saveQueue()->async([&] { saveQueueHeld.wait(); });
    infos->setObject(fnd::Value(1), "a");
    infos->setObject(fnd::Value(2), "b");
    // Returns only once both changes are applied; without it the flag might be read before the
    // first barrier has raised it.
    infos->isolationQueue()->syncBarrier([] {});
    EXPECT_TRUE(infos->needsSave());
    saveQueueHeld.open();
    waitForSaves(infos);
    EXPECT_FALSE(infos->needsSave());
    // Both entries are in the file although only the first change scheduled a save.
    EXPECT_EQ(archivedRoot(file(".profileInfos.plist")).count(), 2u);

    // The flag was lowered by the finished save, so this change has to schedule another one.
    infos->setObject(fnd::Value(3), "c");
    waitForSaves(infos);
    EXPECT_EQ(archivedRoot(file(".profileInfos.plist")).count(), 3u);
}

TEST_F(DictionaryFileTest, AnUnreadableFileIsMovedAsideAndTheDictionaryStartsEmpty) {
    // Fixes the time used in the moved file's name: 1766059200 seconds after 1970 is 2025-12-18
    // 12:00:00 UTC, hence the suffix 20251218120000 expected below.
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'766'059'200.0));
    fnd::Clock::install(clock);
    auto overwrite = [&](const std::string& bytes) {
        std::ofstream out(file(".profileInfos.plist"), std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    // A well-formed archive with an array as its root: it unarchives without error and is refused
    // only by the root type check.
    auto arrayArchive = fnd::KeyedArchiver::archivedDataWithRootObject(
        fnd::Value(fnd::Value::Array{fnd::Value(1)}));
    const std::vector<std::string> damages = {
        "garbage",
        "",
        std::string(reinterpret_cast<const char*>(arrayArchive->bytes()), arrayArchive->length()),
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.size());
        // The previous round left a moved file and a newly saved one; both must go, as the check
        // below expects exactly one name.
        for (const auto& name : folderNames(folder.path())) {
            std::filesystem::remove(folder.path() / name);
        }
        overwrite(damage);
        testing::LogCapture log;
        auto infos = open();
        EXPECT_EQ(infos->count(), 0u);
        EXPECT_EQ(log.flagOf("DictionaryFile: Init with path"), kLogFlagError);
        EXPECT_EQ(folderNames(folder.path()),
                  std::vector<std::string>{".profileInfos.plist.unreadable-20251218120000"});
        infos->setObject(fnd::Value(1), "a");
        waitForSaves(infos);
        // After the move the original path is free again, and a new save there can be read back.
        EXPECT_EQ(open()->count(), 1u);
    }
    // The clock is global, so it is reset for the tests that follow.
    fnd::Clock::install(nullptr);
}

TEST_F(DictionaryFileTest, AFailedWriteIsLoggedAndTheContentsStayReadable) {
    { std::ofstream(file("Documents")) << "a file where the folder should be"; }
    // A regular file stands where the parent folder is needed, so the save fails at creating the
    // folder. Opening logs nothing, as a missing file is a normal start, so the error captured
    // comes from the save.
    testing::LogCapture log;
    auto infos = open("Documents/.profileInfos.plist");
    infos->setObject(fnd::Value("kept"), "a");
    waitForSaves(infos);
    EXPECT_EQ(log.flagOf("DictionaryFile: "), kLogFlagError);
    // A failed save does not roll back the change in memory.
    EXPECT_EQ(infos->objectForKey("a").value(), fnd::Value("kept"));
    EXPECT_FALSE(infos->isFileExists());
}

}  // namespace
}  // namespace orv
