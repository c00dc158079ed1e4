/*
 * Keeps the family-sync state in the inner settings store: the user's identity, archived tokens, a
 * send flag and several lists. Most public methods only bind a key to one of the file-local
 * helpers, which synchronize the store before a read and after a write. Adding to or deleting from
 * a list reads the whole list, changes a copy and writes it back under gListMutex. The new-profile
 * marks go round those helpers and use marksLock_ instead. The setters of the user id and name,
 * and a real change of a mark, also post a notification once the store is updated.
 */
#include "app/settings/FamilySyncSettings.h"

#include <algorithm>

#include "app/Common/OVUserDefaults/OVUserDefaults.h"
#include "app/settings/SettingsStores.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

// Serialises the read-modify-write of every family-sync list.
std::recursive_mutex gListMutex;

OVUserDefaults& store() {
    return SettingsStores::inner();
}

std::optional<std::string> syncedString(const char* key) {
    store().synchronize();
    return store().stringForKey(key);
}

// Tests presence, not content: an empty text is still stored, and only nullopt removes the key.
void storeOptionalString(const std::optional<std::string>& value, const char* key) {
    if (value) {
        store().setObject(fnd::Value(*value), key);
    } else {
        store().removeObjectForKey(key);
    }
    store().synchronize();
}

// An absent entry, one that is not data and data that fails to unarchive all come back as the same
// none value, so a caller can't tell a lost token from one never saved.
fnd::ArchiveValue unarchivedToken(const char* key) {
    store().synchronize();
    const fnd::Value stored = store().objectForKey(key);
    if (!stored.isData()) {
        return {};
    }
    auto token = fnd::KeyedUnarchiver::unarchiveObjectWithData(*stored.data());
    return token.ok() ? std::move(token).value() : fnd::ArchiveValue();
}

// A none token and a token that fails to archive take the same path: `archived` stays a default
// fnd::Value and is written as such. The failure isn't reported to the caller.
void storeArchivedToken(const fnd::ArchiveValue& token, const char* key) {
    fnd::Value archived;
    if (!token.isNone()) {
        if (auto data = fnd::KeyedArchiver::archivedDataWithRootObject(token); data.ok()) {
            archived = fnd::Value(std::move(data).value());
        }
    }
    store().setObject(archived, key);
    store().synchronize();
}

// Answers a copy, so changing it has no effect until it goes through storeList. A stored value
// that is not an array reads as an empty list, and the next append then replaces it.
fnd::Value::Array listForKey(const char* key) {
    store().synchronize();
    const fnd::Value stored = store().objectForKey(key);
    return stored.isArray() ? *stored.array() : fnd::Value::Array{};
}

// The invariant of every list: a present key holds a non-empty list.
void storeList(const fnd::Value::Array& list, const char* key) {
    if (list.empty()) {
        store().removeObjectForKey(key);
    } else {
        store().setObject(fnd::Value(list), key);
    }
    store().synchronize();
}

// A copy without the first element equal to `object`.
fnd::Value::Array removingObject(fnd::Value::Array list, const fnd::Value& object) {
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) {
        list.erase(it);
    }
    return list;
}

// Keeps duplicates: appending "a" to ["a"] gives ["a", "a"], and each copy then needs its own
// removal. A null object is ignored before the lock is taken.
void appendTo(const char* key, const fnd::Value& object) {
    if (object.isNull()) {
        return;
    }
    std::lock_guard lock(gListMutex);
    fnd::Value::Array list = listForKey(key);
    list.push_back(object);
    storeList(list, key);
}

// The flag narrows which stored elements count as duplicates, not what may be appended. Adding the
// text "a" to ["a"] leaves the list alone when the flag is false, but gives ["a", "a"] when it is
// true, because the stored text is not a dictionary and is skipped.
void appendUnique(const char* key, const fnd::Value& object, bool dictionariesOnly) {
    if (object.isNull()) {
        return;
    }
    std::lock_guard lock(gListMutex);
    fnd::Value::Array list = listForKey(key);
    const bool present = std::any_of(list.begin(), list.end(), [&](const fnd::Value& element) {
        return (!dictionariesOnly || element.isDictionary()) && element == object;
    });
    if (!present) {
        list.push_back(object);
    }
    // Runs for a duplicate too, writing the same list back.
    storeList(list, key);
}

// Takes out one occurrence per call: removing "a" from ["a", "b", "a"] leaves ["b", "a"]. When the
// last element goes, storeList drops the key itself.
void removeFrom(const char* key, const fnd::Value& object) {
    if (object.isNull()) {
        return;
    }
    std::lock_guard lock(gListMutex);
    storeList(removingObject(listForKey(key), object), key);
}

// Removes the first stored dictionary equal to `object`; without one, the
// plain removal, which finds nothing to remove among dictionaries.
void removeDictionaryFrom(const char* key, const fnd::Value& object) {
    if (object.isNull()) {
        return;
    }
    std::lock_guard lock(gListMutex);
    fnd::Value::Array list = listForKey(key);
    auto it = std::find_if(list.begin(), list.end(), [&](const fnd::Value& element) {
        return element.isDictionary() && element == object;
    });
    if (it != list.end()) {
        list.erase(it);
    } else {
        list = removingObject(std::move(list), object);
    }
    storeList(list, key);
}

bool listContains(const fnd::Value::Array& list, const std::string& primaryKey) {
    return std::any_of(list.begin(), list.end(), [&](const fnd::Value& element) {
        return element == fnd::Value(primaryKey);
    });
}

}  // namespace

bool FamilySyncSettings::useFamilySync() {
    return true;
}

void FamilySyncSettings::setUseFamilySync(bool value) {
    if (value == useFamilySync()) {
        return;
    }
    store().setBool(value, kUseFamilySyncKey);
    store().synchronize();
}

std::optional<std::string> FamilySyncSettings::familySyncUserId() {
    return syncedString(kFamilySyncUserIdKey);
}

// Posts on every call, even when the identifier is the one already stored. The store is written
// first, so an observer reading familySyncUserId sees the new value.
void FamilySyncSettings::setFamilySyncUserId(const std::optional<std::string>& identifier) {
    storeOptionalString(identifier, kFamilySyncUserIdKey);
    fnd::NotificationCenter::defaultCenter().post(kUserIdDidChangeNotification);
}

std::optional<std::string> FamilySyncSettings::familySyncUserName() {
    return syncedString(kFamilySyncUserNameKey);
}

void FamilySyncSettings::setFamilySyncUserName(const std::optional<std::string>& name) {
    storeOptionalString(name, kFamilySyncUserNameKey);
    // The notice is queued on the main queue, so this setter can be called from a background queue
    // and may return before observers have run.
    fnd::DispatchQueue::main().async(
        [] { fnd::NotificationCenter::defaultCenter().post(kRefreshCurrentUserNotification); });
}

std::optional<std::string> FamilySyncSettings::oldFamilySyncUserName() {
    return syncedString(kOldFamilySyncUserNameKey);
}

void FamilySyncSettings::setOldFamilySyncUserName(const std::optional<std::string>& name) {
    storeOptionalString(name, kOldFamilySyncUserNameKey);
}

fnd::ArchiveValue FamilySyncSettings::notificationsServerChangeToken() {
    return unarchivedToken(kNotificationsServerChangeTokenKey);
}

void FamilySyncSettings::setNotificationsServerChangeToken(const fnd::ArchiveValue& token) {
    storeArchivedToken(token, kNotificationsServerChangeTokenKey);
}

fnd::ArchiveValue FamilySyncSettings::getUbiquityIdentityToken() {
    return unarchivedToken(kUbiquityIdentityTokenKey);
}

void FamilySyncSettings::setUbiquityIdentityToken(const fnd::ArchiveValue& token) {
    storeArchivedToken(token, kUbiquityIdentityTokenKey);
}

bool FamilySyncSettings::fSNeedSendUserInfo() {
    store().synchronize();
    return store().boolForKey(kNeedSendUserInfoKey);
}

// False is kept as the absence of the key, so the getter relies on boolForKey answering false for
// a missing entry.
void FamilySyncSettings::setFSNeedSendUserInfo(bool value) {
    if (value) {
        store().setBool(true, kNeedSendUserInfoKey);
    } else {
        store().removeObjectForKey(kNeedSendUserInfoKey);
    }
    store().synchronize();
}

fnd::Value::Array FamilySyncSettings::fSObjectArray() {
    return listForKey(kLoadingIdListKey);
}
void FamilySyncSettings::setFSObjectArray(const fnd::Value::Array& list) {
    storeList(list, kLoadingIdListKey);
}
void FamilySyncSettings::addObjectFSObjectArray(const fnd::Value& object) {
    appendTo(kLoadingIdListKey, object);
}
void FamilySyncSettings::deleteObjectFSObjectArray(const fnd::Value& object) {
    removeFrom(kLoadingIdListKey, object);
}

fnd::Value::Array FamilySyncSettings::friendshipObjectArray() {
    return listForKey(kFriendshipListKey);
}
// Compares with elements of every kind, hence the false flag; the two dictionary lists below pass
// true.
void FamilySyncSettings::addObjectFriendshipArray(const fnd::Value& object) {
    appendUnique(kFriendshipListKey, object, false);
}
void FamilySyncSettings::deleteObjectFriendshipArray(const fnd::Value& object) {
    removeFrom(kFriendshipListKey, object);
}

fnd::Value::Array FamilySyncSettings::otherObjectArray() {
    return listForKey(kOtherListKey);
}
void FamilySyncSettings::addObjectOtherArray(const fnd::Value& dictionary) {
    appendUnique(kOtherListKey, dictionary, true);
}
void FamilySyncSettings::deleteObjectOtherArray(const fnd::Value& dictionary) {
    removeDictionaryFrom(kOtherListKey, dictionary);
}

fnd::Value::Array FamilySyncSettings::FSPKArray() {
    return listForKey(kPrimaryKeyListKey);
}
void FamilySyncSettings::addObjectFSPKArray(const fnd::Value& dictionary) {
    appendUnique(kPrimaryKeyListKey, dictionary, true);
}
void FamilySyncSettings::deleteObjectFSPKArray(const fnd::Value& dictionary) {
    removeDictionaryFrom(kPrimaryKeyListKey, dictionary);
}

fnd::Value::Array FamilySyncSettings::fSDeleteArray() {
    return listForKey(kDeleteListKey);
}
void FamilySyncSettings::setFSDeleteArray(const fnd::Value::Array& list) {
    storeList(list, kDeleteListKey);
}
void FamilySyncSettings::addObjectFSDeleteArray(const fnd::Value& object) {
    appendTo(kDeleteListKey, object);
}
void FamilySyncSettings::deleteObjectFSDeleteArray(const fnd::Value& object) {
    removeFrom(kDeleteListKey, object);
}

fnd::Value::Array FamilySyncSettings::dataKeysArray() {
    return listForKey(kDataKeyListKey);
}
void FamilySyncSettings::setDataKeysArray(const fnd::Value::Array& list) {
    storeList(list, kDataKeyListKey);
}
void FamilySyncSettings::addDataKey(const fnd::Value& key) {
    appendTo(kDataKeyListKey, key);
}
void FamilySyncSettings::deleteDataKey(const fnd::Value& key) {
    removeFrom(kDataKeyListKey, key);
}

fnd::Value::Array FamilySyncSettings::sendedDataKeysArray() {
    return listForKey(kSentDataKeyListKey);
}
void FamilySyncSettings::setSendedDataKeysArray(const fnd::Value::Array& list) {
    storeList(list, kSentDataKeyListKey);
}
void FamilySyncSettings::addSendedDataKey(const fnd::Value& key) {
    appendTo(kSentDataKeyListKey, key);
}
void FamilySyncSettings::deleteSendedDataKey(const fnd::Value& key) {
    removeFrom(kSentDataKeyListKey, key);
}

// Acts only on a real change. With ["A"] stored, marking "B" gives ["A", "B"], while marking "A"
// again or unmarking "C" returns early with no write and no notification.
void FamilySyncSettings::markProfileWithPrimaryKey(const std::string& primaryKey, bool isNew) {
    if (primaryKey.empty()) {
        return;
    }
    {
        std::lock_guard lock(marksLock_);
        const fnd::Value stored = store().objectForKey(kNewProfilePrimaryKeysKey);
        fnd::Value::Array keys = stored.isArray() ? *stored.array() : fnd::Value::Array{};
        const bool contains = listContains(keys, primaryKey);
        if (isNew && !contains) {
            keys.emplace_back(primaryKey);
        } else if (!isNew && contains) {
            // Erases every equal entry, unlike the list helpers, which take out one. Unmarking the
            // last profile leaves an empty array under the key, not a missing key.
            std::erase(keys, fnd::Value(primaryKey));
        } else {
            return;
        }
        store().setObject(fnd::Value(std::move(keys)), kNewProfilePrimaryKeysKey);
        store().synchronize();
    }
    // Posted after the block above has released marksLock_, so an observer that asks
    // isMarkedAsNewProfileWithPrimaryKey doesn't meet a lock still held by this call.
    fnd::NotificationCenter::defaultCenter().post(kBadgeManagerDidChangeNotification);
}

bool FamilySyncSettings::isMarkedAsNewProfileWithPrimaryKey(const std::string& primaryKey) {
    if (primaryKey.empty()) {
        return false;
    }
    std::lock_guard lock(marksLock_);
    const fnd::Value stored = store().objectForKey(kNewProfilePrimaryKeysKey);
    return stored.isArray() && listContains(*stored.array(), primaryKey);
}

// Tests for null rather than for an empty list, so the empty array left by the last unmarking is
// removed as well. With no entry, nothing is written.
void FamilySyncSettings::resetAllMarkAsNewProfile() {
    std::lock_guard lock(marksLock_);
    if (store().objectForKey(kNewProfilePrimaryKeysKey).isNull()) {
        return;
    }
    store().removeObjectForKey(kNewProfilePrimaryKeysKey);
    store().synchronize();
}

}  // namespace orv
