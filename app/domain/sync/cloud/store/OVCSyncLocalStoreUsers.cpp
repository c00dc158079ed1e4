// The sync local store's users and their avatars, sharing rows and device rows.
#include <algorithm>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUsersCache.h"
#include "app/domain/sync/cloud/store/SyncStoreStatements.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

namespace orv {

using sync_store::quoted;

// MARK: Users

std::shared_ptr<OVCUser> OVCSyncLocalStore::fetchUserWithUserID(
    const std::optional<std::string>& userID) {
    return fetchUserWithUserID(userID, true);
}

std::shared_ptr<OVCUser> OVCSyncLocalStore::fetchUserWithUserID(
    const std::optional<std::string>& userID, bool useCache) {
    if (!userID || userID->empty()) {
        return nullptr;
    }
    // Passing false skips the look-up here but not the store at the end: the user read from the
    // database then replaces the cached one.
    if (useCache) {
        if (auto cached = usersCache_->objectForKey(*userID)) {
            return cached;
        }
    }
    std::shared_ptr<OVCUser> user;
    performInDatabase([&](OVSQLiteConnection& connection) {
        user = getObjectOfClass<OVCUser>({{"userId", fnd::Value(*userID)}}, connection);
    });
    // A miss is not cached, so a user inserted later is found by the next call.
    if (!user) {
        return nullptr;
    }
    // The picture lives in a file and not in the row. It is filled in before the user is cached,
    // so that a cache hit comes with its avatar.
    fillAvatarProperty(user);
    usersCache_->setObject(user, *userID);
    return user;
}

std::shared_ptr<OVCUser> OVCSyncLocalStore::fetchLastUser() {
    // The cache can answer only when the current user id is known. Otherwise, or on a cache miss,
    // the row marked loggedIn decides, and its id becomes the current one.
    if (auto current = userID(); current && !current->empty()) {
        if (auto cached = usersCache_->objectForKey(*current)) {
            return cached;
        }
    }
    std::shared_ptr<OVCUser> user;
    performInDatabase([&](OVSQLiteConnection& connection) {
        user = getObjectOfClass<OVCUser>({{"loggedIn", fnd::Value(1)}}, connection);
    });
    if (!user) {
        return nullptr;
    }
    {
        // In memory only: the service row keeps its user until the engine sets one.
        std::lock_guard lock(serviceMutex_);
        userID_ = user->userId();
    }
    // The block above has ended, so the picture file is read without holding serviceMutex_.
    fillAvatarProperty(user);
    // A user without an id has no cache key and is returned uncached.
    if (user->userId()) {
        usersCache_->setObject(user, *user->userId());
    }
    return user;
}

// Reads the rows alone: the cache is neither asked nor filled, and fillAvatarProperty is not
// called for these users.
std::vector<std::shared_ptr<OVCUser>> OVCSyncLocalStore::fetchAllUsers() {
    std::vector<std::shared_ptr<OVCUser>> users;
    performInDatabase([&](OVSQLiteConnection& connection) {
        if (auto rows = sync_store::rowsOf(connection, "SELECT * FROM " + quoted("user"))) {
            users = sync_store::recordsOfRows<OVCUser>(*rows);
        }
    });
    return users;
}

void OVCSyncLocalStore::insertOrUpdateUser(const std::shared_ptr<OVCUser>& user) {
    insertOrUpdateUsers({user});
}

// The whole list shares one database block and one notification, so observers are told once
// however many users are written.
void OVCSyncLocalStore::insertOrUpdateUsers(const std::vector<std::shared_ptr<OVCUser>>& users) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        for (const auto& user : users) {
            if (!user) {
                continue;
            }
            // The row is written first, then the picture, whose status is dropped: a failed
            // picture write does not undo the row or stop the list. A user whose avatar is null
            // loses its stored file, so fill the avatar before passing on a user that should keep
            // it.
            insertOrUpdateObject(user, connection);
            (void)saveAvatar(user->avatar(), *user);
            // Dropped after the write, so that the next fetch reads the new row instead of the
            // user cached before it.
            if (user->userId()) {
                usersCache_->removeObjectForKey(*user->userId());
            }
        }
    });
    postUserChangedNotification();
}

void OVCSyncLocalStore::deleteUser(const std::shared_ptr<OVCUser>& user) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        if (!user) {
            return;
        }
        deleteObject(user, connection);
        // Without this, fetchUserWithUserID would go on returning the deleted user from the cache.
        if (user->userId()) {
            usersCache_->removeObjectForKey(*user->userId());
        }
    });
    postUserChangedNotification();
}

int64_t OVCSyncLocalStore::lastSendLocalModificationDateForUserID(const std::string& userID) {
    // 0 also stands for an unknown user and for a failed query.
    int64_t date = 0;
    performInDatabase([&](OVSQLiteConnection& connection) {
        auto rows =
            sync_store::rowsOf(connection,
                               "SELECT " + quoted("lastSendLocalModificationDate") + " FROM " +
                                   quoted("user") + " WHERE " + quoted("userId") + " = ?",
                               fnd::Value::Array{fnd::Value(userID)});
        if (rows && !rows->empty()) {
            auto found = rows->front().find("lastSendLocalModificationDate");
            if (found != rows->front().end()) {
                date = found->second.integerValue();
            }
        }
    });
    return date;
}

// Sets this one column without writing the rest of the user.
// lastSendLocalModificationDateForUserID reads it back from the database, not from the users
// cache.
bool OVCSyncLocalStore::saveLastSendLocalModificationDate(int64_t milliseconds,
                                                          const std::string& userID) {
    bool updated = false;
    performInDatabase([&](OVSQLiteConnection& connection) {
        updated = untrackedWrites(connection, [&] {
            return sync_store::runLogged(
                connection,
                "UPDATE " + quoted("user") + " SET " + quoted("lastSendLocalModificationDate") +
                    " = :lastSendLocalModificationDate WHERE " + quoted("userId") + " = :userId",
                fnd::Value::Dictionary{
                    {"lastSendLocalModificationDate", fnd::Value::integer(milliseconds)},
                    {"userId", fnd::Value(userID)}});
        });
    });
    return updated;
}

// MARK: Avatars

std::optional<std::filesystem::path> OVCSyncLocalStore::avatarFilePathForUser(
    const OVCUser& user) const {
    // User-pool ids are UUIDs: only such a name is joined to the folder, so that no received
    // id ("../x", "a/b") names a file outside it.
    const auto& id = user.cognitoUserId();
    // A user without such an id has no picture path: avatarForUser then gives null, and saveAvatar
    // reports success without writing.
    if (!id || !fnd::isUUIDString(*id)) {
        return std::nullopt;
    }
    return avatarsPath_ / *id;
}

std::shared_ptr<cg::Image> OVCSyncLocalStore::avatarForUser(const OVCUser& user) const {
    auto path = avatarFilePathForUser(user);
    if (!path) {
        return nullptr;
    }
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    if (!files.fileExists(*path)) {
        return nullptr;
    }
    auto data = files.contentsOfFile(*path);
    // Null stands alike for no usable id, no file and a file that could not be read; the caller
    // cannot tell them apart.
    return data ? cg::Image::imageWithData(*data) : nullptr;
}

void OVCSyncLocalStore::fillAvatarProperty(const std::shared_ptr<OVCUser>& user) const {
    if (user) {
        // Set even when no picture is found, so an avatar the user object already carried is
        // replaced by null.
        user->setAvatar(avatarForUser(*user));
    }
}

// Brings the user's picture file in line with the avatar: unchanged bytes are left alone,
// different ones replaced, and a null avatar removes the file.
fnd::Status OVCSyncLocalStore::saveAvatar(const std::shared_ptr<cg::Image>& avatar,
                                          const OVCUser& user) {
    // Comes before the early returns below, so the cached user goes even when no file has to be
    // written.
    if (user.userId()) {
        usersCache_->removeObjectForKey(*user.userId());
    }
    auto path = avatarFilePathForUser(user);
    if (!path) {
        return fnd::Status::success();
    }
    // Empty data stands for no picture, and the steps below then stop after the removal.
    const fnd::Data data = avatar ? avatar->pngData() : fnd::Data();
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    if (files.fileExists(*path)) {
        auto stored = files.contentsOfFile(*path);
        // A stored file that cannot be read counts as different and is replaced.
        if (stored && *stored == data) {
            return fnd::Status::success();
        }
        // When the old file cannot be removed, its status is returned and the new picture is not
        // written.
        if (auto removed = files.removeItem(*path); !removed) {
            return removed;
        }
    }
    if (data.empty()) {
        return fnd::Status::success();
    }
    // Through a temporary file, so that a reader never meets half a picture.
    return files.createFile(*path, data, fnd::kFileProtectionNone);
}

void OVCSyncLocalStore::setUsersCache(std::shared_ptr<OVCUsersCache> cache) {
    // A null cache is ignored, because the other methods use usersCache_ without checking it.
    // Entries of the former cache are not carried over.
    if (cache) {
        usersCache_ = std::move(cache);
    }
}

// MARK: Sharing rows

void OVCSyncLocalStore::updateSharedUsers(const OVCProfileSyncRecord& record) {
    const std::string profileID = record.profileId().value_or("");
    if (profileID.empty()) {
        return;
    }
    // A record that names no root user is taken to belong to the current user.
    std::optional<std::string> owner = record.sharedRootUserId();
    if (!owner) {
        owner = userID();
    }
    bool touched = false;
    performInDatabase([&](OVSQLiteConnection& connection) {
        // The rows are brought to this set by difference. With A, B and D stored, B and C listed
        // and A as owner, the set is A, B, C: D is deleted, C is inserted, and A and B are not
        // written. As a set it also drops duplicates from the list.
        std::set<std::string> wanted(record.sharedUserIDs().begin(), record.sharedUserIDs().end());
        // An empty list removes every row of the profile, the owner's too.
        if (!wanted.empty() && owner && !owner->empty()) {
            wanted.insert(*owner);
        }
        std::set<std::string> stored;
        auto rows =
            sync_store::rowsOf(connection,
                               "SELECT " + quoted("userId") + " FROM " + quoted("sharedInfo") +
                                   " WHERE " + quoted("profileId") + " = ?",
                               fnd::Value::Array{fnd::Value(profileID)});
        // Without the stored rows the difference cannot be worked out, so nothing is changed.
        if (!rows) {
            return;
        }
        for (const auto& row : *rows) {
            if (auto user = sync_store::textOfRow(row, "userId")) {
                stored.insert(*user);
            }
        }
        if (stored.empty() && wanted.empty()) {
            return;
        }
        untrackedWrites(connection, [&] {
            const std::string deletion = "DELETE FROM " + quoted("sharedInfo") + " WHERE " +
                                         quoted("profileId") + " = ? AND " + quoted("userId") +
                                         " = ?";
            for (const std::string& user : stored) {
                if (wanted.count(user) != 0) {
                    continue;
                }
                // A deletion counts as a change only if it removed a row, which a successful
                // statement alone does not prove.
                if (sync_store::runLogged(
                        connection, deletion,
                        fnd::Value::Array{fnd::Value(profileID), fnd::Value(user)}) &&
                    connection.changesCount() > 0) {
                    touched = true;
                }
            }
            for (const std::string& user : wanted) {
                if (stored.count(user) != 0) {
                    continue;
                }
                const bool isOwner = owner && user == *owner;
                if (writeObject(OVCProfileSharedInfo::newWithProfileID(profileID, user, isOwner),
                                {}, connection)) {
                    touched = true;
                }
            }
            // True even if a single row failed: the others are still carried out, and touched
            // records whether something changed.
            return true;
        });
    });
    // Posted after the block, and not at all when the rows already matched the record.
    if (touched) {
        postProfileSharedInfoChangedNotification();
    }
}

// Runs a statement that selects the columns of the user table. A failed query gives an empty list,
// like one that finds nobody. The mapping and the reading of pictures happen after the database
// block.
std::vector<std::shared_ptr<OVCUser>> OVCSyncLocalStore::usersOfStatement(
    const std::string& sql, const fnd::Value::Array& arguments, bool withAvatars) {
    std::vector<fnd::Value::Dictionary> rows;
    performInDatabase([&](OVSQLiteConnection& connection) {
        if (auto found = sync_store::rowsOf(connection, sql, arguments)) {
            rows = std::move(*found);
        }
    });
    // A sharing row without its user row joins only NULLs: no user.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const fnd::Value::Dictionary& row) {
                                  return !sync_store::textOfRow(row, "userId");
                              }),
               rows.end());
    auto users = sync_store::recordsOfRows<OVCUser>(rows);
    if (withAvatars) {
        for (const auto& user : users) {
            fillAvatarProperty(user);
        }
    }
    return users;
}

std::vector<std::shared_ptr<OVCUser>> OVCSyncLocalStore::fetchSharedUsersForProfileID(
    const std::string& profileID) {
    // The owner comes first, then the others by name. SQLite ignores case in column names, so
    // `userID` here is the column written userId elsewhere.
    return usersOfStatement(
        "SELECT `user`.* FROM `sharedInfo` LEFT JOIN `user` ON `user`.`userID` = "
        "`sharedInfo`.`userID` WHERE `sharedInfo`.`profileID` = ? ORDER BY "
        "`sharedInfo`.`isOwner` DESC, `user`.`name` ASC",
        fnd::Value::Array{fnd::Value(profileID)}, true);
}

// Lists the profiles that others share with the current user, by looking for owner rows of
// somebody else. If A owns P1 and B owns P2, B gets P1. No current user gives nullopt, while a
// failed query gives an empty list.
std::optional<std::vector<std::string>> OVCSyncLocalStore::fetchSharedProfileIDs() {
    const auto current = userID();
    if (!current || current->empty()) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    performInDatabase([&](OVSQLiteConnection& connection) {
        auto rows = sync_store::rowsOf(
            connection,
            "SELECT `profile`.`profileID` FROM `sharedInfo` LEFT JOIN `profile` ON "
            "`profile`.`profileID` = `sharedInfo`.`profileID` WHERE `sharedInfo`.`isOwner` != 0 "
            "AND `sharedInfo`.`userID` != ?",
            fnd::Value::Array{fnd::Value(*current)});
        if (!rows) {
            return;
        }
        for (const auto& row : *rows) {
            for (const auto& [column, value] : row) {
                // The single selected column is taken by its value, whatever name it has in the
                // result. A sharing row without its profile row joins NULL, which is no string and
                // is skipped.
                if (value.isString()) {
                    ids.push_back(*value.string());
                }
            }
        }
    });
    return ids;
}

std::shared_ptr<OVCUser> OVCSyncLocalStore::fetchOwnerForProfileID(const std::string& profileID) {
    if (profileID.empty()) {
        OV_LOG_WARN("OVCSyncLocalStore: fetch owner with nil profile id!");
        return nullptr;
    }
    // Null comes back both when the profile has no owner row and when the owner has no user row,
    // since usersOfStatement drops the latter.
    auto users = usersOfStatement(
        "SELECT `user`.* FROM `sharedInfo` LEFT JOIN `user` ON `user`.`userID` = "
        "`sharedInfo`.`userID` WHERE `sharedInfo`.`isOwner` != 0 AND `sharedInfo`.`profileID` = "
        "? LIMIT 1",
        fnd::Value::Array{fnd::Value(profileID)}, true);
    return users.empty() ? nullptr : users.front();
}

void OVCSyncLocalStore::deleteSharedInfo(const std::shared_ptr<OVCProfileSharedInfo>& info) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        // A null record deletes nothing, yet the notification below is still posted; deleteDevice
        // works the same way.
        if (info) {
            deleteObject(info, connection);
        }
    });
    postProfileSharedInfoChangedNotification();
}

// MARK: Device rows

std::vector<std::shared_ptr<OVCDevice>> OVCSyncLocalStore::fetchAllDevices() {
    std::vector<std::shared_ptr<OVCDevice>> devices;
    performInDatabase([&](OVSQLiteConnection& connection) {
        auto rows =
            sync_store::rowsOf(connection, "SELECT * FROM " + quoted("device"), std::nullopt,
                               std::nullopt, "SyncLocalStore: Error fetching devices: ");
        // On failure the query logs under its own prefix and the list stays empty.
        if (rows) {
            devices = sync_store::recordsOfRows<OVCDevice>(*rows);
        }
    });
    return devices;
}

std::shared_ptr<OVCDevice> OVCSyncLocalStore::fetchDeviceWithIdentifier(
    const std::string& identifier) {
    std::shared_ptr<OVCDevice> device;
    performInDatabase([&](OVSQLiteConnection& connection) {
        device = getObjectOfClass<OVCDevice>({{"identifier", fnd::Value(identifier)}}, connection);
    });
    return device;
}

void OVCSyncLocalStore::insertOrUpdateDevice(const std::shared_ptr<OVCDevice>& device) {
    performInDatabase(
        [&](OVSQLiteConnection& connection) { insertOrUpdateObject(device, connection); });
    // Sent once the block has ended, without regard to whether the device row changed.
    postDeviceChangedNotification();
}

void OVCSyncLocalStore::deleteDevice(const std::shared_ptr<OVCDevice>& device) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        if (device) {
            deleteObject(device, connection);
        }
    });
    postDeviceChangedNotification();
}

}  // namespace orv
