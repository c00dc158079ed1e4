#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/JournalHooks.h"
#include "app/core/model/Sync.h"
#include "app/domain/exchange/peer/BluetoothTransferFiles.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

class BackupFileInfo;
class BaseProvider;
class Categories;
class SyncLogic;

// The journal side of device-to-device sync for one open profile: the journal entries stamped
// at or after a sync count written as numbered transfer files into the send folder, and the
// received files applied through the journal's merge. One is made for every journal logic
// (install() sets the journal's hook) and handed out as its bluetoothLogic().
//
// A received file is hostile input: it is read within the peer limits (the allowed archive
// names, kMaxJoinedFileBytes, at most kEntriesPerFile entries) and a file that breaks them
// fails the whole apply.
class BluetoothSyncLogic : public BluetoothSyncPacking {
public:
    static constexpr size_t kEntriesPerFile = 100;
    // Received data files merged in one transaction (after the first, which is committed alone).
    static constexpr size_t kFilesPerCommit = 10;

    // `syncLogic` owns this logic and outlives it.
    explicit BluetoothSyncLogic(SyncLogic& syncLogic);

    // Makes every journal logic made from now on make one of these.
    static void install();
    // The logic the journal logic made, or none.
    static std::shared_ptr<BluetoothSyncLogic> of(SyncLogic& syncLogic);

    // The profile's two transfer folders; none without an open profile folder.
    std::optional<BluetoothTransferFiles> files() const;

    // Empties the send folder and writes every journal entry stamped with `count` or later that
    // travels, table by table, at most kEntriesPerFile a file, each with its record as it is
    // now. False when a file could not be written or the journal not read (the folder is then
    // emptied: a half set of files is never sent).
    bool archiveDataToSyncCount(int32_t count);
    // Writes the category-list file, index 0 of "category": an empty list.
    bool archiveCategoryToSyncCount(int32_t count);
    // Archives the entries under "Data" and writes them as file `index` of `table`; then drops
    // every entry's record and empties the list.
    bool writeArchive(std::vector<SyncPtr>& entries, const std::string& table, int64_t index);
    // Whether deletions of the entry's table travel: transactions and plan lines only.
    static bool sendDelete(const Sync& entry);

    // What applying the received files came to.
    struct ApplyReport {
        // Every file was read and every entry merged or passed over as settled (older, of the
        // same second and the peer losing the tie, a deletion that does not travel, or refused
        // for good by the merge). Only then may the exchange store its new count.
        bool complete = false;
        int64_t merged = 0;
        int64_t skipped = 0;
        // Entries the merge could not apply, after the hold-back pass.
        int64_t failed = 0;
        // Why it is not complete, for the log.
        std::string failure;
    };
    // Joins received parts (in memory, file by file) and applies every received data file in
    // the table order and index order; entries that wait for a record of a later file are held
    // back once, all of them retried after the last file. A received entry of the same whole second as the local one
    // is merged (without the strict date check) when `peerDeviceId` orders after
    // `localDeviceId`, else passed over.
    ApplyReport unarchiveReceiveData(const std::string& peerDeviceId,
                                     const std::string& localDeviceId);
    // Applies a received category list in one transaction: a received category the profile
    // lacks takes the place of an equal local one (the local one gets its key). False when a
    // file could not be read or a key not replaced (the transaction is then rolled back).
    bool unarchiveCategory();
    // Joins received backup pieces, copies the joined file into the documents folder (under a
    // name of its own when a backup of that name is there) and checks it as a backup; the receive folder is emptied either way. None when there were no pieces
    // or the file is not a readable backup.
    std::shared_ptr<BackupFileInfo> joinBackup();

    // The first of `name`, "<name>_<device>" (or "<name>1" when the name holds the device name),
    // "<name>2", "<name>3", … that no row of `table` has as its name. `table` must be one of the
    // synced tables; "" for another.
    std::string checkName(const std::string& name, const std::string& deviceName,
                          const std::string& table, int32_t count = 0);
    // Both absent, or both present with equal full name, image name and flow type.
    static bool isEqualCategory(const std::shared_ptr<Categories>& category,
                                const std::shared_ptr<Categories>& received);

    // The entries of one transfer file, read within the peer limits; an error for a file that
    // is missing, too large, not an archive, holds another class or more than kEntriesPerFile
    // entries.
    static fnd::Result<std::vector<fnd::ObjectPtr>> readTransferFile(const std::filesystem::path& file);
    // The same for the bytes of one file (a whole file's, or its parts' joined).
    static fnd::Result<std::vector<fnd::ObjectPtr>> readTransferData(const fnd::Data& bytes);

private:
    std::shared_ptr<BaseProvider> provider() const;
    bool archiveTable(BaseProvider& provider, const std::string& table,
                      const std::string& modelClass, int32_t count);
    bool archiveCategories(BaseProvider& provider, int32_t count);

    SyncLogic& syncLogic_;
};

}  // namespace orv
