#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Sync.h"

namespace orv {

class BaseProvider;
class SplitTransaction;
class SyncLogic;

// The iCloud sync manager, as the journal hands it single entries.
class JournalCloudSending {
public:
    virtual ~JournalCloudSending() = default;
    // Sends the entry for the profile. The manager runs `saveCompletionHandler` at once when the
    // entry is none or iCloud sync is off, after saving the entry as a record, and never when it
    // sends a file instead, skips the entry or does not know the profile.
    virtual void sendSync(const SyncPtr& entry, const std::string& accountPrimaryKey,
                          std::function<void()> saveCompletionHandler) = 0;
    // Sends the open profile's record, and with it its default currency.
    virtual void sendDefaultCurrency() = 0;
    // Whether an entry handed over now is read: false while iCloud sync is switched off, when
    // `sendSync` only runs the completion. Asked at each journaled change and each commit, on
    // the thread that makes it: an answer of memory, never of a request.
    virtual bool readsEntries() const { return true; }
};

// The device-to-device packer each journal logic makes and owns; the exchange layer defines it.
class BluetoothSyncPacking {
public:
    virtual ~BluetoothSyncPacking() = default;
};

// What the journal needs of the layers above it. Each layer sets its member at start-up
// (copy current(), set, setCurrent()); tests register fakes.
struct JournalHooks {
    // The iCloud sync manager; none stands for iCloud sync being off: every completion runs at
    // once on the caller's thread.
    std::shared_ptr<JournalCloudSending> cloud;
    // Makes the device-to-device packer of a journal logic; none makes none.
    std::function<std::shared_ptr<BluetoothSyncPacking>(SyncLogic&)> makeBluetoothLogic;
    // The split lines stored for a transaction, in their order (the split-line logic).
    std::function<std::vector<std::shared_ptr<SplitTransaction>>(BaseProvider&, const std::string&)>
        splitArrayWithTransactionPrimaryKey;

    static JournalHooks current();
    static void setCurrent(JournalHooks hooks);
    // The iCloud sync manager when it reads the entries handed to it (readsEntries); none
    // while there is none or iCloud sync is off. Without one a send confirms its entry at once,
    // so nothing is copied for it, nor a record made for it to carry.
    static std::shared_ptr<JournalCloudSending> readingCloud();
};

}  // namespace orv
