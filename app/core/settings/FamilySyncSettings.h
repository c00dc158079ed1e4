#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/SettingsKey.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

// The keys, each declared once (see SettingsKey); all in the inner store, read after a
// synchronize but for the new-profile marks, which their own lock serialises.
// clang-format off
#define ORV_FAMILY_SYNC_SETTINGS_KEYS(KEY)                                                         \
    KEY(kUseFamilySync, bool, inner("useFamilySync").synchronizedBeforeRead())                     \
    KEY(kFamilySyncUserId, Text, inner("familySyncUserId").synchronizedBeforeRead())               \
    KEY(kFamilySyncUserName, Text, like(kFamilySyncUserId).renamed("familySyncUserName"))          \
    KEY(kOldFamilySyncUserName, Text, like(kFamilySyncUserId).renamed("oldFamilySyncUserName"))    \
    /* Keyed archives of the tokens */                                                             \
    KEY(kNotificationsServerChangeToken, fnd::Value,                                               \
        inner("notificationsServerChangeToken").synchronizedBeforeRead())                          \
    KEY(kUbiquityIdentityToken, fnd::Value,                                                        \
        like(kNotificationsServerChangeToken).renamed("FSUbiquityIdentityToken"))                  \
    KEY(kNeedSendUserInfo, bool, like(kUseFamilySync).renamed("FSNeedSendUserInfo"))               \
    KEY(kNewProfilePrimaryKeys, fnd::Value, inner("newProfilePrimaryKeys"))                        \
    /* The lists */                                                                                \
    KEY(kLoadingIdList, fnd::Value, inner("FamilySyncLoadingIDArrayKey").synchronizedBeforeRead()) \
    KEY(kFriendshipList, fnd::Value, like(kLoadingIdList).renamed("FamilySyncFriendshipArrayKey")) \
    KEY(kOtherList, fnd::Value, like(kLoadingIdList).renamed("FamilySyncOtherArrayKey"))           \
    KEY(kPrimaryKeyList, fnd::Value, like(kLoadingIdList).renamed("FamilySyncPKArrayKey"))         \
    KEY(kDeleteList, fnd::Value, like(kLoadingIdList).renamed("FamilySyncDeleteIDArrayKey"))       \
    KEY(kDataKeyList, fnd::Value, like(kLoadingIdList).renamed("FamilySyncDataKeyArrayKey"))       \
    KEY(kSentDataKeyList, fnd::Value,                                                              \
        like(kLoadingIdList).renamed("FamilySyncSendedDataKeyArrayKey"))                           \
    /* The introduction: when it was last shown (in global time) and that it ever was */          \
    KEY(kLastShowAdDate, std::optional<fnd::Date>,                                                 \
        inner("FSLastShowAdDate").synchronizedBeforeRead())                                        \
    KEY(kIsParseAdShowed, bool, inner("IsParseAdShowed").byDefault(false))                         \
    /* The inviter's saved invitation codes, oldest first */                                       \
    KEY(kInviterCodeList, fnd::Value, like(kLoadingIdList).renamed("InviterFiendshipIDKey"))
// clang-format on

namespace orv {

// The app-wide state of family sync in the inner store: the switch, the
// family-sync user, two archived tokens, a send flag, seven lists, when the
// introduction was shown and the inviter's saved invitation codes; and
// the marks that flag profiles as new in the profile list (instance
// operations of the open profile's settings object, under its own lock).
//
// Every list drops its key when it becomes empty, so a present key always
// holds at least one element. The add and delete operations of the lists are
// read-modify-writes of the stored list; one process-wide lock keeps two of
// them from interleaving.
class FamilySyncSettings {
public:
    using Text = std::optional<std::string>;

    ORV_SETTINGS_KEYS(ORV_FAMILY_SYNC_SETTINGS_KEYS)

    static constexpr const char* kUseFamilySyncKey = kUseFamilySync.name;
    static constexpr const char* kNotificationsServerChangeTokenKey =
        kNotificationsServerChangeToken.name;
    static constexpr const char* kNeedSendUserInfoKey = kNeedSendUserInfo.name;
    static constexpr const char* kUbiquityIdentityTokenKey = kUbiquityIdentityToken.name;
    static constexpr const char* kLoadingIdListKey = kLoadingIdList.name;
    static constexpr const char* kFriendshipListKey = kFriendshipList.name;
    static constexpr const char* kOtherListKey = kOtherList.name;
    static constexpr const char* kPrimaryKeyListKey = kPrimaryKeyList.name;
    static constexpr const char* kDeleteListKey = kDeleteList.name;
    static constexpr const char* kDataKeyListKey = kDataKeyList.name;
    static constexpr const char* kSentDataKeyListKey = kSentDataKeyList.name;
    static constexpr const char* kLastShowAdDateKey = kLastShowAdDate.name;
    static constexpr const char* kIsParseAdShowedKey = kIsParseAdShowed.name;
    static constexpr const char* kInviterCodeListKey = kInviterCodeList.name;

    static constexpr NotificationName kUserIdDidChangeNotification =
        notifications::kFSUserIdDidChangedNotification;
    static constexpr NotificationName kRefreshCurrentUserNotification =
        notifications::kFSRefreshCurrentUserNotification;
    static constexpr NotificationName kBadgeManagerDidChangeNotification =
        notifications::kBadgeManagerDidChangedNotification;

    // Always true; the setter stores only a value that differs from it.
    static bool useFamilySync();
    static void setUseFamilySync(bool value);

    // None removes the key. The id setter then posts
    // kUserIdDidChangeNotification on the calling thread; the name setter
    // posts kRefreshCurrentUserNotification asynchronously on the main queue.
    static Text familySyncUserId() { return SettingsStores::get(kFamilySyncUserId); }
    static void setFamilySyncUserId(const Text& identifier);
    static Text familySyncUserName() { return SettingsStores::get(kFamilySyncUserName); }
    static void setFamilySyncUserName(const Text& name);
    static Text oldFamilySyncUserName() { return SettingsStores::get(kOldFamilySyncUserName); }
    static void setOldFamilySyncUserName(const Text& name) {
        SettingsStores::set(kOldFamilySyncUserName, name);
    }

    // Tokens are kept as keyed archives; none clears them, and an archive
    // that cannot be read answers none.
    static fnd::ArchiveValue notificationsServerChangeToken();
    static void setNotificationsServerChangeToken(const fnd::ArchiveValue& token);
    static fnd::ArchiveValue getUbiquityIdentityToken();
    static void setUbiquityIdentityToken(const fnd::ArchiveValue& token);

    // YES stores YES, NO removes the key.
    static bool fSNeedSendUserInfo() { return SettingsStores::get(kNeedSendUserInfo); }
    static void setFSNeedSendUserInfo(bool value);

    // The lists. Getters answer the empty list when the key is absent or
    // holds something else; setters remove the key for an empty list; add
    // and delete do nothing for a null argument.
    // Loading identifiers: duplicates allowed.
    static fnd::Value::Array fSObjectArray();
    static void setFSObjectArray(const fnd::Value::Array& list);
    static void addObjectFSObjectArray(const fnd::Value& object);
    static void deleteObjectFSObjectArray(const fnd::Value& object);
    // Friendships: no equal element twice.
    static fnd::Value::Array friendshipObjectArray();
    static void addObjectFriendshipArray(const fnd::Value& object);
    static void deleteObjectFriendshipArray(const fnd::Value& object);
    // Other objects and primary keys: dictionaries, no equal dictionary twice.
    static fnd::Value::Array otherObjectArray();
    static void addObjectOtherArray(const fnd::Value& dictionary);
    static void deleteObjectOtherArray(const fnd::Value& dictionary);
    static fnd::Value::Array FSPKArray();
    static void addObjectFSPKArray(const fnd::Value& dictionary);
    static void deleteObjectFSPKArray(const fnd::Value& dictionary);
    // Deletions, data keys and sent data keys: duplicates allowed.
    static fnd::Value::Array fSDeleteArray();
    static void setFSDeleteArray(const fnd::Value::Array& list);
    static void addObjectFSDeleteArray(const fnd::Value& object);
    static void deleteObjectFSDeleteArray(const fnd::Value& object);
    static fnd::Value::Array dataKeysArray();
    static void setDataKeysArray(const fnd::Value::Array& list);
    static void addDataKey(const fnd::Value& key);
    static void deleteDataKey(const fnd::Value& key);
    static fnd::Value::Array sendedDataKeysArray();
    static void setSendedDataKeysArray(const fnd::Value::Array& list);
    static void addSendedDataKey(const fnd::Value& key);
    static void deleteSendedDataKey(const fnd::Value& key);

    // The introduction. The date is stored moved to global time (OVDateBounds::toGlobalTime)
    // and read back in local time; none while it was never shown. Setters synchronize.
    static std::optional<fnd::Date> lastShowAdDate();
    static void setLastShowAdDate(fnd::Date date);
    static bool isParseAdShowed() { return SettingsStores::get(kIsParseAdShowed); }
    static void setIsParseAdShowed(bool value) { SettingsStores::set(kIsParseAdShowed, value); }

    // The inviter's invitation codes, each a dictionary; adding reads the stored list after a
    // synchronize, appends (duplicates allowed) and writes it back, under the lists' lock.
    static fnd::Value::Array inviterCodeArray();
    static void addInviterCode(const fnd::Value& dictionary);

    // New-profile marks. Marking or unmarking that changes the list posts
    // kBadgeManagerDidChangeNotification (after the lock is left); an empty
    // key changes nothing.
    void markProfileWithPrimaryKey(const std::string& primaryKey, bool isNew);
    bool isMarkedAsNewProfileWithPrimaryKey(const std::string& primaryKey);
    void resetAllMarkAsNewProfile();

protected:
    FamilySyncSettings() = default;
    ~FamilySyncSettings() = default;

private:
    std::mutex marksLock_;
};

}  // namespace orv
