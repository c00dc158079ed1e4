/*
 * Brings the profile list up to the newest version, one numbered step after another.
 * updateDatabaseVersion opens a savepoint, lets runStep pick the step for the current version,
 * saves the next number and commits. The steps change the schema through run, and some also move
 * files or keychain passwords for the profiles they read. A rollback restores the database but not
 * the disk, so file moves have to bear being repeated over work already done. Later steps build on
 * the columns, folders and keychain names left by earlier ones, so their order is fixed.
 */
#include "app/core/storage/AccountDatabaseUpdater.h"

#include <sqlite3.h>

#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/KeychainItemWrapper.h"
#include "app/core/storage/OVKeychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The last version that has a step; step 22 leaves version 23, which the driver's loop never
// matches. A new step needs a case in runStep as well as this bound raised: with the bound alone,
// runStep's default would count the version as done.
constexpr int kLastStep = 22;
constexpr const char* kPasswordIdentifier = "Orvane";
constexpr const char* kOldPasswordPrefix = "KestrixTesmarPassword";

// Moves `from` to `to` unless something is there already; failures are ignored.
void moveIfFree(const fs::path& from, const fs::path& to) {
    (void)ProfileFolderMoves::moveIfFree(from, to);
}

void createFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

// A name read from a database may become a path component only when it is one plain component
// of UUID shape: nothing stored can reach outside its folder.
bool isSafeKey(const std::string& key) {
    return fnd::isUUIDString(key);
}

// SQL text literal of a name from the information list.
std::string sqlTextLiteral(const std::string& text) {
    // Doubles each single quote and leaves the outer quotes to the caller: Ann's becomes Ann''s,
    // which step 5 puts between quotes in its DEFAULT clause.
    std::string literal;
    for (char c : text) {
        literal.push_back(c);
        if (c == '\'') {
            literal.push_back('\'');
        }
    }
    return literal;
}

// A profile named Home gives `Orvane: Home` with the current prefix. The name is part of the
// identifier, so an item is found again only under the exact name it was stored with.
std::string passwordIdentifier(const std::string& prefix, const std::string& name) {
    return prefix + ": " + name;
}

}  // namespace

AccountDatabaseUpdater::AccountDatabaseUpdater(AccountDataProvider& provider, bool createdDatabase)
    : provider_(provider), createdDatabase_(createdDatabase) {}

bool AccountDatabaseUpdater::updateDatabaseVersion() {
    // The version is read anew on each pass, so one call carries a list through all its due steps:
    // at 21, passes 1 to 20 are skipped, pass 21 sets 22 and pass 22 sets 23. A number outside 1
    // to 22 matches no pass and the answer is true.
    for (int version = 1; version <= kLastStep; ++version) {
        if (provider_.systemInfo()->versionNumber() != version) {
            continue;
        }
        // The step and its version commit together; a failed step or commit leaves the version
        // as it was (in the file and, read again, in memory), so the step runs again next time.
        // Without its savepoint a step never runs: its statements would commit one by one.
        if (!provider_.beginTransaction()) {
            OV_LOG_ERROR(
                "AccountDatabaseUpdater: Cannot begin the profile list step from version " +
                std::to_string(version));
            provider_.getSystemInfo();
            return false;
        }
        bool done = runStep(version);
        if (done) {
            // Set in memory first, because updateSystemInfo takes no argument and saves what
            // systemInfo holds. When that write fails, the step's own changes are rolled back with
            // it.
            provider_.systemInfo()->setVersionNumber(version + 1);
            done = provider_.updateSystemInfo();
        }
        if (!done) {
            provider_.rollbackTransaction();
        }
        if (!done || !provider_.commitTransaction()) {
            OV_LOG_ERROR("AccountDatabaseUpdater: The profile list step from version " +
                         std::to_string(version) + " did not finish; the list stays at it");
            provider_.getSystemInfo();
            return false;
        }
    }
    return true;
}

// Steps without an answer count as done, whatever became of their statements; only 3, 7, 9, 17 and
// 21 can hold the migration back.
bool AccountDatabaseUpdater::runStep(int version) {
    switch (version) {
        case 1:
            updateDatabaseFromVersion_1();
            break;
        case 2:
            updateDatabaseFromVersion_2();
            break;
        case 3:
            return updateDatabaseFromVersion_3();
        case 4:
            break;  // no change
        case 5:
            updateDatabaseFromVersion_5();
            break;
        case 6:
            updateDatabaseFromVersion_6();
            break;
        case 7:
            return updateDatabaseFromVersion_7();
        case 8:
            updateDatabaseFromVersion_8();
            break;
        case 9:
            return updateDatabaseFromVersion_9();
        case 10:
            updateDatabaseFromVersion_10();
            break;
        case 11:
            updateDatabaseFromVersion_11();
            break;
        case 12:
            updateDatabaseFromVersion_12();
            break;
        case 13:
            updateDatabaseFromVersion_13();
            break;
        case 14:
            updateDatabaseFromVersion_14();
            break;
        case 15:
            updateDatabaseFromVersion_15();
            break;
        case 16:
            updateDatabaseFromVersion_16();
            break;
        case 17:
            return updateDatabaseFromVersion_17();
        case 18:
            updateDatabaseFromVersion_18();
            break;
        case 19:
            // Step 18 leaves an existing `SyncRequest` table alone, so a list can arrive here with
            // that table but without its `code` column. existColumn takes the column first, then
            // the table.
            if (!provider_.existColumn("code", "SyncRequest")) {
                updateDatabaseFromVersion_18_1();
            }
            updateDatabaseFromVersion_19();
            break;
        case 20:
            updateDatabaseFromVersion_20();
            break;
        case 21:
            return updateDatabaseFromVersion_21();
        case 22:
            updateDatabaseFromVersion_22();
            break;
        default:
            break;
    }
    return true;
}

// Dropping the result lets a step run over a list that already has part of its change: an ALTER
// TABLE for a column that is there fails, and the next statement still runs. Work whose failure
// must stop the migration cannot go through here.
void AccountDatabaseUpdater::run(const std::string& sql) {
    (void)provider_.executeSQL(sql);
}

std::optional<std::vector<std::string>> AccountDatabaseUpdater::profileKeys() {
    auto profiles = profileKeysAndNames();
    if (!profiles) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (auto& [key, name] : *profiles) {
        keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<std::vector<std::pair<std::string, std::string>>>
AccountDatabaseUpdater::profileKeysAndNames() {
    std::vector<std::pair<std::string, std::string>> profiles;
    // Empty and none mean different things to the callers: an empty vector says that the list has
    // no profiles and the step may go on, none says that it is not known which profiles exist.
    if (!provider_.existTable("account")) {
        return profiles;
    }
    StatementPtr statement =
        provider_.prepareStatement("SELECT `primaryKey`, `name` FROM `account`");
    // The check below allows for `statement` becoming null during the loop, so a second handle is
    // kept for sqlite_finalize.
    const StatementPtr keep = statement;
    // Starts as an error so that a statement that could not be prepared, for which the loop never
    // runs, ends as a failure and not as an empty list.
    int rc = SQLITE_ERROR;
    while (statement != nullptr && (rc = provider_.sqlite3_step(statement)) == SQLITE_ROW) {
        profiles.emplace_back(statementColumnString(statement, 0),
                              statementColumnString(statement, 1));
    }
    provider_.sqlite_finalize(keep);
    // The provider answers "done" also for a statement it had to drop (a corrupt file): only a
    // statement that is still there ended with its rows read.
    if (rc != SQLITE_DONE || statement == nullptr) {
        OV_LOG_ERROR("AccountDatabaseUpdater: The profiles of the list cannot be read");
        // Rows already read are given up: with half of the keys, step 3 would take the other
        // profiles' folders for strangers.
        return std::nullopt;
    }
    return profiles;
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_1() {
    run("ALTER TABLE `account` ADD COLUMN `enterAutomatically` INTEGER DEFAULT 0");
    // When `service` already exists this CREATE fails and is passed over, and the INSERT below
    // settles whether a row is missing.
    run("CREATE TABLE `service` (`versionNumber` INTEGER DEFAULT 0)");
    // A list whose `service` table exists without a row gets the row; one with a row keeps it.
    run("INSERT INTO `service` (`versionNumber`) SELECT 1 WHERE NOT EXISTS "
        "(SELECT 1 FROM `service`)");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_2() {
    run("ALTER TABLE `account` ADD COLUMN `email` TEXT DEFAULT ''");
}

// An empty vector still lets the moves go on. With none, the caller looks at `failed`: false ends
// the step as done with nothing moved, true makes it answer false and run again.
std::optional<std::vector<std::string>> AccountDatabaseUpdater::keysForFileMoves(bool& failed) {
    failed = false;
    // Without the profiles every folder would look like a stranger's: nothing moves.
    if (!provider_.existTable("account")) {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> keys = profileKeys();
    failed = !keys;
    return keys;
}

// Gives each profile a folder named after its key, then sweeps the documents folder. After an
// interruption the step starts again over files partly moved; moveIfFree leaves an occupied target
// alone, so what already arrived is not overwritten.
bool AccountDatabaseUpdater::updateDatabaseFromVersion_3() {
    bool failed = false;
    std::optional<std::vector<std::string>> keys = keysForFileMoves(failed);
    if (!keys) {
        return !failed;
    }
    fs::path documents = AccountDataProvider::documentsPath();
    // Names that the final sweep leaves in place. The quarantine folder has to be among them, or
    // the sweep would try to move it into itself.
    std::set<std::string> kept{AccountDataProvider::kDatabaseFileName, ".themes",
                               kQuarantineFolderName};
    for (const std::string& key : *keys) {
        if (!isSafeKey(key)) {
            continue;
        }
        kept.insert(key);
        // The order matters: moveProfileFiles puts the database at its new path, and
        // moveAttachments opens it there to learn which attachment folders belong to the profile.
        moveProfileFiles(documents, key);
        moveAttachments(documents, key);
    }
    ProfileFolderMoves::retireFolder(documents, documents / "CustomGuideImages");
    if (createdDatabase_) {
        return true;
    }
    std::error_code ec;
    // Collected first and moved afterwards: the standard leaves open whether a directory iterator
    // sees changes made while it runs, and quarantine changes this very folder.
    std::vector<fs::path> strangers;
    for (const auto& entry : fs::directory_iterator(documents, ec)) {
        std::string name = entry.path().filename().string();
        // The list's own journal files stay beside it.
        if (kept.count(name) != 0 || name.rfind(AccountDataProvider::kDatabaseFileName, 0) == 0) {
            continue;
        }
        strangers.push_back(entry.path());
    }
    for (const fs::path& item : strangers) {
        ProfileFolderMoves::quarantine(documents, item);
    }
    return true;
}

// For a key K, `K.sql` becomes `K/database.sql` and `CustomGuideImages/K/a.png` becomes
// `K/CustomGuideImages/a.png`. The target folders are made ahead of the moves, as a plain rename
// does not create missing parents.
void AccountDatabaseUpdater::moveProfileFiles(const fs::path& documents, const std::string& key) {
    fs::path folder = documents / key;
    createFolder(folder);
    moveIfFree(documents / (key + ".sql"), folder / "database.sql");
    createFolder(folder / "CustomGuideImages");
    std::error_code ec;
    fs::path oldImages = documents / "CustomGuideImages" / key;
    if (fs::is_directory(oldImages, ec)) {
        for (const auto& entry : fs::directory_iterator(oldImages, ec)) {
            moveIfFree(entry.path(), folder / "CustomGuideImages" / entry.path().filename());
        }
    }
    createFolder(folder / "ObjectsData");
}

// A transaction with key T has its files in `documents/T`; they go to `ObjectsData/T` inside the
// profile's folder, sorted into images and sounds. Only the profile's database tells that T is its
// own, so the keys are read first and the connection is closed before files move.
void AccountDatabaseUpdater::moveAttachments(const fs::path& documents, const std::string& key) {
    fs::path database = documents / key / "database.sql";
    std::error_code ec;
    // Opening for writing would make an empty file where none is.
    if (!fs::exists(database, ec)) {
        return;
    }
    SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(database);
    if (connection == nullptr) {
        return;
    }
    std::vector<std::string> transactionKeys;
    {
        auto lock = connection->lock();
        sqlite3_stmt* statement = nullptr;
        // A missing `transaction` table leaves `statement` null and the key list empty;
        // sqlite3_finalize accepts null. The backticks are needed because TRANSACTION is an SQL
        // keyword.
        if (connection->pDb() != nullptr &&
            sqlite3_prepare_v2(connection->pDb(), "SELECT * FROM `transaction`", -1, &statement,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                // A NULL key gives no text. The text is copied because SQLite's buffer is good
                // only until the next step.
                if (text != nullptr) {
                    transactionKeys.emplace_back(reinterpret_cast<const char*>(text));
                }
            }
        }
        sqlite3_finalize(statement);
    }
    connection->closeWithError();

    for (const std::string& transactionKey : transactionKeys) {
        fs::path old = documents / transactionKey;
        if (!isSafeKey(transactionKey) || !fs::is_directory(old, ec)) {
            continue;
        }
        fs::path target = documents / key / "ObjectsData" / transactionKey;
        createFolder(target / "images");
        createFolder(target / "sounds");
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(old, ec)) {
            entries.push_back(entry.path());
        }
        for (const fs::path& entry : entries) {
            if (!fs::exists(entry, ec)) {
                continue;  // a preview moved with its image
            }
            std::string name = entry.filename().string();
            // With `7.png`, `at` is 1 and the four characters `.png` give way to `.ppng`, so the
            // preview `7.ppng` follows its image. The name `7.ppng` does not itself contain
            // `.png`: a preview listed before its image waits until the image brings it along.
            // Names with neither `.png` nor `.caf` are not moved here.
            if (size_t at = name.find(".png"); at != std::string::npos) {
                moveIfFree(entry, target / "images" / name);
                std::string preview = name;
                preview.replace(at, 4, ".ppng");
                moveIfFree(old / preview, target / "images" / preview);
            } else if (name.find(".caf") != std::string::npos) {
                moveIfFree(entry, target / "sounds" / name);
            }
        }
        ProfileFolderMoves::retireFolder(documents, old);
    }
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_5() {
    // The default has to be part of the statement's text, as SQLite takes no bound parameter
    // there, so the name goes through sqlTextLiteral. A value that is not a string gives an empty
    // default.
    const fnd::Value& displayName =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName");
    std::string name = displayName.isString() ? *displayName.string() : std::string();
    run("ALTER TABLE `account` ADD COLUMN `keywordForDesktop` TEXT DEFAULT '" +
        sqlTextLiteral(name) + "'");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_6() {
    run("ALTER TABLE `service` ADD COLUMN `showIPadInfo` INTEGER DEFAULT 1");
}

bool AccountDatabaseUpdater::updateDatabaseFromVersion_7() {
    bool failed = false;
    std::optional<std::vector<std::string>> keys = keysForFileMoves(failed);
    if (!keys) {
        return !failed;
    }
    fs::path documents = AccountDataProvider::documentsPath();
    for (const std::string& key : *keys) {
        provider_.hideAccountPKFolder(key);
    }
    std::error_code ec;
    fs::path backup = documents / "Backup";
    if (fs::is_directory(backup, ec)) {
        // Collected first, since the loop below takes the entries out of the folder being listed.
        // An entry whose name is taken in the documents folder stays behind, and retireFolder
        // comes last, after what can move has moved.
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(backup, ec)) {
            entries.push_back(entry.path());
        }
        for (const fs::path& entry : entries) {
            moveIfFree(entry, documents / entry.filename());
        }
        ProfileFolderMoves::retireFolder(documents, backup);
    }
    moveIfFree(documents / "settings.plist", documents / ".settings.plist");
    fs::remove(documents / "DCSettings.plist", ec);
    moveIfFree(documents / "Temp", documents / ".Temp");
    return true;
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_8() {
    // The table is rebuilt so that `password`, `enterAutomatically` and `keywordForDesktop` drop
    // out, which ALTER TABLE in older SQLite cannot do. The copy goes by position, so the SELECT
    // must list its columns in the order of the CREATE.
    run("ALTER TABLE account RENAME TO tmpAccount");
    run("CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL "
        ", `isLast` INTEGER NOT NULL  DEFAULT 0, `email` TEXT DEFAULT '')");
    run("INSERT INTO `account` SELECT `primaryKey`, `name`, `isLast`, `email` FROM tmpAccount");
    StatementPtr statement =
        provider_.prepareStatement("SELECT password, primaryKey FROM tmpAccount");
    if (statement != nullptr && provider_.sqlite3_step(statement) == SQLITE_ROW) {
        std::string password = statementColumnString(statement, 0);
        std::string key = statementColumnString(statement, 1);
        KeychainItemWrapper(kPasswordIdentifier, key).setPassword(password);
    }
    // The statement has to be finished before the DROP: SQLite refuses to drop a table while a
    // SELECT on the same connection is still open.
    provider_.sqlite_finalize(statement);
    run("DROP TABLE `tmpAccount`");
}

bool AccountDatabaseUpdater::updateDatabaseFromVersion_9() {
    run("ALTER TABLE `account` ADD COLUMN `iCloud` INTEGER DEFAULT 0");
    run("ALTER TABLE `account` ADD COLUMN `dateLastSendiCloud` DOUBLE NOT NULL DEFAULT 0");
    run("ALTER TABLE `account` ADD COLUMN `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0");
    run("ALTER TABLE `account` ADD COLUMN `allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1");
    run("ALTER TABLE `service` ADD COLUMN `autoUpdateCurrency` INTEGER DEFAULT 1");
    // The item opened without a profile key holds one password for the whole list; below, each
    // profile gets it under its own key. No such item means nothing to hand out, and the step is
    // done.
    std::optional<std::string> shared =
        KeychainItemWrapper(kPasswordIdentifier, std::nullopt).password();
    if (!shared) {
        return true;
    }
    std::optional<std::vector<std::string>> keys = profileKeys();
    if (!keys) {
        return false;
    }
    for (const std::string& key : *keys) {
        KeychainItemWrapper(kPasswordIdentifier, key).setPassword(shared);
    }
    return true;
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_10() {
    run("ALTER TABLE `service` ADD COLUMN `useiCloud` INTEGER DEFAULT 0");
}

// The step's own transaction is the savepoint the driver holds around it.
void AccountDatabaseUpdater::updateDatabaseFromVersion_11() {
    // Must come before the rebuild, which leaves out the `iCloud` column. One profile with the
    // flag is enough: with 0, 1 and 0 the query gives a row and the switch becomes 1. No row, or a
    // statement that could not be prepared, gives 0.
    StatementPtr statement =
        provider_.prepareStatement("SELECT * FROM `account` WHERE `iCloud` = 1 LIMIT 1");
    bool useiCloud = statement != nullptr && provider_.sqlite3_step(statement) == SQLITE_ROW;
    provider_.sqlite_finalize(statement);
    (void)provider_.executeSQL("UPDATE `service` SET `useiCloud` = ?",
                               {fnd::Value(useiCloud ? 1 : 0)});
    // Row and memory get the same value: the in-memory switch starts as true, and the driver saves
    // systemInfo right after this step.
    provider_.systemInfo()->setUseiCloud(useiCloud);
    run("ALTER TABLE account RENAME TO __tmpAccount__");
    run("CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL "
        ", `isLast` INTEGER NOT NULL  DEFAULT 0, `email` TEXT DEFAULT '', `dateLastSendiCloud` "
        "DOUBLE NOT NULL DEFAULT 0, `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0, "
        "`allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1)");
    run("INSERT INTO `account` SELECT `primaryKey`, `name`, `isLast`, `email`, "
        "`dateLastSendiCloud`, `dateLastChangeAccount`, `allDataSendToiCloud` FROM "
        "__tmpAccount__");
    run("DROP TABLE `__tmpAccount__`");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_12() {
    run("ALTER TABLE `service` ADD COLUMN `showMacMessage` INTEGER DEFAULT 0");
    run("ALTER TABLE `account` ADD COLUMN `allFilesDownload` INTEGER DEFAULT 0");
    run("ALTER TABLE `account` ADD COLUMN `dateDownloadFile` DOUBLE NOT NULL DEFAULT 0");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_13() {
    run("ALTER TABLE `account` ADD COLUMN `typeDownloadDatabase` INTEGER DEFAULT 2");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_14() {
    run("ALTER TABLE `account` ADD COLUMN `enableResetPassword` INTEGER DEFAULT 1");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_15() {
    // ADD COLUMN gives the rows already there the default 1, and the UPDATE sets them to 0.
    // Afterwards a profile added without naming the column gets 1, while the old ones keep 0.
    run("ALTER TABLE `account` ADD COLUMN `isSimplePassword` INTEGER DEFAULT 1");
    run("UPDATE `account` SET `isSimplePassword` = 0");
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_16() {
    run("ALTER TABLE `account` ADD COLUMN `useTouchID` INTEGER DEFAULT 0");
}

bool AccountDatabaseUpdater::updateDatabaseFromVersion_17() {
    // Read before any keychain item is touched, so a list that cannot be read leaves the passwords
    // under their old identifiers.
    auto profiles = profileKeysAndNames();
    if (!profiles) {
        return false;
    }
    for (const auto& [key, name] : *profiles) {
        KeychainItemWrapper old(passwordIdentifier(kOldPasswordPrefix, name), key);
        std::optional<std::string> password = old.password();
        old.setPassword(std::string());
        KeychainItemWrapper(passwordIdentifier(kPasswordIdentifier, name), key)
            .setPassword(password);
    }
    return true;
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_18() {
    // Each table is created only where it is missing, so one already there keeps its rows and
    // layout. Columns it may lack come later: `code` and `encryptedSubDate` in step 19,
    // `isTransferedToOVS` in step 22.
    if (!provider_.existTable("SyncRequest")) {
        run("CREATE TABLE `SyncRequest` (`userIdOwner` TEXT NOT NULL , `userIdReceiver` TEXT NOT "
            "NULL , `profileName` TEXT NOT NULL , `profileOwnerPK` TEXT NOT NULL , "
            "`profileReceiverPK` TEXT PRIMARY KEY  NOT NULL, `encryptedProfileName` BLOB, "
            "lastModifiedDate DOUBLE NOT NULL DEFAULT 0, `code` TEXT NOT NULL DEFAULT '')");
    }
    if (!provider_.existTable("SyncAnswer")) {
        run("CREATE TABLE `SyncAnswer` (`profileReceiverPK` TEXT PRIMARY KEY  NOT NULL, "
            "`isAccepted`  INTEGER DEFAULT 0)");
    }
    if (!provider_.existTable("FamilySyncUser")) {
        run("CREATE TABLE `FamilySyncUser` (`primaryKey` TEXT PRIMARY KEY  NOT NULL, `isChanged` "
            "INTEGER DEFAULT 0, `publicKey` BLOB, `encryptedName` BLOB)");
    }
}

// Has no version of its own: runStep calls it ahead of step 19.
void AccountDatabaseUpdater::updateDatabaseFromVersion_18_1() {
    if (!provider_.existColumn("code", "SyncRequest")) {
        run("ALTER TABLE `SyncRequest` ADD COLUMN `code` TEXT NOT NULL DEFAULT ''");
    }
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_19() {
    if (!provider_.existColumn("encryptedSubDate", "FamilySyncUser")) {
        run("ALTER TABLE `FamilySyncUser` ADD COLUMN `encryptedSubDate` BLOB");
    }
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_20() {
    if (!provider_.existColumn("sourceID", "account")) {
        // SQLite refuses to add a NOT NULL column without a default that is not NULL, so the empty
        // text has to stay.
        run("ALTER TABLE `account` ADD COLUMN `sourceID` TEXT NOT NULL DEFAULT ''");
    }
}

bool AccountDatabaseUpdater::updateDatabaseFromVersion_21() {
    auto profiles = profileKeysAndNames();
    if (!profiles) {
        return false;
    }
    // A profile that fails does not hold up the others, but it makes the whole step answer false.
    // With three profiles whose second cannot be hashed, the first and third are finished, the
    // version stays 21 and the next run goes through all three again.
    bool done = true;
    for (const auto& [key, name] : *profiles) {
        KeychainItemWrapper item(passwordIdentifier(kPasswordIdentifier, name), key);
        std::optional<std::string> password = item.password();
        if (password) {
            // An empty password removes any stored digest; a digest that could not be made is
            // never stored as one, which would open the profile without its password.
            std::string digest;
            if (!password->empty()) {
                digest = OVKeychain::passwordDigest(*password);
                if (digest.empty()) {
                    OV_LOG_ERROR(
                        "AccountDatabaseUpdater: The password of a profile cannot be "
                        "hashed; it stays where it is until the next start");
                    done = false;
                    // Skips both clearing calls below as well, so the password remains where the
                    // next run looks for it.
                    continue;
                }
            }
            fnd::Error error;
            if (!OVKeychain::setPasswordHash(digest, key, name, &error)) {
                OV_LOG_ERROR(error.localizedDescription());
                done = false;
                continue;
            }
            // Only now that its digest is stored may the password leave its item.
            item.setPassword(std::string());
        }
        // Without an item (this step ran before, or the profile never had a password) the
        // stored digest stays as it is. The shared item of older editions is never read
        // again; no password stays in clear.
        KeychainItemWrapper(kPasswordIdentifier, key).setPassword(std::string());
    }
    return done;
}

void AccountDatabaseUpdater::updateDatabaseFromVersion_22() {
    if (!provider_.existColumn("isTransferedToOVS", "FamilySyncUser")) {
        run("ALTER TABLE `FamilySyncUser` ADD COLUMN `isTransferedToOVS` INTEGER DEFAULT 0");
    }
}

}  // namespace orv
