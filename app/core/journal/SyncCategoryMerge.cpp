/*
 * Merges one received category entry: a deletion is passed on at once, anything else is worked
 * from the subcategories up. The first loop decides for each received subcategory whether it
 * belongs under the received category and writes those that change; then the category itself is
 * written, then the new subcategories held back for it, and last the cached instances are
 * refreshed. Writes go through `add` and `edit`, which record the category in `touched_` first, so
 * after a failure the list covers the failed step too. One object serves one entry, since that
 * list is never emptied.
 */
#include "app/core/journal/SyncCategoryMerge.h"

#include <algorithm>
#include <string>

#include "app/core/model/Categories.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseLogic.h"

namespace orv {
namespace {

// Compares instances, not keys: two objects for the same category both get in. Null is dropped and
// the order of first arrival is kept.
void appendCategoryOnce(std::vector<std::shared_ptr<Categories>>& list,
                        const std::shared_ptr<Categories>& category) {
    if (category && std::find(list.begin(), list.end(), category) == list.end()) {
        list.push_back(category);
    }
}

// A received subcategory that names the received parent by key without carrying it gets it.
void attachNamedParent(Categories& child, const std::shared_ptr<Categories>& received) {
    // An empty key never matches, not even a received category whose own key is empty. A child
    // naming some other parent is left as it is.
    const std::string& parentKey = child.parentCategoryPrimaryKey();
    if (!parentKey.empty() && parentKey == received->primaryKey()) {
        child.setParentCategory(received);
    }
}

}  // namespace

// `table_` is the object held by `categories_` seen through another interface, so it needs no
// ownership of its own. It is null when the logic does not offer that interface, which
// syncCategory answers with Failed.
SyncCategoryMerge::SyncCategoryMerge(SyncLogic& journal, std::shared_ptr<BaseLogic> categories,
                                     std::shared_ptr<BaseLogic> transactions)
    : journal_(journal),
      categories_(std::move(categories)),
      transactions_(std::move(transactions)),
      table_(dynamic_cast<BaseSyncLogic*>(categories_.get())) {}

// Equal seconds answer false, so on a tie the received side does not count as newer.
bool SyncCategoryMerge::firstObjectEarlySecond(const std::optional<fnd::Date>& first,
                                               const std::optional<fnd::Date>& second) {
    return Sync::wholeSeconds(first) < Sync::wholeSeconds(second);
}

SyncPtr SyncCategoryMerge::newEntryFor(const Categories& category,
                                       const std::optional<fnd::Date>& date) {
    SyncPtr entry = Sync::create();
    // Edit is used even when the caller goes on to add the category, as for a received subcategory
    // unknown here.
    entry->setAction(Sync::kActionEdit);
    entry->setItemId(category.primaryKey());
    entry->setTableName(SyncLogic::tableNameByObject(&category));
    journal_.fillSyncNow(*entry);
    // Set after fillSyncNow, so the caller's date is the one that stands whatever that call filled
    // in.
    entry->setSystemDate(date);
    return entry;
}

void SyncCategoryMerge::checkIcon(const Categories& category) {
    journal_.checkExistImageOfItem(&category);
}

bool SyncCategoryMerge::add(const std::shared_ptr<Categories>& category, const SyncPtr& entry,
                            bool send) {
    touched_.emplace_back(category, nullptr);
    return table_
        ->addObject(category, {.syncFromICloud = entry, .perform = false, .sendICloud = send})
        .ok();
}

bool SyncCategoryMerge::edit(const std::shared_ptr<Categories>& category,
                             const std::shared_ptr<Categories>& cached, const SyncPtr& entry,
                             bool send) {
    // Recorded before the write. `cached` may be the same instance as `category` when a local one
    // was changed in place.
    touched_.emplace_back(category, cached);
    return table_
        ->editObject(category, {.syncFromICloud = entry, .perform = false, .sendICloud = send})
        .ok();
}

void SyncCategoryMerge::reloadLocal(const std::shared_ptr<Categories>& category) {
    categories_->reloadObject(category);
    // The transaction flag is filled where the logic also offers CategoryMergeLogic; without it
    // this step is skipped.
    if (auto* logic = dynamic_cast<CategoryMergeLogic*>(categories_.get())) {
        logic->fillHasTransaction(category);
    }
}

// Applied also covers an entry that required no change, and NotApplied an entry that carries no
// category. Failed can come after some writes have been made, so the caller must roll back.
MergeOutcome SyncCategoryMerge::syncCategory(const SyncPtr& entry, bool sendiCloud) {
    if (!table_ || !entry) {
        return MergeOutcome::Failed;
    }
    auto existing = std::dynamic_pointer_cast<Categories>(categories_->getObject(entry->itemId()));
    if (entry->action() == Sync::kActionDelete) {
        if (!existing) {
            // Nothing here to delete.
            return MergeOutcome::Applied;
        }
        touched_.emplace_back(existing, existing);
        return table_->deleteObject(
                         existing,
                         {.syncFromICloud = entry, .perform = false, .sendICloud = sendiCloud})
                       .ok()
                   ? MergeOutcome::Applied
                   : MergeOutcome::Failed;
    }
    auto received = std::dynamic_pointer_cast<Categories>(entry->object());
    if (!received) {
        return MergeOutcome::NotApplied;
    }
    // The category's own change date comes first; the entry's date stands in when it has none.
    const std::optional<fnd::Date> receivedDate =
        received->dateLastChange() ? received->dateLastChange() : entry->systemDate();
    // Despite its name this is the row the local journal holds for the received key, so its date
    // is the local side's.
    SyncPtr receivedRow = journal_.getSync(received->primaryKey());
    const std::optional<fnd::Date> localDate =
        receivedRow ? receivedRow->systemDate() : std::optional<fnd::Date>();

    // `attach` becomes the received category's final list, `newChildren` waits until the parent is
    // written, and `parentsToReload` gathers local parents that may have lost a subcategory.
    std::vector<std::shared_ptr<Categories>> attach;
    std::vector<std::shared_ptr<Categories>> newChildren;
    std::vector<std::shared_ptr<Categories>> parentsToReload;
    bool changed = false;
    const bool splitOff = !received->checkForGeneralCategory().empty();

    // A list of its own, so the loop is not disturbed while parents are reassigned.
    const Categories::List children = received->categoryArray();
    for (const auto& child : children) {
        if (!child) {
            continue;
        }
        auto local =
            std::dynamic_pointer_cast<Categories>(categories_->getObject(child->primaryKey()));
        if (!local) {
            attach.push_back(child);
            if (splitOff) {
                // A split-off category must be stored before its new subcategories, so they are
                // held back here and added after it.
                newChildren.push_back(child);
                continue;
            }
            checkIcon(*child);
            if (!add(child, newEntryFor(*child, entry->systemDate()), sendiCloud)) {
                return MergeOutcome::Failed;
            }
            changed = true;
            continue;
        }
        reloadLocal(local);
        SyncPtr localRow = journal_.getSync(local->primaryKey());
        // Without a journal row the local side is dated 0, so a received subcategory with a later
        // date wins.
        local->setDateLastChange(localRow ? localRow->systemDate() : fnd::Date(0));
        std::shared_ptr<Categories> localParent = local->parentCategory();

        if (firstObjectEarlySecond(local->dateLastChange(), child->dateLastChange())) {
            // The received placement is newer.
            attach.push_back(child);
            checkIcon(*child);
            if (localParent) {
                appendCategoryOnce(parentsToReload, localParent);
            }
            categories_->checkRemoveObject(local);
            SyncPtr childEntry = localRow ? localRow : newEntryFor(*child, child->dateLastChange());
            // With a local date of 100 and a received one of 160 this branch is taken; once the
            // row is stored at 160, the same entry arriving again is no longer newer.
            childEntry->setSystemDate(child->dateLastChange());
            attachNamedParent(*child, received);
            if (!edit(child, local, childEntry, sendiCloud)) {
                return MergeOutcome::Failed;
            }
            std::shared_ptr<Categories> childParent = child->parentCategory();
            // Worked out after attachNamedParent, so a child that named the received category by
            // key already has it as its parent here.
            const std::string newParentKey =
                childParent ? childParent->primaryKey() : child->parentCategoryPrimaryKey();
            if (localParent && localParent->primaryKey() != newParentKey) {
                // Moved away: a split-off parent left empty is retired, and always sent.
                reloadLocal(localParent);
                // Recorded even if the parent is not retired below, because the reload has already
                // refreshed the instance. A retired one is recorded again by edit.
                touched_.emplace_back(localParent, localParent);
                // The child's edit and the reload come first, so that the list tested here is the
                // one left after the move.
                if (!localParent->checkForGeneralCategory().empty() && !localParent->isDeleted() &&
                    localParent->categoryArray().empty()) {
                    localParent->setIsDeleted(true);
                    SyncPtr parentRow = journal_.getSync(localParent->primaryKey());
                    if (!parentRow) {
                        // A new row takes the child's date; an existing one is passed on with the
                        // date it has.
                        parentRow = newEntryFor(*localParent, child->dateLastChange());
                    }
                    if (!edit(localParent, localParent, parentRow, true)) {
                        return MergeOutcome::Failed;
                    }
                }
            }
            // A local parent hands its own subcategories to the received parent.
            const Categories::List grandchildren = local->categoryArray();
            // Keeps the tree at two levels: if local A holds B and the received X holds A, then A
            // goes under X and B goes directly under X too. An entry with the child's own key is
            // skipped, so it is not refiled as its own subcategory.
            for (const auto& grandchild : grandchildren) {
                if (!grandchild || grandchild->primaryKey() == child->primaryKey()) {
                    continue;
                }
                grandchild->setParentCategory(received);
                categories_->checkRemoveObject(grandchild);
                SyncPtr row = journal_.getSync(grandchild->primaryKey());
                if (!row) {
                    row = newEntryFor(*grandchild, entry->systemDate());
                }
                // Existing and new rows alike end up with the entry's date, since the move comes
                // from this entry.
                row->setSystemDate(entry->systemDate());
                if (!edit(grandchild, grandchild, row, sendiCloud)) {
                    return MergeOutcome::Failed;
                }
                if (localParent) {
                    appendCategoryOnce(parentsToReload, localParent);
                }
            }
            changed = true;
            continue;
        }

        // The local placement is not older.
        const std::string receivedParentKey = child->parentCategory()
                                                  ? child->parentCategory()->primaryKey()
                                                  : child->parentCategoryPrimaryKey();
        // Both sides agree on the parent, so the child stays in the list without a write and
        // `changed` is left alone.
        if (localParent && localParent->primaryKey() == receivedParentKey) {
            attach.push_back(child);
            continue;
        }
        // Without transactions on either side the local placement stands: the child is not
        // attached and so drops out of the received list.
        if (!child->existTransaction() && !local->existTransaction()) {
            continue;
        }
        // Transactions on either side outweigh the date, so the child moves under the received
        // category although the local placement is not older.
        attach.push_back(child);
        checkIcon(*child);
        if (localParent) {
            appendCategoryOnce(parentsToReload, localParent);
        }
        categories_->checkRemoveObject(local);
        if (localRow) {
            localRow->setSystemDate(entry->systemDate());
        }
        attachNamedParent(*child, received);
        if (!edit(child, local, localRow, sendiCloud)) {
            return MergeOutcome::Failed;
        }
        changed = true;
    }

    // Done before the category is written, and it covers the held-back subcategories too, so they
    // have their parent when they are added.
    for (const auto& child : attach) {
        child->setParentCategory(received);
    }
    received->setCategoryArray(attach);

    if (!existing) {
        checkIcon(*received);
        if (!add(received, entry, sendiCloud)) {
            return MergeOutcome::Failed;
        }
        changed = true;
    } else {
        reloadLocal(existing);
        // The journal row's date is preferred for the comparison below; without a row the reloaded
        // category keeps its own.
        if (localDate) {
            existing->setDateLastChange(localDate);
        }
        received->setDateLastChange(receivedDate);
        // A category with subcategories cannot itself sit under a parent in a two-level tree, so
        // this edit is made whatever the dates say.
        if (existing->parentCategory() && !received->categoryArray().empty()) {
            // The category moved up a level.
            checkIcon(*received);
            if (!edit(received, existing, entry, sendiCloud)) {
                return MergeOutcome::Failed;
            }
            changed = true;
        }
        // A local date of 100 against 101 takes the received category; 100 against 100 writes
        // nothing here.
        if (firstObjectEarlySecond(existing->dateLastChange(), received->dateLastChange())) {
            checkIcon(*received);
            if (!edit(received, existing, entry, sendiCloud)) {
                return MergeOutcome::Failed;
            }
            changed = true;
        }
    }

    for (const auto& child : newChildren) {
        // Journaled under the parent's entry: the child gets no row of its own.
        checkIcon(*child);
        if (!add(child, entry, sendiCloud)) {
            return MergeOutcome::Failed;
        }
    }

    // Both are tested because adding the held-back subcategories does not set `changed`. With
    // nothing written, the refresh is skipped and `replaceAfterCommit_` stays empty.
    if (newChildren.empty() && !changed) {
        received->clearCategory();
        return MergeOutcome::Applied;
    }

    std::vector<std::shared_ptr<Categories>> reload;
    for (const auto& parent : parentsToReload) {
        // Compared by key, because the local instance of this same category is a different object
        // and appendCategoryOnce would let it in beside `received`.
        if (parent->primaryKey() != received->primaryKey()) {
            appendCategoryOnce(reload, parent);
        }
    }
    appendCategoryOnce(reload, received);
    if (!sendiCloud) {
        replaceAfterCommit_ = received;
    }
    // Collected before the reloads start, since reloading `received` may change its list.
    for (const auto& child : received->categoryArray()) {
        appendCategoryOnce(reload, child);
    }
    // The old instance leaves before the loop below enters `received`, which has the same key.
    if (existing) {
        categories_->checkRemoveObject(existing);
    }
    for (const auto& category : reload) {
        categories_->reloadObject(category);
        categories_->checkContainsObject(category);
    }
    // Comes last, so transactions are refreshed against categories that are already reloaded. A
    // null or unsuitable logic makes the cast null and the step is skipped.
    if (auto* transactionLogic = dynamic_cast<TransactionMergeLogic*>(transactions_.get())) {
        transactionLogic->reloadCategory(received);
    }
    return MergeOutcome::Applied;
}

}  // namespace orv
