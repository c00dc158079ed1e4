/*
 * Exercises the life of a profile backup: writing the profile's folder into one container file,
 * checking such a container, and restoring it over a folder. The tests work on real files in a
 * sandbox and compare folder hashes, database rows and directory listings taken before and after.
 * Fault points and a replaceable capacity source, both process-wide, let a test fail, observe or
 * hold up a chosen step, so they have to be cleared between tests. Old folders are deleted on
 * another thread, so a test waits for background removals before it looks at what is left on disk.
 * The last test drives the folder swap directly, without a container.
 */
#include "app/domain/backup/OVProfileBackuper.h"

#include <chrono>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <regex>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/domain/backup/OVBackupProfileInfo.h"
#include "app/domain/backup/OVBackupSettings.h"
#include "app/domain/backup/ProfileFolderSwap.h"
#include "platform/foundation/FileManager.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/VolumeCapacity.h"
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

// A container that cannot be opened gives an empty list instead of a failure, so a caller has to
// check the size before it indexes or builds iterator ranges.
std::vector<std::string> entryPaths(const fs::path& url) {
    std::vector<std::string> paths;
    auto file = OVBackupFile::backupFileForReadingFromURL(url);
    if (file) {
        for (const auto& entry : file->entries()) {
            paths.push_back(entry.path());
        }
    }
    return paths;
}

// Takes the list by value, so the caller's own order survives. The index must not lie past the
// end; with 0 the whole list is sorted, and with 3 the first three paths would keep their places.
std::vector<std::string> sortedFrom(std::vector<std::string> paths, size_t from) {
    std::sort(paths.begin() + static_cast<ptrdiff_t>(from), paths.end());
    return paths;
}

// Sorted because a directory iterator promises no order, and the lists are compared as a whole.
// Errors go to the error code: a folder that does not exist gives an empty list, so "is empty"
// also holds when the folder itself is gone.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ProfileBackuperTest : public BackupProfileTest {
protected:
    // The capacity source and the fault handler outlive the test body, and several tests install
    // lambdas that capture their locals by reference. Left in place, they would be called with
    // dangling references by the next test.
    void TearDown() override {
        fnd::VolumeCapacity::setSource({});
        BackupFaultPoints::setHandler({});
        BackupProfileTest::TearDown();
    }

    // Expects the profile to have no stored backup yet, since it insists on exactly one
    // afterwards. It uses EXPECT because gtest's fatal assertions need a function returning void;
    // when nothing was stored, the result is an empty path and the calling test goes on to fail
    // with it.
    fs::path makeUserBackup() {
        OVProfileBackuper backuper;
        fnd::Error error;
        EXPECT_TRUE(backuper.createUserBackup(profile_, &error)) << error.localizedDescription();
        const auto stored = storedBackups();
        EXPECT_EQ(stored.size(), 1u);
        return stored.empty() ? fs::path() : documents() / stored.back();
    }

    std::string key() const { return kProfileKey; }
    fs::path sandboxRoot() const { return root(); }
};

// The three files written first must not turn up in the backup: a placeholder, a file with the
// extension ppng, and an image in a subfolder of the icons. A subfolder of the attachments is
// stored, as the "2024" entry shows.
TEST_F(ProfileBackuperTest, UserBackupHoldsTheProfilesFilesInOrder) {
    writeBytes(folder_ / "ObjectsData" / "placeholder.icloud", "not downloaded");
    writeBytes(folder_ / "ObjectsData" / "preview.ppng", "preview");
    writeBytes(folder_ / "CustomGuideImages" / "sub" / "deep.png", "not stored");
    const fs::path url = makeUserBackup();
    // The space in "Home Budget" becomes an underscore, and a second underscore parts the name
    // from the 14 digits.
    EXPECT_TRUE(
        std::regex_match(url.filename().string(), std::regex("Home_Budget_[0-9]{14}\\.back")))
        << url.filename();
    const std::string root = "/." + key();
    // Eleven entries: the info, the database, the settings, three icons and five attachments. The
    // info has a bare name, while the profile's files sit below "/." and the key. The first three
    // places are fixed, so a reader meets the info and the database before the bulk of the files.
    const std::vector<std::string> expected = {
        "info.plist",
        root + "/database.sql",
        root + "/SettingsData.plist",
        root + "/CustomGuideImages/" + iconName(0) + ".png",
        root + "/CustomGuideImages/" + iconName(1) + ".png",
        root + "/CustomGuideImages/" + iconName(2) + ".png",
        root + "/ObjectsData/" + attachmentName(0) + ".jpg",
        root + "/ObjectsData/" + attachmentName(1) + ".jpg",
        root + "/ObjectsData/" + attachmentName(2) + ".jpg",
        root + "/ObjectsData/" + attachmentName(3) + ".jpg",
        root + "/ObjectsData/2024/" + attachmentName(4) + ".pdf",
    };
    const auto paths = entryPaths(url);
    // Has to be fatal, because the iterator ranges below reach 3 and 6 entries into both lists.
    ASSERT_EQ(paths.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 3),
              std::vector<std::string>(expected.begin(), expected.begin() + 3));
    // Within the icons and the attachments the order is the file system's.
    EXPECT_EQ(sortedFrom(std::vector<std::string>(paths.begin() + 3, paths.begin() + 6), 0),
              std::vector<std::string>(expected.begin() + 3, expected.begin() + 6));
    // Both sides are sorted here: whether "2024/" comes before or after the attachments beside it
    // depends on their names, so the written order of the expected list cannot be relied on.
    EXPECT_EQ(sortedFrom(std::vector<std::string>(paths.begin() + 6, paths.end()), 0),
              sortedFrom(std::vector<std::string>(expected.begin() + 6, expected.end()), 0));
    // The work folder is gone; the check describes the backup.
    EXPECT_TRUE(namesIn(fnd::Sandbox::temporary() / "Backuper").empty());
    std::shared_ptr<BackupFileInfo> info;
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.checkBackupAtURL(url, &info));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->accountPrimaryKey(), key());
    EXPECT_EQ(info->accountName(), "Home Budget");
    EXPECT_FALSE(info->autoCreated());
    EXPECT_EQ(info->fileSize(), static_cast<int64_t>(fs::file_size(url)));
    EXPECT_EQ(info->fileName(), url.filename().string());
}

// The edits between backup and restore cover different kinds of change: rows deleted, updated and
// inserted, a file overwritten, one removed and two added. Equality afterwards shows that a
// restore replaces the folder and does not merge into it, since a merge would keep extra.jpg and
// stray.txt.
TEST_F(ProfileBackuperTest, BackedUpChangedAndRestoredEqualsTheBackedUpProfile) {
    const auto filesBefore = folderHashes(folder_);
    const std::string rowsBefore = databaseRows(database());
    const fs::path url = makeUserBackup();

    executeSQL(database(),
               "DELETE FROM payee; UPDATE transactions SET sum = 1;"
               "INSERT INTO transactions (primaryKey, sum) VALUES ('T9', 9);");
    writeBytes(folder_ / "SettingsData.plist", "changed");
    fs::remove(folder_ / "ObjectsData" / (attachmentName(1) + ".jpg"));
    writeBytes(folder_ / "ObjectsData" / "extra.jpg", "not in the backup");
    writeBytes(folder_ / "stray.txt", "not in the backup");
    // Makes sure the SQL above took effect. Without a difference here, equal rows after the
    // restore would prove nothing.
    ASSERT_NE(databaseRows(database()), rowsBefore);

    OVProfileBackuper backuper;
    std::shared_ptr<BackupFileInfo> info;
    ASSERT_TRUE(backuper.checkBackupAtURL(url, &info));
    fnd::Error error;
    ASSERT_TRUE(backuper.restoreBackupWithBackupFileInfo(*info, &error))
        << error.localizedDescription();
    EXPECT_EQ(databaseRows(database()), rowsBefore);
    auto filesAfter = folderHashes(folder_);
    auto expected = filesBefore;
    // The database is a page copy: its rows are compared above, its bytes may differ.
    filesAfter.erase("database.sql");
    // Must be erased from both maps, or the comparison would fail on the missing name.
    expected.erase("database.sql");
    EXPECT_EQ(filesAfter, expected);
    // Nothing of the work is left beside the profile once the old folder's deletion is over.
    BackupFileOperations::waitForBackgroundRemovals();
    std::vector<std::string> left;
    // Looks for names that contain the key but are not the profile folder itself. The stored
    // backup is named after the profile, not the key, so it does not count as a leftover.
    for (const std::string& name : namesIn(documents())) {
        if (name.find(key()) != std::string::npos && name != "." + key()) {
            left.push_back(name);
        }
    }
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

// With the clock standing still both backups want the same name, and the later one must give way
// instead of overwriting the first.
TEST_F(ProfileBackuperTest, TwoBackupsInOneSecondGetACopyIndex) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1714745109.0));
    fnd::Clock::install(clock);
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.createUserBackup(profile_));
    ASSERT_TRUE(backuper.createAutoBackup(profile_));
    fnd::Clock::install(nullptr);
    const auto stored = storedBackups();
    ASSERT_EQ(stored.size(), 2u);
    // " (1)" sorts before ".back".
    const std::string first = stored[1].substr(0, stored[1].size() - 5);
    EXPECT_TRUE(std::regex_match(first, std::regex("Home_Budget_[0-9]{14}"))) << first;
    EXPECT_EQ(stored[0], first + " (1).back");
    std::shared_ptr<BackupFileInfo> info;
    ASSERT_TRUE(backuper.checkBackupAtURL(documents() / stored[0], &info));
    // The automatic backup was made second, so finding its mark in the indexed file shows that the
    // first backup kept the plain name.
    EXPECT_TRUE(info->autoCreated());
}

// Traced on the first name: the slash becomes a dash and the space an underscore, giving "A-B_C";
// the eight characters ? * | " < > % and backslash become eight dashes; the last underscore is the
// separator before the digits. That makes 5 + 8 + 1 = 14 characters.
TEST_F(ProfileBackuperTest, NamesAreSanitised) {
    profile_->setName("A/B C?*|\"<>%\\");
    OVBackupSettings settings(profile_);
    const std::string name = OVProfileBackuper::backupFileNameWithSettings(settings);
    EXPECT_EQ(name.substr(0, 14), "A-B_C--------_");
    // Control characters would put a line break or an escape into the file's name.
    profile_->setName("Home\nBudget\x1b");
    // The line break and the escape each become an underscore, and the separator adds one more: 4
    // + 1 + 6 + 1 + 1 = 13 characters.
    EXPECT_EQ(OVProfileBackuper::backupFileNameWithSettings(OVBackupSettings(profile_)).substr(0, 13),
              "Home_Budget__");
}

TEST_F(ProfileBackuperTest, NotEnoughRoomFailsBeforeTheContainerExists) {
    // Sums the regular files of the profile, so that the capacity reported below can be set to
    // half of what they take.
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    std::vector<fs::path> asked;
    // The source is called from inside the backup, which makes it a window on the work folder at
    // the moment the room is measured. Finding the database copy alone there shows that the
    // container has not been started.
    fnd::VolumeCapacity::setSource([&](const fs::path& path) {
        asked.push_back(path);
        // Only the work folder's own database copy is there yet.
        EXPECT_EQ(namesIn(path), std::vector<std::string>{"database.sql"});
        return fnd::Result<uint64_t>(total / 2);
    });
    OVProfileBackuper backuper;
    fnd::Error error;
    EXPECT_FALSE(backuper.createUserBackup(profile_, &error));
    EXPECT_EQ(error.domain, kProfileBackuperErrorDomain);
    EXPECT_EQ(error.code, kProfileBackuperErrorNoFreeSpace);
    // The room is asked for a single time, and the refusal comes from that answer.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(storedBackups().empty());
    // The database copy seen during the capacity query has to be cleaned up again when the backup
    // is refused.
    EXPECT_TRUE(namesIn(fnd::Sandbox::temporary() / "Backuper").empty());
}

// Two refusals are told apart by their code: a profile whose database file is missing reports the
// file system's "no such file", and a null profile is reported as code 1 instead of being
// dereferenced. The first also has to leave neither a backup nor a work file behind.
TEST_F(ProfileBackuperTest, AProfileWithoutDatabaseCannotBeBackedUp) {
    fs::remove(database());
    OVProfileBackuper backuper;
    fnd::Error error;
    EXPECT_FALSE(backuper.createUserBackup(profile_, &error));
    EXPECT_EQ(error.code, fnd::kFileReadNoSuchFileError);
    EXPECT_TRUE(storedBackups().empty());
    EXPECT_TRUE(namesIn(fnd::Sandbox::temporary() / "Backuper").empty());
    EXPECT_FALSE(backuper.createUserBackup(nullptr, &error));
    EXPECT_EQ(error.code, 1);
}

TEST_F(ProfileBackuperTest, ACopyFromAnotherVolumeAppearsWhole) {
    // The rename across volumes is refused: the backup is copied to a hidden name first.
    std::vector<std::string> seen;
    // A handler that returns false makes the step at that point fail. Refusing "writer.sameVolume"
    // forces the copying route, and "writer.copied" is used to list the folder before the copy
    // gets its final name.
    BackupFaultPoints::setHandler([&](const std::string& point) {
        if (point == "writer.copied") {
            seen = storedBackups();
        }
        return point != "writer.sameVolume";
    });
    const fs::path url = makeUserBackup();
    ASSERT_EQ(seen.size(), 1u);
    // While the copy still has its hidden name the final name is absent, so someone listing the
    // folder does not meet a half-written backup under it. For X.back the hidden name is
    // .X.back.partial. The helper's count of one stored file shows that the hidden name is gone
    // afterwards.
    EXPECT_EQ(seen[0], "." + url.filename().string() + ".partial");
    OVProfileBackuper backuper;
    EXPECT_TRUE(backuper.checkBackupAtURL(url, nullptr));
}

// A sharing backup drops both the info and the key: its paths start directly at "/database.sql".
// That is why it can be restored into a folder with another key and still give the same layout.
TEST_F(ProfileBackuperTest, SharingBackupHasNoInfoAndRestoresToTheSameLayout) {
    OVProfileBackuper backuper;
    const auto url = backuper.createBackupForCloudKitSharing(profile_);
    ASSERT_TRUE(url.has_value());
    const auto paths = entryPaths(*url);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0], "/database.sql");
    EXPECT_EQ(paths[1], "/SettingsData.plist");
    // Starts out as an object on purpose, so that the null expected below must have been put there
    // by the check. The check still succeeds, because a container without an info is valid.
    std::shared_ptr<BackupFileInfo> info = std::make_shared<BackupFileInfo>();
    ASSERT_TRUE(backuper.checkBackupAtURL(*url, &info));
    EXPECT_EQ(info, nullptr);
    // A folder that does not exist yet, so this also covers a restore with no old folder to move
    // aside.
    const fs::path other = documents() / ".9D7C2B10-0000-4000-8000-000000000001";
    ASSERT_TRUE(backuper.restoreBackupAtURL(*url, other));
    auto restored = folderHashes(other);
    auto original = folderHashes(folder_);
    // The database files may differ in their bytes though they hold the same content, so they
    // leave the hash comparison and are compared by rows instead.
    restored.erase("database.sql");
    original.erase("database.sql");
    EXPECT_EQ(restored, original);
    EXPECT_EQ(databaseRows(other / "database.sql"), databaseRows(database()));
}

// The container is expected two levels down, in a work folder of its own inside "Backuper", and
// not among the stored backups. The flag passed as true comes back as the automatic mark in the
// info.
TEST_F(ProfileBackuperTest, TemporaryBackupStaysInItsWorkFolder) {
    OVProfileBackuper backuper;
    const auto url = backuper.createTemporaryBackup(profile_, true);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->parent_path().parent_path(), fnd::Sandbox::temporary() / "Backuper");
    EXPECT_TRUE(storedBackups().empty());
    std::shared_ptr<BackupFileInfo> info;
    ASSERT_TRUE(backuper.checkBackupAtURL(*url, &info));
    EXPECT_TRUE(info->autoCreated());
}

// A container made by hand: the info (when given) then the entries.
fs::path writeContainer(const fs::path& url, const std::optional<fnd::Value::Dictionary>& info,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
    // Paths go to the writer just as they are given, since the tests rely on it to produce
    // containers with odd or escaping paths.
    auto file = OVBackupFile::backupFileForWritingToURL(url);
    // Leaving the info out serves two purposes: a container without one, and a container whose
    // "info.plist" is passed among the entries as raw bytes, for instance bytes that do not parse.
    if (info) {
        file->writeEntryWithData(fnd::PropertyList::write(fnd::Value(*info)).value(), "info.plist");
    }
    for (const auto& [path, bytes] : entries) {
        file->writeEntryWithData(fnd::Data(bytes.data(), bytes.size()), path);
    }
    // Closed before returning because callers go straight on to read the file's bytes and size.
    file->closeFile();
    return url;
}

TEST_F(ProfileBackuperTest, CheckRefusesBackupsWithoutADatabase) {
    const std::string root = "/." + key();
    const fnd::Value::Dictionary info = {{"accountPrimaryKey", fnd::Value(key())}};
    const struct {
        const char* name;
        std::optional<fnd::Value::Dictionary> info;
        std::vector<std::pair<std::string, std::string>> entries;
        // Tells two kinds of refusal apart. A container with no usable database or key, such as a
        // database entry of zero bytes or a key that is a number, is refused with the error left
        // empty. A key of ".." is refused with an error set.
        bool hasError;
    } cases[] = {
        {"only the info", info, {}, false},
        {"empty database", info, {{root + "/database.sql", ""}}, false},
        {"key is a number",
         fnd::Value::Dictionary{{"accountPrimaryKey", fnd::Value(3)}},
         {{root + "/database.sql", "x"}},
         false},
        {"key leaves the folder",
         fnd::Value::Dictionary{{"accountPrimaryKey", fnd::Value("..")}},
         {{"/../database.sql", "x"}},
         true},
    };
    OVProfileBackuper backuper;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path url = writeContainer(sandboxRoot() / "c.back", c.info, c.entries);
        fnd::Error error;
        std::shared_ptr<BackupFileInfo> described;
        EXPECT_FALSE(backuper.checkBackupAtURL(url, &described, &error));
        // A refused check must not hand out a description, even when the info itself could be
        // read.
        EXPECT_EQ(described, nullptr);
        EXPECT_EQ(!error.domain.empty(), c.hasError);
    }
}

// The check takes an entry path as the restore would place it: below the profile folder after
// normalising, never the folder itself or outside it. Paths of plain names and paths with
// empty, "." or ".." parts both.
TEST_F(ProfileBackuperTest, CheckAcceptsEntryPathsThatStayInsideTheFolderOnly) {
    const std::string root = "/." + key();
    const fnd::Value::Dictionary info = {{"accountPrimaryKey", fnd::Value(key())}};
    std::string lowered = key();
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // What counts is where a path ends up, not how it is spelled. "ObjectsData/../a.jpg" steps in
    // and out again and lands on a.jpg inside the folder, so it passes; "a/../../x" climbs one
    // level more than it went down and lands beside the folder, so it is refused. A trailing slash
    // or dot names a folder and not a file, and is refused too.
    const struct {
        // A std::string and not a C string, because the last case carries a NUL that would cut a C
        // string short. That NUL is built with a length of its own for the same reason.
        std::string path;
        bool accepted;
    } cases[] = {
        {root + "/ObjectsData/2024/a.jpg", true},
        {root + "/SettingsData.plist", true},
        {"/." + lowered + "/x", true},  // the key in any case
        {"/other/x", true},             // no key: taken as is
        {root + "//ObjectsData//a.jpg", true},
        {root + "/./ObjectsData/a.jpg", true},
        {root + "/ObjectsData/../a.jpg", true},
        {root + "/..", false},
        {root + "/../x", false},
        {root + "/a/../../x", false},
        {root + "/ObjectsData/", false},
        {root + "/ObjectsData/.", false},
        {root + "/ObjectsData/..", false},
        {root, false},
        {root + "/", false},
        {"", false},
        {root + "/a" + std::string(1, '\0') + "b", false},
    };
    OVProfileBackuper backuper;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A database entry with content precedes the path under test, so the missing-database
        // refusal cannot interfere and the second path alone decides the outcome.
        const fs::path url = writeContainer(sandboxRoot() / "p.back", info,
                                            {{root + "/database.sql", "x"}, {c.path, "y"}});
        std::shared_ptr<BackupFileInfo> described;
        fnd::Error error;
        EXPECT_EQ(backuper.checkBackupAtURL(url, &described, &error), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error.domain, backupInvalidFileFormatError().domain);
            EXPECT_EQ(error.code, backupInvalidFileFormatError().code);
        }
    }
}

// A check parses an info entry once for the same bytes, yet every file is described as it is:
// its own path and size, and an info changed in place is read anew.
TEST_F(ProfileBackuperTest, ChecksOfTheSameInfoDescribeEachFileAndSeeAChangedInfo) {
    const std::string root = "/." + key();
    fnd::Value::Dictionary info = {{"accountPrimaryKey", fnd::Value(key())},
                                   {"accountName", fnd::Value("First")},
                                   {"creationDate", fnd::Value(fnd::Date(1714730000))}};
    const fs::path one =
        writeContainer(sandboxRoot() / "one.back", info, {{root + "/database.sql", "x"}});
    // The info has the same bytes as in the first container, but the database holds 5000 bytes
    // instead of one. A parsed info kept from the first file would therefore give itself away by
    // the wrong path or size.
    const fs::path two = writeContainer(sandboxRoot() / "two.back", info,
                                        {{root + "/database.sql", std::string(5000, 'y')}});
    OVProfileBackuper backuper;
    // The second pass repeats the checks with the info already parsed, and its answers must not
    // differ from the first.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "parsed" : "parsed before");
        for (const fs::path& url : {one, two}) {
            std::shared_ptr<BackupFileInfo> described;
            ASSERT_TRUE(backuper.checkBackupAtURL(url, &described));
            ASSERT_TRUE(described);
            EXPECT_EQ(described->accountName(), "First");
            EXPECT_EQ(described->filePath(), url.string());
            EXPECT_EQ(static_cast<uintmax_t>(described->fileSize()), fs::file_size(url));
        }
    }
    // The file is rewritten under the same path, so a result remembered by path would still say
    // "First".
    info["accountName"] = fnd::Value("Second");
    writeContainer(one, info, {{root + "/database.sql", "x"}});
    std::shared_ptr<BackupFileInfo> described;
    ASSERT_TRUE(backuper.checkBackupAtURL(one, &described));
    EXPECT_EQ(described->accountName(), "Second");
    EXPECT_EQ(static_cast<uintmax_t>(described->fileSize()), fs::file_size(one));
    // An info that no longer parses fails, whatever was parsed before.
    writeContainer(one, std::nullopt,
                   {{"info.plist", "<plist><dict>"}, {root + "/database.sql", "x"}});
    EXPECT_FALSE(backuper.checkBackupAtURL(one, &described));
    // Once the parsed infos are dropped, the check has to read the info from the container again
    // and arrive at the same answer.
    OVProfileBackuper::forgetParsedInfos();
    ASSERT_TRUE(backuper.checkBackupAtURL(two, &described));
    EXPECT_EQ(described->accountName(), "First");
}

// Hostile backups are refused before the profile's folder changes: it stays byte for byte as
// it was, and nothing is left beside it or written anywhere else.
TEST_F(ProfileBackuperTest, HostileRestoresChangeNothing) {
    const fs::path good = makeUserBackup();
    auto reader = OVBackupFile::backupFileForReadingFromURL(good);
    ASSERT_NE(reader, nullptr);
    // The good backup is taken apart so that most cases can be put together again with a single
    // change. The refusal then comes from that change and not from some other flaw of a container
    // made by hand.
    std::vector<std::pair<std::string, std::string>> entries;
    fnd::Value::Dictionary info;
    for (const auto& entry : reader->entries()) {
        const auto data = reader->readDataOfEntry(entry);
        // Built with an explicit length, since database and image bytes may contain NULs.
        const std::string bytes(reinterpret_cast<const char*>(data->bytes()), data->length());
        if (entry.path() == "info.plist") {
            // Kept apart from the entries because writeContainer writes the info itself, ahead of
            // the list.
            info = *fnd::PropertyList::read(*data)->dictionary();
        } else {
            entries.emplace_back(entry.path(), bytes);
        }
    }
    reader.reset();
    const std::string root = "/." + key();
    const std::string goodBytes = readBytes(good);

    auto withInfo = [&](const char* field, fnd::Value value) {
        auto changed = info;
        changed[field] = std::move(value);
        return changed;
    };
    // The added entry goes last, behind valid ones. A restore that wrote files before it had
    // judged the whole container would leave traces that the comparisons below pick up.
    auto withEntry = [&](std::string path, std::string bytes) {
        auto changed = entries;
        changed.emplace_back(std::move(path), std::move(bytes));
        return changed;
    };
    // Index 0 is the database: it directly follows the info in a backup, and the info was taken
    // out of the list above.
    auto withDatabase = [&](std::string bytes) {
        auto changed = entries;
        changed[0].second = std::move(bytes);
        return changed;
    };
    // A database from a newer edition.
    const fs::path newer = sandboxRoot() / "newer.sql";
    fs::copy_file(database(), newer);
    // One above the version this build knows is the smallest number that counts as newer.
    executeSQL(newer, "UPDATE service SET versionNumber = " +
                          std::to_string(DatabaseUpdater::kCurrentVersion + 1));

    // Databases carrying objects of their own: a trigger that would run on the restored
    // profile's writes, a view, a table no profile database has.
    auto databaseWith = [&](const char* name, const std::string& sql) {
        const fs::path made = sandboxRoot() / name;
        fs::copy_file(database(), made);
        executeSQL(made, sql);
        return readBytes(made);
    };
    const std::string triggered = databaseWith(
        "triggered.sql",
        "CREATE TRIGGER keep AFTER INSERT ON payee BEGIN DELETE FROM payee; END");
    const std::string viewed = databaseWith("viewed.sql", "CREATE VIEW seen AS SELECT 1");
    const std::string stashed = databaseWith("stashed.sql", "CREATE TABLE stash (x)");

    struct Case {
        const char* name;
        std::string bytes;  // the whole container
        // Faults of the container, its paths or its key are expected in the backup file's domain
        // with code 0. Faults of what it carries, such as an unsupported version, a newer or
        // damaged database or too little room, come from the backuper's domain with a code of
        // their own.
        std::string domain;
        int64_t code;
        // Unlimited unless a case says otherwise, so that the check for free space cannot hide the
        // refusal a case is about.
        uint64_t capacity = UINT64_MAX;
    };
    // Each container is written to the same file and read back at once, so the cases hold their
    // bytes in memory. The last one stays in the sandbox and is part of the state recorded before
    // the restores.
    auto container = [&](const fnd::Value::Dictionary& dictionary,
                         const std::vector<std::pair<std::string, std::string>>& list) {
        writeContainer(sandboxRoot() / "made.back", dictionary, list);
        return readBytes(sandboxRoot() / "made.back");
    };
    // Some cases depend on counts. The NUL path gives its length as 16, 13 for "/ObjectsData/" and
    // 3 for the rest, or the literal would end at the NUL. The appended "/x" header announces 999
    // bytes but 3 follow. The long path is a slash plus the maximum, one byte too many. The second
    // spelling cuts the root and its slash off an existing path and goes through "ObjectsData/..",
    // ending at the same file.
    const std::vector<Case> cases = {
        {"traversal entry", container(info, withEntry(root + "/../../escaped.txt", "x")),
         kBackupFileErrorDomain, 0},
        {"traversal to a sibling profile",
         container(info, withEntry(root + "/ObjectsData/../../.OTHER/database.sql", "x")),
         kBackupFileErrorDomain, 0},
        {"NUL in an entry path",
         container(info, withEntry(root + std::string("/ObjectsData/a\0b", 16), "x")),
         kBackupFileErrorDomain, 0},
        {"key ../Library", container(withInfo("accountPrimaryKey", "../Library"), entries),
         kBackupFileErrorDomain, 0},
        {"key with a slash", container(withInfo("accountPrimaryKey", "a/b"), entries),
         kBackupFileErrorDomain, 0},
        {"key with a backslash", container(withInfo("accountPrimaryKey", "a\\b"), entries),
         kBackupFileErrorDomain, 0},
        {"empty key", container(withInfo("accountPrimaryKey", ""), entries), kBackupFileErrorDomain,
         0},
        {"key ..", container(withInfo("accountPrimaryKey", ".."), entries), kBackupFileErrorDomain,
         0},
        {"version 2", container(withInfo("backupVersion", fnd::Value(2)), entries),
         kProfileBackuperErrorDomain, kProfileBackuperErrorUnsupportedVersion},
        {"newer schema", container(info, withDatabase(readBytes(newer))),
         kProfileBackuperErrorDomain, kProfileBackuperErrorNewerDatabase},
        {"not SQLite", container(info, withDatabase(std::string(8192, 'z'))),
         kProfileBackuperErrorDomain, kProfileBackuperErrorDamagedDatabase},
        {"no database", container(info, {{root + "/SettingsData.plist", "x"}}),
         kBackupFileErrorDomain, 0},
        {"truncated", goodBytes.substr(0, goodBytes.size() - 10), kBackupFileErrorDomain, 0},
        {"length past the end", goodBytes + "/x\n999\nabc", kBackupFileErrorDomain, 0},
        {"beyond the free space", goodBytes, kProfileBackuperErrorDomain,
         kProfileBackuperErrorNoFreeSpace, 1000},
        {"a trigger of its own", container(info, withDatabase(triggered)),
         kProfileBackuperErrorDomain, kProfileBackuperErrorDamagedDatabase},
        {"a view of its own", container(info, withDatabase(viewed)), kProfileBackuperErrorDomain,
         kProfileBackuperErrorDamagedDatabase},
        {"a table of its own", container(info, withDatabase(stashed)),
         kProfileBackuperErrorDomain, kProfileBackuperErrorDamagedDatabase},
        {"one file twice", container(info, withEntry(entries.back().first, "other bytes")),
         kBackupFileErrorDomain, 0},
        {"one file under two spellings",
         container(info, withEntry(root + "/ObjectsData/../" +
                                       entries.back().first.substr(root.size() + 1),
                                   "other bytes")),
         kBackupFileErrorDomain, 0},
        {"a path of no header a reader takes",
         "/" + std::string(OVBackupFile::kMaximumPathBytes, 'p') + "\n1\nx",
         kBackupFileErrorDomain, 0},
    };
    OVProfileBackuper backuper;
    // The process's first error text loads the interface language, which writes the app-wide
    // settings file into the sandbox: that happens before the sandbox is taken in, so the test
    // holds when it runs alone too.
    (void)profileBackuperError(kProfileBackuperErrorNoFreeSpace,
                               "BackupNoFreeSpaceExceptionMessage");
    // Three views of the same state: the contents of the profile folder, the names beside it, and
    // the files of the whole sandbox. The last catches an entry that escaped to some other place.
    const auto folderBefore = folderHashes(folder_);
    const auto documentsBefore = namesIn(documents());
    const auto rootBefore = folderHashes(sandboxRoot());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path url = fnd::Sandbox::temporary() / "hostile.back";
        writeBytes(url, c.bytes);
        // Copied so that the source, which stays installed after the loop, does not refer to the
        // case.
        const uint64_t capacity = c.capacity;
        fnd::VolumeCapacity::setSource(
            [capacity](const fs::path&) { return fnd::Result<uint64_t>(capacity); });
        fnd::Error error;
        EXPECT_FALSE(backuper.restoreBackupAtURL(url, folder_, &error));
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(folderHashes(folder_), folderBefore);
        EXPECT_EQ(namesIn(documents()), documentsBefore);
        // Removed before the sandbox is compared, so that the test's own input cannot pass for
        // something the restore left.
        fs::remove(url);
        EXPECT_EQ(folderHashes(sandboxRoot()), rootBefore);
    }
}

// The restored folder reaches the disk before it is swapped in, one flush for each of its files
// and folders (the folder itself included), and not the whole volume; a flush that fails, the
// first file's or the last folder's, refuses the restore and leaves the old folder in place.
TEST_F(ProfileBackuperTest, ARestoreFlushesEachFileAndFolderItWroteBeforeTheSwap) {
    const fs::path url = makeUserBackup();
    // Sets the profile apart from the backup. Without it, a restore that was swapped in by mistake
    // would look the same as an untouched folder.
    writeBytes(folder_ / "after.txt", "written after the backup");
    const auto before = folderHashes(folder_);
    const auto documentsBefore = namesIn(documents());

    // What the restore writes, counted in a folder of its own.
    const fs::path reference = documents() / ".reference";
    int flushes = 0;
    bool swapped = false;
    BackupFaultPoints::setHandler([&](const std::string& point) {
        // The database's test reaches its point on a thread of its own, meanwhile.
        if (point == "restore.check") {
            // Returns before the variables below, which have no lock and must not be touched from
            // two threads at once.
            return true;
        }
        // The comparison adds 1 for a flush and 0 for other points.
        flushes += point == "restore.sync";
        // Every flush comes before the old folder is moved aside.
        EXPECT_FALSE(swapped && point == "restore.sync");
        // Turns true at whichever of the two points is reached first, and then stays true. From
        // there on, a further flush fails the expectation above.
        swapped = swapped || point == "restore.aside" || point == "restore.swap";
        return true;
    });
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.restoreBackupAtURL(url, reference));
    int written = 1;  // the folder itself
    for (const auto& item : fs::recursive_directory_iterator(reference)) {
        written += item.is_regular_file() || item.is_directory();
    }
    // Guards the comparison that follows: a restore that wrote next to nothing could otherwise
    // pass with an equally small number of flushes.
    EXPECT_GE(written, 10);
    EXPECT_EQ(flushes, written);
    // The names beside the profile were listed before this folder existed, so it has to go before
    // they are compared again.
    fs::remove_all(reference);

    // The first flush and the last, whose number is the count found above. Failing the last shows
    // that the restore does not swap while even one flush is missing.
    for (const int failing : {1, written}) {
        SCOPED_TRACE(failing);
        int reached = 0;
        BackupFaultPoints::setHandler([&](const std::string& point) {
            // The counter moves at flush points alone, because the first half of the condition
            // short-circuits for the others. With a failing number of 1, the first flush returns
            // false at once.
            return point != "restore.sync" || ++reached != failing;
        });
        fnd::Error error;
        EXPECT_FALSE(backuper.restoreBackupAtURL(url, folder_, &error));
        // The count stops at the failing flush, so the restore gave up there and did not go on to
        // flush the rest.
        EXPECT_EQ(reached, failing);
        EXPECT_FALSE(error.domain.empty());
        EXPECT_EQ(folderHashes(folder_), before);
        EXPECT_EQ(namesIn(documents()), documentsBefore);
    }
}

TEST_F(ProfileBackuperTest, AFailedSwapLeavesTheTargetUntouched) {
    const fs::path url = makeUserBackup();
    writeBytes(folder_ / "after.txt", "written after the backup");
    const auto before = folderHashes(folder_);
    const auto documentsBefore = namesIn(documents());
    // Fails one step at a time: unpacking an entry, flushing, moving the old folder aside,
    // swapping the new one in. A failure after the old folder has been moved must also bring it
    // back, since both the folder and the names beside it are compared with what they were.
    for (const char* point : {"restore.entry", "restore.sync", "restore.aside", "restore.swap"}) {
        SCOPED_TRACE(point);
        BackupFaultPoints::setHandler(
            [point](const std::string& reached) { return reached != point; });
        OVProfileBackuper backuper;
        fnd::Error error;
        EXPECT_FALSE(backuper.restoreBackupAtURL(url, folder_, &error));
        EXPECT_FALSE(error.domain.empty());
        EXPECT_EQ(folderHashes(folder_), before);
        EXPECT_EQ(namesIn(documents()), documentsBefore);
    }
}

// Lets fault points on other threads wait until the test opens it.
class Gate {
public:
    void open() {
        // The flag changes under the mutex, so a thread that has just tested it and is about to
        // sleep cannot miss the notification. There is no way to close the gate again: threads
        // that arrive later pass straight through.
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitUntilOpen() {
        std::unique_lock lock(mutex_);
        // The predicate covers both a spurious wake-up and a gate that was opened before the wait
        // began.
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The names in the documents folder of old folders still waiting for their deletion.
std::vector<std::string> oldFoldersIn(const fs::path& documents) {
    std::vector<std::string> names;
    for (const std::string& name : namesIn(documents)) {
        if (name.find(OVProfileBackuper::kOldMarker) != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// The restore returns with the restored folder in place and the old one renamed beside it,
// whole; it is deleted after, on another thread. A second restore meanwhile need not wait for
// it. A deletion that never happens (the process ends first) leaves a folder that the start-up
// step deletes, keeping the restored one.
TEST_F(ProfileBackuperTest, TheOldFolderIsDeletedAfterTheRestoreReturns) {
    const fs::path url = makeUserBackup();
    // Taken before after.txt is added, while the next snapshot is taken after it. That one file
    // tells the restored folder and the old one apart in the checks below.
    const auto backedUp = folderHashes(folder_);
    writeBytes(folder_ / "after.txt", "written after the backup");
    const auto old = folderHashes(folder_);
    const auto documentsBefore = namesIn(documents());

    // Shared with the handler, which holds a copy and may still run on the removal thread. The
    // guard below owns nothing: its deleter opens the gate instead of freeing it, and being
    // declared later it runs while this pointer is still alive.
    auto gate = std::make_shared<Gate>();
    // Opened however the test ends, so that no removal is left waiting.
    const std::unique_ptr<Gate, void (*)(Gate*)> openAtEnd(gate.get(), [](Gate* g) { g->open(); });
    BackupFaultPoints::setHandler([gate](const std::string& point) {
        if (point == "removal.start") {
            gate->waitUntilOpen();
        }
        return true;
    });
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.restoreBackupAtURL(url, folder_));
    const auto restored = folderHashes(folder_);
    EXPECT_EQ(restored.count("after.txt"), 0u);
    EXPECT_EQ(restored.size(), backedUp.size());
    auto waiting = oldFoldersIn(documents());
    ASSERT_EQ(waiting.size(), 1u);
    // A search from the end that may start no later than position 0 succeeds only on a prefix, so
    // this tests how the name begins.
    EXPECT_EQ(waiting[0].rfind("." + key() + OVProfileBackuper::kOldMarker, 0), 0u);
    // The old folder is still complete, after.txt included, because its removal is held at the
    // gate.
    EXPECT_EQ(folderHashes(documents() / waiting[0]), old);

    // The gate is still closed, so this call could not return if it waited for the first removal.
    // Two old folders then lie side by side, which also requires their names to differ.
    ASSERT_TRUE(backuper.restoreBackupAtURL(url, folder_));
    EXPECT_EQ(folderHashes(folder_), restored);
    EXPECT_EQ(oldFoldersIn(documents()).size(), 2u);
    // Has to come before the wait: with the gate closed the removals would not end, and neither
    // would the wait.
    gate->open();
    BackupFileOperations::waitForBackgroundRemovals();
    EXPECT_EQ(folderHashes(folder_), restored);
    EXPECT_EQ(namesIn(documents()), documentsBefore);

    writeBytes(folder_ / "after.txt", "written after the restore");
    const auto changed = folderHashes(folder_);
    // Refusing the point where a removal starts stands in for a process that ended before the
    // deletion. The old folder then stays on disk as a leftover.
    BackupFaultPoints::setHandler(
        [](const std::string& point) { return point != "removal.start"; });
    ASSERT_TRUE(backuper.restoreBackupAtURL(url, folder_));
    // Lets the refused removal run its course first, so that the listing below does not race with
    // it.
    BackupFileOperations::waitForBackgroundRemovals();
    waiting = oldFoldersIn(documents());
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(folderHashes(documents() / waiting[0]), changed);
    // Recovery must tell the two folders apart by their names: the one with the old marker goes,
    // and the restored one keeps its contents.
    BackupRecovery::recoverInterruptedWorkInFolder(documents(), fnd::Sandbox::temporary());
    EXPECT_EQ(folderHashes(folder_), restored);
    EXPECT_EQ(namesIn(documents()), documentsBefore);
}

// The database's test starts once its entry is unpacked, while the other entries still are: the
// last entry waits for the test to start. A database that fails the test (and cannot be rebuilt)
// still refuses the restore, and so does an entry failing while the test runs; either leaves the
// folder as it was and nothing beside it.
TEST_F(ProfileBackuperTest, TheDatabaseIsTestedWhileTheOtherEntriesAreUnpacked) {
    const fs::path url = makeUserBackup();
    const std::string rowsBackedUp = databaseRows(database());
    // The number of times the unpacking should reach its fault point, which is how the handler
    // below recognises the last entry. An unreadable backup would give -1 and stop at the
    // assertion that follows.
    const int entries = static_cast<int>(entryPaths(url).size()) - 1;  // all but the info
    ASSERT_GE(entries, 8);
    // Changes the rows after the backup, so the sound case can show that the database was really
    // put back.
    executeSQL(database(), "DELETE FROM payee;");
    writeBytes(folder_ / "after.txt", "written after the backup");
    const auto before = folderHashes(folder_);
    const auto documentsBefore = namesIn(documents());

    // The sound case has to come last. It replaces the folder, and from then on the snapshot taken
    // above no longer describes it.
    const struct {
        const char* name;
        bool checkFails;
        bool lastEntryFails;
    } cases[] = {{"the test fails", true, false},
                 {"the last entry fails while the test runs", false, true},
                 {"sound", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Progress {
            std::mutex mutex;
            std::condition_variable changed;
            int unpacked = 0;
            // Stays at -1 until the database's test has started, so 0 can mean that it started
            // before an entry was unpacked, which the check below rejects.
            int unpackedWhenTested = -1;
            bool lastEntryWaitedInVain = false;
        };
        // Held jointly with the handler, which captures it by value, so the state lives on as long
        // as either of them needs it.
        auto progress = std::make_shared<Progress>();
        BackupFaultPoints::setHandler([progress, entries, c](const std::string& point) {
            // One lock guards the counters for both threads. The last entry's timed wait releases
            // it while sleeping, which is what lets the database's test enter here and report its
            // start.
            std::unique_lock lock(progress->mutex);
            if (point == "restore.check") {
                // Records how far the unpacking had come, then wakes the last entry if it is
                // already waiting. The return value decides whether the database passes its test.
                progress->unpackedWhenTested = progress->unpacked;
                progress->changed.notify_all();
                return !c.checkFails;
            }
            if (point == "restore.entry" && ++progress->unpacked == entries) {
                // Bounded only so that a restore testing after the unpacking ends fails here
                // instead of hanging.
                progress->lastEntryWaitedInVain =
                    !progress->changed.wait_for(lock, std::chrono::seconds(60),
                                                [&] { return progress->unpackedWhenTested >= 0; });
                return !c.lastEntryFails;
            }
            return true;
        });
        OVProfileBackuper backuper;
        fnd::Error error;
        const bool restored = backuper.restoreBackupAtURL(url, folder_, &error);
        // Cleared once the restore has returned, so points reached from here on no longer report
        // into this case's progress.
        BackupFaultPoints::setHandler({});
        // Started after the database's entry, and before the last entry was through (that
        // entry may already be counted while it waits for the test to start).
        EXPECT_GE(progress->unpackedWhenTested, 1);
        EXPECT_LE(progress->unpackedWhenTested, entries);
        EXPECT_FALSE(progress->lastEntryWaitedInVain);
        if (!c.checkFails && !c.lastEntryFails) {
            EXPECT_TRUE(restored) << error.localizedDescription();
            // The rows deleted before the restore are back, and the file written after the backup
            // is gone with the old folder.
            EXPECT_EQ(databaseRows(database()), rowsBackedUp);
            EXPECT_FALSE(fs::exists(folder_ / "after.txt"));
            continue;
        }
        EXPECT_FALSE(restored);
        if (c.checkFails) {
            EXPECT_EQ(error.domain, kProfileBackuperErrorDomain);
            EXPECT_EQ(error.code, kProfileBackuperErrorDamagedDatabase);
        } else {
            // When an entry fails, the test asks for some error to be reported and leaves open
            // which one.
            EXPECT_FALSE(error.domain.empty());
        }
        EXPECT_EQ(folderHashes(folder_), before);
        EXPECT_EQ(namesIn(documents()), documentsBefore);
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A file that cannot be opened reads as an empty string. The tests expect non-empty contents, so a
// missing file shows up as a mismatch.
std::string swapTestBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A staged tree of more files than the flush has threads, in nested folders, swaps in whole
// over the old folder; a staged tree that is missing fails and leaves the old folder.
TEST(ProfileFolderSwapTest, AStagedTreeOfManyFilesSwapsInWholeOrNotAtAll) {
    fnd::testing::TemporaryFolder root;
    namespace fs = std::filesystem;
    const fs::path target = root.path() / ".PROFILE";
    fs::create_directories(target / "ObjectsData");
    std::ofstream(target / "database.sql") << "old";
    // Asks for a staging path without creating the folder, which gives the swap a staged tree that
    // is not there.
    const fs::path missing = ProfileFolderSwap::stagingFolderPath(target);
    fnd::Error error;
    EXPECT_FALSE(ProfileFolderSwap::swap(missing, target, &error));
    EXPECT_EQ(swapTestBytes(target / "database.sql"), "old");

    const auto staging = ProfileFolderSwap::makeStagingFolder(target, &error);
    ASSERT_TRUE(staging);
    for (int i = 0; i < 40; ++i) {
        // Odd numbers go to ObjectsData and even ones to the folder below it: f1 lands in
        // ObjectsData, f0 in ObjectsData/Deeper. The check after the swap uses the same rule to
        // find them.
        const fs::path file = *staging / (i % 2 ? "ObjectsData" : "ObjectsData/Deeper") /
                              ("f" + std::to_string(i));
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes have left its
        // buffer before the swap begins.
        std::ofstream(file) << "file " << i;
    }
    std::ofstream(*staging / "database.sql") << "new";
    ASSERT_TRUE(ProfileFolderSwap::swap(*staging, target, &error)) << error.localizedDescription();
    // The old folder may still be waiting for its deletion when the swap returns, and it would be
    // counted as a leftover at the end.
    BackupFileOperations::waitForBackgroundRemovals();
    EXPECT_EQ(swapTestBytes(target / "database.sql"), "new");
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(swapTestBytes(target / (i % 2 ? "ObjectsData" : "ObjectsData/Deeper") /
                                ("f" + std::to_string(i))),
                  "file " + std::to_string(i));
    }
    EXPECT_FALSE(fs::exists(*staging));
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(root.path())) {
        // Counts whatever lies beside the target, be it the staging folder or the old one under
        // another name. The sum has to be 0.
        left += entry.path() != target;
    }
    EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace orv
