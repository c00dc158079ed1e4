#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

class BaseObject;

// One remembered change: a record of a profile that was saved and whose journal entry is not
// yet known to be written (and sent, when `sendICloud`).
struct SyncDataMark {
    std::string itemPK;
    std::string accountPK;
    uint64_t syncAction = 0;
    bool sendICloud = false;
    std::string table;

    // The stored dictionary: "itemPK", "accountPK", "syncAction", "sendICloud", "table".
    fnd::Value value() const;
    // None for anything but a dictionary; missing keys read as empty or 0.
    static std::optional<SyncDataMark> fromValue(const fnd::Value& value);
    bool operator==(const SyncDataMark&) const = default;
};

// The guard of journal entries that never left the device: every journaled add and edit is
// remembered in the app-wide settings ("CompleteSyncChecker_array", one list for all profiles)
// until its entry is written without a send or its iCloud save completes; what a profile still
// has remembered is journaled again each time the profile opens.
//
// Every read-modify-write of the stored list runs under one lock, so saves and confirmations
// on several threads never lose each other's marks. Each change is written through at once.
class SyncDataChecker {
public:
    static constexpr const char* kArrayKey = "CompleteSyncChecker_array";

    SyncDataChecker() = delete;

    // Remembers the record (nothing without a record or a profile key).
    static void beforeSaveItem(const std::shared_ptr<BaseObject>& record, uint64_t syncAction,
                               bool sendICloud, const std::string& accountPrimaryKey);
    // Forgets every mark of the record's key.
    static void afterSaveItem(const std::string& itemPK);
    // Journals again what is remembered for the profile, with the open profile's logics;
    // marks whose class is unknown or whose record is gone stay.
    static void checkNotSyncedItemsByAccountPK(const std::string& accountPrimaryKey);
    // Drops the list left by the editions 1.8.10 and 1.8.11.
    static void previousVersionsFix();

    // The stored marks, in order.
    static std::vector<SyncDataMark> storedMarks();

    // A change to the list: remember a mark, or forget every mark of a key.
    struct Operation {
        bool remember = true;
        SyncDataMark mark;  // for a forget only mark.itemPK counts
    };
    // What applyInOrder did, to be undone.
    struct Applied {
        std::vector<SyncDataMark> added;
        std::vector<SyncDataMark> removed;
        bool empty() const { return added.empty() && removed.empty(); }
    };
    // Applies the operations in order in one read-modify-write of the stored list.
    static Applied applyInOrder(std::vector<Operation> operations);
    // Takes back what applyInOrder did: each added mark leaves once, the removed ones return.
    static void undo(const Applied& applied);

    // While one lives on a thread, afterSaveItem calls of that thread are collected and written
    // in one go when the outermost one ends.
    class DeferredForgetting {
    public:
        DeferredForgetting();
        ~DeferredForgetting();
        DeferredForgetting(const DeferredForgetting&) = delete;
        DeferredForgetting& operator=(const DeferredForgetting&) = delete;
    };
};

}  // namespace orv
