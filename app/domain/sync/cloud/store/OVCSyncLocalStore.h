#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/journal/SyncItemsPageIdentifier.h"
#include "app/core/storage/queue/OVSQLiteDatabase.h"
#include "app/core/storage/queue/OVSQLiteTableDefinition.h"
#include "app/domain/sync/cloud/store/OVCResolvedObjects.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace cg {
class Image;
}

namespace orv {

class OVCDevice;
class OVCObjectSyncRecord;
class OVCProfileSharedInfo;
class OVCProfileSyncRecord;
class OVCUser;
class OVCUsersCache;
class UserAccount;

// The cloud engine's own record of what it has synchronised: one SQLite file
// (".ovc/syncStore.db") with seven tables, and a folder of avatar pictures beside it. Per
// profile what was exchanged with the server (profile rows), received objects that wait for
// ledger objects the device lacks (object and dependency rows), the users met through the
// account and shared profiles, who shares which profile, the account's devices, and one service
// row with the cloud user the data belongs to and the time of the last successful sync.
//
// Every operation runs its statements on the database's one serial queue, synchronously for the
// caller, so the SQL of different threads never interleaves; the first operation creates or
// upgrades the tables. Failures are logged and give the operation's empty result; nothing is
// retried and no error reaches the caller. The store's operations may also be called inside a
// block of performInTransaction: they then run inline, inside that transaction.
//
// Notifications ("OVCUserChangedNotification", ...) are posted later on the main queue, with the
// store as object.
class OVCSyncLocalStore : public fnd::Object {
public:
    static constexpr const char* kSourceID = "OVCSync";
    static constexpr const char* kUserChangedNotification = "OVCUserChangedNotification";
    static constexpr const char* kProfileSharedInfoChangedNotification =
        "OVCProfileSharedInfoChangedNotification";
    static constexpr const char* kDeviceChangedNotification = "OVCDeviceChangedNotification";
    static constexpr const char* kProfileSyncRecordChangedNotification =
        "OVCProfileSyncRecordChangedNotification";

    // The profiles the rows follow (the profile list's allAccountForList).
    using ProfileList = std::function<std::vector<std::shared_ptr<UserAccount>>()>;
    // The shared profile list's profiles; none before the list is open.
    static ProfileList sharedProfileList();

    // Opens (creating when missing) the database and makes the avatars folder (removing a file
    // in its place); none, logged, when either fails. Tables are not touched yet.
    static std::shared_ptr<OVCSyncLocalStore> initWithDatabasePath(
        const std::filesystem::path& databasePath, const std::filesystem::path& avatarsPath,
        ProfileList profiles = sharedProfileList());

    ~OVCSyncLocalStore() override;

    // MARK: Database

    // Creates and upgrades the tables and reads the service row, once.
    void initializeDBIfNeeded();
    bool isDBInitialized() const { return dbInitialized_.load(); }
    // The block on the database queue (inline when already there); false when it did not run.
    bool performInDatabase(const OVSQLiteDatabase::Block& block);
    // How a transaction's commit reaches the disk. Synced (the store's own setting) waits for
    // the log to be on the disk; Deferred leaves that to the next synced commit or checkpoint,
    // so a power cut (not a crash of the program) may take the transaction back, whole. For
    // records whose loss only repeats work the server takes again as it was (the marks of a
    // push the server took).
    enum class Durability { Synced, Deferred };
    // BEGIN, the block, then COMMIT when it answers true, else ROLLBACK; whether it committed.
    fnd::Result<bool> performInTransaction(const OVSQLiteDatabase::TransactionBlock& block,
                                           Durability durability = Durability::Synced);
    const std::shared_ptr<OVSQLiteDatabase>& db() const { return db_; }
    const std::filesystem::path& avatarsPath() const { return avatarsPath_; }
    const std::string& sourceID() const;

    // MARK: Service row

    static std::shared_ptr<const OVSQLiteTableDefinition> serviceSQLiteTable();
    // Reads row 0 of "service" into memory, making it when missing.
    void readServiceInfoUsingConnection(OVSQLiteConnection& connection);
    // Seconds since 1970 of the last successful sync; 0 for never.
    double lastSyncDate();
    void setLastSyncDate(double lastSyncDate);
    // The cloud user the stored data belongs to.
    std::optional<std::string> userID();
    void setUserID(std::optional<std::string> userID);

    // MARK: Mapped records (classes adopting OVSQLiteMappingProtocol)

    // The first row where every named column equals its value; none for no row, for a class
    // without the protocol and for a column the class's table lacks.
    fnd::ObjectPtr getObjectOfClass(const fnd::ClassInfo* objectClass,
                                    const fnd::Value::Dictionary& primaryKeyValues,
                                    OVSQLiteConnection& connection);
    template <typename T>
    std::shared_ptr<T> getObjectOfClass(const fnd::Value::Dictionary& values,
                                        OVSQLiteConnection& connection) {
        return std::dynamic_pointer_cast<T>(
            getObjectOfClass(&T::registerClassInfo(), values, connection));
    }
    // Inserts the record's row, or updates the columns its non-nil properties map to (but the
    // key and skipped columns); writes nothing when they already hold those values. Whether
    // the row now holds the record.
    bool insertOrUpdateObject(const fnd::ObjectPtr& object, OVSQLiteConnection& connection);
    bool insertOrUpdateObject(const fnd::ObjectPtr& object,
                              const std::vector<std::string>& skipUpdateColumns,
                              OVSQLiteConnection& connection);
    // Deletes the row of the record's key.
    bool deleteObject(const fnd::ObjectPtr& object, OVSQLiteConnection& connection);

    // MARK: Reset and reconciliation

    // Clears the store for a new cloud user: keeps the current user's row (and every avatar
    // file), seeds the profile rows again and empties everything else.
    void resetData();
    // Brings the profile rows into line with the profile list.
    void updateProfilesData();
    // Every profile row's server dates back to 0: the next pull asks for everything.
    void resetReceivedServerModificationDates();

    void postUserChangedNotification();
    void postProfileSyncRecordChangedNotification();
    void postProfileSharedInfoChangedNotification();
    void postDeviceChangedNotification();

    // MARK: Object and dependency rows

    std::shared_ptr<OVCObjectSyncRecord> fetchObjectRecordWithObjectUID(
        const std::string& objectUID);
    // Parks the record with what it waits for (references "table.key" of its profile).
    void insertObjectRecord(const std::shared_ptr<OVCObjectSyncRecord>& record,
                            const std::vector<std::string>& dependencies);
    // Sets every non-key column whose property is not nil.
    void updateObjectRecord(const std::shared_ptr<OVCObjectSyncRecord>& record);
    // Removes the record's row, its own waits and every other record's wait for it.
    void deleteObjectRecord(const std::shared_ptr<OVCObjectSyncRecord>& record);
    bool deleteObjectDependencyWithObjectRecord(const OVCObjectSyncRecord& record,
                                                OVSQLiteConnection& connection);
    // The parked records that wait for nothing any more, in no particular order: what this
    // query gives, answered from the objects that the store's own writes released while
    // nothing else wrote to the file, and by the query itself otherwise.
    static constexpr const char* kResolvedObjectsQuery =
        "SELECT DISTINCT `object`.* FROM `object` LEFT JOIN `objectDependency` ON "
        "`objectDependency`.`objectUID` = `object`.`objectUID` WHERE "
        "`objectDependency`.`objectUID` IS NULL";
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> fetchObjectRecordsWithResolvedDependencies();
    // The same, where `known` may answer a record held in memory for a uid (or none): that
    // record is answered for the row, its object not decoded again, when the row holds exactly
    // it, every column and the object as the text it was received in (see
    // OVCObjectSyncRecord::receivedObjectText); otherwise the row is read. The full query's
    // answer takes no record from `known`.
    using KnownObjectRecord =
        std::function<std::shared_ptr<OVCObjectSyncRecord>(const std::string& objectUID)>;
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> fetchObjectRecordsWithResolvedDependencies(
        const KnownObjectRecord& known);
    // The parked record of the uid with only its uid and dates read (no object), none without
    // a row: what a received record is compared with.
    std::shared_ptr<OVCObjectSyncRecord> fetchObjectRecordDatesWithObjectUID(
        const std::string& objectUID);

    // MARK: Profile rows

    std::vector<std::shared_ptr<OVCProfileSyncRecord>> fetchAllProfileRecords();
    std::shared_ptr<OVCProfileSyncRecord> fetchProfileRecordWithProfileID(
        const std::optional<std::string>& profileID);
    void insertOrUpdateProfileRecord(const std::shared_ptr<OVCProfileSyncRecord>& record);
    void deleteProfileRecord(const std::shared_ptr<OVCProfileSyncRecord>& record);
    // The profile's row with its sharing, object and dependency rows.
    void deleteProfileRecordWithProfileID(const std::string& profileID);
    // Rows with a local change not yet pushed that the engine did not make itself.
    std::vector<std::shared_ptr<OVCProfileSyncRecord>> fetchProfileLocalChanges();
    // Saves a record received from the server, keeping the stored page mark and last received
    // and sent dates.
    void saveReceivedProfileRecord(const std::shared_ptr<OVCProfileSyncRecord>& record);
    void saveLastReceivedObjectServerModificationDate(int64_t milliseconds,
                                                      const std::string& profileID);
    // These three answer whether the statement ran (a row that is not there is no failure), so
    // that a caller writing them in one transaction can take it back.
    bool saveNextItemsPageIdentifier(const std::optional<SyncItemsPageIdentifier>& mark,
                                     const std::string& profileID);
    bool saveLastSentLocalModificationDate(int64_t milliseconds, const std::string& profileID);
    // For every profile of the list: key → {"ServerModificationDate": its row's date or 0}.
    fnd::Value::Dictionary fetchLastReceivedProfileServerModificationDates();

    // MARK: Users and avatars

    std::shared_ptr<OVCUser> fetchUserWithUserID(const std::optional<std::string>& userID);
    std::shared_ptr<OVCUser> fetchUserWithUserID(const std::optional<std::string>& userID,
                                                 bool useCache);
    // The signed-in user; adopts its id as the store's userID in memory only.
    std::shared_ptr<OVCUser> fetchLastUser();
    // Every user row, without avatars.
    std::vector<std::shared_ptr<OVCUser>> fetchAllUsers();
    void insertOrUpdateUser(const std::shared_ptr<OVCUser>& user);
    void insertOrUpdateUsers(const std::vector<std::shared_ptr<OVCUser>>& users);
    // The row and the cached user go; the avatar file stays.
    void deleteUser(const std::shared_ptr<OVCUser>& user);
    int64_t lastSendLocalModificationDateForUserID(const std::string& userID);
    bool saveLastSendLocalModificationDate(int64_t milliseconds, const std::string& userID);

    // The avatar file of the user: the avatars folder joined with its user-pool id, for an id in
    // UUID form only (as the pool makes them); none for any other id.
    std::optional<std::filesystem::path> avatarFilePathForUser(const OVCUser& user) const;
    std::shared_ptr<cg::Image> avatarForUser(const OVCUser& user) const;
    void fillAvatarProperty(const std::shared_ptr<OVCUser>& user) const;
    // Writes the picture as PNG (nothing when the file holds those bytes already; a nil picture
    // removes the file). Success, or the file error.
    fnd::Status saveAvatar(const std::shared_ptr<cg::Image>& avatar, const OVCUser& user);
    const std::shared_ptr<OVCUsersCache>& usersCache() const { return usersCache_; }
    void setUsersCache(std::shared_ptr<OVCUsersCache> cache);

    // MARK: Sharing rows

    // Makes the profile's sharing rows those of the record's shared users and owner.
    void updateSharedUsers(const OVCProfileSyncRecord& record);
    // Owner first, then by name (byte order), each with its avatar.
    std::vector<std::shared_ptr<OVCUser>> fetchSharedUsersForProfileID(
        const std::string& profileID);
    // The profiles another user owns; none when the store has no user.
    std::optional<std::vector<std::string>> fetchSharedProfileIDs();
    std::shared_ptr<OVCUser> fetchOwnerForProfileID(const std::string& profileID);
    void deleteSharedInfo(const std::shared_ptr<OVCProfileSharedInfo>& info);

    // MARK: Device rows

    std::vector<std::shared_ptr<OVCDevice>> fetchAllDevices();
    std::shared_ptr<OVCDevice> fetchDeviceWithIdentifier(const std::string& identifier);
    void insertOrUpdateDevice(const std::shared_ptr<OVCDevice>& device);
    void deleteDevice(const std::shared_ptr<OVCDevice>& device);

    std::string className() const override { return "OVCSyncLocalStore"; }

    OVCSyncLocalStore(std::shared_ptr<OVSQLiteDatabase> db, std::filesystem::path avatarsPath,
                      ProfileList profiles);

private:
    std::vector<std::shared_ptr<UserAccount>> listedProfiles() const;
    void initializeUsingConnection(OVSQLiteConnection& connection,
                                   const std::vector<std::shared_ptr<UserAccount>>& profiles);
    void addNotExistsColumnsOfTable(const OVSQLiteTableDefinition& table,
                                    OVSQLiteConnection& connection);
    void seedProfileRows(OVSQLiteConnection& connection,
                         const std::vector<std::shared_ptr<UserAccount>>& profiles);
    void postLater(const char* name);
    // The generic writes without keeping the resolved-objects set.
    bool writeObject(const fnd::ObjectPtr& object,
                     const std::vector<std::string>& skipUpdateColumns,
                     OVSQLiteConnection& connection);
    bool removeObject(const fnd::ObjectPtr& object, OVSQLiteConnection& connection);
    // The statement text of a generic write under its key (table and columns), made by `make`
    // the first time; none, logged, when it cannot be made.
    const std::string* writeSQL(const std::string& key,
                                const std::function<fnd::Result<std::string>()>& make);
    // Runs writes that do not touch object or dependency rows, keeping the set valid.
    template <typename F>
    auto untrackedWrites(OVSQLiteConnection& connection, F&& writes) {
        resolved_.begin(connection);
        auto outcome = writes();
        resolved_.end(connection);
        return outcome;
    }
    std::shared_ptr<OVCUser> readUser(const fnd::Value::Dictionary& row) const;
    std::vector<std::shared_ptr<OVCUser>> usersOfStatement(const std::string& sql,
                                                           const fnd::Value::Array& arguments,
                                                           bool withAvatars);
    bool updateProfileColumn(const char* column, fnd::Value value, const std::string& profileID);
    // The full query's rows and their uids; none when it failed.
    std::optional<std::set<std::string>> resolvedObjectUIDsByQuery(
        OVSQLiteConnection& connection, std::vector<fnd::Value::Dictionary>* rows);

    std::shared_ptr<OVSQLiteDatabase> db_;
    std::filesystem::path avatarsPath_;
    ProfileList profiles_;
    std::atomic<bool> dbInitialized_{false};
    std::shared_ptr<OVCUsersCache> usersCache_;

    // The service row in memory; written after its statement.
    mutable std::mutex serviceMutex_;
    double lastSyncDate_ = 0;
    std::optional<std::string> userID_;

    // Touched only on the database queue.
    OVCResolvedObjects resolved_;
    std::map<std::string, std::string, std::less<>> writeSQLTexts_;
};

}  // namespace orv
