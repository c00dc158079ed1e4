/*
 * Builds an income and an expense tree of rows that set planned beside actual amounts for a
 * period. Grouped by category, the figures come straight from the category logic's budget
 * information. Grouped by payee, class or user, the transactions are read once per side and sorted
 * into shares by category, and these are then spread over group rows, category rows and
 * subcategory rows. A placeholder object does two jobs there: its type tells which grouping is
 * wanted, and it collects whatever has no payee, class or user. Both trees are sorted before they
 * are returned.
 */
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/core/foundation/text/OVTextServices.h"
#include "platform/foundation/UUID.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/storage/BaseProvider.h"

// The plan-versus-actual report: each category's planned amount of the period beside its actual
// amount, on an income and an expense side, optionally grouped first by payee, class or user.

namespace orv {

namespace plan_actual_detail {

std::string localized(const char* key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// The fixed key marks the row as the income or the expense root, whatever its translated title is.
DiagramReportItemPtr rootRow(const char* titleKey, const cg::Color& color, const char* key,
                             bool isIncome) {
    auto row = DiagramReportItem::create(localized(titleKey), color);
    row->setPrimaryKey(key);
    row->setIsIncome(isIncome);
    return row;
}

// A row with a fully transparent colour, used for groups, categories and subcategories alike.
DiagramReportItemPtr clearRow(const std::string& title, const std::string& key,
                              const cg::ImagePtr& image, bool isIncome) {
    auto row = DiagramReportItem::create(title, cg::Color(0, 0, 0, 0));
    row->setPrimaryKey(key);
    row->setImage(image);
    row->setIsIncome(isIncome);
    return row;
}

// Compares pointers, not keys or titles. This works because Groups returns the same row object
// each time it is asked for the same group and category.
void appendOnce(const DiagramReportItemPtr& parent, const DiagramReportItemPtr& child) {
    auto& children = parent->mutableItems();
    if (std::find(children.begin(), children.end(), child) == children.end()) {
        children.push_back(child);
    }
}

// The group rows of one side, each with its category rows by key.
class Groups {
public:
    using DiagramItemsList = std::vector<DiagramReportItemPtr>;
    explicit Groups(bool isIncome) : isIncome_(isIncome) {}

    // Finds or creates the row of one group by the object's primary key. The first object seen
    // with a key sets the title and image, and later ones with that key share the row. A user has
    // a name but gets no image here.
    DiagramReportItemPtr objectItem(const std::shared_ptr<BaseObject>& object) {
        auto& entry = entries_[object->primaryKey()];
        if (!entry.row) {
            std::string title;
            cg::ImagePtr image;
            if (auto user = std::dynamic_pointer_cast<User>(object)) {
                title = user->name();
            } else if (auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object)) {
                title = guide->name();
                image = guide->image();
            }
            entry.row = clearRow(title, object->primaryKey(), image, isIncome_);
            // Recorded once, on creation, so a group appears a single time in the result however
            // many amounts fall into it.
            order_.push_back(entry.row);
        }
        return entry.row;
    }
    // Finds or creates a category's row within one group, so a category used with two payees has
    // two separate rows. The row is not yet attached to a parent; the caller does that with
    // appendOnce, because it may belong under the group or under another category.
    DiagramReportItemPtr categoryItem(const std::shared_ptr<Categories>& category,
                                      const std::shared_ptr<BaseObject>& object) {
        // Creates the group row first. The lookup below would otherwise add an entry without a
        // row, and the group would be absent from the order list.
        objectItem(object);
        auto& rows = entries_[object->primaryKey()].categories;
        auto& row = rows[category->primaryKey()];
        if (!row) {
            row = clearRow(category->fullNameWithoutDescription(), category->primaryKey(),
                           category->image(), isIncome_);
        }
        return row;
    }
    const DiagramItemsList& rows() const { return order_; }

private:
    struct Entry {
        DiagramReportItemPtr row;
        // Holds top-level categories and subcategories together, by primary key; which one is the
        // parent is decided by the caller.
        std::unordered_map<std::string, DiagramReportItemPtr> categories;
    };
    bool isIncome_;
    std::unordered_map<std::string, Entry> entries_;
    // The map has no fixed order, so the groups are also kept here in the order they were first
    // needed.
    DiagramItemsList order_;
};

// The actual amount of each category of one side, line by line, as the category logic counts
// its report records: a split line in its own category (only chosen categories when the report
// names some), a transaction without lines whole under the uncategorised category, transfers
// never. Each entry keeps the transaction, so the amount can be grouped by it.
struct CategoryShare {
    // The same transaction can stand in several shares, one for each of its counted lines.
    std::shared_ptr<Transaction> transaction;
    // In the default currency, so that shares of different transactions can be added up.
    double amount = 0;
};
using SharesByCategory = std::unordered_map<std::string, std::vector<CategoryShare>>;

}  // namespace plan_actual_detail

// Category grouping fills the two roots directly. The other three groupings just prepare a
// placeholder in the switch and share the code after it. A grouping that matches no case returns
// the two roots without rows.
DiagramReportItemLogic::DiagramItems DiagramReportItemLogic::dataPlanActual(fnd::Date beginDate,
                                                                            fnd::Date endDate) {
    using namespace plan_actual_detail;
    const ReportGrouping group = reportParameters().group;
    auto income = rootRow("IncomeTitle", cg::Color(0.125, 0.435, 0.75, 1), kIncomeRootKey, true);
    auto outcome = rootRow("OutcomeTitle", cg::Color(0.69, 0.07, 0.047, 1), kOutcomeRootKey, false);

    std::shared_ptr<BaseObject> placeholder;
    switch (group) {
        case ReportGrouping::Category:
            fillDiagramReportItemGroupByCategory(income, beginDate, endDate, true);
            fillDiagramReportItemGroupByCategory(outcome, beginDate, endDate, false);
            break;
        case ReportGrouping::Payee: {
            auto payee = Payee::create();
            payee->setName(localized("NotPayee"));
            placeholder = payee;
            break;
        }
        case ReportGrouping::Class: {
            auto classType = ClassType::create();
            classType->setName(localized("NotClassType"));
            placeholder = classType;
            break;
        }
        case ReportGrouping::User: {
            auto user = User::create();
            // Amounts without a user appear under a group with an empty title, unlike payee and
            // class, which have a translated one.
            user->setName("");
            placeholder = user;
            break;
        }
        default:
            break;
    }
    if (placeholder) {
        // A placeholder stands for "none" in this run only: it gets a key of its own.
        placeholder->setPrimaryKey(fnd::makeUUIDString());
        const auto incomeRows = subItems(placeholder, beginDate, endDate, true);
        // The rows are copied into a list of the more general item type that the root holds.
        income->setItems(ReportItems(incomeRows.begin(), incomeRows.end()));
        const auto outcomeRows = subItems(placeholder, beginDate, endDate, false);
        outcome->setItems(ReportItems(outcomeRows.begin(), outcomeRows.end()));
    }
    reSortItem(income);
    reSortItem(outcome);
    return {income, outcome};
}

// Adds one row per category to the root, with its subcategories beneath. Without a category logic
// the root stays empty and its totals are left alone.
void DiagramReportItemLogic::fillDiagramReportItemGroupByCategory(const DiagramReportItemPtr& root,
                                                                  fnd::Date beginDate,
                                                                  fnd::Date endDate,
                                                                  bool isIncome) {
    using namespace plan_actual_detail;
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!categories) {
        return;
    }
    for (const auto& category :
         categories->getReportBudgetArrayForPeriod(beginDate, endDate, isIncome)) {
        auto info = category->reportBudgetInfoFrom(beginDate, endDate);
        auto row = clearRow(category->fullNameWithoutDescription(), category->primaryKey(),
                            category->image(), isIncome);
        row->setFactValue(info->factSum());
        row->setPlanValue(info->planSum());
        for (const auto& subInfo : info->subItems()) {
            auto sub = subInfo ? subInfo->category() : nullptr;
            if (!sub) {
                continue;
            }
            // A subcategory shows its short name, since it already sits under its parent's row.
            auto subRow = clearRow(sub->name(), sub->primaryKey(), sub->image(), isIncome);
            subRow->setPlanValue(subInfo->planSum());
            subRow->setFactValue(subInfo->factSum());
            row->mutableItems().push_back(subRow);
        }
        root->mutableItems().push_back(row);
        // The root adds up the top-level rows alone; subcategory figures are not added to it
        // separately.
        root->setFactValue(root->factValue() + row->factValue());
        root->setPlanValue(root->planValue() + row->planValue());
    }
}

// Builds the group rows of one side in two passes. The first sorts actual amounts into shares by
// category, the second walks the budget categories and places plans and shares under their groups.
// For example, a payment of 100 to one payee with lines of 60 for food and 40 for rent becomes two
// shares, which end as two category rows under that payee's single group row.
DiagramReportItemLogic::DiagramItems DiagramReportItemLogic::subItems(
    const std::shared_ptr<BaseObject>& placeholder, fnd::Date beginDate, fnd::Date endDate,
    bool isIncome) {
    using namespace plan_actual_detail;
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!categories || !placeholder) {
        return {};
    }
    // The placeholder's type alone selects the grouping, so an object of another type gives no
    // rows.
    const bool byUser = std::dynamic_pointer_cast<User>(placeholder) != nullptr;
    const bool byClass = std::dynamic_pointer_cast<ClassType>(placeholder) != nullptr;
    const bool byPayee = std::dynamic_pointer_cast<Payee>(placeholder) != nullptr;
    if (!byUser && !byClass && !byPayee) {
        return {};
    }
    const auto topLevel = categories->getReportBudgetArrayForPeriod(beginDate, endDate, isIncome);

    // The actual amounts by category, read once with the filters the category logic uses.
    SharesByCategory shares;
    {
        // A copy of the report's parameters, so the period given by the caller applies without
        // changing the report itself.
        ReportParameters parameters = reportParameters();
        parameters.beginDate = beginDate;
        parameters.endDate = endDate;
        // Registered and imported transactions are asked for; planned ones enter this report
        // through the budget's plan items instead.
        const TransactionFilter filter =
            parameters.filter({Transaction::kClassRegistered, Transaction::kClassImported}, false);
        // An empty set means that the report names no categories and lines are not restricted.
        std::unordered_set<std::string> chosen;
        for (const auto& category : filter.categories) {
            if (category) {
                chosen.insert(category->primaryKey());
            }
        }
        const auto hooks = CategoryReportHooks::current();
        // Without the hook there are no actual amounts, and the rows show plans only. The provider
        // can be used here because the category logic was obtained from it.
        const Transactions transactions =
            hooks.reportTransactions ? hooks.reportTransactions(*owner, filter) : Transactions{};
        // Each side has its own uncategorised category, which has to exist because its key is read
        // at once.
        const std::string uncategorized =
            categories->unCategorizedCategory(isIncome ? Categories::kIncome : Categories::kExpense)
                ->primaryKey();
        for (const auto& transaction : transactions) {
            const int32_t type = transaction->transactionTypeIdentifier();
            if (type == Transaction::kTransfer || transaction->isIncome() != isIncome) {
                continue;
            }
            const auto& lines = transaction->splitArray();
            // With no lines there is nothing to divide, so the whole sum goes in as one share.
            if (lines.empty()) {
                shares[uncategorized].push_back({transaction, transaction->defaultCurrencySum()});
                continue;
            }
            for (const auto& line : lines) {
                const std::string key = line->categoryPrimaryKey().value_or("");
                // With food as the only chosen category, a food line counts, while a rent line and
                // a line without a category are both skipped. With nothing chosen, all three
                // count, the last under the uncategorised key.
                if (key.empty() ? !chosen.empty() : (!chosen.empty() && !chosen.contains(key))) {
                    continue;
                }
                shares[key.empty() ? uncategorized : key].push_back(
                    {transaction, transaction->defaultCurrencySplitSum(line)});
            }
        }
    }

    // A category's whole plan goes to a single group, that of the first plan item which names a
    // class or payee. With items for nobody, A and B that total 300, A receives the 300. Grouped
    // by user, plans stand under the placeholder.
    const auto groupOfPlans = [&](const BudgetInfo& info) -> std::shared_ptr<BaseObject> {
        if (byUser) {
            return placeholder;
        }
        for (const auto& plan : info.planItems()) {
            auto object = byClass ? plan->classType() : plan->payee();
            if (object) {
                return object;
            }
        }
        return placeholder;
    };
    // The last branch is the user grouping, since the check at the top let just three kinds
    // through. A transaction without the wanted object falls to the placeholder.
    const auto groupOfTransaction =
        [&](const Transaction& transaction) -> std::shared_ptr<BaseObject> {
        std::shared_ptr<BaseObject> object;
        if (byClass) {
            object = transaction.classType();
        } else if (byPayee) {
            object = transaction.payee();
        } else {
            object = transaction.user(true);
        }
        return object ? object : placeholder;
    };

    // One set of groups serves plans and actual amounts, so both meet in the same row when they
    // name the same payee, class or user.
    Groups groups(isIncome);
    // Rows come from this list and its subcategories in use, so a share under any other category
    // key is not shown.
    for (const auto& category : topLevel) {
        auto info = category->reportBudgetInfoFrom(beginDate, endDate);
        if (!info->planItems().empty()) {
            // The plan's group and a transaction's group are found separately. If the plan names
            // payee A and the payment went to B, the category has a row with the plan under A and
            // another with the actual amount under B.
            auto object = groupOfPlans(*info);
            auto groupRow = groups.objectItem(object);
            auto row = groups.categoryItem(category, object);
            groupRow->setPlanValue(groupRow->planValue() + info->planDefaultCurrencySum());
            row->setPlanValue(row->planValue() + info->planDefaultCurrencySum());
            appendOnce(groupRow, row);
        }
        // A category with subcategories in use keeps no figures of its own (the category logic
        // cleared them), so its own lines count nowhere, as in the ungrouped form.
        const bool ownFigures = info->subItems().empty();
        // Looking up a category without shares yields an empty list, so the loop does nothing. The
        // list is copied here, and the temporary copy lives until the loop ends.
        for (const auto& share :
             ownFigures ? shares[category->primaryKey()] : std::vector<CategoryShare>{}) {
            auto object = groupOfTransaction(*share.transaction);
            auto groupRow = groups.objectItem(object);
            auto row = groups.categoryItem(category, object);
            // Attached again for each share, which is why a repeated row must be ignored.
            appendOnce(groupRow, row);
            row->setFactValue(row->factValue() + share.amount);
            // Keeps the transaction with the row, so the amount can be traced back to what it is
            // made of.
            row->addFactItem(share.transaction);
        }
        for (const auto& subInfo : info->subItems()) {
            auto sub = subInfo ? subInfo->category() : nullptr;
            if (!sub) {
                continue;
            }
            if (!subInfo->planItems().empty()) {
                auto object = groupOfPlans(*subInfo);
                auto groupRow = groups.objectItem(object);
                // The parent's row is needed in this group even if the parent has no amounts
                // there, since the subcategory hangs beneath it.
                auto parentRow = groups.categoryItem(category, object);
                auto subRow = groups.categoryItem(sub, object);
                appendOnce(groupRow, parentRow);
                appendOnce(parentRow, subRow);
                subRow->setPlanValue(subRow->planValue() + subInfo->planDefaultCurrencySum());
            }
            // Follows the same path as the plans above, but picks the group anew for each share,
            // so one subcategory can spread over several groups.
            for (const auto& share : shares[sub->primaryKey()]) {
                auto object = groupOfTransaction(*share.transaction);
                auto groupRow = groups.objectItem(object);
                auto parentRow = groups.categoryItem(category, object);
                auto subRow = groups.categoryItem(sub, object);
                appendOnce(groupRow, parentRow);
                appendOnce(parentRow, subRow);
                subRow->setFactValue(subRow->factValue() + share.amount);
                subRow->addFactItem(share.transaction);
            }
        }
    }
    // Groups come out in the order they were first met, with the plans of each category placed
    // before its actual amounts.
    return groups.rows();
}

}  // namespace orv
