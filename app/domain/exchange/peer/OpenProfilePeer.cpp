#include "app/domain/exchange/peer/OpenProfilePeer.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/DeviceSyncLogic.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "platform/foundation/Device.h"

namespace orv {

namespace {

// The profile list the backups work on (the program's own unless one was given to them).
std::shared_ptr<UserAccountSyncLogic> profileStore() {
    auto accounts = Backuper::profileList();
    return accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                    : nullptr;
}

std::shared_ptr<UserAccount> profileWithKey(const std::string& key) {
    auto store = profileStore();
    return store && !key.empty() ? store->getAccount(key) : nullptr;
}

// The files of the stored backups now.
std::set<std::string> backupFiles(Backuper& backups) {
    std::set<std::string> files;
    const auto list = backups.getBackupFileInfoList();
    for (const auto& info : list.value_or(std::vector<std::shared_ptr<BackupFileInfo>>{})) {
        if (info) files.insert(info->filePath());
    }
    return files;
}

}  // namespace

std::optional<PeerProfile> openProfilePeerProfile() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider = accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider())
                             : nullptr;
    if (!provider || provider->accountPrimaryKey().empty()) return std::nullopt;
    auto devices = std::dynamic_pointer_cast<DeviceSyncLogic>(provider->getLogicForType("DeviceSync"));
    auto journal = provider->getLogic<SyncLogic>();
    auto transfer = journal ? BluetoothSyncLogic::of(*journal) : nullptr;
    if (!devices || !transfer) return std::nullopt;

    PeerProfile profile;
    profile.deviceSyncLogic = devices;
    profile.transfer = transfer;
    profile.profileKey = provider->accountPrimaryKey();
    profile.myDeviceSync = [devices] { return devices->getMyDeviceSync(); };
    std::weak_ptr<SyncLogic> weakJournal = journal;
    profile.fillJournal = [weakJournal] {
        if (auto held = weakJournal.lock()) held->fillDatabaseSync();
    };
    std::weak_ptr<DatabaseProvider> weakProvider = provider;
    profile.syncCount = [weakProvider]() -> int32_t {
        auto held = weakProvider.lock();
        auto info = held ? held->systemInfo() : nullptr;
        return info ? info->syncCount() : 0;
    };
    profile.saveSyncCount = [devices](int32_t count) { return devices->saveNewSyncCount(count); };
    const std::string key = profile.profileKey;
    profile.createBackup = [key]() -> std::optional<std::filesystem::path> {
        auto account = profileWithKey(key);
        Backuper& backups = Backuper::sharedBackuper();
        // The file this backup wrote, told from those listed before it: the newest by date
        // may be another of the same second (the one made when browsing began), which lacks
        // what the exchange wrote into the profile since.
        const std::set<std::string> before = backupFiles(backups);
        if (!account || !backups.createBackupSilentMode(account)) return std::nullopt;
        std::optional<std::filesystem::path> made;
        for (const std::string& file : backupFiles(backups)) {
            if (before.count(file) != 0) continue;
            if (made) return std::nullopt;
            made = std::filesystem::path(file);
        }
        return made;
    };
    profile.restoreBackup = restoreReceivedBackup;
    return profile;
}

bool restoreReceivedBackup(const std::shared_ptr<BackupFileInfo>& received) {
    if (!received) return false;
    const std::filesystem::path path = received->filePath();
    // The peer's word about the file counts for nothing: the key is read from the file itself,
    // and it names a folder, so only a key of the form profiles have here is taken.
    std::shared_ptr<BackupFileInfo> checked = Backuper::checkFileForBackup(path);
    if (!checked) {
        OV_LOG_ERROR("PeerManager: the received backup does not pass its check");
        return false;
    }
    const std::string key = checked->accountPrimaryKey();
    if (!Backuper::isUUID(key)) {
        OV_LOG_ERROR("PeerManager: the received backup names no profile key");
        return false;
    }
    Backuper& backups = Backuper::sharedBackuper();
    auto existing = profileWithKey(key);
    auto accounts = Backuper::profileList();
    auto open = accounts ? accounts->lastAccount() : nullptr;
    if (existing && (!open || open->primaryKey() != key)) {
        // The open profile was backed up before browsing began; this one is about to be
        // replaced without ever having been open for it.
        if (!backups.createBackupSilentMode(existing)) {
            OV_LOG_ERROR("PeerManager: the profile to be replaced could not be backed up");
            return false;
        }
    }
    OV_LOG_INFO("PeerManager restore backup for profile = " + key);
    if (!backups.restoreBackupSilentModeFromPath(path, key)) return false;
    // The profile list's record changed (added or edited from the backup): the sync channel
    // hears of it as it does of any restore.
    if (auto sync = ProfileStoreHooks::current().syncFacade) {
        if (auto restored = profileWithKey(key)) {
            existing ? sync->editAccount(restored) : sync->addAccount(restored);
        }
    }
    return true;
}

PeerSyncHooks& PeerSyncHooks::shared() {
    static PeerSyncHooks hooks;
    return hooks;
}

std::shared_ptr<DeviceToDeviceSync> PeerSyncHooks::startSync(std::shared_ptr<DeviceToDeviceScreens> screens) {
    if (!makeSync) return nullptr;
    std::shared_ptr<DeviceToDeviceSync> sync = makeSync(std::move(screens));
    std::lock_guard<std::mutex> hold(mutex_);
    current_ = sync;
    return sync;
}

std::shared_ptr<DeviceToDeviceSync> PeerSyncHooks::currentSync() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return current_.lock();
}

void registerOpenProfilePeerSync() {
    PeerSyncHooks::shared().makeSync =
        [](std::shared_ptr<DeviceToDeviceScreens> screens) -> std::shared_ptr<DeviceToDeviceSync> {
        std::optional<PeerProfile> profile = openProfilePeerProfile();
        if (!profile) return nullptr;
        return DeviceToDeviceSync::make(std::move(*profile), std::move(screens), fnd::Device::name());
    };
}

}  // namespace orv
