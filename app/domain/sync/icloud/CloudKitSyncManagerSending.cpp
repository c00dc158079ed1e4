/*
 * Turns journal entries, file changes and import records into items on a profile's sync queue.
 * sendSync sorts by content: plain entries and dictionaries go on through sendSyncForProfile,
 * entries of the icon and attachment tables become file items through syncFileAtPath, and currency
 * entries are left out. Those two functions are where items reach a dispatcher, and both drop the
 * item when the profile key has none. The on/off switch is checked in sendSync and in the file
 * functions, not in sendSyncForProfile, whose callers must have done it.
 */
#include <cmath>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CKSyncRecord.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

namespace {

// These key names are written into the queued items, so items already stored would not be found
// under a changed name.
constexpr const char* kFileItemPathKey = "path";
constexpr const char* kFileItemActionKey = "action";
constexpr const char* kImportDateKey = "importDate";
constexpr const char* kImportCountKey = "count";
constexpr const char* kImportLastItemIDKey = "lastItemID";

// Journal entries describe themselves; other items fall back to the archive value's general
// description.
std::string itemDescriptionForLogs(const fnd::ArchiveValue& item) {
    if (auto entry = item.objectAs<Sync>()) {
        return entry->descriptionForLogs();
    }
    return item.description();
}

// The custom icon file of the open profile named `name` with the extension "png"; none without
// an open profile or for a name that is not one plain file name.
std::optional<std::filesystem::path> customIconPath(const std::shared_ptr<DatabaseProvider>& open,
                                                    const std::string& name) {
    // Checked before the extension is added: "icon-7" gives "icon-7.png", while "a/b" or ".."
    // gives none.
    if (!open || !RecordKeys::isFileNameKey(name)) {
        return std::nullopt;
    }
    return open->getFullGuideImagePath(name + ".png");
}

// The attachment file `name` in the open profile's "ObjectsData" folder; none without an open
// profile or for a name that is neither one plain file name nor an attachment's key ("{record
// key}/images/{file name}", the key of every attachment the ledger stores).
std::optional<std::filesystem::path> attachmentPath(const std::shared_ptr<DatabaseProvider>& open,
                                                    const std::string& name) {
    // The name is joined to the folder below, so one such as "../../escape" has to be turned away
    // first. Both "photo-1.jpg" and a key with an "/images/" part pass.
    if (!open || !(RecordKeys::isFileNameKey(name) || RecordKeys::isAttachmentKey(name))) {
        return std::nullopt;
    }
    auto folder = open->getObjectsDataPath();
    return folder ? std::optional(*folder / name) : std::nullopt;
}

}  // namespace

void CloudKitSyncManager::sendSync(const SyncPtr& entry, const std::string& accountPrimaryKey,
                                   std::function<void()> saveCompletionHandler) {
    // A null entry becomes the none value, which the other overload answers by running the handler
    // at once.
    sendSync(entry ? fnd::ArchiveValue(entry) : fnd::ArchiveValue(), accountPrimaryKey,
             std::move(saveCompletionHandler));
}

bool CloudKitSyncManager::readsEntries() const {
    return isEnabled();
}

// The handler's fate depends on the route. With nothing to send or the switch off it runs here,
// before the return; for an item that goes to a queue it is handed to the dispatcher; for an
// unknown profile, a file table or the currency table it is not called.
void CloudKitSyncManager::sendSync(const fnd::ArchiveValue& item,
                                   const std::string& accountPrimaryKey,
                                   std::function<void()> saveCompletionHandler) {
    if (item.isNone() || !isEnabled()) {
        if (saveCompletionHandler) {
            saveCompletionHandler();
        }
        return;
    }
    auto store = profileStore();
    // A missing store, an empty key and a key the store does not know all end as null and share
    // the warning below.
    auto profile =
        store && !accountPrimaryKey.empty() ? store->getAccount(accountPrimaryKey) : nullptr;
    if (!profile) {
        OV_LOG_WARN("CloudKitSyncManager: Can not send sync item to cloudKit! AccountPrimaryKey: " +
                    accountPrimaryKey + " item: " + itemDescriptionForLogs(item));
        return;
    }
    // Null for anything that is not a journal entry, which is how dictionaries are told apart.
    auto entry = item.objectAs<Sync>();
    if (!entry) {
        // A file item or the import record.
        sendSyncForProfile(item, profile, std::move(saveCompletionHandler));
        return;
    }
    const std::string& table = entry->tableName();
    if (table == OVCustomGuideImage::tableName() || table == OVAttachment::tableName()) {
        // Travels as a file change; the journal keeps the entry on its list of unsent writes.
        auto open = openProfileProvider();
        const bool icon = table == OVCustomGuideImage::tableName();
        // Both tables use the item id as the file's name; the icon's lacks its extension, the
        // attachment's may carry its record folder.
        auto path =
            icon ? customIconPath(open, entry->itemId()) : attachmentPath(open, entry->itemId());
        if (!path) {
            OV_LOG_WARN("CloudKitSyncManager: Can not send file of sync item to cloudKit! item: " +
                        entry->descriptionForLogs());
            return;
        }
        // The entry's date goes with it: the other devices journal the file under the date
        // this one did.
        syncFileAtPath(path->string(), accountPrimaryKey, static_cast<int64_t>(entry->action()),
                       entry->systemDate());
        return;
    }
    if (table == Currency::tableName()) {
        // The default currency travels in the profile record (sendDefaultCurrency).
        return;
    }
    sendSyncForProfile(item, profile, std::move(saveCompletionHandler));
}

void CloudKitSyncManager::sendSyncForProfile(const fnd::ArchiveValue& item,
                                             const std::shared_ptr<UserAccount>& profile,
                                             std::function<void()> saveCompletionHandler) {
    if (!profile) {
        return;
    }
    // A key that names no profile folder has no queue: the item is not stored, so the handler
    // is not called.
    if (auto dispatcher = syncDispatcherForAccountPK(profile->primaryKey())) {
        dispatcher->addItemToQueue(item, std::move(saveCompletionHandler));
    }
}

void CloudKitSyncManager::syncFileAtPath(const std::string& path, const std::string& accountPK,
                                         int64_t action) {
    // Without a date the queued item has no date key at all.
    syncFileAtPath(path, accountPK, action, std::nullopt);
}

// Queues the path and the action; the file itself is not opened or looked for here. An empty path
// or a switch that is off ends the call without a log line.
void CloudKitSyncManager::syncFileAtPath(const std::string& path, const std::string& accountPK,
                                         int64_t action, std::optional<fnd::Date> date) {
    if (path.empty() || !isEnabled()) {
        return;
    }
    OV_LOG_INFO("CloudKitSyncManager: Sync file at path.");
    fnd::ArchiveValue::Dictionary fileItem;
    fileItem[kFileItemPathKey] = fnd::Value(path);
    fileItem[kFileItemActionKey] = fnd::Value(static_cast<long long>(action));
    if (date) {
        // Cut to whole seconds. The key is present just when the caller gave a date, so a reader
        // can tell the two cases apart.
        fileItem[CKSyncRecord::kFileItemDateKey] = fnd::Value(Sync::wholeSeconds(date));
    }
    if (auto dispatcher = syncDispatcherForAccountPK(accountPK)) {
        dispatcher->addItemToQueue(fnd::ArchiveValue::dictionary(std::move(fileItem)), nullptr);
    }
}

// The last used profile comes first. The open one is the fallback, and counts just when the store
// knows its key. An empty result means there is no owner, which callers have to test for.
std::string CloudKitSyncManager::fileOwnerProfileKey() const {
    auto list = profileList();
    // A missing list, no last account and an empty key all lead on to the open profile.
    if (auto last = list ? list->lastAccount() : nullptr; last && !last->primaryKey().empty()) {
        return last->primaryKey();
    }
    auto open = openProfileProvider();
    auto store = profileStore();
    if (open && store && store->getAccount(open->accountPrimaryKey())) {
        return open->accountPrimaryKey();
    }
    return {};
}

void CloudKitSyncManager::syncAttachment(const std::string& attachmentName, int64_t action) {
    if (attachmentName.empty() || !isEnabled()) {
        return;
    }
    const std::string key = fileOwnerProfileKey();
    auto folder = DatabaseProvider::getObjectsDataPathByAccountPrimaryKey(key);
    // Accepts a plain file name alone; a key with a record folder, which attachmentPath() takes,
    // is refused here. The folder was looked up even for an empty key, so the key is tested before
    // that result is used.
    if (key.empty() || !folder || !RecordKeys::isFileNameKey(attachmentName)) {
        OV_LOG_WARN("CloudKitSyncManager: Attachment can not send to cloudKit! Attachment name: " +
                    attachmentName);
        return;
    }
    syncFileAtPath((*folder / attachmentName).string(), key, action);
}

void CloudKitSyncManager::syncCustomIcon(const std::string& iconName, int64_t action) {
    if (iconName.empty() || !isEnabled()) {
        return;
    }
    const std::string key = fileOwnerProfileKey();
    auto path = customIconPath(openProfileProvider(), iconName);
    if (key.empty() || !path) {
        OV_LOG_WARN("CloudKitSyncManager: Custom icon can not send to cloudKit! Icon name: " +
                    iconName);
        return;
    }
    syncFileAtPath(path->string(), key, action);
}

void CloudKitSyncManager::sendImportDate(std::optional<fnd::Date> date, int64_t count,
                                         const std::string& lastItemID) {
    // An import without a date, items or a last item has nothing to record and is dropped
    // silently.
    if (!date || count == 0 || lastItemID.empty()) {
        return;
    }
    auto open = openProfileProvider();
    if (!open) {
        return;
    }
    fnd::ArchiveValue::Dictionary record;
    // Rounds down to the whole second: 1700000000.7 is stored as 1700000000. A bare cast would
    // round times before 1970 up instead, -0.5 to 0 rather than -1.
    record[kImportDateKey] =
        fnd::Value(static_cast<long long>(std::floor(date->timeIntervalSince1970())));
    record[kImportCountKey] = fnd::Value(static_cast<long long>(count));
    record[kImportLastItemIDKey] = fnd::Value(lastItemID);
    // A dictionary is no journal entry, so sendSync passes it straight to the profile's queue
    // after its checks of the switch and the profile.
    sendSync(fnd::ArchiveValue::dictionary(std::move(record)), open->accountPrimaryKey(), nullptr);
}

}  // namespace orv
