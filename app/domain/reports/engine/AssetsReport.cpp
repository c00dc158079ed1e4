/*
 * Builds the rows of the asset and liability reports. For the two trees, accounts are loaded by
 * balance type and indexed, the transactions are applied in date order to a table of changes, and
 * the totals become rows under groups and roots. Sums must be worked out before colouring, because
 * colouring sorts by value. The flat account list and the asset cash-flow list instead take their
 * amounts from the accounts' defaultCurrencySum(). The account-history selections share one query
 * that varies only in its key condition.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"
#include "app/domain/reports/engine/UIConfiguration.h"

// The assets and liabilities report: every account's balance at a date derived from the
// registered transactions (not from the balances stored with the accounts), in two trees.

namespace orv {

namespace assets_report_detail {

std::string localized(const char* key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// The colour the groups other than the cash-flow group start with.
const cg::Color kGroupBlue(0.125, 0.435, 0.75, 1);

// Hashing that finds an account by the text of a row's column without copying it.
struct KeyHash {
    using is_transparent = void;
    // The standard guarantees equal hashes for a string and a string_view of the same text.
    // Together with std::equal_to<> this lets find() take a view directly.
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// Each account's change, collected row by row; unknown keys collect too (no row shows them).
class BalanceChanges {
public:
    // Must run for the loaded accounts before rows are applied, since applyRow decides by type. A
    // key indexed twice keeps its first type.
    void index(const std::shared_ptr<Balance>& account) {
        types_.emplace(account->primaryKey(), account->balanceType());
    }
    // The balance type of a loaded account; -1 for any other key.
    int32_t typeOf(std::string_view key) const {
        auto found = types_.find(key);
        return found == types_.end() ? -1 : found->second;
    }
    void add(std::string_view key, double amount) { slot(key) += amount; }
    // Drops what has been collected so far; later movements count on from 0.
    void zero(std::string_view key) { slot(key) = 0; }
    // An account that no row touched has a change of 0.
    double changeOf(const std::string& key) const {
        auto found = changes_.find(key);
        return found == changes_.end() ? 0 : found->second;
    }

private:
    // The key is copied into a string only when first seen. The map needs that copy, because the
    // view points into the current row's text, which does not outlive the next step.
    double& slot(std::string_view key) {
        auto found = changes_.find(key);
        if (found == changes_.end()) {
            found = changes_.emplace(std::string(key), 0.0).first;
        }
        return found->second;
    }
    std::unordered_map<std::string, int32_t, KeyHash, std::equal_to<>> types_;
    std::unordered_map<std::string, double, KeyHash, std::equal_to<>> changes_;
};

// A NULL column reads as an empty key. The view is good only while the statement stays on this
// row.
std::string_view columnText(const StatementPtr& statement, int column) {
    const char* text = statementColumnText(statement, column);
    return text ? std::string_view(text) : std::string_view();
}

// One row of the statement in DiagramReportItemLogic::dataAssetsLiabilities applied to the
// changes. Liability balances grow with what is owed.
void applyRow(BalanceChanges& changes, const StatementPtr& row) {
    // Column numbers follow the SELECT list in dataAssetsLiabilities, so the two must change
    // together. Column 3, the interest, is not read.
    const int32_t kind = statementColumnInt(row, 0);
    const double sum = statementColumnDouble(row, 1);
    const double secondSum = statementColumnDouble(row, 2);
    const double principal = statementColumnDouble(row, 4);
    const double extraPayment = statementColumnDouble(row, 5);
    const bool isBalanceChange = statementColumnInt(row, 6) != 0;
    const std::string_view source = columnText(row, 7);
    // Balance types are 0 for cash flow, 1 for credit cards, 2 for other assets and 3 for other
    // liabilities; -1 means the account isn't among those loaded.
    const int32_t sourceType = changes.typeOf(source);
    // The cash side of kinds 0 to 6 moves only cash-flow accounts and credit cards: `inflow`
    // is the effect on a cash-flow account, a card moves the other way.
    const auto cashSide = [&](double inflow) {
        // An expense of 50 arrives as an inflow of -50: a cash-flow account drops by 50, while a
        // card's debt grows by 50. Other types are left alone.
        if (sourceType == 0) {
            changes.add(source, inflow);
        } else if (sourceType == 1) {
            changes.add(source, -inflow);
        }
    };
    switch (kind) {
        case Transaction::kExpense:
            cashSide(-sum);
            break;
        case Transaction::kIncome:
            cashSide(sum);
            break;
        case Transaction::kTransfer: {
            // Assets (0 and 2) fall by what leaves them, and debts (1 and 3) rise. The destination
            // does the reverse with secondSum, so paying 100 from cash to a card, with both sums
            // 100, lowers the cash by 100 and the debt by 100.
            if (sourceType == 0 || sourceType == 2) {
                changes.add(source, -sum);
            } else if (sourceType == 1 || sourceType == 3) {
                changes.add(source, sum);
            }
            const std::string_view destination = columnText(row, 8);
            const int32_t destinationType = changes.typeOf(destination);
            if (destinationType == 0 || destinationType == 2) {
                changes.add(destination, secondSum);
            } else if (destinationType == 1 || destinationType == 3) {
                changes.add(destination, -secondSum);
            }
            break;
        }
        case Transaction::kAssetIn:
            cashSide(-sum);
            // Without the balance-change flag only the cash side moves and the asset keeps its
            // value.
            if (isBalanceChange) {
                changes.add(columnText(row, 9), sum);
            }
            break;
        case Transaction::kAssetOut:
            cashSide(sum);
            if (isBalanceChange) {
                changes.add(columnText(row, 9), -sum);
            } else {
                // The asset is emptied whatever the sum says: one that stood at 500 and goes for
                // 700 adds 700 to the cash side and ends at 0, not at -200.
                changes.zero(columnText(row, 9));
            }
            break;
        case Transaction::kLiabilityGrows:
            cashSide(sum);
            if (isBalanceChange) {
                changes.add(columnText(row, 10), sum);
            }
            break;
        case Transaction::kLiabilityPayment:
            cashSide(-sum);
            // Only principal and extra payment reduce the debt. A payment of 100 with a principal
            // of 80 and an extra payment of 10 takes 100 from the cash side but 90 from the
            // liability.
            changes.add(columnText(row, 10), -(principal + extraPayment));
            break;
        case Transaction::kOpeningBalance:
        case Transaction::kBalanceAdjustment:
            // The signed sum goes straight to the account for every type, with no reversal for
            // cards or liabilities.
            changes.add(source, sum);
            break;
        default:
            break;
    }
}

// An amount in an account's currency in the default currency (undivided at a zero rate).
double inDefaultCurrency(double amount, const Balance& account) {
    // The rate counts units of the account's currency per unit of the default one, so 200 at a
    // rate of 4 becomes 50. An account without a currency is taken at a rate of 1.
    auto currency = account.currency();
    const double rate = currency ? currency->rate() : 1;
    return rate != 0 ? amount / rate : amount;
}

// The clear colour is a placeholder in the trees, where setColorForReportSubItem replaces it; rows
// of the flat list keep it.
ReportItemPtr accountRow(const std::shared_ptr<Balance>& account, double value) {
    auto row =
        ReportItem::create(account->name(), value, cg::Color::clear(), account->description());
    row->setPrimaryKey(account->primaryKey());
    row->setImage(account->image());
    return row;
}

// The value of 0 stands for a row that gets no children; otherwise the summing pass overwrites it.
ReportItemPtr fixedRow(const char* titleKey, const cg::Color& color, const char* key) {
    auto row = ReportItem::create(localized(titleKey), 0, color);
    row->setPrimaryKey(key);
    return row;
}

}  // namespace assets_report_detail

DiagramReportItemLogic::ReportItems DiagramReportItemLogic::dataAssetsLiabilities(
    const std::optional<fnd::Date>& date) {
    using namespace assets_report_detail;
    // Without a provider or its balance logic the lists stay empty, and the result is still the
    // two roots, each at 0.
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    std::vector<Accounts> lists(4);
    BalanceChanges changes;
    if (balances) {
        for (int32_t type = 0; type < 4; ++type) {
            lists[type] = balances->activeAccounts(type, false);
            for (const auto& account : lists[type]) {
                changes.index(account);
            }
        }
    }
    if (owner) {
        // Rows in date order (the key among equal dates), so that a sale that zeroes an asset
        // falls where it belongs among that asset's movements.
        std::string sql =
            "SELECT t.transactionType, t.sum, t.secondSum, t.interest, t.principal, "
            "t.extraPayment, t.isBalanceChange, t.cashFlowPrimaryKey, "
            "t.secondCashFlowPrimaryKey, t.assetsPrimaryKey, t.liabilitiesPrimaryKey "
            "FROM transactions AS t WHERE t.isDeleted == 0 AND (t.transactionClassType = 0 OR "
            "t.transactionClassType = 3)";
        // Holds the values for the placeholders in the order they appear in the text.
        std::vector<fnd::Value> values;
        // The limit includes the date itself; with no date the whole history counts.
        if (date) {
            sql += " AND t.date <= ?";
            values.emplace_back(*date);
        }
        sql += " ORDER BY t.date, t.primaryKey";
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        // If the statement can't be prepared or bound, no row is applied and the accounts come out
        // at 0.
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            while (owner->sqlite3_step(statement) == SQLITE_ROW) {
                applyRow(changes, keep);
            }
        }
        owner->sqlite_finalize(keep);
    }

    auto assets = fixedRow("AssetsTitle", UIConfiguration::reportBlueColor(), kAssetsRootKey);
    auto liabilities =
        fixedRow("LiabilitiesTitle", UIConfiguration::reportRedColor(), kLiabilitiesRootKey);
    // Indexed by balance type, so the order of these entries must match the numbers 0 to 3; the
    // display order comes from the loop below.
    const struct {
        const char* titleKey;
        cg::Color color;
        const char* key;
        ReportItemPtr root;
    } groups[4] = {
        {"BalanceCategoryCashFlow", UIConfiguration::reportRedColor(), kCashFlowGroupKey, assets},
        {"BalanceCategoryCreditCard", kGroupBlue, kCreditCardGroupKey, liabilities},
        {"BalanceCategoryOtherTotalAssets", kGroupBlue, kOtherAssetsGroupKey, assets},
        {"BalanceCategoryOtherLiabilities", kGroupBlue, kOtherLiabilitiesGroupKey, liabilities},
    };
    // Cash-flow accounts, then other assets; credit cards, then other liabilities.
    for (int32_t type : {0, 2, 1, 3}) {
        // A type without accounts gets no group row at all.
        if (lists[type].empty()) {
            continue;
        }
        auto group = fixedRow(groups[type].titleKey, groups[type].color, groups[type].key);
        for (const auto& account : lists[type]) {
            // Amounts are converted here, account by account, so the sums above them add up in a
            // single currency.
            group->mutableItems().push_back(accountRow(
                account, inDefaultCurrency(changes.changeOf(account->primaryKey()), *account)));
        }
        groups[type].root->mutableItems().push_back(group);
    }
    // Fills in the groups and the root from the account rows, which the sort in
    // setColorForReportSubItem relies on.
    calcSumForReportSubItem(assets);
    // Liabilities are debts, and debts add up: each account counts by what it owes whatever the
    // sign of its balance, never against another's.
    calcDebtSumForReportSubItem(liabilities);
    for (const auto& root : {assets, liabilities}) {
        setColorForReportSubItem(root);
    }
    return {assets, liabilities};
}

// An empty filter lets all accounts through; otherwise only those whose keys are in it. The order
// of `accounts` is kept.
DiagramReportItemLogic::ReportItems
DiagramReportItemLogic::arrayAssetsLiabilitiesForSourceBalanceArray(const Accounts& accounts,
                                                                    const Accounts& filter) {
    std::unordered_map<std::string, bool> filtered;
    for (const auto& account : filter) {
        filtered.emplace(account->primaryKey(), true);
    }
    ReportItems rows;
    for (const auto& account : accounts) {
        if (!filtered.empty() && !filtered.contains(account->primaryKey())) {
            continue;
        }
        rows.push_back(assets_report_detail::accountRow(account, account->defaultCurrencySum()));
    }
    return rows;
}

// Works from the leaves up: a row without children keeps its own value, and a parent's value is
// replaced by the sum of its children's.
double DiagramReportItemLogic::calcSumForReportSubItem(const ReportItemPtr& row) {
    if (row->items().empty()) {
        return row->value();
    }
    double total = 0;
    for (const auto& child : row->items()) {
        total += calcSumForReportSubItem(child);
    }
    row->setValue(total);
    return total;
}

// A leaf is counted by its absolute value but keeps its sign in the row. Two cards at 300 and -50
// give a group total of 350, where calcSumForReportSubItem would give 250.
double DiagramReportItemLogic::calcDebtSumForReportSubItem(const ReportItemPtr& row) {
    if (row->items().empty()) {
        return std::fabs(row->value());
    }
    double total = 0;
    for (const auto& child : row->items()) {
        total += calcDebtSumForReportSubItem(child);
    }
    row->setValue(total);
    return total;
}

// Sorts the children from largest to smallest and colours them by position, starting again at 0
// under each parent. The row passed in keeps its own colour, so the roots stay blue and red while
// the groups lose the colour they were created with.
void DiagramReportItemLogic::setColorForReportSubItem(const ReportItemPtr& row) {
    auto& children = row->mutableItems();
    // A stable sort keeps rows of equal value in their earlier order, so their colours don't swap
    // between runs.
    std::stable_sort(
        children.begin(), children.end(),
        [](const ReportItemPtr& a, const ReportItemPtr& b) { return a->value() > b->value(); });
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->setColor(UIConfiguration::reportItemColorAtIndex(i));
        setColorForReportSubItem(children[i]);
    }
}

// MARK: Account-history selections

DiagramReportItemLogic::Transactions DiagramReportItemLogic::accountHistory(
    const std::string& keyCondition, const std::string& key) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    const ReportParameters parameters = reportParameters();
    // Both ends of the period are required; if either is missing the selection is empty.
    if (!transactions || !parameters.beginDate || !parameters.endDate) {
        return {};
    }
    // keyCondition goes into the text as it is, so it must be a fixed SQL fragment with exactly
    // one placeholder, and the key itself is passed separately.
    std::string sql = "SELECT * FROM `transactions` WHERE isDeleted = 0 AND " + keyCondition +
                      " AND `date` >= ? AND `date` <= ? AND `transactionType` <> 7 AND "
                      "`transactionType` <> 8";
    // The order matters: the placeholder in keyCondition comes first in the text, then the two
    // dates, then the values of the report condition added below.
    std::vector<fnd::Value> values{fnd::Value(key), fnd::Value(*parameters.beginDate),
                                   fnd::Value(*parameters.endDate)};
    const ReportCondition condition =
        reportTransactionCondition(parameters.lists, true, parameters.clearedType, true);
    if (!condition.empty()) {
        // The parentheses keep an OR inside the condition from undoing the tests joined by AND
        // before it.
        sql += " AND (" + condition.text + ")";
        values.insert(values.end(), condition.values.begin(), condition.values.end());
    }
    // Newest first, with the key deciding among equal dates so the order is the same each time.
    sql += " ORDER BY `date` DESC, `primaryKey`";
    Transactions found;
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            // Rows that yield no transaction are skipped.
            if (auto transaction = transactions->transactionWithStatement(keep, true)) {
                found.push_back(std::move(transaction));
            }
        }
    }
    owner->sqlite_finalize(keep);
    return found;
}

// EXISTS returns a transaction once even if two of its split lines have the category, where a join
// would return it twice.
DiagramReportItemLogic::Transactions
DiagramReportItemLogic::getTransactionArrayByCategoryPrimaryKeyForReportAssets(
    const std::string& key) {
    // A transaction's categories are those of its split lines.
    return accountHistory(
        "EXISTS (SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
        "`transactions`.`primaryKey` AND `categoryPrimaryKey` = ?)",
        key);
}

DiagramReportItemLogic::Transactions
DiagramReportItemLogic::getTransactionArrayByLiabilitesPrimaryKeyForReport(const std::string& key) {
    return accountHistory("`liabilitiesPrimaryKey` = ?", key);
}

// Lists the accounts of balance type 2, the other assets, ordered by cash flow with the largest
// first.
std::vector<AssetsReportItemPtr> DiagramReportItemLogic::dataAssetCashFlow() {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    std::vector<AssetsReportItemPtr> items;
    if (!balances) {
        return items;
    }
    for (const auto& account : balances->getArrayByBalanceTypeIsList(2, true)) {
        auto item = AssetsReportItem::create();
        const std::string note = account->description();
        // A note is added in brackets, so an account "Flat" with the note "rented" shows as "Flat
        // (rented)".
        item->setName(note.empty() ? account->name() : account->name() + " (" + note + ")");
        const double value = account->defaultCurrencySum();
        item->setCurrentValue(value);
        auto& detail = *item->detail();
        detail.currentValue = value;
        const double equity = value - detail.currentValueDebt;
        // Equity does not go below zero: a value of 100 against a debt of 130 gives 0, not -30.
        detail.currentValueEquity = equity > 0 ? equity : 0;
        detail.cashFlowDebt = item->cashFlow();
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // Fractions are cut off before comparing, so 10.9 and 10.2 count as equal and keep the
        // order the accounts came in.
        return static_cast<int64_t>(a->cashFlow()) > static_cast<int64_t>(b->cashFlow());
    });
    return items;
}

// Returns the first item with the key, skipping null entries, or null when none matches.
std::shared_ptr<AssetIncomeOutcomeReportItem>
DiagramReportItemLogic::getAsetsIncomeOutcomeReportItemAtPrimaryKey(
    const std::string& key,
    const std::vector<std::shared_ptr<AssetIncomeOutcomeReportItem>>& items) {
    for (const auto& item : items) {
        if (item && item->categoryPrimaryKey == key) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace orv
