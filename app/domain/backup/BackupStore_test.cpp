#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFlows.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/domain/backup/OVBackupProfileInfo.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/foundation/mapping/OVAlertModel.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VolumeCapacity.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::BackupProfileTest;
using testing::databaseRows;
using testing::executeSQL;
using testing::folderHashes;
using testing::readBytes;
using testing::writeBytes;

class BackupStoreTest : public BackupProfileTest {
protected:
    void SetUp() override {
        BackupProfileTest::SetUp();
        observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
            Backuper::kBackupListChangedNotification, [this](const auto&) { ++posted_; });
    }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        fnd::NotificationCenter::defaultCenter().removeObserver(observer_);
        fnd::VolumeCapacity::setSource({});
        BackupFaultPoints::setHandler({});
        Backuper::setProfileList(nullptr);
        BackupProfileTest::TearDown();
    }

    Backuper& store() { return Backuper::sharedBackuper(); }

    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        const auto list = store().getBackupFileInfoList();
        EXPECT_TRUE(list.has_value());
        for (const auto& item : list.value_or(std::vector<std::shared_ptr<BackupFileInfo>>{})) {
            names.push_back(item->fileName());
        }
        return names;
    }

    // The notifications the store posted since the last call.
    int takePosted() {
        fnd::RunLoop::main().runUntilIdle();
        return std::exchange(posted_, 0);
    }

    // A user backup at the clock's time, renamed to `name` in Documents.
    fs::path backupNamed(const std::string& name, bool automatic) {
        const std::vector<std::string> before = storedBackups();
        OVProfileBackuper backuper;
        const bool made = automatic ? backuper.createAutoBackup(profile_)
                                    : backuper.createUserBackup(profile_);
        EXPECT_TRUE(made);
        fs::path newest;
        for (const std::string& file : storedBackups()) {
            if (std::find(before.begin(), before.end(), file) == before.end()) {
                newest = documents() / file;
            }
        }
        const fs::path target = documents() / name;
        fs::rename(newest, target);
        return target;
    }

    size_t automaticCount() {
        size_t count = 0;
        const auto list = store().getBackupFileInfoList();
        EXPECT_TRUE(list.has_value());
        for (const auto& item : list.value_or(std::vector<std::shared_ptr<BackupFileInfo>>{})) {
            count += item->autoCreated() ? 1 : 0;
        }
        return count;
    }

    fnd::NotificationObserverToken observer_;
    int posted_ = 0;
};

// MARK: - Listing

TEST_F(BackupStoreTest, ListingShowsReadableBackupsNewestFirstAndNeverDeletesAFile) {
    fnd::testing::DateEnvironment dates("Europe/Berlin", "en_US", fnd::testing::utc(2024, 5, 3, 10));
    const fs::path older = backupNamed("older.back", false);
    dates.setNow(fnd::testing::utc(2024, 5, 3, 11));
    const fs::path newer = backupNamed("newer.bak", true);
    // A container without an info entry: a well-formed backup that describes no profile.
    {
        auto bare = OVBackupFile::backupFileForWritingToURL(documents() / "bare.back");
        ASSERT_TRUE(bare);
        ASSERT_TRUE(bare->writeEntryWithData(fnd::Data::fromString("x"), "/.K/database.sql"));
        bare->closeFile();
    }
    struct Stray {
        const char* name;
        std::string bytes;
    };
    const std::vector<Stray> strays = {
        {"corrupt.back", "not a container"},
        {"cut.back", readBytes(older).substr(0, 200)},
        {"upper.BACK", readBytes(older)},
        {".hidden.back", readBytes(older)},
        {"other.txt", readBytes(older)},
    };
    for (const Stray& stray : strays) {
        writeBytes(documents() / stray.name, stray.bytes);
    }
    // A folder named like a backup is passed over (a backup inside it too); a link to a backup
    // is listed as the backup it leads to.
    fs::create_directories(documents() / "folder.back");
    fs::copy_file(older, documents() / "folder.back" / "inner.back");
    fs::create_symlink(older, documents() / "link.back");
    std::vector<std::string> names = listedNames();
    // The link and its target carry one date: their order is the folder's.
    ASSERT_EQ(names.size(), 3u);
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"newer.bak", "link.back", "older.back"}));
    fs::remove(documents() / "link.back");
    const auto listed = store().getBackupFileInfoList();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    for (const auto& item : *listed) {
        EXPECT_EQ(static_cast<uintmax_t>(item->fileSize()), fs::file_size(item->filePath()))
            << item->fileName();
    }
    // A file that fails its check may be a good backup read at a bad moment: it stays.
    for (const Stray& stray : strays) {
        EXPECT_EQ(readBytes(documents() / stray.name), stray.bytes) << stray.name;
    }
    EXPECT_TRUE(fs::exists(documents() / "bare.back"));
    // The upper-case file is still a backup for a caller that names it.
    const auto checked = Backuper::checkFileForBackup(documents() / "upper.BACK");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->accountName(), "Home Budget");
    EXPECT_EQ(Backuper::checkFileForBackup(documents() / "bare.back"), nullptr);
    EXPECT_EQ(Backuper::checkFileForBackup(documents() / "corrupt.back"), nullptr);
}

TEST_F(BackupStoreTest, ABackupOfANewerFormatIsSkippedNotDeleted) {
    const fs::path good = backupNamed("good.back", false);
    // The same backup whose info says format version 2.
    auto source = OVBackupFile::backupFileForReadingFromURL(good);
    ASSERT_TRUE(source);
    auto info = fnd::PropertyList::read(*source->readDataOfEntry(source->entries().front()));
    ASSERT_TRUE(info.ok());
    fnd::Value changed = info.value();
    (*changed.dictionary())["backupVersion"] = 2;
    const fs::path newer = documents() / "newer.back";
    {
        auto out = OVBackupFile::backupFileForWritingToURL(newer);
        ASSERT_TRUE(out->writeEntryWithData(fnd::PropertyList::write(changed).value(), "info.plist"));
        for (size_t i = 1; i < source->entries().size(); ++i) {
            ASSERT_TRUE(out->writeEntryWithData(*source->readDataOfEntry(source->entries()[i]),
                                                source->entries()[i].path()));
        }
        out->closeFile();
    }
    const std::string bytes = readBytes(newer);
    listedNames();
    EXPECT_EQ(readBytes(newer), bytes);
}

TEST_F(BackupStoreTest, AnUnreadableStorageFolderListsNothingAndEveryDailyRequestTriesAgain) {
    EXPECT_EQ(Backuper::lastBackup(), nullptr);
    std::shared_ptr<BackupFileInfo> info = std::make_shared<BackupFileInfo>();
    EXPECT_TRUE(store().getLastBackupFileInfo(&info, profile_));
    EXPECT_EQ(info, nullptr);
    EXPECT_FALSE(AppWideSettings::lastBackupDate(profile_->primaryKey()).has_value());
    EXPECT_FALSE(store().getLastBackupFileInfo(&info, nullptr));

    // The storage folder cannot be had: a file lies where it should be.
    const fs::path aside = root() / "documents-aside";
    fs::rename(documents(), aside);
    writeBytes(documents(), "not a folder");
    EXPECT_FALSE(store().getBackupFileInfoList().has_value());
    EXPECT_EQ(store().lastBackupForProfile(profile_), nullptr);
    EXPECT_FALSE(store().getLastBackupDateForProfile(profile_).has_value());
    fs::remove(documents());
    fs::rename(aside, documents());
}

// MARK: - The daily backup

TEST_F(BackupStoreTest, TheDailyBackupCountsAnyBackupOfTodayAndWaitsOutALaterDay) {
    using fnd::testing::atOffset;
    // Berlin in May: two hours east of GMT.
    fnd::testing::DateEnvironment dates("Europe/Berlin", "en_US", atOffset(2, 2024, 5, 3, 23, 59));
    ASSERT_TRUE(store().createBackupIfNeed(profile_));
    EXPECT_EQ(storedBackups().size(), 1u);
    // The same day: nothing new, and the found date is kept as the last-backup date.
    ASSERT_TRUE(store().createBackupIfNeed(profile_));
    EXPECT_EQ(storedBackups().size(), 1u);
    EXPECT_EQ(AppWideSettings::lastBackupDate(profile_->primaryKey()),
              std::optional<fnd::Date>(atOffset(2, 2024, 5, 3, 23, 59)));
    // Two minutes later it is another day.
    dates.setNow(atOffset(2, 2024, 5, 4, 0, 1));
    ASSERT_TRUE(store().createBackupIfNeed(profile_));
    EXPECT_EQ(storedBackups().size(), 2u);
    // A user backup counts as today's too.
    dates.setNow(atOffset(2, 2024, 5, 5, 9));
    ASSERT_TRUE(OVProfileBackuper().createUserBackup(profile_));
    ASSERT_TRUE(store().createBackupIfNeed(profile_));
    EXPECT_EQ(storedBackups().size(), 3u);
    // The clock set back: the newest backup lies in a later day, so none until that day.
    dates.setNow(atOffset(2, 2024, 5, 2, 12));
    ASSERT_TRUE(store().createBackupIfNeed(profile_));
    EXPECT_EQ(storedBackups().size(), 3u);
}

// MARK: - Pruning

TEST_F(BackupStoreTest, PruningKeepsUserBackupsAndTheNewestAutomaticOnes) {
    fnd::testing::DateEnvironment dates("UTC", "en_US", fnd::testing::utc(2024, 5, 1));
    struct Case {
        int automatic;
        int user;
        bool newBackupFollows;
        size_t automaticLeft;
    };
    const std::vector<Case> cases = {{3, 10, false, 3}, {7, 0, false, 5}, {7, 0, true, 4}};
    for (const Case& c : cases) {
        for (const auto& name : storedBackups()) {
            fs::remove(documents() / name);
        }
        std::vector<fs::path> automatic;
        for (int i = 0; i < c.automatic + c.user; ++i) {
            dates.setNow(fnd::testing::utc(2024, 5, 1).addingTimeInterval(60.0 * i));
            const bool isAutomatic = i < c.automatic;
            const fs::path made = backupNamed(
                (isAutomatic ? "a" : "u") + std::to_string(i) + ".back", isAutomatic);
            if (isAutomatic) {
                automatic.push_back(made);
            }
        }
        store().deleteOldBackups(c.newBackupFollows);
        EXPECT_EQ(automaticCount(), c.automaticLeft) << c.automatic;
        EXPECT_EQ(storedBackups().size(), c.automaticLeft + static_cast<size_t>(c.user));
        // The newest automatic ones are the ones kept.
        for (size_t i = 0; i < automatic.size(); ++i) {
            EXPECT_EQ(fs::exists(automatic[i]), i + c.automaticLeft >= automatic.size()) << i;
        }
    }
}

// MARK: - Writing to a path

TEST_F(BackupStoreTest, APathBackupIsAutomaticRefusesATakenNameAndPrunesOnlyAfterItsWrite) {
    fnd::testing::DateEnvironment dates("UTC", "en_US", fnd::testing::utc(2024, 5, 1));
    for (int i = 0; i < 5; ++i) {
        dates.setNow(fnd::testing::utc(2024, 5, 1).addingTimeInterval(60.0 * i));
        backupNamed("a" + std::to_string(i) + ".back", true);
    }
    takePosted();
    dates.setNow(fnd::testing::utc(2024, 5, 2));

    // The write fails halfway: the five stay.
    BackupFaultPoints::setHandler([](const std::string& point) { return point != "store.move"; });
    fnd::Error error;
    EXPECT_FALSE(store().createBackup(profile_, false, std::string("Support copy"), &error));
    BackupFaultPoints::setHandler({});
    EXPECT_EQ(automaticCount(), 5u);
    EXPECT_FALSE(fs::exists(documents() / "Support copy.back"));
    EXPECT_EQ(takePosted(), 1);

    // A named backup: written under the sanitised name, marked automatic, the oldest pruned.
    ASSERT_TRUE(store().createBackup(profile_, false, std::string("Support/copy?"), &error))
        << error.localizedDescription();
    const fs::path named = documents() / "Support-copy-.back";
    ASSERT_TRUE(fs::exists(named));
    EXPECT_TRUE(Backuper::checkFileForBackup(named)->autoCreated());
    EXPECT_EQ(automaticCount(), 5u);
    EXPECT_FALSE(fs::exists(documents() / "a0.back"));
    EXPECT_GE(takePosted(), 2);  // the write and the pruned deletion

    // A taken name fails and keeps the file there.
    const std::string before = readBytes(named);
    EXPECT_FALSE(store().createBackup(profile_, false, std::string("Support/copy?"), &error));
    EXPECT_EQ(readBytes(named), before);
    EXPECT_EQ(takePosted(), 1);
    // Unnamed: "<name>_<time>.back"; a second one in the same second fails.
    ASSERT_TRUE(store().createBackup(profile_, true, std::nullopt, &error));
    EXPECT_TRUE(fs::exists(documents() / "Home_Budget_20240502000000.back"));
    EXPECT_FALSE(store().createBackup(profile_, true, std::nullopt, &error));
    EXPECT_TRUE(fs::is_empty(fnd::Sandbox::temporary() / "Backuper"));
}

TEST_F(BackupStoreTest, APathBackupOntoAnUnwritableTargetFailsAndLeavesNothing) {
    // The target's folder is a file: nothing can be made there, whoever runs the test.
    const fs::path blocked = root() / "blocked";
    writeBytes(blocked, "a file");
    fnd::Error error;
    EXPECT_FALSE(store().createBackupAtFilePath(profile_, true, blocked / "x.back", &error));
    EXPECT_EQ(readBytes(blocked), "a file");
    EXPECT_FALSE(error.domain.empty());
    EXPECT_TRUE(fs::is_empty(fnd::Sandbox::temporary() / "Backuper"));
    EXPECT_EQ(takePosted(), 1);
    // The lock is free again: a later backup goes through.
    EXPECT_TRUE(store().createBackupAtFilePath(profile_, true, root() / "x.back", &error));
}

TEST_F(BackupStoreTest, TwoPathBackupsAtOnceBothLandWhileListingGoesOn) {
    std::atomic<bool> go{false};
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            while (!go) {
                std::this_thread::yield();
            }
            written += store().createBackup(profile_, true, "parallel" + std::to_string(i)) ? 1 : 0;
        });
    }
    threads.emplace_back([&] {
        while (!go) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 5; ++i) {
            // A listing never sees a backup being written.
            const auto list = store().getBackupFileInfoList();
            ASSERT_TRUE(list.has_value());
            for (const auto& item : *list) {
                EXPECT_NE(Backuper::checkFileForBackup(item->filePath()), nullptr);
            }
        }
    });
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(written, 2);
    EXPECT_EQ(listedNames().size(), 2u);
    EXPECT_EQ(takePosted(), 2);
}

// MARK: - Deleting

TEST_F(BackupStoreTest, DeletingAnswersWhetherTheFileIsGoneAndAlwaysPosts) {
    const fs::path made = backupNamed("one.back", false);
    auto info = Backuper::checkFileForBackup(made);
    ASSERT_TRUE(info);
    takePosted();
    EXPECT_TRUE(store().deleteBackupSilentMode(*info));
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(takePosted(), 1);
    // Already gone: still gone.
    EXPECT_TRUE(store().deleteBackupSilentMode(*info));
    EXPECT_EQ(takePosted(), 1);
    // An item that cannot be removed (a folder with contents under the backup's name).
    const fs::path kept = documents() / "kept.back";
    writeBytes(kept / "inside", "stays");
    info->setFilePath(kept.string());
    EXPECT_FALSE(store().deleteBackupSilentMode(*info));
    EXPECT_TRUE(fs::exists(kept / "inside"));
    EXPECT_EQ(takePosted(), 1);
}

// MARK: - Import

TEST_F(BackupStoreTest, ImportCopiesUnderAFreeSanitisedNameAndRefusesWhatIsNoBackup) {
    const fs::path existing = backupNamed("Home.back", false);
    const std::string existingBytes = readBytes(existing);
    const fs::path outside = root() / "outside";
    struct Case {
        std::string sourceName;
        std::string bytes;
        std::optional<std::string> storedAs;
    };
    const std::vector<Case> cases = {
        {"Home.back", existingBytes, "Home (1).back"},
        {".hidden.back", existingBytes, "hidden.back"},
        {"x?.BACK", existingBytes, "x-.back"},
        {"notes.back", "plain text", std::nullopt},
        {"empty.back", "", std::nullopt},
    };
    for (const Case& c : cases) {
        writeBytes(outside / c.sourceName, c.bytes);
        const auto imported = Backuper::importBackupFromURL(outside / c.sourceName);
        if (!c.storedAs) {
            EXPECT_FALSE(imported) << c.sourceName;
            continue;
        }
        ASSERT_TRUE(imported) << c.sourceName;
        EXPECT_EQ(*imported, documents() / *c.storedAs);
        EXPECT_EQ(readBytes(*imported), c.bytes);
    }
    EXPECT_EQ(readBytes(existing), existingBytes);
    // A path that climbs out keeps only its last component.
    fs::create_directories(outside / "deep");
    writeBytes(outside / "x.back", existingBytes);
    const auto climbed = Backuper::importBackupFromURL(outside / "deep" / ".." / "x.back");
    ASSERT_TRUE(climbed);
    EXPECT_EQ(climbed->parent_path(), documents());
    // Nothing hidden is left behind by the refused ones.
    for (const auto& entry : fs::directory_iterator(documents())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".import-", 0), std::string::npos);
    }
}

// The backup at `source` with one field of its info replaced, written to `target`.
fs::path withInfoField(const fs::path& source, const fs::path& target, const char* field,
                       fnd::Value value) {
    auto reader = OVBackupFile::backupFileForReadingFromURL(source);
    EXPECT_NE(reader, nullptr);
    auto writer = OVBackupFile::backupFileForWritingToURL(target);
    EXPECT_NE(writer, nullptr);
    if (!reader || !writer) {
        return target;
    }
    for (const auto& entry : reader->entries()) {
        auto data = reader->readDataOfEntry(entry);
        EXPECT_TRUE(data.has_value());
        if (entry.path() == "info.plist") {
            auto info = *fnd::PropertyList::read(*data)->dictionary();
            info[field] = std::move(value);
            data = fnd::PropertyList::write(fnd::Value(info)).value();
        }
        EXPECT_TRUE(writer->writeEntryWithData(*data, entry.path()));
    }
    writer->closeFile();
    return target;
}

// Files handed over as backups that are not what they say: refused before anything is copied
// (and without waiting on them), or taken with their names made plain. Nothing of a refused one
// is left behind.
TEST_F(BackupStoreTest, HostileOpenedBackupsAreRefusedOrTheirNamesMadePlain) {
    const fs::path good = backupNamed("good.back", false);
    const fs::path outside = root() / "outside";
    fs::create_directories(outside);
    ASSERT_EQ(::symlink("/dev/zero", (outside / "zero.back").c_str()), 0);
    ASSERT_EQ(::symlink(good.c_str(), (outside / "link.back").c_str()), 0);
    ASSERT_EQ(::mkfifo((outside / "pipe.back").c_str(), 0600), 0);
    fs::create_directories(outside / "folder.back");
    fs::copy_file(good, outside / "big.back");
    fs::copy_file(good, outside / "Home\nBudget\x1b.back");
    std::string name(1 << 20, 'n');
    name[10] = '\n';
    name[11] = '\r';
    withInfoField(good, outside / "long.back", "accountName", fnd::Value(name));
    fs::remove(good);

    // A pipe would hold a reader until something writes into it: this lets go after a while,
    // so that an import that waited on it ends (and fails the test) instead of hanging.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; i < 100 && !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!done.load()) {
            const int fd = ::open((outside / "pipe.back").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    struct Case {
        const char* source;
        std::optional<std::string> storedAs;
        uint64_t capacity = UINT64_MAX;
    };
    const std::vector<Case> cases = {
        {"zero.back", std::nullopt},
        {"link.back", std::nullopt},
        {"pipe.back", std::nullopt},
        {"folder.back", std::nullopt},
        {"big.back", std::nullopt, 4096},
        {"Home\nBudget\x1b.back", "Home_Budget_.back"},
        {"long.back", "long.back"},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const uint64_t capacity = c.capacity;
        fnd::VolumeCapacity::setSource(
            [capacity](const fs::path&) { return fnd::Result<uint64_t>(capacity); });
        const auto before = folderHashes(documents());
        const auto imported = Backuper::importBackupFromURL(outside / c.source);
        ASSERT_EQ(imported.has_value(), c.storedAs.has_value());
        if (!imported) {
            EXPECT_EQ(folderHashes(documents()), before);
            continue;
        }
        EXPECT_EQ(imported->filename().string(), *c.storedAs);
    }
    done = true;
    unblock.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "an import waited on what it was handed";

    // The names a backup carries come out plain and bounded, however long they were.
    auto info = Backuper::checkFileForBackup(documents() / "long.back");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->accountName().size(), OVBackupProfileInfo::kMaximumNameLength);
    EXPECT_EQ(info->accountName().substr(8, 6), "nn__nn");
}

TEST_F(BackupStoreTest, ALargeImportIsStreamed) {
    // 64 MB of attachment data (sparse at its source), several of the copy's chunks: the import
    // streams it rather than holding it. Kept this small for the shared test machines' disks.
    const fs::path big = folder_ / "ObjectsData" / (attachmentName(9) + ".jpg");
    {
        std::ofstream out(big, std::ios::binary);
    }
    fs::resize_file(big, 64u << 20);
    const fs::path made = backupNamed("big.back", false);
    const fs::path outside = root() / "big.back";
    fs::rename(made, outside);
    const auto imported = Backuper::importBackupFromURL(outside);
    ASSERT_TRUE(imported);
    EXPECT_EQ(fs::file_size(*imported), fs::file_size(outside));
    EXPECT_NE(Backuper::checkFileForBackup(*imported), nullptr);
}

// MARK: - Transfer file

std::vector<std::string> transferEntries(std::string* plist = nullptr) {
    std::vector<std::string> paths;
    auto file = OVBackupFile::backupFileForReadingFromURL(Backuper::transferPath());
    if (!file) {
        return paths;
    }
    for (const auto& entry : file->entries()) {
        paths.push_back(entry.path());
    }
    if (plist && !file->entries().empty()) {
        const auto data = file->readDataOfEntry(file->entries().front());
        *plist = data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length())
                      : std::string();
    }
    return paths;
}

TEST_F(BackupStoreTest, TheTransferFileHoldsTheChosenProfilesInTheirOrder) {
    auto second = UserAccount::create();
    second->setPrimaryKey("9C1F8E2A-6C3D-4E5F-8A9B-0C1D2E3F4A5B");
    second->setName("Travel");
    second->setEmail("me@example.org");
    fs::create_directories(second->accountPath() / "CloudData");
    writeBytes(second->accountPath() / "CloudData" / "state", "skipped");
    writeBytes(second->accountPath() / "ObjectsData" / "pending.icloud", "placeholder");
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource(
                    "database", second->accountPath() / "database.sql")
                    .ok());

    ASSERT_TRUE(Backuper::createFileForTransfer({second, profile_}));
    std::string plist;
    const auto entries = transferEntries(&plist);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "info.plist");
    const auto info = fnd::PropertyList::read(fnd::Data::fromString(plist));
    ASSERT_TRUE(info.ok());
    const auto* profiles = info.value().array();
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->size(), 2u);
    EXPECT_EQ((*profiles)[0]["accountName"].stringOr(""), "Travel");
    EXPECT_EQ((*profiles)[0]["accountEmail"].stringOr(""), "me@example.org");
    EXPECT_EQ((*profiles)[1]["accountName"].stringOr(""), "Home Budget");
    EXPECT_EQ((*profiles)[1]["accountEmail"].stringOr("?"), "");
    EXPECT_EQ((*profiles)[1]["accountHashPassword"].stringOr("?"), "");
    // The second profile's files come after all of the first's; no cloud items.
    const std::string first = "/." + second->primaryKey() + "/";
    const std::string then = "/." + profile_->primaryKey() + "/";
    size_t lastFirst = 0;
    size_t firstThen = entries.size();
    for (size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].find("CloudData"), std::string::npos);
        EXPECT_EQ(entries[i].find(".icloud"), std::string::npos);
        if (entries[i].rfind(first, 0) == 0) {
            lastFirst = i;
        } else {
            EXPECT_EQ(entries[i].rfind(then, 0), 0u) << entries[i];
            firstThen = std::min(firstThen, i);
        }
    }
    EXPECT_LT(lastFirst, firstThen);
    EXPECT_FALSE(fs::exists(second->accountPath() / "ObjectsData" / "pending.icloud"));
    EXPECT_EQ(std::count(entries.begin(), entries.end(), then + "database.sql"), 1);

    // An empty choice: only the info, an empty array (and the first file replaced).
    ASSERT_TRUE(Backuper::createFileForTransfer({}));
    EXPECT_EQ(transferEntries(&plist), std::vector<std::string>{"info.plist"});
    EXPECT_TRUE(fnd::PropertyList::read(fnd::Data::fromString(plist)).value().array()->empty());
}

TEST_F(BackupStoreTest, TheTransferNeedsTwiceTheFoldersSizeFree) {
    // The folder made 30 MB larger by a sparse attachment (the rule is the same at any size; the
    // written transfer file is real bytes on the test machine's disk).
    const fs::path big = folder_ / "ObjectsData" / (attachmentName(8) + ".jpg");
    {
        std::ofstream out(big, std::ios::binary);
    }
    fs::resize_file(big, 30u << 20);
    const uint64_t size = Backuper::calculateDirectorySize(folder_);
    struct Case {
        std::optional<uint64_t> free;
        bool written;
    };
    const std::vector<Case> cases = {{2 * size - 1, false}, {std::nullopt, false}, {2 * size, true}};
    for (const Case& c : cases) {
        fnd::VolumeCapacity::setSource([&c](const fs::path&) -> fnd::Result<uint64_t> {
            if (!c.free) {
                return fnd::Error("NSCocoaErrorDomain", 256);
            }
            return *c.free;
        });
        fs::remove(Backuper::transferPath());
        fnd::Error error;
        EXPECT_EQ(Backuper::createFileForTransfer({profile_}, &error), c.written);
        EXPECT_EQ(fs::exists(Backuper::transferPath()), c.written);
        if (!c.written) {
            EXPECT_EQ(error.localizedDescription().rfind("Exception: ", 0), 0u);
        }
    }
}

TEST_F(BackupStoreTest, ATransferFailingHalfwayLeavesNoFile) {
    BackupFaultPoints::setHandler([](const std::string& point) {
        return point != "transfer.written";
    });
    fnd::Error error;
    EXPECT_FALSE(Backuper::createFileForTransfer({profile_}, &error));
    EXPECT_FALSE(fs::exists(Backuper::transferPath()));
}

// MARK: - Restore over a profile

// A copy of the backup `from` at `to` whose database entry holds `database` instead.
void withDatabaseBytes(const fs::path& from, const fs::path& to, const std::string& database) {
    auto reader = OVBackupFile::backupFileForReadingFromURL(from);
    ASSERT_TRUE(reader);
    auto writer = OVBackupFile::backupFileForWritingToURL(to);
    ASSERT_TRUE(writer);
    for (const auto& entry : reader->entries()) {
        const bool isDatabase = fs::path(entry.path()).filename() == "database.sql";
        const auto data = isDatabase ? fnd::Data::fromString(database)
                                     : reader->readDataOfEntry(entry).value();
        ASSERT_TRUE(writer->writeEntryWithData(data, entry.path()));
    }
    writer->closeFile();
}

class BackupRestoreTest : public BackupStoreTest {
protected:
    void SetUp() override {
        BackupStoreTest::SetUp();
        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts_->accountLogic());
        ASSERT_TRUE(store_);
        profile_->setEmail("old@example.org");
        ASSERT_TRUE(store_->addAccount(profile_, false, false));
        Backuper::setProfileList(accounts_);
    }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        Backuper::setProfileList(nullptr);
        accounts_->closeDatabase();
        BackupStoreTest::TearDown();
    }

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
};

TEST_F(BackupRestoreTest, ARestoreSwapsTheFolderAndWritesTheRecordFromTheBackup) {
    profile_->setName("Saved Name");
    profile_->setEmail("saved@example.org");
    // The restore cleans the folder as a backup does (attachments named by UUIDs only).
    Backuper::clearClonedFiles(*profile_);
    const fs::path backup = backupNamed("saved.back", false);
    const auto savedRows = databaseRows(database());
    auto savedFiles = folderHashes(folder_);
    savedFiles.erase("database.sql");
    // The profile changes after the backup.
    executeSQL(database(), "DELETE FROM transactions;");
    writeBytes(folder_ / "ObjectsData" / "new.jpg", "later");
    profile_->setName("Renamed");
    profile_->setEmail("new@example.org");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));

    ASSERT_TRUE(store().restoreBackupSilentModeFromPath(backup, kProfileKey));
    EXPECT_EQ(databaseRows(database()), savedRows);
    auto restoredFiles = folderHashes(folder_);
    restoredFiles.erase("database.sql");
    EXPECT_EQ(restoredFiles, savedFiles);
    auto reread = store_->reloadFromDataBase(store_->getAccount(kProfileKey));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->name(), "Saved Name");
    EXPECT_EQ(reread->email(), "saved@example.org");
    EXPECT_EQ(reread->typeDownloadDatabase(), 2);
    EXPECT_FALSE(reread->hasPassword());
    EXPECT_FALSE(fs::exists(folder_ / Backuper::kRestoredRecordMarker));
}

TEST_F(BackupRestoreTest, ARefusedOrDamagedBackupChangesNeitherFolderNorRecord) {
    const fs::path backup = backupNamed("saved.back", false);
    const std::string bytes = readBytes(backup);
    // Cut within the database entry, and a backup of another profile's key.
    writeBytes(documents() / "cut.back", bytes.substr(0, bytes.size() / 2));
    const auto before = folderHashes(folder_);
    profile_->setName("Kept");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    fnd::Error error;
    EXPECT_FALSE(store().restoreBackupSilentModeFromPath(documents() / "cut.back", kProfileKey,
                                                         &error));
    EXPECT_FALSE(error.domain.empty());
    EXPECT_FALSE(store().restoreBackupSilentModeFromPath(backup, "0000AAAA-6C3D-4E5F-8A9B-0C1D2E3F4A5B"));
    // A database past repair: refused before the swap.
    BackupFaultPoints::setHandler([](const std::string& point) { return point != "restore.swap"; });
    EXPECT_FALSE(store().restoreBackupSilentModeFromPath(backup, kProfileKey));
    BackupFaultPoints::setHandler({});
    EXPECT_EQ(folderHashes(folder_), before);
    EXPECT_EQ(store_->reloadFromDataBase(store_->getAccount(kProfileKey))->name(), "Kept");
}

TEST_F(BackupRestoreTest, ARestoreCutOffBeforeTheRecordIsFinishedAtTheNextStart) {
    profile_->setName("Saved Name");
    const fs::path backup = backupNamed("saved.back", false);
    profile_->setName("Renamed");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    // The swap alone, as a kill right after it leaves it: the marker came in with the folder.
    OVProfileBackuper backuper;
    fnd::Value::Dictionary record{{"accountPrimaryKey", fnd::Value(kProfileKey)},
                                  {"accountName", fnd::Value("Saved Name")},
                                  {"accountHashPassword", fnd::Value("")},
                                  {"accountEmail", fnd::Value("")},
                                  {"isSimplePassword", fnd::Value(false)}};
    const auto data = fnd::PropertyList::write(fnd::Value(record)).value();
    backuper.setFileToAddBeforeSwap(
        Backuper::kRestoredRecordMarker,
        std::string(reinterpret_cast<const char*>(data.bytes()), data.length()));
    ASSERT_TRUE(backuper.restoreBackupAtURL(backup, folder_));
    ASSERT_TRUE(fs::exists(folder_ / Backuper::kRestoredRecordMarker));
    EXPECT_EQ(store_->reloadFromDataBase(store_->getAccount(kProfileKey))->name(), "Renamed");

    Backuper::applyPendingProfileRecords();
    EXPECT_EQ(store_->reloadFromDataBase(store_->getAccount(kProfileKey))->name(), "Saved Name");
    EXPECT_FALSE(fs::exists(folder_ / Backuper::kRestoredRecordMarker));
}

TEST_F(BackupRestoreTest, ARestoreOfAProfileNotOnTheDeviceAddsItsRecord) {
    const fs::path backup = backupNamed("saved.back", false);
    ASSERT_TRUE(store_->deleteAccount(profile_, false, false));
    fs::remove_all(folder_);
    ASSERT_FALSE(store_->getAccount(kProfileKey));
    ASSERT_TRUE(store().restoreBackupSilentModeFromPath(backup, kProfileKey));
    auto added = store_->getAccount(kProfileKey);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), "Home Budget");
    EXPECT_TRUE(fs::exists(database()));
}

// MARK: - Sharing backups

TEST_F(BackupRestoreTest, ASharingBackupRestoresIntoItsProfileAndNeverOverwritesAFile) {
    const auto first = store().tempPathForSharingBackup();
    const auto second = store().tempPathForSharingBackup();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(fs::is_directory(*first));
    EXPECT_TRUE(fs::is_empty(*first));

    Backuper::clearClonedFiles(*profile_);
    const auto savedRows = databaseRows(database());
    auto savedFiles = folderHashes(folder_);
    savedFiles.erase("database.sql");
    const fs::path shared = *first / "shared.back";
    fnd::Error error;
    ASSERT_TRUE(store().createSharingBackup(profile_, shared, &error)) << error.localizedDescription();
    // A file already at the path stays as it was.
    writeBytes(*second / "taken.back", "not mine");
    EXPECT_FALSE(store().createSharingBackup(profile_, *second / "taken.back"));
    EXPECT_EQ(readBytes(*second / "taken.back"), "not mine");

    executeSQL(database(), "DELETE FROM transactions; DELETE FROM payee;");
    writeBytes(folder_ / "ObjectsData" / (attachmentName(9) + ".jpg"), "added later");
    ASSERT_TRUE(store().restoreSharingBackup(shared, kProfileKey));
    EXPECT_EQ(databaseRows(database()), savedRows);
    auto restoredFiles = folderHashes(folder_);
    restoredFiles.erase("database.sql");
    EXPECT_EQ(restoredFiles, savedFiles);
}

TEST_F(BackupRestoreTest, ASharingBackupWhoseDatabaseIsPastRepairLeavesTheFolderAsItWas) {
    const auto work = store().tempPathForSharingBackup();
    ASSERT_TRUE(work);
    const fs::path shared = *work / "shared.back";
    ASSERT_TRUE(store().createSharingBackup(profile_, shared));
    // The same backup with bytes in place of its database that no repair can read.
    const fs::path broken = *work / "broken.back";
    withDatabaseBytes(shared, broken, std::string(8192, 'x'));
    const auto before = folderHashes(folder_);
    EXPECT_FALSE(store().restoreSharingBackup(broken, kProfileKey));
    EXPECT_EQ(folderHashes(folder_), before);
    // A missing file and a key that names no folder of its own.
    EXPECT_FALSE(store().restoreSharingBackup(*work / "missing.back", kProfileKey));
    EXPECT_FALSE(store().restoreSharingBackup(shared, "../escape"));
    EXPECT_EQ(folderHashes(folder_), before);
}

// A profile database whose payee page holds a rowid out of order, as a mutation fuzzer found
// it: its repair once never ended. Both ways the program meets it end: the restore of a backup
// holding it, and opening it as the profile's own database (as a launch does).
class DamagedOrderTest : public BackupRestoreTest {
protected:
    // The profile's database with 2,000 payees, the one of rowid 1,000 read as 500.
    std::string damagedDatabase() {
        const fs::path made = root() / "damaged" / "database.sql";
        fs::create_directories(made.parent_path());
        fs::copy_file(database(), made, fs::copy_options::overwrite_existing);
        std::string sql = "BEGIN;";
        for (int i = 1; i <= 2000; ++i) {
            sql += "INSERT INTO payee (rowid, primaryKey, name) VALUES (" +
                   std::to_string(100 + i) + ", 'K" + std::to_string(i) + "', 'Payee " +
                   std::to_string(i) + "');";
        }
        executeSQL(made, sql + "COMMIT;");
        EXPECT_TRUE(testing::reorderRowid(made, "payee", 1100, 600));
        EXPECT_FALSE(Backuper::testIntegrity(made));
        return readBytes(made);
    }
};

TEST_F(DamagedOrderTest, RestoringABackupOfItEnds) {
    const fs::path saved = backupNamed("saved.back", false);
    const std::string damaged = damagedDatabase();
    const fs::path backup = documents() / "damaged.back";
    withDatabaseBytes(saved, backup, damaged);
    ASSERT_TRUE(store().restoreBackupSilentModeFromPath(backup, kProfileKey));
    EXPECT_TRUE(Backuper::testIntegrity(database()));
    EXPECT_NE(databaseRows(database()).find("3:K2000|3:Payee 2000|"), std::string::npos);
}

// The profile's own database, opened as a launch opens it: tested, repaired, opened.
class DamagedProfileProvider : public BaseProvider {
public:
    explicit DamagedProfileProvider(fs::path path) : path_(std::move(path)) {}
    std::optional<std::filesystem::path> databasePath() const override { return path_; }

private:
    fs::path path_;
};

TEST_F(DamagedOrderTest, OpeningItAsTheProfilesDatabaseEnds) {
    writeBytes(database(), damagedDatabase());
    const auto saved = DatabaseBackupServices::shared();
    Backuper::registerDatabaseBackupServices();
    auto provider = std::make_shared<DamagedProfileProvider>(database());
    EXPECT_TRUE(provider->initializeDatabase());
    EXPECT_TRUE(provider->connection());
    provider->closeDatabase();
    EXPECT_TRUE(Backuper::testIntegrity(database()));
    DatabaseBackupServices::setShared(saved);
}

// MARK: - What only the full test finds

// The shell's part after a restore, as the program's shell plays it: the open provider pointed
// at the profile list's last profile, reopened, and its full integrity test asked for.
class RestoreReopeningShell : public ProfileShellServices {
public:
    void checkPermissions() override {}
    bool restoreBackup() override {
        ++reopenings;
        auto open = provider.lock();
        auto last = accounts ? accounts->lastAccount() : nullptr;
        if (!open || !last) {
            return false;
        }
        open->setAccountPrimaryKey(last->primaryKey());
        if (!open->reopenDatabase()) {
            return false;
        }
        open->checkDatabaseIntegrity();
        return true;
    }
    std::weak_ptr<DatabaseProvider> provider;
    std::shared_ptr<AccountDataProvider> accounts;
    int reopenings = 0;
};

// A backup whose database only the full integrity test finds damaged (an index out of step with
// its table) passes the checks made before the swap. The restored profile's reopening runs the
// full test on its load queue and takes the path any opening of a damaged profile takes: the
// repair, or, for a file past repair, the damaged-profile alert. Either way the work ends, and
// the folder is the backup's whole: its files, and its rows as restored or rebuilt.
TEST_F(BackupRestoreTest, DamageOnlyTheFullTestFindsIsRepairedOrShownAfterTheSwap) {
    Backuper::clearClonedFiles(*profile_);
    const fs::path saved = backupNamed("saved.back", false);
    auto backedUpFiles = folderHashes(folder_);
    backedUpFiles.erase("database.sql");
    const fs::path damagedFile = root() / "damaged" / "database.sql";
    fs::create_directories(damagedFile.parent_path());
    fs::copy_file(database(), damagedFile);
    ASSERT_TRUE(testing::putIndexOutOfStep(damagedFile));
    ASSERT_TRUE(DatabaseBackupServices::testQuickIntegrityAtPath(damagedFile));
    ASSERT_FALSE(Backuper::testIntegrity(damagedFile));
    const std::string damagedRows = databaseRows(damagedFile);
    const fs::path backup = documents() / "damaged.back";
    withDatabaseBytes(saved, backup, readBytes(damagedFile));
    const auto limit = Backuper::repairTimeLimitValue();

    const struct {
        const char* name;
        bool repairable;
    } cases[] = {{"repaired", true}, {"past repair", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile as it is before each restore: changed since its backup, and open.
        executeSQL(database(), "DELETE FROM payee;");
        writeBytes(folder_ / "ObjectsData" / (attachmentName(9) + ".jpg"), "added later");
        testing::ScopedStorageHooks storage;
        Backuper::registerDatabaseBackupServices();
        // Whatever the case's end, the later tests find the hooks, the time limit and the
        // profile list as they were.
        struct Restored {
            ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
            std::chrono::steady_clock::duration limit;
            std::shared_ptr<AccountDataProvider> accounts;
            ~Restored() {
                ProfileDatabaseHooks::setCurrent(hooks);
                Backuper::setRepairTimeLimit(limit);
                accounts->setDataProvider(nullptr);
            }
        } restored{ProfileDatabaseHooks::current(), limit, accounts_};
        Backuper::setRepairTimeLimit(c.repairable ? limit : std::chrono::seconds(0));
        auto provider = DatabaseProvider::initWithAccountPrimaryKey(kProfileKey);
        ASSERT_TRUE(provider);
        accounts_->setDataProvider(provider);
        accounts_->setLastAccount(store_->getAccount(kProfileKey));
        auto shell = std::make_shared<RestoreReopeningShell>();
        shell->provider = provider;
        shell->accounts = accounts_;
        ProfileDatabaseHooks hooks = restored.hooks;
        hooks.shell = shell;
        ProfileDatabaseHooks::setCurrent(hooks);

        ASSERT_TRUE(store().restoreBackupSilentModeFromPath(backup, kProfileKey));
        EXPECT_EQ(shell->reopenings, 1);
        // The swap put the backup's files and rows in place, the damage with them.
        auto restoredFiles = folderHashes(folder_);
        restoredFiles.erase("database.sql");
        EXPECT_EQ(restoredFiles, backedUpFiles);
        // The full test, then the repair's disable, show, hide and enable of the wait view.
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] { return storage.userInterface->waitViewCalls().size() == 4; }, 60));
        for (int round = 0; round < 2; ++round) {
            auto idle = std::make_shared<std::atomic<bool>>(false);
            provider->q_loadData()->async([idle] { idle->store(true); });
            ASSERT_TRUE(fnd::testing::runMainUntil([&] { return idle->load(); }, 60));
            fnd::testing::drainMainQueue();
        }
        EXPECT_FALSE(provider->startRepearedDatabase());
        EXPECT_EQ(storage.userInterface->alertTitles(),
                  c.repairable
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{OVTextServices::shared()->localizedStringForKey(
                            "CantRepearedDatabaseMessage")});
        provider->closeDatabase();
        EXPECT_EQ(Backuper::testIntegrity(database()), c.repairable);
        EXPECT_EQ(databaseRows(database()), damagedRows);
        auto files = folderHashes(folder_);
        files.erase("database.sql");
        EXPECT_EQ(files, backedUpFiles);
    }
}

// MARK: - The user's flows

class RecordingFlowHost : public BackupFlowHost {
public:
    void showWaitView(int type) override { events.push_back("wait " + std::to_string(type)); }
    void hideWaitView() override { events.push_back("hide"); }
    void presentAlert(const std::shared_ptr<OVAlertModel>& alert) override {
        alerts.push_back(alert);
        events.push_back("alert " + alert->title().value_or("") + "|" +
                         alert->message().value_or(""));
    }
    void askPassword(const std::string& title, const std::shared_ptr<UserAccount>& profile,
                     const std::shared_ptr<BackupFileInfo>& backup,
                     std::function<void(const std::string&)> entered,
                     std::function<void()> cancelled) override {
        events.push_back(std::string("password ") + title + (profile ? " profile" : "") +
                         (backup ? " backup" : ""));
        passwordEntered = std::move(entered);
        passwordCancelled = std::move(cancelled);
    }
    bool isInvitedProfile(const UserAccount&) override { return invited; }
    void profileRestored(const std::shared_ptr<UserAccount>& profile) override {
        events.push_back("restored " + (profile ? profile->name() : std::string("?")));
    }

    // Taps the alert's button of the given style.
    void tap(int64_t style) {
        ASSERT_FALSE(alerts.empty());
        for (const auto& action : alerts.back()->actions()) {
            if (action->style() == style) {
                action->handler()(*action);
                return;
            }
        }
        FAIL() << "no button of style " << style;
    }

    std::vector<std::string> events;
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
    std::function<void(const std::string&)> passwordEntered;
    std::function<void()> passwordCancelled;
    bool invited = false;
};

class BackupFlowsTest : public BackupRestoreTest {
protected:
    void SetUp() override {
        BackupRestoreTest::SetUp();
        host_ = std::make_shared<RecordingFlowHost>();
        BackupFlows::shared().reset();
        BackupFlows::shared().setHost(host_);
    }
    void TearDown() override {
        fnd::testing::settleQueues();
        BackupFlows::shared().reset();
        BackupFlows::shared().setHost(nullptr);
        BackupRestoreTest::TearDown();
    }

    // Runs the flow's queues until the completion ran (or nothing is left to do).
    std::optional<bool> settle(const std::optional<bool>& result) {
        fnd::testing::settleQueues();
        return result;
    }

    std::shared_ptr<RecordingFlowHost> host_;
};

TEST_F(BackupFlowsTest, AProtectedProfileIsAskedForItsPasswordBeforeAUserBackup) {
    ASSERT_TRUE(profile_->setPassword("2468"));
    std::optional<bool> result;
    BackupFlows::shared().createBackup(profile_, [&](bool made) { result = made; });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return host_->passwordEntered != nullptr; }));
    EXPECT_EQ(host_->events, std::vector<std::string>{"password " +
                                                      InterfaceLanguage::localizedString(
                                                          "CreateBackupAlertMessage") +
                                                      " profile"});
    // Cancelled: nothing written, no completion.
    host_->passwordCancelled();
    EXPECT_FALSE(settle(result).has_value());
    EXPECT_TRUE(storedBackups().empty());
    // A second flow with the right password writes the backup behind wait view 7.
    host_->events.clear();
    BackupFlows::shared().createBackup(profile_, [&](bool made) { result = made; });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !host_->events.empty(); }));
    host_->passwordEntered("2468");
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(storedBackups().size(), 1u);
    EXPECT_EQ(std::vector<std::string>(host_->events.begin() + 1, host_->events.end()),
              (std::vector<std::string>{"wait 7", "hide"}));
    EXPECT_FALSE(BackupFlows::shared().hasPendingCreate());
}

TEST_F(BackupFlowsTest, AFailedUserBackupSaysWhy) {
    fnd::VolumeCapacity::setSource([](const fs::path&) -> fnd::Result<uint64_t> { return 10; });
    std::optional<bool> result;
    BackupFlows::shared().createBackup(profile_, [&](bool made) { result = made; });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    ASSERT_EQ(host_->alerts.size(), 1u);
    EXPECT_EQ(host_->alerts[0]->title(), InterfaceLanguage::localizedString("ErrorDialogTitle"));
    const std::string message = host_->alerts[0]->message().value_or("");
    EXPECT_EQ(message.rfind(InterfaceLanguage::localizedString("WaitViewTypeCreateBackupString") +
                                "\n(",
                            0),
              0u)
        << message;
    EXPECT_TRUE(storedBackups().empty());
}

TEST_F(BackupFlowsTest, RestoreFlowsAskWhatTheyMustAndReportTheirOutcome) {
    const fs::path saved = backupNamed("saved.back", false);
    enum class Step { None, Confirm, Cancel, Password };
    struct Case {
        const char* name;
        bool profileOnDevice;
        bool protectedBackup;
        bool invited;
        Step answer;
        std::optional<bool> result;
        std::vector<std::string> events;
    };
    const std::string confirm = OVStringFormat::stringWithFormat(
        InterfaceLanguage::localizedString("ReplaceProfileMessage"), {"Home Budget"});
    const std::string password =
        "password " + InterfaceLanguage::localizedString("RestoreBackupMessageTitle") + " backup";
    const std::vector<Case> cases = {
        {"new profile", false, false, false, Step::None, true,
         {"wait 8", "restored Home Budget", "hide"}},
        {"existing, confirmed", true, false, false, Step::Confirm, true,
         {"alert " + confirm + "|", "wait 8", "restored Home Budget", "hide"}},
        {"existing, cancelled", true, false, false, Step::Cancel, std::nullopt,
         {"alert " + confirm + "|"}},
        {"invited", true, false, true, Step::None, std::nullopt,
         {"alert |Can't restore not owned profile"}},
        {"protected, existing", true, true, false, Step::Password, true,
         {password, "alert " + confirm + "|", "wait 8", "restored Home Budget", "hide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_->events.clear();
        host_->alerts.clear();
        host_->invited = c.invited;
        if (!c.profileOnDevice && store_->getAccount(kProfileKey)) {
            ASSERT_TRUE(store_->deleteAccount(store_->getAccount(kProfileKey), false, false));
        }
        if (c.profileOnDevice && !store_->getAccount(kProfileKey)) {
            ASSERT_TRUE(store_->addAccount(profile_, false, false));
        }
        auto info = Backuper::checkFileForBackup(saved);
        ASSERT_TRUE(info);
        if (c.protectedBackup) {
            auto protectedProfile = UserAccount::create();
            ASSERT_TRUE(protectedProfile->setPassword("1357"));
            info->setAccountHashPassword(protectedProfile->passwordHash().value_or(""));
        }
        std::optional<bool> result;
        BackupFlows::shared().restoreBackup(info, [&](bool restored) { result = restored; });
        if (c.answer == Step::Password) {
            ASSERT_TRUE(host_->passwordEntered);
            host_->passwordEntered("1357");
            host_->passwordEntered = nullptr;
        }
        if (c.answer == Step::Confirm || c.answer == Step::Password) {
            host_->tap(OVAlertAction::Destructive);
        }
        if (c.answer == Step::Cancel) {
            host_->tap(OVAlertAction::Cancel);
        }
        EXPECT_EQ(settle(result), c.result);
        EXPECT_EQ(host_->events, c.events);
        EXPECT_FALSE(BackupFlows::shared().hasPendingRestore());
    }
}

// A name of a backup made elsewhere is bounded when read and cut again where an alert shows it
// whole: the restore question stays short and answers at once.
TEST_F(BackupFlowsTest, ALongNameIsShownCutInTheRestoreQuestion) {
    const fs::path saved = backupNamed("saved.back", false);
    const fs::path named = withInfoField(saved, documents() / "named.back", "accountName",
                                         fnd::Value(std::string(64 << 10, 'n')));
    auto info = Backuper::checkFileForBackup(named);
    ASSERT_TRUE(info);
    std::optional<bool> result;
    BackupFlows::shared().restoreBackup(info, [&](bool restored) { result = restored; });
    const std::string shown = OVStringFormat::stringWithFormat(
        InterfaceLanguage::localizedString("ReplaceProfileMessage"),
        {std::string(63, 'n') + "\xe2\x80\xa6"});
    ASSERT_EQ(host_->events.size(), 1u);
    EXPECT_EQ(host_->events[0], "alert " + shown + "|");
    host_->tap(OVAlertAction::Cancel);
    EXPECT_FALSE(settle(result).has_value());
}

TEST_F(BackupFlowsTest, ARefusedBackupShowsItsErrorAndChangesNothing) {
    const fs::path saved = backupNamed("saved.back", false);
    auto info = Backuper::checkFileForBackup(saved);
    ASSERT_TRUE(info);
    const std::string bytes = readBytes(saved);
    writeBytes(saved, bytes.substr(0, bytes.size() - 10));
    profile_->setName("Kept");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    const auto before = folderHashes(folder_);
    std::optional<bool> result;
    BackupFlows::shared().restoreBackup(info, [&](bool restored) { result = restored; });
    host_->tap(OVAlertAction::Destructive);
    EXPECT_EQ(settle(result), std::optional<bool>(false));
    ASSERT_EQ(host_->alerts.size(), 2u);
    EXPECT_EQ(host_->alerts[1]->title(), InterfaceLanguage::localizedString("ErrorDialogTitle"));
    EXPECT_EQ(host_->alerts[1]->message(), std::optional<std::string>("Invalid File Format"));
    EXPECT_EQ(folderHashes(folder_), before);
    EXPECT_EQ(store_->reloadFromDataBase(store_->getAccount(kProfileKey))->name(), "Kept");
}

TEST_F(BackupFlowsTest, AConfirmedDeletionRemovesOnlyTheFirstItem) {
    std::vector<std::shared_ptr<BackupFileInfo>> items;
    for (const char* name : {"one.back", "two.back", "three.back"}) {
        items.push_back(Backuper::checkFileForBackup(backupNamed(name, false)));
    }
    std::optional<bool> result;
    BackupFlows::shared().deleteBackups({}, [&](bool deleted) { result = deleted; });
    EXPECT_EQ(result, std::optional<bool>(false));
    result.reset();
    // Cancelled: all stay, no completion.
    BackupFlows::shared().deleteBackups(items, [&](bool deleted) { result = deleted; });
    EXPECT_EQ(host_->alerts.back()->title(),
              InterfaceLanguage::localizedString("DeleteBackupMessage"));
    host_->tap(OVAlertAction::Cancel);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(storedBackups().size(), 3u);
    BackupFlows::shared().deleteBackups(items, [&](bool deleted) { result = deleted; });
    host_->tap(OVAlertAction::Destructive);
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(storedBackups(), (std::vector<std::string>{"three.back", "two.back"}));
}

}  // namespace
}  // namespace orv
