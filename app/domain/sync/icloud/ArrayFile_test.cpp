#include "app/domain/sync/icloud/ArrayFile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/sync/icloud/ContainerFileSupport.h"
#include "app/domain/sync/icloud/testing/ContainerFileTesting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv {
namespace {

using testing::archivedRoot;
using testing::folderNames;
using testing::queuedEntry;
using testing::queuedEntryNumber;
using testing::queuedEntryNumbers;
using testing::waitForSaves;

class ArrayFileTest : public testing::ContainerFileTest {
protected:
    std::shared_ptr<ArrayFile> open(const std::string& name = "queuedItems.arch") {
        return ArrayFile::initWithPath(file(name).string(), tasks);
    }
    std::string bytesOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(ArrayFileTest, NoContainerForAnEmptyPathOrAFolder) {
    std::filesystem::create_directories(file("CloudData"));
    for (const std::string& path : {std::string(), file("CloudData").string()}) {
        EXPECT_EQ(ArrayFile::initWithPath(path, tasks), nullptr) << "path '" << path << "'";
    }
}

TEST_F(ArrayFileTest, StartsEmptyAndWritesNothingUntilTheFirstChange) {
    auto queue = open("CloudData/queuedItems.arch");
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->count(), 0u);
    EXPECT_FALSE(queue->isFileExists());
    EXPECT_FALSE(std::filesystem::exists(file("CloudData")));

    queue->addObject(queuedEntry(1));
    waitForSaves(queue);
    EXPECT_TRUE(queue->isFileExists());
    // The folder is made on demand; the archive holds the array.
    EXPECT_EQ(queuedEntryNumbers(archivedRoot(file("CloudData/queuedItems.arch")).elements()),
              std::vector<int>{1});
}

TEST_F(ArrayFileTest, SelectObjectsHandsOutTheWholeQueueUpTo110ElseTheFirst100) {
    struct Case {
        int count;
        size_t selected;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{110, 110}, Case{111, 100}, Case{250, 100}}) {
        auto queue = open("select-" + std::to_string(c.count));
        for (int i = 0; i < c.count; ++i) {
            queue->addObject(queuedEntry(i));
        }
        const auto selected = queuedEntryNumbers(queue->selectObjects());
        ASSERT_EQ(selected.size(), c.selected) << c.count << " elements";
        for (size_t i = 0; i < selected.size(); ++i) {
            EXPECT_EQ(selected[i], static_cast<int>(i)) << c.count << " elements";
        }
        waitForSaves(queue);
    }
}

TEST_F(ArrayFileTest, AnEqualElementIsReplacedInMemoryAndItsHandlerRunsAtOnceWithoutAWrite) {
    auto queue = open();
    queue->addObject(queuedEntry(1));
    queue->addObject(queuedEntry(2));
    waitForSaves(queue);
    const std::string archive = bytesOf(queue->path());
    const std::string log = bytesOf(queue->changeLogPath());

    // Equal by the entry's compared fields, told apart by its source.
    auto replacement = queuedEntry(2, "OTHER");
    std::atomic<int> calls{0};
    std::atomic<bool> insideTheChange{false};
    queue->addObjectNotContains(replacement, [&] {
        insideTheChange = queue->isolationQueue()->isCurrent();
        ++calls;
    });
    queue->isolationQueue()->syncBarrier([] {});
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(insideTheChange.load());
    waitForSaves(queue);
    EXPECT_EQ(bytesOf(queue->path()), archive);
    EXPECT_EQ(bytesOf(queue->changeLogPath()), log);

    auto held = queue->allObjects();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].object(), replacement);

    // The replacement goes out with the next save another change causes.
    queue->addObject(queuedEntry(3));
    waitForSaves(queue);
    auto reopened = open();
    auto read = reopened->allObjects();
    ASSERT_EQ(queuedEntryNumbers(read), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(read[1].objectAs<Sync>()->sourceID(), "OTHER");
}

// A handler that comes while a save is pending rides along with that save and runs once the
// save has written its change, never before.
TEST_F(ArrayFileTest, AHandlerWhileASaveIsPendingRunsAfterThatSaveHasWrittenItsChange) {
    auto queue = open();
    fnd::testing::Gate saveQueueHeld;
    queue->saveQueue()->async([&] { saveQueueHeld.wait(); });

    std::vector<std::vector<int>> seenOnDisk(3);
    std::atomic<int> calls{0};
    for (int i = 0; i < 3; ++i) {
        queue->addObjectNotContains(queuedEntry(i), [&, i] {
            seenOnDisk[i] = queuedEntryNumbers(open()->allObjects());
            ++calls;
        });
    }
    queue->isolationQueue()->syncBarrier([] {});
    EXPECT_TRUE(queue->needsSave());
    EXPECT_EQ(calls.load(), 0) << "a handler ran before its change was written";

    saveQueueHeld.open();
    waitForSaves(queue);
    EXPECT_EQ(calls.load(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seenOnDisk[i], (std::vector<int>{0, 1, 2})) << "handler " << i;
    }

    // An equal element while its first copy is still waiting for a save: the handler waits too.
    fnd::testing::Gate heldAgain;
    queue->saveQueue()->async([&] { heldAgain.wait(); });
    queue->addObject(queuedEntry(7));
    std::atomic<bool> equalHandled{false};
    queue->addObjectNotContains(queuedEntry(7, "OTHER"), [&] { equalHandled = true; });
    queue->isolationQueue()->syncBarrier([] {});
    EXPECT_FALSE(equalHandled.load());
    heldAgain.open();
    waitForSaves(queue);
    EXPECT_TRUE(equalHandled.load());
}

TEST_F(ArrayFileTest, NeedsSaveIsClearedBeforeTheSnapshotSoALaterChangeGetsItsOwnSave) {
    auto queue = open();
    fnd::testing::Gate saveQueueHeld;
    queue->saveQueue()->async([&] { saveQueueHeld.wait(); });
    queue->addObject(queuedEntry(1));
    queue->isolationQueue()->syncBarrier([] {});
    ASSERT_TRUE(queue->needsSave());

    // Hold the snapshot back: the save clears the flag and then waits for the isolation queue.
    fnd::testing::Gate snapshotHeld;
    queue->isolationQueue()->asyncBarrier([&] { snapshotHeld.wait(); });
    saveQueueHeld.open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queue->needsSave() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(queue->needsSave());

    std::atomic<bool> laterHandled{false};
    queue->addObjectNotContains(queuedEntry(2), [&] { laterHandled = true; });
    snapshotHeld.open();
    waitForSaves(queue);
    EXPECT_TRUE(laterHandled.load());
    EXPECT_FALSE(queue->needsSave());
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), (std::vector<int>{1, 2}));
}

TEST_F(ArrayFileTest, RemoveAllObjectsLeavesAFileHoldingAnEmptyArchive) {
    auto queue = open();
    for (int i = 0; i < 20; ++i) {
        queue->addObject(queuedEntry(i));
    }
    waitForSaves(queue);
    queue->removeAllObjects();
    waitForSaves(queue);
    ASSERT_TRUE(queue->isFileExists());
    fnd::ArchiveValue root = archivedRoot(queue->path());
    EXPECT_TRUE(root.isArray());
    EXPECT_EQ(root.count(), 0u);
    EXPECT_EQ(open()->count(), 0u);
}

TEST_F(ArrayFileTest, RemovalsFindEveryEqualElementWhateverItsForm) {
    auto queue = open();
    fnd::Value::Dictionary info{{"profile", fnd::Value("P1")}, {"count", fnd::Value(3)}};
    queue->addObject(queuedEntry(1));
    queue->addObject(fnd::Value(info));
    queue->addObject(queuedEntry(2));
    queue->addObject(queuedEntry(1, "OTHER"));  // equal to the first
    queue->addObject(fnd::Value("text"));
    queue->addObject(fnd::Value(3));

    queue->removeObject(queuedEntry(1, "THIRD"));
    // A number of another width and a dictionary made anew are equal by value.
    fnd::Value::Dictionary sameInfo{{"count", fnd::Value::integer(3)},
                                    {"profile", fnd::Value("P1")}};
    queue->removeObjectsInArray({fnd::Value(sameInfo), fnd::Value(3.0), fnd::Value("absent")});
    auto held = queue->allObjects();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(queuedEntryNumber(held[0]), 2);
    EXPECT_EQ(held[1].value(), fnd::Value("text"));

    waitForSaves(queue);
    auto reopened = open()->allObjects();
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(queuedEntryNumber(reopened[0]), 2);
    EXPECT_EQ(reopened[1].value(), fnd::Value("text"));
}

// Changes that pile up while the isolation queue is busy (a burst of journal entries behind a
// save's snapshot) run together, but exactly in the order they came in: a removal of all in the
// middle takes only what was added before it, and a re-added element is replaced where it
// stands. The same list comes back from the files.
TEST_F(ArrayFileTest, ChangesHeldUpBehindABusyQueueRunInTheOrderTheyCameIn) {
    auto queue = open();
    for (int i = 0; i < 3; ++i) {
        queue->addObject(queuedEntry(100 + i));
    }
    fnd::testing::Gate queueHeld;
    queue->isolationQueue()->asyncBarrier([&] { queueHeld.wait(); });

    std::vector<std::string> handled;
    std::mutex handledMutex;
    const auto note = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(handledMutex);
            handled.push_back(what);
        };
    };
    for (int i = 0; i < 10; ++i) {
        queue->addObject(queuedEntry(i));
    }
    queue->addObjectNotContains(queuedEntry(3, "AGAIN"), note("3 again"));
    queue->removeObject(queuedEntry(4));
    queue->removeAllObjects();
    for (int i = 10; i < 15; ++i) {
        queue->addObject(queuedEntry(i));
    }
    queue->removeObjectsInArray({queuedEntry(11), queuedEntry(3)});
    queue->addObjectNotContains(queuedEntry(12, "AGAIN"), note("12 again"));
    queue->addObjectNotContains(queuedEntry(3), note("3 new"));
    // Submitted from another thread while the first ones wait: they follow them.
    std::thread other([&] {
        queue->removeObject(queuedEntry(13));
        queue->addObject(queuedEntry(16));
    });
    other.join();

    queueHeld.open();
    const std::vector<int> expected{10, 12, 14, 3, 16};
    EXPECT_EQ(queuedEntryNumbers(queue->allObjects()), expected);
    waitForSaves(queue);
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), expected);
    std::lock_guard lock(handledMutex);
    std::sort(handled.begin(), handled.end());
    EXPECT_EQ(handled, (std::vector<std::string>{"12 again", "3 again", "3 new"}));
}

// Random changes against a plain list, reopening now and then: the change log, its replay and
// the whole writes that fold it must together always give back the list.
TEST_F(ArrayFileTest, ReopeningGivesBackTheArrayAfterAnyMixOfChanges) {
    std::mt19937 random(20261218);
    std::vector<int> expected;
    auto queue = open();
    int next = 0;
    for (int step = 0; step < 3000; ++step) {
        const int choice = static_cast<int>(random() % 100);
        if (choice < 55) {
            queue->addObject(queuedEntry(next));
            expected.push_back(next++);
        } else if (choice < 65 && !expected.empty()) {
            // Adds an entry already held (replaced) or a new one.
            const int number = random() % 2 ? expected[random() % expected.size()] : next++;
            queue->addObjectNotContains(queuedEntry(number, "AGAIN"), nullptr);
            if (std::find(expected.begin(), expected.end(), number) == expected.end()) {
                expected.push_back(number);
            }
        } else if (choice < 80 && !expected.empty()) {
            const int number = expected[random() % expected.size()];
            queue->removeObject(queuedEntry(number));
            std::erase(expected, number);
        } else if (choice < 95) {
            // A batch from the front, as the dispatcher takes it.
            auto batch = queue->selectObjects();
            batch.resize(std::min<size_t>(batch.size(), random() % 30));
            for (const auto& value : batch) {
                std::erase(expected, queuedEntryNumber(value));
            }
            queue->removeObjectsInArray(batch);
        } else if (choice < 96) {
            queue->removeAllObjects();
            expected.clear();
        } else {
            waitForSaves(queue);
            queue = open();
            ASSERT_EQ(queuedEntryNumbers(queue->allObjects()), expected) << "step " << step;
        }
    }
    waitForSaves(queue);
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), expected);
}

// A crash after the new archive was renamed into place and before its log was: the log left
// behind belongs to the earlier archive, whose changes the new one holds already. Here the new
// archive holds as many elements as the old one, so the old log's changes would even fit it.
TEST_F(ArrayFileTest, ALogLeftFromBeforeTheLastWholeWriteIsPassedOver) {
    auto queue = open();
    const auto logPath = file("queuedItems.arch.log");
    // Entries until the log holds some of them beside the archive.
    for (int number = 0; number < 30 || bytesOf(logPath).size() < 200; ++number) {
        queue->addObject(queuedEntry(number));
        waitForSaves(queue);
    }
    const std::string oldLog = bytesOf(logPath);
    const size_t archived = archivedRoot(queue->path()).count();

    // One save takes every change below and writes the whole array anew.
    fnd::testing::Gate saveQueueHeld;
    queue->saveQueue()->async([&] { saveQueueHeld.wait(); });
    queue->removeAllObjects();
    std::vector<int> expected;
    for (size_t i = 0; i < archived; ++i) {
        queue->addObject(queuedEntry(1000 + static_cast<int>(i)));
        expected.push_back(1000 + static_cast<int>(i));
    }
    saveQueueHeld.open();
    waitForSaves(queue);
    ASSERT_EQ(archivedRoot(queue->path()).count(), archived);
    {
        std::ofstream out(logPath, std::ios::binary | std::ios::trunc);
        out << oldLog;
    }

    testing::LogCapture log;
    auto reopened = open();
    EXPECT_EQ(queuedEntryNumbers(reopened->allObjects()), expected);
    EXPECT_FALSE(log.contains("unreadable"));
    reopened->addObject(queuedEntry(2000));
    waitForSaves(reopened);
    expected.push_back(2000);
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), expected);
}

TEST_F(ArrayFileTest, AChangeTornAtTheEndOfTheLogIsDroppedAndTheRestKept) {
    auto queue = open();
    const auto logPath = file("queuedItems.arch.log");
    // Adds entries until the last one went out as a record of the log (not a whole write).
    std::vector<int> kept;
    for (int number = 0;; ++number) {
        const auto before =
            std::filesystem::exists(logPath) ? std::filesystem::file_size(logPath) : 0;
        queue->addObject(queuedEntry(number));
        waitForSaves(queue);
        if (number >= 30 && std::filesystem::file_size(logPath) > before) {
            break;
        }
        kept.push_back(number);
    }
    queue.reset();
    // Cut the last record in the middle, as a crash during its write would.
    std::filesystem::resize_file(logPath, std::filesystem::file_size(logPath) - 5);

    testing::LogCapture log;
    auto reopened = open();
    EXPECT_EQ(queuedEntryNumbers(reopened->allObjects()), kept);
    EXPECT_FALSE(log.contains("unreadable"));
    reopened->addObject(queuedEntry(31));
    waitForSaves(reopened);
    auto expected = kept;
    expected.push_back(31);
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), expected);
}

// Adds left unflushed are in the file once their saves end: opened again, the list holds
// them all. A system crash keeps a front part of the log: the list then holds the adds of that
// part, in order, and goes on from there; a torn add is dropped, never read half.
TEST_F(ArrayFileTest, AddsLeftUnflushedAreReadBackAndACrashKeepsTheFrontOfThem) {
    const auto logPath = file("queuedItems.arch.log");
    std::vector<std::uintmax_t> logSizes;  // the log before each add
    const int adds = ArrayFile::kUnflushedRemovalSaves + 4;
    {
        auto list = open();
        list->setFlushesAddsLazily(true);
        // A long list written whole first, so the adds below go to the log.
        for (int number = 1000; number < 1200; ++number) {
            list->addObject(queuedEntry(number));
        }
        waitForSaves(list);
        for (int number = 0; number < adds; ++number) {
            logSizes.push_back(std::filesystem::file_size(logPath));
            list->addObject(queuedEntry(number));
            waitForSaves(list);
        }
        logSizes.push_back(std::filesystem::file_size(logPath));
        for (size_t i = 1; i < logSizes.size(); ++i) {
            ASSERT_GT(logSizes[i], logSizes[i - 1]) << "add " << i;
        }
    }
    const auto firstAdds = [](int count) {
        std::vector<int> numbers;
        for (int number = 1000; number < 1200; ++number) {
            numbers.push_back(number);
        }
        for (int number = 0; number < count; ++number) {
            numbers.push_back(number);
        }
        return numbers;
    };
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), firstAdds(adds));

    const std::string archive = bytesOf(file("queuedItems.arch"));
    const std::string whole = bytesOf(logPath);
    struct Cut {
        const char* what;
        std::uintmax_t size;
        int kept;  // adds in the kept log
    };
    const std::vector<Cut> cuts = {
        {"before the first add", logSizes[0], 0},
        {"inside the first add", logSizes[0] + 7, 0},
        {"after the fifth add", logSizes[5], 5},
        {"inside the sixth add", logSizes[5] + 11, 5},
        {"before the last add", logSizes[adds - 1], adds - 1},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        std::ofstream(file("queuedItems.arch"), std::ios::binary | std::ios::trunc) << archive;
        std::ofstream(logPath, std::ios::binary | std::ios::trunc)
            << whole.substr(0, static_cast<size_t>(cut.size));
        auto reopened = open();
        EXPECT_EQ(queuedEntryNumbers(reopened->allObjects()), firstAdds(cut.kept));
        reopened->setFlushesAddsLazily(true);
        reopened->addObject(queuedEntry(2000));
        waitForSaves(reopened);
        reopened.reset();
        auto expected = firstAdds(cut.kept);
        expected.push_back(2000);
        EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), expected);
    }
}

// A queue that leaves its removals unflushed: each removal is in the log for any reader at
// once, and a system crash that loses the log's unflushed end (cut between or inside those
// removals) brings back only elements removed after the last flushed change, the older
// removals and every added element kept.
TEST_F(ArrayFileTest, RemovalsLeftUnflushedAreReadBackAndACrashOnlyBringsThemBack) {
    const auto logPath = file("queuedItems.arch.log");
    std::vector<int> added;
    std::vector<std::uintmax_t> logSizes;  // the log before each removal
    {
        auto queue = open();
        queue->setFlushesRemovalsLazily(true);
        for (int number = 0; number < 60; ++number) {
            added.push_back(number);
            queue->addObject(queuedEntry(number));
        }
        waitForSaves(queue);
        // Enough removals to pass the number left unflushed in a row, each its own save.
        for (int number = 0; number < ArrayFile::kUnflushedRemovalSaves + 4; ++number) {
            logSizes.push_back(std::filesystem::file_size(logPath));
            queue->removeObject(queuedEntry(number));
            waitForSaves(queue);
        }
        logSizes.push_back(std::filesystem::file_size(logPath));
        // Removals grow the log and never make a whole write of it here.
        for (size_t i = 1; i < logSizes.size(); ++i) {
            ASSERT_GT(logSizes[i], logSizes[i - 1]) << "removal " << i;
        }
    }
    const std::string archive = bytesOf(file("queuedItems.arch"));
    const std::string whole = bytesOf(logPath);
    const int removals = static_cast<int>(logSizes.size()) - 1;
    const auto remainingAfter = [&](int removed) {
        return std::vector<int>(added.begin() + removed, added.end());
    };
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), remainingAfter(removals));

    struct Cut {
        const char* what;
        std::uintmax_t size;
        int removedBack;  // removals in the kept log
    };
    const std::vector<Cut> cuts = {
        {"before the first removal", logSizes[0], 0},
        {"inside the first removal", logSizes[0] + 5, 0},
        {"after the third removal", logSizes[3], 3},
        {"inside the fourth removal", logSizes[3] + 9, 3},
        {"before the last removal", logSizes[removals - 1], removals - 1},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        std::ofstream(file("queuedItems.arch"), std::ios::binary | std::ios::trunc) << archive;
        std::ofstream(logPath, std::ios::binary | std::ios::trunc)
            << whole.substr(0, static_cast<size_t>(cut.size));
        auto reopened = open();
        EXPECT_EQ(queuedEntryNumbers(reopened->allObjects()), remainingAfter(cut.removedBack));
        // The queue goes on from there: its next change is kept.
        reopened->setFlushesRemovalsLazily(true);
        reopened->removeObject(queuedEntry(59));
        waitForSaves(reopened);
        reopened.reset();
        auto expected = remainingAfter(cut.removedBack);
        expected.pop_back();
        EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), expected);
    }
}

// Damage anywhere in the log: opening never reads past a record, and what it keeps is the
// archive followed by the changes before the first damaged one.
TEST_F(ArrayFileTest, RandomDamageToTheLogKeepsTheArchiveAndTheChangesBeforeIt) {
    auto queue = open();
    const auto logPath = file("queuedItems.arch.log");
    for (int number = 0; number < 20 || bytesOf(logPath).size() < 2000; ++number) {
        queue->addObject(queuedEntry(number));
        waitForSaves(queue);
    }
    const auto all = queuedEntryNumbers(queue->allObjects());
    queue.reset();
    const size_t archived = archivedRoot(file("queuedItems.arch")).count();
    const std::string log = bytesOf(logPath);
    const std::string archive = bytesOf(file("queuedItems.arch"));

    std::mt19937 random(99);
    for (int trial = 0; trial < 300; ++trial) {
        std::string damaged = log;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int flip = 0; flip < flips; ++flip) {
            damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        }
        if (trial % 7 == 0) {
            damaged.resize(random() % damaged.size());
        }
        for (const auto& name : folderNames(folder.path())) {
            std::filesystem::remove(folder.path() / name);
        }
        std::ofstream(file("queuedItems.arch"), std::ios::binary) << archive;
        std::ofstream(logPath, std::ios::binary) << damaged;

        auto numbers = queuedEntryNumbers(open()->allObjects());
        ASSERT_GE(numbers.size(), archived) << "trial " << trial;
        ASSERT_LE(numbers.size(), all.size()) << "trial " << trial;
        EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), all.begin())) << "trial " << trial;
    }
}

TEST_F(ArrayFileTest, AnUnreadableFileIsMovedAsideAndTheQueueStartsWithoutIt) {
    auto clock =
        std::make_shared<fnd::ManualClock>(fnd::Date(1'766'059'200.0));  // 2025-12-18 12:00:00 UTC
    fnd::Clock::install(clock);
    struct Case {
        const char* name;
        // Damages the files of a queue holding entries 0 to 9.
        std::function<void(const std::filesystem::path& archive, const std::filesystem::path& log)>
            damage;
        std::vector<std::string> movedAside;
        // Whether what the archive held is kept (the log's changes are lost with the log).
        bool archiveKept;
    };
    auto overwrite = [](const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    const std::vector<Case> cases = {
        {"archive of garbage",
         [&](auto& archive, auto&) { overwrite(archive, "not an archive at all"); },
         {"q.unreadable-20251218120000", "q.log.unreadable-20251218120000"},
         false},
        {"archive whose root is a dictionary",
         [&](auto& archive, auto&) {
             auto bytes = fnd::KeyedArchiver::archivedDataWithRootObject(
                 fnd::Value(fnd::Value::Dictionary{{"a", fnd::Value(1)}}));
             overwrite(archive,
                       std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()));
         },
         {"q.unreadable-20251218120000", "q.log.unreadable-20251218120000"},
         false},
        {"empty archive file",
         [&](auto& archive, auto&) { overwrite(archive, ""); },
         {"q.unreadable-20251218120000", "q.log.unreadable-20251218120000"},
         false},
        {"log of another format",
         [&](auto&, auto& log) { overwrite(log, "something else\n"); },
         {"q.log.unreadable-20251218120000"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path() / "case");
        std::filesystem::create_directories(folder.path() / "case");
        const auto archive = folder.path() / "case" / "q";
        {
            auto queue = ArrayFile::initWithPath(archive.string(), tasks);
            for (int i = 0; i < 10; ++i) {
                queue->addObject(queuedEntry(i));
            }
            waitForSaves(queue);
        }
        std::vector<int> kept;
        if (c.archiveKept) {
            kept = queuedEntryNumbers(archivedRoot(archive).elements());
        }
        c.damage(archive, archive.string() + ".log");

        testing::LogCapture log;
        auto queue = ArrayFile::initWithPath(archive.string(), tasks);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queuedEntryNumbers(queue->allObjects()), kept);
        EXPECT_EQ(log.flagOf("ArrayFile: Moved the unreadable"), kLogFlagError);
        auto names = folderNames(folder.path() / "case");
        for (const auto& aside : c.movedAside) {
            EXPECT_NE(std::find(names.begin(), names.end(), aside), names.end()) << aside;
        }
        // The next save starts the files over beside what was moved aside.
        queue->addObject(queuedEntry(50));
        waitForSaves(queue);
        auto expected = kept;
        expected.push_back(50);
        EXPECT_EQ(
            queuedEntryNumbers(ArrayFile::initWithPath(archive.string(), tasks)->allObjects()),
            expected);
    }
    fnd::Clock::install(nullptr);
}

TEST_F(ArrayFileTest, AFailedWriteIsLoggedKeepsTheQueueInMemoryAndNeverCallsItsHandler) {
    // The folder cannot be made: a file stands where it should be.
    { std::ofstream(file("CloudData")) << "a file"; }
    testing::LogCapture log;
    auto queue = ArrayFile::initWithPath(file("CloudData/queuedItems.arch").string(), tasks);
    std::atomic<int> calls{0};
    queue->addObjectNotContains(queuedEntry(1), [&] { ++calls; });
    waitForSaves(queue);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(log.flagOf("ArrayFile: "), kLogFlagError);
    EXPECT_EQ(queuedEntryNumbers(queue->allObjects()), std::vector<int>{1});
    // An equal element now waits for a save too, since the first copy never reached the disk.
    queue->addObjectNotContains(queuedEntry(1), [&] { ++calls; });
    waitForSaves(queue);
    EXPECT_EQ(calls.load(), 0);

    // Once the folder can be made, the next change writes everything held.
    std::filesystem::remove(file("CloudData"));
    queue->addObjectNotContains(queuedEntry(2), [&] { ++calls; });
    waitForSaves(queue);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(queuedEntryNumbers(queue->allObjects()), (std::vector<int>{1, 2}));
    EXPECT_EQ(queuedEntryNumbers(
                  ArrayFile::initWithPath(file("CloudData/queuedItems.arch").string(), tasks)
                      ->allObjects()),
              (std::vector<int>{1, 2}));
}

TEST_F(ArrayFileTest, ASaveRunsInsideANamedBackgroundTask) {
    auto queue = open();
    fnd::testing::Gate saveQueueHeld;
    queue->saveQueue()->async([&] { saveQueueHeld.wait(); });
    queue->addObject(queuedEntry(1));
    queue->isolationQueue()->syncBarrier([] {});
    EXPECT_TRUE(tasks->isActive());
    EXPECT_EQ(systemTasks.runningTasks().size(), 1u);
    saveQueueHeld.open();
    waitForSaves(queue);
    EXPECT_FALSE(tasks->isActive());
    EXPECT_TRUE(systemTasks.runningTasks().empty());

    // When the allowance runs out the save still happens, and the manager is not ended twice.
    fnd::testing::Gate heldAgain;
    queue->saveQueue()->async([&] { heldAgain.wait(); });
    queue->addObject(queuedEntry(2));
    queue->isolationQueue()->syncBarrier([] {});
    systemTasks.expireRunningTasks();
    fnd::testing::drainMainQueue();
    heldAgain.open();
    waitForSaves(queue);
    EXPECT_EQ(queuedEntryNumbers(open()->allObjects()), (std::vector<int>{1, 2}));
    EXPECT_EQ(tasks->managedTask(), ui::kBackgroundTaskInvalid);
}

TEST_F(ArrayFileTest, WritersAndReadersOnManyThreadsLoseNothing) {
    auto queue = open();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::atomic<int> handled{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const int number = t * kPerThread + i;
                queue->addObjectNotContains(queuedEntry(number), [&] { ++handled; });
                if (i % 3 == 0) {
                    queue->removeObject(queuedEntry(number));
                }
                if (i % 50 == 0) {
                    EXPECT_LE(queue->selectObjects().size(), ArrayFile::kSelectWholeLimit);
                    (void)queue->count();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    waitForSaves(queue);
    EXPECT_EQ(handled.load(), kThreads * kPerThread);
    std::set<int> expected;
    for (int number = 0; number < kThreads * kPerThread; ++number) {
        if ((number % kPerThread) % 3 != 0) {
            expected.insert(number);
        }
    }
    auto numbers = queuedEntryNumbers(open()->allObjects());
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()), expected);
    EXPECT_EQ(numbers.size(), expected.size());
}

// The child's side of the crash test: adds entries until it is killed, printing each number
// once it is stored. Entries whose number ends in 3 are removed again 50 entries later.
// Without ORV_ARRAY_FILE_LAZY each entry is stored when its handler ran (a flushed save);
// with it the list flushes its adds and removals lazily, as the announced record ids do, and
// entries and removals are printed once the saves that carry them ended.
TEST(ArrayFileChild, DISABLED_AddsEntriesUntilKilled) {
    registerModelClasses();
    ui::BackgroundTasks systemTasks;
    auto tasks = BackgroundTaskManager::create(systemTasks);
    const std::string path = fnd::testing::childEnvironment("ORV_ARRAY_FILE_PATH");
    const int first = std::stoi(fnd::testing::childEnvironment("ORV_ARRAY_FILE_FIRST"));
    const bool lazy = !fnd::testing::childEnvironment("ORV_ARRAY_FILE_LAZY").empty();
    ASSERT_FALSE(path.empty());
    auto queue = ArrayFile::initWithPath(path, tasks);
    ASSERT_NE(queue, nullptr);
    queue->setFlushesAddsLazily(lazy);
    queue->setFlushesRemovalsLazily(lazy);
    const auto print = [](const std::string& line) {
        [[maybe_unused]] ssize_t written = ::write(1, line.data(), line.size());
    };
    std::string saved;  // the lines of the lazy saves under way
    for (int number = first;; ++number) {
        if (lazy) {
            queue->addObjectNotContains(queuedEntry(number), nullptr);
            saved += "stored " + std::to_string(number) + "\n";
        } else {
            queue->addObjectNotContains(queuedEntry(number), [number, print] {
                print("stored " + std::to_string(number) + "\n");
            });
        }
        if (number - 50 >= first && (number - 50) % 10 == 3) {
            queue->removeObject(queuedEntry(number - 50));
            saved += "removed " + std::to_string(number - 50) + "\n";
        }
        if (lazy && number % 4 == 0) {
            waitForSaves(queue);
            print(saved);
            saved.clear();
        }
        if (number % 64 == 0) {
            // Lets saves keep pace, so that the kill lands in every phase of a save.
            waitForSaves(queue);
        }
    }
}

// A process killed at any point of its saves keeps every entry it stored, whether its saves
// are flushed or (the announced record ids) left for the system to write: a kill loses nothing
// that was written. A removal whose save ended stays removed.
TEST_F(ArrayFileTest, EveryEntryWhoseHandlerRanSurvivesAKillAtAnyPoint) {
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "flushed lazily" : "flushed");
        const auto path = file(lazy ? "Lazy/privateSyncRecordIDs.plist" : "CloudData/queuedItems.arch");
        std::mt19937 random(7);
        std::set<int> stored;
        std::set<int> removable;
        std::set<int> removed;
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int first = round * 100'000;
            std::vector<std::string> environment = {
                "ORV_ARRAY_FILE_PATH=" + path.string(),
                "ORV_ARRAY_FILE_FIRST=" + std::to_string(first)};
            if (lazy) {
                environment.push_back("ORV_ARRAY_FILE_LAZY=1");
            }
            auto child = fnd::testing::startPipedProgram(
                "/proc/self/exe",
                {"--gtest_filter=ArrayFileChild.DISABLED_AddsEntriesUntilKilled",
                 "--gtest_also_run_disabled_tests"},
                environment);
            ASSERT_GT(child.pid, 0);
            ::close(child.input);
            fnd::testing::PipedLines lines(child.output);
            const int killAfter = 1 + static_cast<int>(random() % 1500);
            int seen = 0;
            auto note = [&](const std::string& line) {
                if (line.rfind("stored ", 0) == 0) {
                    const int number = std::stoi(line.substr(7));
                    stored.insert(number);
                    if (number % 10 == 3) {
                        removable.insert(number);
                    }
                    ++seen;
                } else if (line.rfind("removed ", 0) == 0) {
                    removed.insert(std::stoi(line.substr(8)));
                }
            };
            while (seen < killAfter) {
                auto line = lines.next(10.0);
                if (!line) {
                    break;
                }
                note(*line);
            }
            ASSERT_GE(seen, killAfter) << "the child stopped early";
            ::kill(child.pid, SIGKILL);
            // Lines already printed were handled before the kill.
            while (auto line = lines.next(10.0)) {
                note(*line);
            }
            int status = 0;
            ::waitpid(child.pid, &status, 0);
            ::close(child.output);
            EXPECT_TRUE(WIFSIGNALED(status));

            testing::LogCapture log;
            auto reopened = ArrayFile::initWithPath(path.string(), tasks);
            ASSERT_NE(reopened, nullptr);
            auto numbers = queuedEntryNumbers(reopened->allObjects());
            std::set<int> held(numbers.begin(), numbers.end());
            EXPECT_EQ(held.size(), numbers.size()) << "an entry is held twice";
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
            for (int number : stored) {
                if (removable.count(number) == 0) {
                    EXPECT_EQ(held.count(number), 1u) << "entry " << number << " was lost";
                }
            }
            for (int number : removed) {
                EXPECT_EQ(held.count(number), 0u) << "entry " << number << " came back";
            }
            EXPECT_FALSE(log.contains("unreadable")) << "the files were damaged";
            for (const auto& name : folderNames(path.parent_path())) {
                EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;
            }
        }
        if (lazy) {
            EXPECT_FALSE(removed.empty()) << "no removal was seen saved";
        }
    }
}

}  // namespace
}  // namespace orv
