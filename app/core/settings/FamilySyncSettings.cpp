/*
 * Reads and writes the app-wide family-sync state through SettingsStores. The public list
 * operations only choose a key and pass it to the file-local helpers, whose add and remove forms
 * copy the stored list, change the copy and store it whole while holding one shared mutex. Tokens
 * pass through the keyed archiver on the way in and out. The new-profile marks follow the same
 * copy-and-store pattern under the object's own lock, and setters that announce a change store the
 * value before they post.
 */
#include "app/core/settings/FamilySyncSettings.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

// Serialises the read-modify-write of every family-sync list.
std::recursive_mutex gListMutex;

using FamilySyncListKey = SettingsKey<fnd::Value>;

// Nothing stored, a value that is not data and an archive that fails to decode all give the empty
// token, so callers cannot tell these apart.
fnd::ArchiveValue unarchivedToken(const FamilySyncListKey& key) {
    const fnd::Value stored = SettingsStores::get(key);
    if (!stored.isData()) {
        return {};
    }
    auto token = fnd::KeyedUnarchiver::unarchiveObjectWithData(*stored.data());
    return token.ok() ? std::move(token).value() : fnd::ArchiveValue();
}

void storeArchivedToken(const fnd::ArchiveValue& token, const FamilySyncListKey& key) {
    // Stays null for an empty token and also when archiving fails; storing null then removes the
    // key, so no earlier token remains.
    fnd::Value archived;
    if (!token.isNone()) {
        if (auto data = fnd::KeyedArchiver::archivedDataWithRootObject(token); data.ok()) {
            archived = fnd::Value(std::move(data).value());
        }
    }
    SettingsStores::set(key, archived);
}

// Returns a copy. Changes to it reach the store only through storeList, so a caller that edits it
// must hold the mutex from this read to that write.
fnd::Value::Array listForKey(const FamilySyncListKey& key) {
    const fnd::Value stored = SettingsStores::get(key);
    return stored.isArray() ? *stored.array() : fnd::Value::Array{};
}

// The invariant of every list: a present key holds a non-empty list.
void storeList(const fnd::Value::Array& list, const FamilySyncListKey& key) {
    // Null removes the key. Deleting the only element therefore leaves the key absent, not an
    // empty list.
    SettingsStores::set(key, list.empty() ? fnd::Value() : fnd::Value(list));
}

// A copy without the first element equal to `object`.
fnd::Value::Array removingObject(fnd::Value::Array list, const fnd::Value& object) {
    // Takes out one element at most: removing a from [a, b, a] leaves [b, a], so an element added
    // twice must be removed twice.
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) {
        list.erase(it);
    }
    return list;
}

void appendTo(const FamilySyncListKey& key, const fnd::Value& object) {
    if (object.isNull()) {
        return;
    }
    // The lock covers both the read and the write. Without it two threads could append to the same
    // copy, and the later write would drop the other's element.
    std::lock_guard lock(gListMutex);
    fnd::Value::Array list = listForKey(key);
    list.push_back(object);
    storeList(list, key);
}

// Appends only when no equal element is stored. With dictionariesOnly, just the stored
// dictionaries are compared, and elements of other types do not count as duplicates.
void appendUnique(const FamilySyncListKey& key, const fnd::Value& object, bool dictionariesOnly) {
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
    // The list is written back even when the element was already present.
    storeList(list, key);
}

void removeFrom(const FamilySyncListKey& key, const fnd::Value& object) {
    if (object.isNull()) {
        return;
    }
    std::lock_guard lock(gListMutex);
    storeList(removingObject(listForKey(key), object), key);
}

// Removes the first stored dictionary equal to `object`; without one, the
// plain removal, which finds nothing to remove among dictionaries.
void removeDictionaryFrom(const FamilySyncListKey& key, const fnd::Value& object) {
    if (object.isNull()) {
        return;
    }
    std::lock_guard lock(gListMutex);
    fnd::Value::Array list = listForKey(key);
    auto it = std::find_if(list.begin(), list.end(), [&](const fnd::Value& element) {
        return element.isDictionary() && element == object;
    });
    // Either branch removes at most one element, and the list is stored again even if nothing
    // matched.
    if (it != list.end()) {
        list.erase(it);
    } else {
        list = removingObject(std::move(list), object);
    }
    storeList(list, key);
}

// The key is compared as a string value, so list elements of other types do not match.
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
    // The getter is constant, so passing true ends here and only false reaches the store.
    if (value == useFamilySync()) {
        return;
    }
    SettingsStores::set(kUseFamilySync, value);
}

void FamilySyncSettings::setFamilySyncUserId(const Text& identifier) {
    // Stored before the post, so an observer that reads the id in response gets the new one. The
    // notice goes out even if the id is unchanged.
    SettingsStores::set(kFamilySyncUserId, identifier);
    fnd::NotificationCenter::defaultCenter().post(kUserIdDidChangeNotification);
}

void FamilySyncSettings::setFamilySyncUserName(const Text& name) {
    SettingsStores::set(kFamilySyncUserName, name);
    // The post is queued, so this setter may return before observers run. They are called on the
    // main queue whichever thread set the name.
    fnd::DispatchQueue::main().async(
        [] { fnd::NotificationCenter::defaultCenter().post(kRefreshCurrentUserNotification); });
}

fnd::ArchiveValue FamilySyncSettings::notificationsServerChangeToken() {
    return unarchivedToken(kNotificationsServerChangeToken);
}

void FamilySyncSettings::setNotificationsServerChangeToken(const fnd::ArchiveValue& token) {
    storeArchivedToken(token, kNotificationsServerChangeToken);
}

fnd::ArchiveValue FamilySyncSettings::getUbiquityIdentityToken() {
    return unarchivedToken(kUbiquityIdentityToken);
}

void FamilySyncSettings::setUbiquityIdentityToken(const fnd::ArchiveValue& token) {
    storeArchivedToken(token, kUbiquityIdentityToken);
}

// Hands the key its stored form directly, which lets NO be passed as null.
void FamilySyncSettings::setFSNeedSendUserInfo(bool value) {
    // NO is kept as an absent key.
    kNeedSendUserInfo.set(value ? kNeedSendUserInfo.write(true) : fnd::Value());
}

fnd::Value::Array FamilySyncSettings::fSObjectArray() {
    return listForKey(kLoadingIdList);
}
// Replaces the whole list without looking at the previous one; storeList turns an empty list into
// an absent key.
void FamilySyncSettings::setFSObjectArray(const fnd::Value::Array& list) {
    storeList(list, kLoadingIdList);
}
void FamilySyncSettings::addObjectFSObjectArray(const fnd::Value& object) {
    appendTo(kLoadingIdList, object);
}
void FamilySyncSettings::deleteObjectFSObjectArray(const fnd::Value& object) {
    removeFrom(kLoadingIdList, object);
}

fnd::Value::Array FamilySyncSettings::friendshipObjectArray() {
    return listForKey(kFriendshipList);
}
void FamilySyncSettings::addObjectFriendshipArray(const fnd::Value& object) {
    // False makes elements of every type count in the search for a duplicate.
    appendUnique(kFriendshipList, object, false);
}
void FamilySyncSettings::deleteObjectFriendshipArray(const fnd::Value& object) {
    removeFrom(kFriendshipList, object);
}

fnd::Value::Array FamilySyncSettings::otherObjectArray() {
    return listForKey(kOtherList);
}
void FamilySyncSettings::addObjectOtherArray(const fnd::Value& dictionary) {
    // True limits the search for a duplicate to stored dictionaries, matching how deletion looks
    // for its element.
    appendUnique(kOtherList, dictionary, true);
}
void FamilySyncSettings::deleteObjectOtherArray(const fnd::Value& dictionary) {
    removeDictionaryFrom(kOtherList, dictionary);
}

fnd::Value::Array FamilySyncSettings::FSPKArray() {
    return listForKey(kPrimaryKeyList);
}
void FamilySyncSettings::addObjectFSPKArray(const fnd::Value& dictionary) {
    appendUnique(kPrimaryKeyList, dictionary, true);
}
void FamilySyncSettings::deleteObjectFSPKArray(const fnd::Value& dictionary) {
    removeDictionaryFrom(kPrimaryKeyList, dictionary);
}

fnd::Value::Array FamilySyncSettings::fSDeleteArray() {
    return listForKey(kDeleteList);
}
void FamilySyncSettings::setFSDeleteArray(const fnd::Value::Array& list) {
    storeList(list, kDeleteList);
}
void FamilySyncSettings::addObjectFSDeleteArray(const fnd::Value& object) {
    appendTo(kDeleteList, object);
}
void FamilySyncSettings::deleteObjectFSDeleteArray(const fnd::Value& object) {
    removeFrom(kDeleteList, object);
}

fnd::Value::Array FamilySyncSettings::dataKeysArray() {
    return listForKey(kDataKeyList);
}
void FamilySyncSettings::setDataKeysArray(const fnd::Value::Array& list) {
    storeList(list, kDataKeyList);
}
void FamilySyncSettings::addDataKey(const fnd::Value& key) {
    appendTo(kDataKeyList, key);
}
void FamilySyncSettings::deleteDataKey(const fnd::Value& key) {
    removeFrom(kDataKeyList, key);
}

fnd::Value::Array FamilySyncSettings::sendedDataKeysArray() {
    return listForKey(kSentDataKeyList);
}
void FamilySyncSettings::setSendedDataKeysArray(const fnd::Value::Array& list) {
    storeList(list, kSentDataKeyList);
}
void FamilySyncSettings::addSendedDataKey(const fnd::Value& key) {
    appendTo(kSentDataKeyList, key);
}
void FamilySyncSettings::deleteSendedDataKey(const fnd::Value& key) {
    removeFrom(kSentDataKeyList, key);
}

std::optional<fnd::Date> FamilySyncSettings::lastShowAdDate() {
    // The absent case is settled first, so only a real date is converted.
    const std::optional<fnd::Date> stored = SettingsStores::get(kLastShowAdDate);
    if (!stored) {
        return std::nullopt;
    }
    return OVDateBounds::toLocalTime(*stored);
}

void FamilySyncSettings::setLastShowAdDate(fnd::Date date) {
    // Mirrors the conversion in lastShowAdDate. The two must change together, or a date would come
    // back shifted.
    const std::optional<fnd::Date> global = OVDateBounds::toGlobalTime(date);
    SettingsStores::set(kLastShowAdDate, global);
}

fnd::Value::Array FamilySyncSettings::inviterCodeArray() {
    return listForKey(kInviterCodeList);
}

void FamilySyncSettings::addInviterCode(const fnd::Value& dictionary) {
    // Null and any other type that is not a dictionary are dropped here, before the shared append,
    // which itself refuses only null.
    if (!dictionary.isDictionary()) {
        return;
    }
    appendTo(kInviterCodeList, dictionary);
}

// Changes the list in two cases: a new profile not yet listed is added, and a listed one that is
// no longer new is removed. The other two combinations return early, with no write and no notice,
// so repeating a call has no effect.
void FamilySyncSettings::markProfileWithPrimaryKey(const std::string& primaryKey, bool isNew) {
    if (primaryKey.empty()) {
        return;
    }
    {
        // The inner block ends before the post. The lock is not recursive, so an observer that
        // asks this object about a mark during the notice would deadlock if it were still held.
        std::lock_guard lock(marksLock_);
        const fnd::Value stored = SettingsStores::get(kNewProfilePrimaryKeys);
        fnd::Value::Array keys = stored.isArray() ? *stored.array() : fnd::Value::Array{};
        const bool contains = listContains(keys, primaryKey);
        if (isNew && !contains) {
            keys.emplace_back(primaryKey);
        } else if (!isNew && contains) {
            // Removes every equal entry, so a key that was somehow listed twice is fully unmarked
            // by one call.
            std::erase(keys, fnd::Value(primaryKey));
        } else {
            return;
        }
        SettingsStores::set(kNewProfilePrimaryKeys, fnd::Value(std::move(keys)));
    }
    fnd::NotificationCenter::defaultCenter().post(kBadgeManagerDidChangeNotification);
}

bool FamilySyncSettings::isMarkedAsNewProfileWithPrimaryKey(const std::string& primaryKey) {
    if (primaryKey.empty()) {
        return false;
    }
    // Shares the lock with the marking operations, so a query on this object does not run in the
    // middle of a change. An absent or non-array value means not marked.
    std::lock_guard lock(marksLock_);
    const fnd::Value stored = SettingsStores::get(kNewProfilePrimaryKeys);
    return stored.isArray() && listContains(*stored.array(), primaryKey);
}

void FamilySyncSettings::resetAllMarkAsNewProfile() {
    std::lock_guard lock(marksLock_);
    // With no marks stored there is nothing to clear, so the write is skipped. Unlike marking a
    // single profile, the reset posts no notice.
    if (SettingsStores::get(kNewProfilePrimaryKeys).isNull()) {
        return;
    }
    SettingsStores::set(kNewProfilePrimaryKeys, fnd::Value());
}

}  // namespace orv
