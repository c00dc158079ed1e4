// The merge of journal entries received from other devices (SyncLogic's merge operations).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/journal/ReceivedAmounts.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/SyncCategoryMerge.h"
#include "app/core/journal/SyncTransactionMerge.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {
namespace {

// Drops the received instance, re-reads the existing one and files it again.
void mergeRefresh(BaseLogic& logic, const std::shared_ptr<BaseObject>& received,
                  const std::shared_ptr<BaseObject>& existing) {
    // Either pointer may be null, and its half is then skipped. The received instance leaves
    // first, so that filing the existing one again does not leave two instances of one record in
    // the lists.
    if (received) {
        logic.checkRemoveObject(received);
    }
    if (existing) {
        logic.reloadObject(existing);
        logic.checkContainsObject(existing);
    }
}

// After a rolled-back entry: the received record leaves the lists and the cache, the existing
// one is read back from its row.
void mergeRestoreAfterRollback(BaseProvider& owner, BaseLogic& logic,
                               const std::shared_ptr<BaseObject>& record,
                               const std::shared_ptr<BaseObject>& existing) {
    if (record) {
        logic.checkRemoveObject(record);
        // The cache goes by primary key. When a local record exists, that key belongs to it, so
        // the key is cleared only for a record that came in with this entry.
        if (!existing) {
            owner.removeObjectForKey(record->primaryKey());
        }
    }
    // The received side is null because the record was already taken out above; without an
    // existing record this call does nothing.
    mergeRefresh(logic, nullptr, existing);
}

// Translates the outcome of the merge helpers into the public result. NotApplied is the only
// outcome that ends as Refused. RefusedAmount cannot come from here: mergeReceived answers it
// before any helper runs.
SyncLogic::MergeResult mergeResultOf(MergeOutcome outcome) {
    switch (outcome) {
        case MergeOutcome::Applied:
            return SyncLogic::MergeResult::Applied;
        case MergeOutcome::Deferred:
            return SyncLogic::MergeResult::Deferred;
        case MergeOutcome::RefusedByDate:
            return SyncLogic::MergeResult::RefusedByDate;
        case MergeOutcome::Failed:
            return SyncLogic::MergeResult::Failed;
        case MergeOutcome::NotApplied:
            break;
    }
    return SyncLogic::MergeResult::Refused;
}

// True only for the failure "there is no such record". The domain is compared along with the code
// because code numbers mean something only within their domain. The delete branches use it to
// accept a deletion whose record is already gone instead of rolling the entry back.
bool mergeFailedWithoutRecord(const fnd::Status& status) {
    return !status.ok() && status.error().domain == BaseSyncLogic::kErrorDomain &&
           status.error().code == BaseSyncLogic::kErrorNoRecord;
}

}  // namespace

// The savepoint one received entry's writes run in. It commits unless told the merge failed;
// a failure rolls every write back and puts the logic's cached record back as it was.
class SyncLogic::MergeSavepoint {
public:
    // Beginning can fail, so callers must check began() before they read or write under the
    // savepoint; when it did not begin, the destructor has nothing to undo.
    explicit MergeSavepoint(BaseProvider& owner)
        : owner_(owner), began_(owner.beginTransaction()) {}
    // Covers a scope left without finish(), by an early return or an exception: the writes made so
    // far are rolled back rather than left in an open transaction.
    ~MergeSavepoint() {
        if (began_ && !ended_) {
            owner_.rollbackTransaction();
        }
    }
    // A copy would end the same transaction a second time from its own destructor.
    MergeSavepoint(const MergeSavepoint&) = delete;
    MergeSavepoint& operator=(const MergeSavepoint&) = delete;

    bool began() const { return began_; }

    // Ends the savepoint and answers the final outcome. Only Failed rolls back: Deferred,
    // NotApplied and RefusedByDate commit, so whatever was written on the way to them stays.
    MergeOutcome finish(MergeOutcome outcome) {
        // Set before either ending, so that the destructor does not roll back again, even when the
        // commit below is refused.
        ended_ = true;
        if (outcome == MergeOutcome::Failed) {
            owner_.rollbackTransaction();
            return outcome;
        }
        // A refused commit becomes Failed, which sends the caller down the same path of restoring
        // lists and cache as a failed write.
        return owner_.commitTransaction() ? outcome : MergeOutcome::Failed;
    }

private:
    // Held by reference: the caller's own shared pointer to the provider has to outlive the
    // savepoint.
    BaseProvider& owner_;
    bool began_ = false;
    bool ended_ = false;
};

// With a local row at 100.9 and a received date of 100.2, both count as second 100: the entry
// applies without `strongDateCheck` and is refused with it. A received 101.0 applies either way,
// and 99.9 never does.
bool SyncLogic::checkReceivedSyncIsNewer(const Sync& received, const Sync* existing,
                                         bool strongDateCheck) {
    if (!existing) {
        return true;
    }
    // The journal keeps whole seconds, so a received date with a fraction would otherwise look
    // later than a local row of the same second that lost its own.
    const double receivedSeconds = Sync::wholeSeconds(received.systemDate());
    const double localSeconds = Sync::wholeSeconds(existing->systemDate());
    return strongDateCheck ? receivedSeconds > localSeconds : receivedSeconds >= localSeconds;
}

// Merges a currency entry apart from the other classes: it opens no savepoint here and uses
// neither the held-back list nor `sendiCloud`. An entry that carries no currency counts as done,
// so that it does not come back.
SyncLogic::MergeResult SyncLogic::syncCurrency(const Sync& entry, bool strongDateCheck) {
    auto received = std::dynamic_pointer_cast<Currency>(entry.object());
    std::shared_ptr<BaseProvider> owner = provider();
    if (!received || !owner) {
        return MergeResult::Applied;
    }
    SyncPtr local = getSync(entry.itemId());
    // The date rule is asked before anything is written, so an older entry cannot change the
    // profile's default currency.
    if (!checkReceivedSyncIsNewer(entry, local.get(), strongDateCheck)) {
        return MergeResult::RefusedByDate;
    }
    auto* currencies = dynamic_cast<CurrencyMergeLogic*>(owner->getLogicForType("Currency").get());
    if (!currencies) {
        return MergeResult::Applied;
    }
    // When the profile already knows the currency, its own instance is handed to the edit, not the
    // received one, so the received rate does not replace the local rate.
    std::shared_ptr<Currency> stored = currencies->currencyWithKey(received->key());
    (void)currencies->editDefaultCurrencyWithoutSync(stored ? stored : received);
    // Looked up again because the edit above comes first: the received currency is added only if
    // its key is still unknown after it.
    if (!currencies->currencyWithKey(received->key())) {
        (void)currencies->addCurrency(received);
    }
    return MergeResult::Applied;
}

// Checks the shape of an entry before anything is read or written for it. A false answer makes
// mergeReceived refuse the entry for good, so only faults that a later attempt cannot cure belong
// here.
bool SyncLogic::receivedEntryIsSound(const Sync& entry, const std::string& objectClass) const {
    if (entry.itemId().empty()) {
        return false;
    }
    // Keys of icons and attachments become file names.
    if (objectClass == "OVCustomGuideImage" && !RecordKeys::isFileNameKey(entry.itemId())) {
        return false;
    }
    if (objectClass == "OVAttachment" && !RecordKeys::isAttachmentKey(entry.itemId())) {
        return false;
    }
    const std::shared_ptr<BaseObject>& record = entry.object();
    // An entry without a record passes, since a deletion needs nothing but the item id. Whether
    // the action can do without a record is decided by the merge of its class.
    if (!record) {
        return true;
    }
    // The date rule looks up the local row by the entry's item id, while the writes go by the
    // record's own key. Were the two to differ, an entry judged against record A could overwrite
    // record B.
    return record->primaryKey() == entry.itemId() && record->isKindOf(objectClass);
}

// Works on the received record in place, so it must run before that record is written. Records of
// other classes, and a null record, leave `carried` empty and nothing happens.
void SyncLogic::checkCurrency(const std::shared_ptr<BaseObject>& record) {
    std::shared_ptr<Currency> carried;
    if (auto category = std::dynamic_pointer_cast<Categories>(record)) {
        carried = category->currency();
    } else if (auto planItem = std::dynamic_pointer_cast<PlanItem>(record)) {
        carried = planItem->currency();
    } else if (auto account = std::dynamic_pointer_cast<Balance>(record)) {
        carried = account->currency();
    }
    std::shared_ptr<BaseProvider> owner = provider();
    if (!carried || !owner) {
        return;
    }
    auto* currencies = dynamic_cast<CurrencyMergeLogic*>(owner->getLogicForType("Currency").get());
    if (!currencies) {
        return;
    }
    if (std::shared_ptr<Currency> local = currencies->currencyWithKey(carried->key())) {
        // Only the carried copy changes here; the profile's currency is left alone. If the
        // received account brings a rate of 1.2 and the profile holds 1.1, the account goes on
        // with 1.1.
        carried->setRate(local->rate());
        carried->setIsDefault(local->isDefault());
        return;
    }
    // Cleared before the currency is added, so that a received record cannot bring a second
    // default currency into the profile.
    carried->setIsDefault(false);
    (void)currencies->addCurrency(carried);
}

// A null record is accepted, since the cast of a null pointer gives null; deletions without a
// record rely on this.
void SyncLogic::checkExistImageOfItem(const BaseObject* record) {
    auto* item = dynamic_cast<const BaseGuideObject*>(record);
    if (!item) {
        return;
    }
    std::optional<fnd::Data> data;
    // Only an image the item already holds is used. Without one, or when it gives no PNG bytes,
    // checkExistImage still gets the name, with no data.
    if (const cg::ImagePtr& image = item->cachedImage()) {
        fnd::Data png = image->pngData();
        if (!png.empty()) {
            data = std::move(png);
        }
    }
    checkExistImage(data, item->imageName());
}

// A category is handled with its direct children and its parent, one level each way; a child's own
// children are not visited. A null record falls through to checkCurrency, which ignores it.
void SyncLogic::checkCurrencyOfReceived(const std::shared_ptr<BaseObject>& record) {
    if (auto category = std::dynamic_pointer_cast<Categories>(record)) {
        checkCurrency(category);
        for (const auto& child : category->categoryArray()) {
            checkCurrency(child);
        }
        if (auto parent = category->parentCategory()) {
            checkCurrency(parent);
        }
        return;
    }
    checkCurrency(record);
}

bool SyncLogic::syncObject(const SyncPtr& entry, std::vector<SyncPtr>* arrayForPartlyObject,
                           bool sendiCloud, bool strongDateCheck, MergeResult* result) {
    MergeResult merged = MergeResult::Failed;
    bool answer = false;
    // A closed profile does not take this branch: it goes to mergeReceived, which answers Failed,
    // so the entry may be tried again. An unknown table has no class, compares unequal and is
    // refused there too.
    if (entry && provider() && journaledClassOfTable(entry->tableName()) == "Currency") {
        // A currency entry is handled whatever the date rule says.
        merged = syncCurrency(*entry, strongDateCheck);
        answer = true;
    } else {
        merged = mergeReceived(entry, arrayForPartlyObject, sendiCloud, strongDateCheck);
        // Only Applied answers YES. Deferred, refused and failed entries all answer NO, and a
        // caller that must tell them apart needs `result`.
        answer = merged == MergeResult::Applied;
    }
    if (result) {
        *result = merged;
    }
    return answer;
}

SyncLogic::MergeResult SyncLogic::mergeReceived(const SyncPtr& entry,
                                                std::vector<SyncPtr>* arrayForPartlyObject,
                                                bool sendiCloud, bool strongDateCheck) {
    // This strong reference keeps the provider alive for the whole merge, and the savepoint below
    // refers to it.
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner) {
        return MergeResult::Failed;
    }
    if (!entry) {
        return MergeResult::Refused;
    }
    const std::optional<std::string> objectClass = journaledClassOfTable(entry->tableName());
    // Counts this merge until the function returns, by whichever path, so that
    // waitUntilSyncObjects also waits for the restoring of lists and cache after a rollback.
    MergeSettleScope counted(mergeSettle_);
    OV_LOG_DEBUG(descriptionSyncObject(*entry));
    if (!objectClass || !receivedEntryIsSound(*entry, *objectClass)) {
        return MergeResult::Refused;
    }
    const std::shared_ptr<BaseObject>& record = entry->object();
    // An amount no one could type is refused before anything of the entry is written; the
    // caller goes on with the next entry.
    if (std::optional<std::string> unusable =
            record ? ReceivedAmounts::firstUnusableAmount(*record) : std::nullopt) {
        OV_LOG_WARN("SyncLogic: The received " + *objectClass + " " + entry->itemId() +
                    " is skipped: its " + *unusable + " is not a usable amount");
        return MergeResult::RefusedAmount;
    }
    std::shared_ptr<BaseLogic> logic = owner->getLogicForType(*objectClass);
    if (!logic) {
        return MergeResult::Refused;
    }
    if (record && *objectClass != "Transaction") {
        // A transaction's currencies are known once its accounts are the profile's: the
        // transaction merge rounds it then.
        ReceivedAmounts::roundToCurrencyPlaces(*record);
    }
    // Transactions and plan lines branch off here, because their outcome methods open their own
    // savepoints. The transaction merge is given the date rule to apply; plan lines have none.
    if (*objectClass == "Transaction") {
        auto existing = std::dynamic_pointer_cast<Transaction>(logic->getObject(entry->itemId()));
        return mergeResultOf(syncTransactionOutcome(entry, existing, sendiCloud,
                                                    arrayForPartlyObject, strongDateCheck));
    }
    if (*objectClass == "PlanItem") {
        return mergeResultOf(syncPlanItemOutcome(entry, sendiCloud, arrayForPartlyObject));
    }
    // Asked again because the profile may have closed since the first check; nothing has been
    // written yet.
    if (!provider()) {
        return MergeResult::Failed;
    }
    // The logics the merge may need, asked for before the savepoint takes the connection.
    (void)owner->getLogicForType("Currency");
    // mergeAccount takes this pointer. For a category only the asking matters, as
    // syncCategoryOutcome asks for the same logic again while the savepoint is already open.
    std::shared_ptr<BaseLogic> transactions =
        *objectClass == "Balance" || *objectClass == "Categories"
            ? owner->getLogicForType("Transaction")
            : nullptr;
    // Both are declared outside the block because the restoring below needs them after the
    // savepoint has ended.
    MergeOutcome outcome = MergeOutcome::Failed;
    std::shared_ptr<BaseObject> existing;
    {
        // The local record and row are read and the entry applied under one savepoint, so that
        // two threads merging entries of the same record apply them in date order and never
        // read the cached record while the other refreshes it.
        MergeSavepoint savepoint(*owner);
        if (!savepoint.began()) {
            return MergeResult::Failed;
        }
        existing = std::dynamic_pointer_cast<BaseObject>(logic->getObject(entry->itemId()));
        SyncPtr local = getSync(entry->itemId());
        if (!checkReceivedSyncIsNewer(*entry, local.get(), strongDateCheck)) {
            // Nothing was written, so this commit merely closes the savepoint.
            savepoint.finish(MergeOutcome::RefusedByDate);
            return MergeResult::RefusedByDate;
        }
        // syncCategoryOutcome opens a savepoint of its own inside this one. When it fails, finish
        // rolls this one back as well.
        if (*objectClass == "Categories") {
            // The category merge puts its own records back when it fails.
            return mergeResultOf(savepoint.finish(syncCategoryOutcome(entry, sendiCloud)));
        }
        // Done under the savepoint, so that a currency added for this record disappears again if
        // the record's own write fails.
        checkCurrencyOfReceived(record);
        outcome = *objectClass == "Balance"
                      ? mergeAccount(entry, *logic, transactions.get(), existing, sendiCloud)
                      : mergeGeneral(entry, *logic, existing, sendiCloud);
        outcome = savepoint.finish(outcome);
    }
    // Must come after the block: the existing record is re-read from its row, and that row has its
    // old values only once the rollback has run.
    if (outcome == MergeOutcome::Failed) {
        // The rows are as they were: so are the lists and the cache.
        mergeRestoreAfterRollback(*owner, *logic, record, existing);
        return MergeResult::Failed;
    }
    // Records of these two classes name their account, whose status is refreshed once they are
    // committed. A deletion that came without its record does not reach this.
    if (record && (*objectClass == "OfxBalance" || *objectClass == "ImportTransactionLog")) {
        refreshStatusOfAccount(*record);
    }
    return mergeResultOf(outcome);
}

// Reads the account's key by property name, since the two classes that get here share only
// BaseObject in this signature. A missing, non-string or empty key, or an account the profile
// lacks, ends the refresh quietly.
void SyncLogic::refreshStatusOfAccount(const BaseObject& record) {
    std::optional<fnd::PropertyValue> key = fnd::valueForKey(record, "balancePrimaryKey");
    // Points into `key`, which therefore has to stay in scope as long as the pointer is used.
    const std::string* accountKey =
        key && key->isValue() && key->value().isString() ? key->value().string() : nullptr;
    std::shared_ptr<BaseProvider> owner = provider();
    if (!accountKey || accountKey->empty() || !owner) {
        return;
    }
    if (auto accounts = owner->getLogicForType("Balance")) {
        if (auto account = std::dynamic_pointer_cast<Balance>(accounts->getObject(*accountKey))) {
            account->refreshStatus();
        }
    }
}

// Merges a record of any class without rules of its own. It runs inside the caller's savepoint and
// leaves undoing to it: after a Failed answer the lists may lack the existing record until
// mergeRestoreAfterRollback files it again.
MergeOutcome SyncLogic::mergeGeneral(const SyncPtr& entry, BaseLogic& logic,
                                     const std::shared_ptr<BaseObject>& existing, bool sendiCloud) {
    auto* table = dynamic_cast<BaseSyncLogic*>(&logic);
    if (!table) {
        return MergeOutcome::Failed;
    }
    const std::shared_ptr<BaseObject>& record = entry->object();
    checkExistImageOfItem(record.get());
    // The existing instance leaves the lists before the write; each path that succeeds with one
    // files it again through mergeRefresh.
    if (existing) {
        logic.checkRemoveObject(existing);
    }
    const uint64_t action = entry->action();
    // The presence of a local record decides between edit and add, not the action: an edit of a
    // record the profile never had is added, and an add of one it already has becomes an edit.
    if (action == Sync::kActionAdd || action == Sync::kActionEdit) {
        if (!record) {
            return MergeOutcome::Failed;
        }
        if (existing) {
            // The received record's values are written under its key, and the received entry goes
            // along with the write. `sendICloud` passes on the caller's choice.
            if (!table
                     ->editObject(
                         record,
                         {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud})
                     .ok()) {
                return MergeOutcome::Failed;
            }
            // The row now holds the received values, so the existing instance is re-read from it
            // and filed again. Code that holds that instance sees the change, and the received
            // copy is dropped.
            mergeRefresh(logic, record, existing);
        } else if (!table
                        ->addObject(
                            record,
                            {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud})
                        .ok()) {
            return MergeOutcome::Failed;
        }
        return MergeOutcome::Applied;
    }
    if (action == Sync::kActionDelete) {
        // `existing` is null when the profile lacks the record. A failure that only says so counts
        // as done, since the record is gone either way; any other failure rolls the entry back.
        fnd::Status deleted = table->deleteObject(
            existing, {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud});
        if (!deleted.ok() && !mergeFailedWithoutRecord(deleted)) {
            return MergeOutcome::Failed;
        }
        mergeRefresh(logic, nullptr, existing);
        return MergeOutcome::Applied;
    }
    // Any other action writes nothing, but the existing record was taken out of the lists above
    // and has to return.
    mergeRefresh(logic, nullptr, existing);
    return MergeOutcome::Applied;
}

// Follows mergeGeneral, with what accounts need besides: their own form of edit, the joining of an
// opening transaction that came early, and the mark to calculate the sum. It also runs inside the
// caller's savepoint and leaves undoing to it.
MergeOutcome SyncLogic::mergeAccount(const SyncPtr& entry, BaseLogic& logic,
                                     BaseLogic* transactionLogic,
                                     const std::shared_ptr<BaseObject>& existing, bool sendiCloud) {
    auto* table = dynamic_cast<BaseSyncLogic*>(&logic);
    auto* accounts = dynamic_cast<AccountMergeLogic*>(&logic);
    if (!table || !accounts) {
        return MergeOutcome::Failed;
    }
    auto received = std::dynamic_pointer_cast<Balance>(entry->object());
    checkExistImageOfItem(received.get());
    if (existing) {
        logic.checkRemoveObject(existing);
    }
    const uint64_t action = entry->action();
    if (action == Sync::kActionAdd || action == Sync::kActionEdit) {
        if (!received) {
            return MergeOutcome::Failed;
        }
        if (existing) {
            // Edits go through the account interface, while adds and deletions use the common
            // journaled one.
            if (!accounts
                     ->editObject(received, {.syncFromICloud = entry,
                                             .perform = false,
                                             .sendICloud = sendiCloud})
                     .ok()) {
                return MergeOutcome::Failed;
            }
            mergeRefresh(logic, received, existing);
        } else {
            if (!table
                     ->addObject(
                         received,
                         {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud})
                     .ok()) {
                return MergeOutcome::Failed;
            }
            // An opening transaction that arrived before its account joins it, unjournaled.
            auto* transactions = dynamic_cast<TransactionMergeLogic*>(transactionLogic);
            // Null when no transaction logic was given, since the cast accepts null; the account
            // is then added without this step.
            if (transactions) {
                if (auto opening = transactions->openingTransaction(received->primaryKey())) {
                    // The opening transaction takes the account's deleted mark and its key, which
                    // ties the two together. If saving it fails, the whole entry fails, so the new
                    // account does not stay without it.
                    opening->setIsDeleted(received->isDeleted());
                    opening->setCashFlowPrimaryKey(received->primaryKey());
                    if (!transactions->saveWithoutJournal(opening).ok()) {
                        return MergeOutcome::Failed;
                    }
                }
            }
            // Only an add entry reads the instance back from the row just written; an edit entry
            // that had to be added keeps the values it arrived with.
            if (action == Sync::kActionAdd) {
                logic.reloadObject(received);
            }
        }
    } else if (action == Sync::kActionDelete) {
        fnd::Status deleted = table->deleteObject(
            existing, {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud});
        if (!deleted.ok() && !mergeFailedWithoutRecord(deleted)) {
            return MergeOutcome::Failed;
        }
    } else {
        // Nothing is written for an unknown action; this only returns the existing record to the
        // lists it left above.
        mergeRefresh(logic, nullptr, existing);
    }
    if (received) {
        received->setCalculateSum(true);
    }
    return MergeOutcome::Applied;
}

bool SyncLogic::syncTransaction(const SyncPtr& entry, const std::shared_ptr<Transaction>& existing,
                                bool sendiCloud, std::vector<SyncPtr>* arrayForPartlyObject,
                                bool strongDateCheck) {
    // Every outcome but Applied becomes NO here, a deferral included, although the entry may then
    // be in the held-back list.
    return syncTransactionOutcome(entry, existing, sendiCloud, arrayForPartlyObject,
                                  strongDateCheck) == MergeOutcome::Applied;
}

MergeOutcome SyncLogic::syncTransactionOutcome(const SyncPtr& entry,
                                               const std::shared_ptr<Transaction>& existing,
                                               bool sendiCloud,
                                               std::vector<SyncPtr>* arrayForPartlyObject,
                                               bool strongDateCheck) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner || !entry) {
        return MergeOutcome::Failed;
    }
    // The merge object lives outside the savepoint's block because its list of added records is
    // read after a rollback. Its logics are also asked for before the savepoint begins.
    SyncTransactionMerge merge(*this, owner->getLogicForType("Transaction"),
                               owner->getLogicForType("Balance"),
                               owner->getLogicForType("Categories"));
    // The import records merged first, with their logics and local records, to be put back
    // when the entry rolls back.
    struct ImportSource {
        std::shared_ptr<BaseLogic> logic;
        std::shared_ptr<BaseObject> record;
        std::shared_ptr<BaseObject> existing;
    };
    std::vector<ImportSource> sources;
    // The import records' merges may align currencies.
    (void)owner->getLogicForType("Currency");
    // An entry without a transaction, such as a bare deletion, collects no import records.
    if (auto received = std::dynamic_pointer_cast<Transaction>(entry->object())) {
        for (const SyncPtr& source :
             {received->ofxForSync(), received->csvForSync(), received->onlineCategoryForSync()}) {
            const auto sourceClass = source ? classByTableName(source->tableName()) : std::nullopt;
            // A missing source, an unknown table or a source without a record leaves nothing to
            // put back later.
            if (!sourceClass || !source->object()) {
                continue;
            }
            if (auto sourceLogic = owner->getLogicForType(*sourceClass)) {
                // The local record is looked up before the savepoint, so this is the instance the
                // profile held before the merge. It is null when the import record is new, and a
                // rollback then clears it from the cache as well.
                sources.push_back({sourceLogic, source->object(),
                                   std::dynamic_pointer_cast<BaseObject>(
                                       sourceLogic->getObject(source->itemId()))});
            }
        }
    }
    MergeOutcome outcome = MergeOutcome::Failed;
    {
        MergeSavepoint savepoint(*owner);
        if (!savepoint.began()) {
            return MergeOutcome::Failed;
        }
        outcome = savepoint.finish(merge.syncTransaction(entry, existing, sendiCloud,
                                                         arrayForPartlyObject, strongDateCheck));
    }
    if (outcome == MergeOutcome::Failed) {
        // A category made on the way and the import records went with the savepoint.
        if (std::shared_ptr<BaseLogic> categories = owner->getLogicForType("Categories")) {
            for (const auto& record : merge.addedRecords()) {
                // These categories did not exist before this entry, so there is no earlier
                // instance to give: the null makes the helper drop them from the cache too.
                mergeRestoreAfterRollback(*owner, *categories, record, nullptr);
            }
        }
        // Every collected source is restored, whether or not the merge got as far as writing it.
        for (const ImportSource& source : sources) {
            mergeRestoreAfterRollback(*owner, *source.logic, source.record, source.existing);
        }
    }
    return outcome;
}

bool SyncLogic::syncCategory(const SyncPtr& entry, bool sendiCloud) {
    return syncCategoryOutcome(entry, sendiCloud) == MergeOutcome::Applied;
}

// Reached from syncCategory and, inside an already open savepoint, from mergeReceived. The date
// rule belongs to mergeReceived; none is applied here.
MergeOutcome SyncLogic::syncCategoryOutcome(const SyncPtr& entry, bool sendiCloud) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner || !entry) {
        return MergeOutcome::Failed;
    }
    std::shared_ptr<BaseLogic> categories = owner->getLogicForType("Categories");
    if (!categories) {
        return MergeOutcome::Failed;
    }
    (void)owner->getLogicForType("Currency");
    // Kept outside the block below: the touched categories and the record to replace are read
    // after the savepoint has ended.
    SyncCategoryMerge merge(*this, categories, owner->getLogicForType("Transaction"));
    MergeOutcome outcome = MergeOutcome::Failed;
    {
        MergeSavepoint savepoint(*owner);
        if (!savepoint.began()) {
            return MergeOutcome::Failed;
        }
        checkCurrencyOfReceived(entry->object());
        outcome = savepoint.finish(merge.syncCategory(entry, sendiCloud));
    }
    if (outcome == MergeOutcome::Failed) {
        // Every category the merge wrote or refiled is read back from its row.
        const auto& touched = merge.touched();
        // Goes backwards, so that the last category touched is put back first. Each pair holds the
        // record the merge handled and the earlier local instance, which may be null.
        for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
            mergeRestoreAfterRollback(*owner, *categories, it->first, it->second);
        }
        return outcome;
    }
    if (const auto& replaced = merge.replaceAfterCommit()) {
        // Held weakly, so that the queued block does not keep the logic alive; if it is gone by
        // then, the replacement is skipped. The block has its own copy of `replaced`, because the
        // merge object ends with this function.
        std::weak_ptr<SyncLogic> weakSelf = std::static_pointer_cast<SyncLogic>(shared_from_this());
        fnd::DispatchQueue::main().async([weakSelf, replaced] {
            if (auto self = weakSelf.lock()) {
                self->replaceObjectProvider(replaced);
            }
        });
    }
    return outcome;
}

bool SyncLogic::syncPlanItem(const SyncPtr& entry, bool sendiCloud,
                             std::vector<SyncPtr>* arrayForPartlyObject) {
    return syncPlanItemOutcome(entry, sendiCloud, arrayForPartlyObject) == MergeOutcome::Applied;
}

MergeOutcome SyncLogic::syncPlanItemOutcome(const SyncPtr& entry, bool sendiCloud,
                                            std::vector<SyncPtr>* arrayForPartlyObject) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner || !entry) {
        return MergeOutcome::Failed;
    }
    // Asked for before the savepoint takes the connection.
    (void)owner->getLogicForType("PlanItem");
    (void)owner->getLogicForType("Categories");
    (void)owner->getLogicForType("Currency");
    MergeOutcome outcome = MergeOutcome::Failed;
    {
        MergeSavepoint savepoint(*owner);
        if (!savepoint.began()) {
            return MergeOutcome::Failed;
        }
        // Part of the savepoint, yet a deferral commits: a currency added for a plan line whose
        // category is missing stays, and the next attempt finds it known.
        checkCurrencyOfReceived(entry->object());
        outcome = savepoint.finish(mergePlanItem(entry, sendiCloud, arrayForPartlyObject));
    }
    return outcome;
}

// Expects an open profile and a non-null entry, both checked by syncPlanItemOutcome, and runs in
// its savepoint.
MergeOutcome SyncLogic::mergePlanItem(const SyncPtr& entry, bool sendiCloud,
                                      std::vector<SyncPtr>* arrayForPartlyObject) {
    std::shared_ptr<BaseProvider> owner = provider();
    auto planItem = std::dynamic_pointer_cast<PlanItem>(entry->object());
    // Only a deletion can do without the plan line, because it can fall back on the entry's item
    // id.
    if (!planItem && entry->action() != Sync::kActionDelete) {
        return MergeOutcome::NotApplied;
    }
    std::shared_ptr<BaseLogic> planLogic = owner->getLogicForType("PlanItem");
    auto* table = dynamic_cast<BaseSyncLogic*>(planLogic.get());
    if (!table) {
        return MergeOutcome::Failed;
    }
    std::shared_ptr<Categories> category;
    // A line with an empty parent key goes on without a category. This check comes before the
    // action is looked at, so a deletion that carries its plan line also waits for the category.
    if (planItem && !planItem->parentPrimaryKey().empty()) {
        if (auto categories = owner->getLogicForType("Categories")) {
            category = std::dynamic_pointer_cast<Categories>(
                categories->getObject(planItem->parentPrimaryKey()));
        }
        if (!category) {
            // Without a list the answer is still Deferred, but nobody keeps the entry.
            if (arrayForPartlyObject) {
                arrayForPartlyObject->push_back(entry);
            }
            return MergeOutcome::Deferred;
        }
    }
    const std::string key = planItem ? planItem->primaryKey() : entry->itemId();
    auto existing = std::dynamic_pointer_cast<BaseObject>(planLogic->getObject(key));
    if (entry->action() == Sync::kActionDelete) {
        if (existing) {
            return table->deleteObject(
                            existing,
                            {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud})
                           .ok()
                       ? MergeOutcome::Applied
                       : MergeOutcome::Failed;
        }
        // With neither a local nor a received plan line there is no object to journal the deletion
        // for.
        if (!planItem) {
            return MergeOutcome::NotApplied;
        }
        // The profile lacks the line, so only the deletion's journal entry is written, and it is
        // not sent to iCloud whatever the caller chose. NotApplied commits that write while saying
        // that no plan line changed.
        return table->editSyncForObject(planItem, Sync::kActionDelete,
                                        {.syncFromICloud = entry, .sendICloud = false})
                       .ok()
                   ? MergeOutcome::NotApplied
                   : MergeOutcome::Failed;
    }
    auto* plans = dynamic_cast<PlanItemMergeLogic*>(planLogic.get());
    if (!plans) {
        return MergeOutcome::Failed;
    }
    // Used for new and known lines alike; `existing` matters only to deletions. `category` is null
    // here only when the line names no parent.
    return plans->savePlanItem(
                    planItem, category, PlanItemMergeLogic::Values::of(*planItem),
                    {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud})
                   .ok()
               ? MergeOutcome::Applied
               : MergeOutcome::Failed;
}

// Takes the values from the received line itself, so the save stores them as they came. The
// category is not among them and is passed separately; a field added to Values has to be copied
// here too, or it keeps its default.
PlanItemMergeLogic::Values PlanItemMergeLogic::Values::of(const PlanItem& planItem) {
    Values values;
    values.sum = planItem.sum();
    values.classType = planItem.classType();
    values.payee = planItem.payee();
    values.currency = planItem.currency();
    values.beginDate = planItem.beginDate();
    values.endDate = planItem.endDate();
    values.periodicity = planItem.periodicity();
    return values;
}

}  // namespace orv
