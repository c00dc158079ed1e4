/*
 * Keeps a list of marks for saved records as one array in the user defaults. Each change takes the
 * same mutex, reads the whole array, alters the copy and writes it back. A save appends a mark,
 * and a confirmation drops every mark of its key, at once or gathered per thread while a
 * DeferredForgetting scope lives. applyInOrder does a mixed batch in one such round and returns
 * what undo needs to reverse it. checkNotSyncedItemsByAccountPK takes a copy of the marks, lets go
 * of the lock and journals the ones of one profile again.
 */
#include "app/core/journal/SyncDataChecker.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {
namespace {

// These strings are the stored form. If one is changed, marks already saved read as empty or 0 for
// that field.
constexpr const char* kMarkItemKey = "itemPK";
constexpr const char* kMarkAccountKey = "accountPK";
constexpr const char* kMarkActionKey = "syncAction";
constexpr const char* kMarkSendKey = "sendICloud";
constexpr const char* kMarkTableKey = "table";

// One lock around every read-modify-write of the stored list.
std::mutex& markListMutex() {
    // Created on first use, which C++ makes thread-safe. The mutex isn't recursive, so code that
    // holds it must not call storedMarks, forgetKeys or another function here that locks it.
    static std::mutex mutex;
    return mutex;
}

// The stored list as values (caller holds the lock).
fnd::Value::Array readMarkValues() {
    // A list that was never written reads as empty, so callers need no special case for it.
    return OVUserDefaults::standardUserDefaults()
        .arrayForKey(SyncDataChecker::kArrayKey)
        .value_or(fnd::Value::Array{});
}

// Replaces the whole array, so the values must come from a read under the same hold of the lock;
// otherwise a mark added in between would be lost.
void writeMarkValues(fnd::Value::Array values) {
    OVUserDefaults& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setObject(fnd::Value(std::move(values)), SyncDataChecker::kArrayKey);
    defaults.synchronize();
}

// The mark's record key; null for a value that is not a mark.
const std::string* markValueItem(const fnd::Value& value) {
    const fnd::Value* item = value.find(kMarkItemKey);
    return item != nullptr ? item->string() : nullptr;
}

// The keys collected by DeferredForgetting on this thread, and how deep its scopes nest.
struct DeferredForgets {
    int depth = 0;
    std::vector<std::string> keys;
};
// Per thread, so it needs no lock, and a scope on one thread doesn't delay the confirmations of
// another.
thread_local DeferredForgets deferredForgets;

void forgetKeys(const std::vector<std::string>& keys) {
    if (keys.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(markListMutex());
    fnd::Value::Array values = readMarkValues();
    if (values.empty()) {
        return;
    }
    // A set, so the list is walked once however many keys are forgotten.
    const std::unordered_set<std::string> forgotten(keys.begin(), keys.end());
    const size_t before = values.size();
    std::erase_if(values, [&](const fnd::Value& value) {
        const std::string* item = markValueItem(value);
        return item != nullptr && forgotten.count(*item) > 0;
    });
    // Confirming a key that has no mark costs a read but no write.
    if (values.size() != before) {
        writeMarkValues(std::move(values));
    }
}

}  // namespace

// undo finds a mark by comparing it with what fromValue reads back, so a field added to the struct
// must be handled in both functions or equal marks would stop matching.
fnd::Value SyncDataMark::value() const {
    fnd::Value::Dictionary entries;
    entries[kMarkItemKey] = fnd::Value(itemPK);
    entries[kMarkAccountKey] = fnd::Value(accountPK);
    entries[kMarkActionKey] = fnd::Value::unsignedInteger(syncAction);
    entries[kMarkSendKey] = fnd::Value(sendICloud);
    entries[kMarkTableKey] = fnd::Value(table);
    return fnd::Value(std::move(entries));
}

std::optional<SyncDataMark> SyncDataMark::fromValue(const fnd::Value& value) {
    if (!value.isDictionary()) {
        return std::nullopt;
    }
    // A missing key and a value that isn't text both read as an empty string.
    auto text = [&](const char* key) {
        const fnd::Value* found = value.find(key);
        return found != nullptr ? found->stringOr(std::string()) : std::string();
    };
    SyncDataMark mark;
    mark.itemPK = text(kMarkItemKey);
    mark.accountPK = text(kMarkAccountKey);
    mark.table = text(kMarkTableKey);
    if (const fnd::Value* found = value.find(kMarkActionKey)) {
        mark.syncAction = found->unsignedValue();
    }
    if (const fnd::Value* found = value.find(kMarkSendKey)) {
        mark.sendICloud = found->boolValue();
    }
    return mark;
}

// Appends without looking for an earlier mark, so two saves of one record leave two marks. Both go
// with the next confirmation of its key.
void SyncDataChecker::beforeSaveItem(const std::shared_ptr<BaseObject>& record, uint64_t syncAction,
                                     bool sendICloud, const std::string& accountPrimaryKey) {
    if (!record || accountPrimaryKey.empty()) {
        return;
    }
    // The table name is taken now, while the object is at hand; the resend has only the mark and
    // finds the class through this name.
    SyncDataMark mark{record->primaryKey(), accountPrimaryKey, syncAction, sendICloud,
                      ModelClassTable::tableNameByObject(record.get())};
    std::lock_guard<std::mutex> guard(markListMutex());
    fnd::Value::Array values = readMarkValues();
    values.push_back(mark.value());
    writeMarkValues(std::move(values));
}

void SyncDataChecker::afterSaveItem(const std::string& itemPK) {
    // Inside a scope the key is only noted, so the stored mark stays visible until the outermost
    // scope ends.
    if (deferredForgets.depth > 0) {
        deferredForgets.keys.push_back(itemPK);
        return;
    }
    forgetKeys({itemPK});
}

SyncDataChecker::DeferredForgetting::DeferredForgetting() {
    ++deferredForgets.depth;
}

SyncDataChecker::DeferredForgetting::~DeferredForgetting() {
    if (--deferredForgets.depth > 0) {
        return;
    }
    // The standard leaves a moved-from vector in an unspecified state, so the explicit clear makes
    // sure the next scope starts with no keys.
    std::vector<std::string> keys = std::move(deferredForgets.keys);
    deferredForgets.keys.clear();
    forgetKeys(keys);
}

SyncDataChecker::Applied SyncDataChecker::applyInOrder(std::vector<Operation> operations) {
    Applied applied;
    if (operations.empty()) {
        return applied;
    }
    // A forget removes the stored marks of its key and the marks remembered before it here;
    // marks remembered after it stay. One pass over the operations, one over the list.
    // A commit's batch remembers and forgets every key of its rows, so the pass keys its maps
    // by views of the operations' own keys (the operations stay in place until the marks that
    // survive move out at the end) and chains a key's remembered marks through `previous`.
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> previous(operations.size(), kNone);
    std::vector<bool> kept(operations.size(), false);
    std::unordered_map<std::string_view, size_t> lastRemembered;
    std::unordered_set<std::string_view> forgotten;
    lastRemembered.reserve(operations.size());
    std::lock_guard<std::mutex> guard(markListMutex());
    fnd::Value::Array values = readMarkValues();
    // Example with a stored: remember b, forget a, remember a, forget b. The pass ends with only
    // the third operation kept and with a and b forgotten. The stored a is then erased into
    // removed, and the new a is appended and listed in added.
    for (size_t index = 0; index < operations.size(); ++index) {
        const std::string_view key = operations[index].mark.itemPK;
        if (operations[index].remember) {
            // For two marks of one key at 0 and 1, the second sets previous[1] = 0 and becomes the
            // last. A forget then walks 1, 0 and stops at kNone.
            auto [found, inserted] = lastRemembered.try_emplace(key, index);
            if (!inserted) {
                previous[index] = found->second;
                found->second = index;
            }
            kept[index] = true;
            continue;
        }
        if (auto found = lastRemembered.find(key); found != lastRemembered.end()) {
            for (size_t at = found->second; at != kNone; at = previous[at]) {
                kept[at] = false;
            }
            // A later remember of this key starts a new chain, so marks already dropped aren't
            // walked again and the pass stays linear.
            lastRemembered.erase(found);
        }
        // Only a stored mark can still be forgotten by key.
        if (!values.empty()) {
            forgotten.insert(key);
        }
    }
    // Stored marks are older than the whole batch, so a forget takes them wherever it stands in
    // the order. That is why they can be erased in one go after the pass.
    if (!forgotten.empty()) {
        std::erase_if(values, [&](const fnd::Value& value) {
            const std::string* item = markValueItem(value);
            if (item == nullptr || forgotten.count(*item) == 0) {
                return false;
            }
            // The predicate runs once for each element, so each erased mark is recorded once for
            // undo.
            if (auto mark = SyncDataMark::fromValue(value)) {
                applied.removed.push_back(std::move(*mark));
            }
            return true;
        });
    }
    // The string views in lastRemembered and forgotten point into the keys that are moved out
    // here, so neither may be used from this loop on. Within a step, value() must read the mark
    // before the move empties it.
    for (size_t index = 0; index < operations.size(); ++index) {
        if (kept[index]) {
            values.push_back(operations[index].mark.value());
            // The operations are this call's own: each remembered mark moves, not copied.
            applied.added.push_back(std::move(operations[index].mark));
        }
    }
    // A batch that cancels itself out, such as remember a, forget a on an empty list, writes
    // nothing.
    if (!applied.empty()) {
        writeMarkValues(std::move(values));
    }
    return applied;
}

void SyncDataChecker::undo(const Applied& applied) {
    if (applied.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(markListMutex());
    fnd::Value::Array values = readMarkValues();
    for (const SyncDataMark& mark : applied.added) {
        // The last equal mark is the one this change appended.
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            // A value that isn't a mark gives an empty optional, which equals no mark. A mark
            // confirmed since then is simply not found and is passed over.
            if (SyncDataMark::fromValue(*it) == mark) {
                // A reverse iterator's base() is one place past its element, so the step forward
                // is needed to erase the element itself. The erase invalidates the iterators,
                // hence the break.
                values.erase(std::next(it).base());
                break;
            }
        }
    }
    for (const SyncDataMark& mark : applied.removed) {
        values.push_back(mark.value());
    }
    writeMarkValues(std::move(values));
}

std::vector<SyncDataMark> SyncDataChecker::storedMarks() {
    std::lock_guard<std::mutex> guard(markListMutex());
    std::vector<SyncDataMark> marks;
    // Works on a copy of the array, and the caller gets a snapshot that later changes don't touch.
    for (const fnd::Value& value : readMarkValues()) {
        if (auto mark = SyncDataMark::fromValue(value)) {
            marks.push_back(std::move(*mark));
        }
    }
    return marks;
}

void SyncDataChecker::previousVersionsFix() {
    const std::optional<std::string> version = AppWideSettings::lastWhatsNewAppVersion();
    // With no recorded version the list is kept. This function doesn't change the version, so the
    // drop happens on each call while it reads as one of these two.
    if (!version || (*version != "1.8.10" && *version != "1.8.11")) {
        return;
    }
    std::lock_guard<std::mutex> guard(markListMutex());
    OVUserDefaults& defaults = OVUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kArrayKey);
    defaults.synchronize();
}

void SyncDataChecker::checkNotSyncedItemsByAccountPK(const std::string& accountPrimaryKey) {
    // Has to come before the marks are read, or the dropped ones would still be resent from the
    // copy.
    previousVersionsFix();
    // The lock is free again after this line. Journaling below can lead back to beforeSaveItem or
    // afterSaveItem, which would block on it.
    const std::vector<SyncDataMark> marks = storedMarks();
    if (!marks.empty()) {
        OV_LOG_INFO("Check notsynced items: " + std::to_string(marks.size()));
    }
    std::shared_ptr<BaseProvider> provider = ModelEnvironment::shared()->openProfileProvider();
    // Without a provider nothing is tried, and the marks stay for the next opening.
    if (!provider) {
        return;
    }
    for (const SyncDataMark& mark : marks) {
        if (mark.accountPK != accountPrimaryKey) {
            continue;
        }
        const std::optional<std::string> className =
            ModelClassTable::classNameByTableName(mark.table);
        if (!className) {
            continue;
        }
        auto logic =
            std::dynamic_pointer_cast<BaseSyncLogic>(provider->getLogicForType(*className));
        if (!logic) {
            continue;
        }
        std::shared_ptr<BaseObject> record = logic->getObject(mark.itemPK, true);
        if (!record) {
            continue;
        }
        // The loop removes no mark itself. One that is journaled goes when its confirmation
        // reaches afterSaveItem, and one that fails stays in the list.
        fnd::Status journaled =
            logic->editSyncForObject(record, mark.syncAction, {.sendICloud = mark.sendICloud});
        if (journaled.ok()) {
            OV_LOG_INFO("Notsynced item was resent to BaseSyncLogic");
        }
    }
}

}  // namespace orv
