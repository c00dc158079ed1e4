// The budget grid's fact sums patched after a saved transaction.
#include <cmath>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Money.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/budget/BudgetCollectionView.h"

namespace orv {

namespace {

// Whether the transaction counts on the record's tile. The uncategorized tile takes the
// transactions of its flow that carry no category at all; any other tile the lines of its
// category or of the category's subcategories.
bool counts(const Transaction* transaction, const BudgetInfo& record) {
    auto owner = record.category();
    // A missing side of a save arrives as null: a new transaction has no old version and a deleted
    // one has no new version. Null counts on no tile.
    if (!transaction || !owner) {
        return false;
    }
    if (owner->forUncategorized()) {
        return !transaction->firstCategoryInSplit() && transaction->isIncome() == owner->isIncome();
    }
    return transaction->containsSplitCategory(owner);
}

// Looks through the tiles and through the records inside them, so a subcategory shown only within
// its parent's tile counts as present. Add tiles have no record and are skipped.
bool hasTileFor(const std::vector<BudgetGridSection>& sections, const std::string& key) {
    for (const auto& section : sections) {
        for (const auto& item : section) {
            auto record = BudgetCollectionView::recordOf(item);
            if (!record) {
                continue;
            }
            auto owner = record->category();
            if (owner && owner->primaryKey() == key) {
                return true;
            }
            for (const auto& sub : record->subItems()) {
                auto subOwner = sub ? sub->category() : nullptr;
                if (subOwner && subOwner->primaryKey() == key) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

// Adds the new transaction to the tiles it counts on and takes the old one off, so one path serves
// creating, editing and deleting. Moving 20 from A to 30 on B turns A from 100 into 80. A new
// amount of zero is only logged; the patch still runs, because the old amount may have to come
// off.
void BudgetCollectionView::changeArrayAfterSaveTransaction(
    const std::shared_ptr<Transaction>& transaction,
    const std::shared_ptr<Transaction>& oldTransaction) {
    const double amount = transaction ? transaction->defaultCurrencySum() : 0;
    if (Money(amount).isZero()) {
        OV_LOG_DEBUG("sum " + std::to_string(transaction ? transaction->sum() : 0) +
                     " defaultCurrencySum " + std::to_string(amount));
    }
    // The requests go out before the patch loop, which therefore also covers a tile that the
    // action puts into dataArray_ during the call.
    if (transaction && newCategoryBudgetAction) {
        // Each category without a tile once, however many lines use it.
        std::vector<std::shared_ptr<Categories>> missing;
        std::set<std::string> seen;
        for (const auto& line : transaction->splitArray()) {
            auto used = line ? line->category() : nullptr;
            if (!used || seen.count(used->primaryKey())) {
                continue;
            }
            seen.insert(used->primaryKey());
            if (!hasTileFor(dataArray_, used->primaryKey())) {
                missing.push_back(used);
            }
        }
        // The list is complete before the first call, so an action that changes dataArray_ cannot
        // disturb the search above.
        for (const auto& used : missing) {
            // Calling a copy keeps the running function alive even if it replaces
            // newCategoryBudgetAction.
            auto action = newCategoryBudgetAction;
            action(used);
        }
    }
    for (const auto& section : dataArray_) {
        for (const auto& item : section) {
            auto record = recordOf(item);
            auto owner = record ? record->category() : nullptr;
            // Records of subcategories are skipped here; insertFactSumFromTransaction reaches them
            // through their parent's subItems.
            if (!owner || owner->parentCategory()) {
                continue;
            }
            // Both checks can hit the same record: changing A's amount from 20 to 30 adds 30 and
            // takes off 20, a net 10.
            if (counts(transaction.get(), *record)) {
                insertFactSumFromTransaction(transaction, record, true);
            }
            if (counts(oldTransaction.get(), *record)) {
                insertFactSumFromTransaction(oldTransaction, record, false);
            }
        }
    }
    reloadData();
}

// Here isIncome is the sign, not the flow of the category: true adds the amount to the fact sum
// and false subtracts it.
void BudgetCollectionView::insertFactSumFromTransaction(
    const std::shared_ptr<Transaction>& transaction, const Record& record, bool isIncome) {
    auto owner = record ? record->category() : nullptr;
    if (!transaction || !owner) {
        return;
    }
    const double amount =
        owner->forUncategorized()
            ? transaction->defaultCurrencySum()
            : transaction->defaultCurrencySumForCategoryPrimaryKey(owner->primaryKey());
    const auto standard =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    const auto apply = [&](BudgetInfo& target, double value) {
        double signedAmount = isIncome ? value : -value;
        // Amounts arrive in the default currency, while a record may have its own: 30 euros on a
        // dollar record at rate 2 add 60. Without either currency the amount is added unconverted.
        if (target.currency() && standard) {
            signedAmount = target.currency()->convertSum(signedAmount, *standard);
        }
        target.setFactSum(target.factSum() + signedAmount);
    };
    // The owner's amount includes its subcategories' lines. A split of 5 and 7 over two children
    // adds 12 to the parent here, then 5 and 7 to the children below.
    apply(*record, amount);
    if (!owner->hasSubcategories()) {
        return;
    }
    for (const auto& sub : record->subItems()) {
        auto subOwner = sub ? sub->category() : nullptr;
        if (subOwner && transaction->containsSplitCategory(subOwner)) {
            apply(*sub,
                  transaction->defaultCurrencySumForCategoryPrimaryKey(subOwner->primaryKey()));
        }
    }
}

// Removes at most one tile, the first that matches, and reloads only when one was found.
void BudgetCollectionView::deleteCategoryIfNeed(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    const auto matches = [&category](const Record& record) {
        auto owner = record ? record->category() : nullptr;
        if (!owner) {
            return false;
        }
        // An uncategorized tile is matched by flow alone and goes even with facts on it; another
        // tile needs the same key and a fact sum that Money counts as zero.
        if (owner->forUncategorized() && category->forUncategorized()) {
            return owner->isIncome() == category->isIncome();
        }
        return keyOf(*record) == category->primaryKey() &&
               Money(record->factSum()).isZero();
    };
    for (size_t s = 0; s < dataArray_.size(); ++s) {
        const auto& section = dataArray_[s];
        for (size_t i = 0; i < section.size(); ++i) {
            if (!matches(recordOf(section[i]))) {
                continue;
            }
            // The record has to leave its flow's list as well as the sections, or the two would
            // disagree.
            Records& flow = category->isIncome() ? budgetArrayIncome_ : budgetArray_;
            for (auto it = flow.begin(); it != flow.end(); ++it) {
                if (matches(*it)) {
                    flow.erase(it);
                    break;
                }
            }
            // The section stays in place even when this empties it, so the section indexes keep
            // their meaning. The reference section points into the array replaced below, so the
            // loops must not go on afterwards; hence the return.
            BudgetGridSection without = section;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            auto sections = dataArray_;
            sections[s] = std::move(without);
            dataArray_ = std::move(sections);
            reloadData();
            return;
        }
    }
}

}  // namespace orv
