/*
 * Turns the ledger's registered and imported transactions into up to three reports: expenses by
 * category, income by category, and both as monthly totals side by side. The loader walks the
 * months from oldest to newest, filters each month's transactions and sums them into one of two
 * tables that share a month index. The single-side reports use the full span of months, while the
 * combined one drops leading empty months. Where there is nothing to show, demo data takes a
 * report's place if it can be had.
 */
#include <map>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionFilter.h"
#include "app/features/ar/ARReportData.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {
namespace {

// One side (income or expenses): a series per category name in order of first appearance, one
// value per month, and the month totals.
struct Side {
    explicit Side(size_t months) : totals(months, 0.0) {}

    // The month must be below the size given to the constructor, as nothing checks it. A new name
    // gets a row of zeros for the whole span, so rows stay aligned with the period titles: a
    // category first seen at index 2 of 4 with 50 reads 0, 0, 50, 0.
    void add(const std::string& name, size_t month, double amount) {
        auto found = values.find(name);
        if (found == values.end()) {
            names.push_back(name);
            found = values.emplace(name, std::vector<double>(totals.size(), 0.0)).first;
        }
        found->second[month] += amount;
        totals[month] += amount;
    }

    std::vector<std::string> names;
    std::map<std::string, std::vector<double>> values;
    std::vector<double> totals;
};

// The name a split line counts under: its category's parent, else its category.
std::string lineName(const std::shared_ptr<SplitTransaction>& line) {
    const auto& category = line ? line->category() : nullptr;
    if (!category) {
        return localizedText("NoCategoryBudget");
    }
    // Goes one level up and no further, so a category two levels deep counts under its direct
    // parent.
    if (auto parent = category->parentCategory()) {
        return parent->name();
    }
    return category->name();
}

// Transfers are left out. Kinds from kAssetIn to kLiabilityPayment are judged by their first line
// alone, which needs a category with a non-empty key. The remaining kinds pass even without lines,
// and count() then books them under the no-category name.
bool counted(const Transaction& transaction) {
    const int32_t type = transaction.transactionTypeIdentifier();
    if (type == Transaction::kTransfer) {
        return false;
    }
    if (type >= Transaction::kAssetIn && type <= Transaction::kLiabilityPayment) {
        const auto& lines = transaction.splitArray();
        if (lines.empty() || !lines.front()) {
            return false;
        }
        const auto& category = lines.front()->category();
        return category && !category->primaryKey().empty();
    }
    return true;
}

void count(const Transaction& transaction, Side& side, size_t month) {
    const auto& lines = transaction.splitArray();
    if (lines.empty()) {
        side.add(localizedText("NoCategoryBudget"), month, transaction.defaultCurrencySum());
        return;
    }
    // Income and expenses count each line's own share. The other kinds carry their whole sum on
    // their one categorised line; spread over several categorised lines, each line counts its
    // own share, so that the transaction counts once in the month's total.
    size_t categorised = 0;
    for (const auto& line : lines) {
        categorised += line && line->category() && !line->category()->primaryKey().empty();
    }
    // With two categorised lines of 30 and 70 the month gains 100; using the whole sum for each
    // would give 200.
    const bool lineShares =
        transaction.transactionTypeIdentifier() <= Transaction::kIncome || categorised > 1;
    for (const auto& line : lines) {
        const double amount = lineShares ? transaction.defaultCurrencySplitSum(line)
                                         : transaction.defaultCurrencySum();
        side.add(lineName(line), month, amount);
    }
}

fnd::Value::Array series(const Side& side) {
    fnd::Value::Array items;
    for (const auto& name : side.names) {
        fnd::Value::Array values;
        for (const double value : side.values.at(name)) {
            values.emplace_back(value);
        }
        items.push_back(fnd::Value::dictionary(
            {{"name", name}, {"values", fnd::Value(std::move(values))}, {"sign", 1}}));
    }
    return items;
}

fnd::Value::Array titles(const std::vector<std::string>& periods) {
    return fnd::Value::Array(periods.begin(), periods.end());
}

// Whether a side is empty is judged by its names, not its sums: a category whose amounts cancel
// out to zero still gives a real report. Without names and without demo data nothing is appended,
// so the list can come out shorter.
void appendOneSide(const ARReportData::Context& context, const Side& side,
                   const std::vector<std::string>& periods, const std::string& titleKey,
                   const std::string& demoResource, ARReportData::Reports& reports) {
    const std::string title = localizedText(titleKey);
    if (side.names.empty()) {
        if (auto demo = ARReportData::demoData(demoResource, title)) {
            reports.emplace_back(std::move(*demo));
        }
        return;
    }
    auto report = ARReportData::reportDictionary(context, title,
                                                 {{"calculateTotal", true}, {"sortByTotal", true}});
    report["items"] = series(side);
    report["periods"] = titles(periods);
    reports.emplace_back(std::move(report));
}

}  // namespace

void ARReportData::loadIncomeExpenseReports(const Context& context, int32_t months,
                                            Reports& reports) {
    auto transactions = context.profile ? context.profile->getLogic<TransactionLogic>() : nullptr;
    // A negative count becomes zero before the cast, which would otherwise wrap to a huge size.
    // This local hides the function of the same name, hence the qualified call in the loop.
    const size_t count = months > 0 ? static_cast<size_t>(months) : 0;
    Side income(count);
    Side expenses(count);
    std::vector<std::string> periods;
    std::vector<std::string> includedPeriods;
    fnd::Value::Array includedIncome;
    fnd::Value::Array includedExpenses;
    bool including = false;
    // For 12 months, k = 12 fills index 0 with the month eleven back, and k = 1 fills index 11
    // with the month of context.now.
    for (int32_t k = months; k >= 1; --k) {
        const size_t month = static_cast<size_t>(months - k);
        const fnd::Date start = monthStart(context.now, 1 - k);
        const fnd::Date end = monthEnd(start);
        const std::string title = periodTitle(context, start);
        if (transactions) {
            TransactionFilter filter;
            filter.classTypes = {Transaction::kClassRegistered, Transaction::kClassImported};
            filter.from = start;
            filter.to = end;
            for (const auto& transaction : transactions->getTransactionArrayOfTypes(filter)) {
                if (!transaction || !counted(*transaction)) {
                    continue;
                }
                ::orv::count(*transaction, transaction->isIncome() ? income : expenses, month);
            }
        }
        // Leading months with zero totals are skipped until one has a value or the last three are
        // reached; from then on every month is kept, even an empty one. With 12 months and a first
        // value at k = 7, seven periods are included; with no values at all, the three for k = 3,
        // 2 and 1.
        if (income.totals[month] != 0 || expenses.totals[month] != 0 || k < 4 || including) {
            including = true;
            includedPeriods.push_back(title);
            includedIncome.emplace_back(income.totals[month]);
            includedExpenses.emplace_back(expenses.totals[month]);
        }
        periods.push_back(title);
    }

    appendOneSide(context, expenses, periods, "OutcomeTitle", "data.expenses", reports);
    appendOneSide(context, income, periods, "IncomeTitle", "data.income", reports);

    bool anyValue = false;
    // Has to run before the two arrays are moved into the report below.
    for (const auto* side : {&includedIncome, &includedExpenses}) {
        for (const auto& value : *side) {
            anyValue = anyValue || value.doubleValue() != 0;
        }
    }
    const std::string title = localizedText("FactReportTitle");
    if (!anyValue) {
        if (auto demo = demoData("data.income-expenses", title)) {
            reports.emplace_back(std::move(*demo));
        }
        return;
    }
    auto report = reportDictionary(context, title, {{"calculateTotal", true}});
    report["items"] = fnd::Value::array(
        {fnd::Value::dictionary({{"name", localizedText("IncomeTitle")},
                                 {"values", fnd::Value(std::move(includedIncome))},
                                 {"sign", 1},
                                 {"colorPreference", "positiveValueColor"}}),
         fnd::Value::dictionary({{"name", localizedText("OutcomeTitle")},
                                 {"values", fnd::Value(std::move(includedExpenses))},
                                 {"sign", -1},
                                 {"colorPreference", "negativeValueColor"}})});
    report["periods"] = titles(includedPeriods);
    reports.emplace_back(std::move(report));
}

}  // namespace orv
