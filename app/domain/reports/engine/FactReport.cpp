#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"

// The income and expense report: the registered transactions of the report period counted into
// an income and an expense tree by category, optionally grouped first by payee, class or user.

namespace orv {

namespace fact_report_detail {

std::string localized(const char* key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// The rows of one report run, found by the place they sit in: every lookup is a hash lookup, so
// a run stays linear in the number of split lines.
class FactTree {
public:
    FactTree(DiagramReportItemPtr income, DiagramReportItemPtr outcome)
        : income_(std::move(income)), outcome_(std::move(outcome)) {}

    DiagramReportItemPtr root(bool isIncome) const { return isIncome ? income_ : outcome_; }

    // The child of `container` with `key`, made by `make` (and appended) when absent.
    template <typename Make>
    DiagramReportItemPtr child(const DiagramReportItemPtr& container, const std::string& key,
                               const Make& make) {
        std::string place = std::to_string(reinterpret_cast<uintptr_t>(container.get()));
        place += '#';
        place += key;
        auto found = rows_.find(place);
        if (found != rows_.end()) {
            return found->second;
        }
        DiagramReportItemPtr row = make();
        row->setPrimaryKey(key);
        container->mutableItems().push_back(row);
        rows_.emplace(std::move(place), row);
        return row;
    }

private:
    DiagramReportItemPtr income_;
    DiagramReportItemPtr outcome_;
    std::unordered_map<std::string, DiagramReportItemPtr> rows_;
};

DiagramReportItemPtr titledRow(const std::string& title, bool isIncome) {
    auto row = DiagramReportItem::create(title);
    row->setIsIncome(isIncome);
    return row;
}

// The group row of the transaction under its root; none without grouping.
DiagramReportItemPtr groupRow(FactTree& tree, const DiagramReportItemPtr& root, ReportGrouping group,
                              const Transaction& transaction) {
    const bool isIncome = transaction.isIncome();
    std::string key;
    std::string title;
    switch (group) {
        case ReportGrouping::Payee: {
            auto payee = transaction.payee();
            key = payee ? payee->primaryKey() : "";
            title = payee ? payee->name() : localized("NotPayee");
            break;
        }
        case ReportGrouping::Class: {
            auto classType = transaction.classType();
            key = classType ? classType->primaryKey() : "";
            title = classType ? classType->name() : localized("NotClassType");
            break;
        }
        case ReportGrouping::User: {
            auto user = transaction.user(true);
            key = user ? user->primaryKey() : "";
            title = user ? user->displayName() : "";
            break;
        }
        default:
            return nullptr;
    }
    return tree.child(root, key, [&] { return titledRow(title, isIncome); });
}

// Counts `amount` of the transaction under its category (none for the uncategorised row) in
// `container`, and into the root and group row above it.
void count(FactTree& tree, const DiagramReportItemPtr& root, const DiagramReportItemPtr& group,
           const std::shared_ptr<Transaction>& transaction,
           const std::shared_ptr<Categories>& category, double amount) {
    const bool isIncome = transaction->isIncome();
    const DiagramReportItemPtr container = group ? group : root;
    DiagramReportItemPtr place = container;
    DiagramReportItemPtr parentRow;
    if (category) {
        if (auto parent = category->parentCategory()) {
            parentRow = tree.child(container, parent->primaryKey(),
                                   [&] { return titledRow(parent->name(), isIncome); });
            place = parentRow;
        }
    }
    DiagramReportItemPtr categoryRow =
        tree.child(place, category ? category->primaryKey() : "", [&] {
            return titledRow(category ? category->name() : localized("NoCategoryBudget"), isIncome);
        });
    for (const auto& row : {root, group, parentRow, categoryRow}) {
        if (row) {
            row->setFactValue(row->factValue() + amount);
        }
    }
    categoryRow->addFactItem(transaction);
}

void sortByFact(const ReportItemPtr& row) {
    auto& children = row->mutableItems();
    std::stable_sort(
        children.begin(), children.end(),
        [](const ReportItemPtr& a, const ReportItemPtr& b) { return a->value() > b->value(); });
    for (const auto& child : children) {
        sortByFact(child);
    }
}

bool hasCategory(const SplitTransaction& line) {
    const auto& key = line.categoryPrimaryKey();
    return key && !key->empty();
}

}  // namespace fact_report_detail

DiagramReportItemLogic::DiagramItems DiagramReportItemLogic::dataFactReport() {
    using namespace fact_report_detail;
    const ReportParameters parameters = reportParameters();
    const Transactions transactions = transactionsOf(
        parameters, {Transaction::kClassRegistered, Transaction::kClassImported}, false);
    std::unordered_set<std::string> filterKeys;
    for (const auto& category : parameters.lists.categories) {
        filterKeys.insert(category->primaryKey());
    }

    auto income = titledRow(localized("IncomeTitle"), true);
    income->setPrimaryKey(kIncomeRootKey);
    auto outcome = titledRow(localized("OutcomeTitle"), false);
    outcome->setPrimaryKey(kOutcomeRootKey);
    FactTree tree(income, outcome);

    for (const auto& transaction : transactions) {
        const int32_t kind = transaction->transactionTypeIdentifier();
        if (kind == Transaction::kTransfer) {
            continue;
        }
        const auto& lines = transaction->splitArray();
        const bool assetKind =
            kind >= Transaction::kAssetIn && kind <= Transaction::kLiabilityPayment;
        if (assetKind && (lines.empty() || !lines.front() || !hasCategory(*lines.front()))) {
            continue;
        }
        const DiagramReportItemPtr root = tree.root(transaction->isIncome());
        const DiagramReportItemPtr group = groupRow(tree, root, parameters.group, *transaction);
        if (lines.empty()) {
            count(tree, root, group, transaction, nullptr, transaction->defaultCurrencySum());
            continue;
        }
        // An asset or debt movement counts its whole amount under its category; split over
        // several categories, each line counts its own share so the root still adds up to the
        // movement once.
        const bool ownShares =
            !assetKind || std::count_if(lines.begin(), lines.end(), [](const auto& line) {
                              return line && hasCategory(*line);
                          }) > 1;
        for (const auto& line : lines) {
            if (!line) {
                continue;
            }
            std::shared_ptr<Categories> category = hasCategory(*line) ? line->category() : nullptr;
            if (!filterKeys.empty() && hasCategory(*line) &&
                !filterKeys.contains(*line->categoryPrimaryKey())) {
                continue;
            }
            const double amount = ownShares ? transaction->defaultCurrencySplitSum(line)
                                            : transaction->defaultCurrencySum();
            count(tree, root, group, transaction, category, amount);
        }
    }
    sortByFact(income);
    sortByFact(outcome);
    return {income, outcome};
}

}  // namespace orv
