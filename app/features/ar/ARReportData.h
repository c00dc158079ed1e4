#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class DatabaseProvider;

// The eight small reports the AR scenes show, computed from one open profile. Each builder is a
// function of the profile, the moment "now" and the locale of the period titles: it reads the
// ledger through the profile's logic objects and the report engine, and appends its report (or,
// when it has nothing to show, the demonstration report of the bundle) to `reports`.
//
// A report is a dictionary: "name", "culture", "currencySymbol" (when the profile has a default
// currency), "currencyFormat", one "true"/"false" string per argument, "items" (series of
// "name", "values", "sign" and, in the two-series reports, "colorPreference") and "periods".
class ARReportData {
public:
    using Reports = std::vector<fnd::Value>;
    using Arguments = std::vector<std::pair<std::string, bool>>;

    // What every builder reads.
    struct Context {
        std::shared_ptr<DatabaseProvider> profile;
        fnd::Date now;
        // The locale of "culture" and of the period titles.
        fnd::Locale locale;
    };

    static constexpr int32_t kMonths = 12;

    ARReportData() = delete;

    // MARK: Report dictionaries

    // The report's fixed keys, "C2" and the profile's default currency symbol.
    static fnd::Value::Dictionary reportDictionary(const Context& context,
                                                   const std::string& displayName,
                                                   const Arguments& arguments);
    static fnd::Value::Dictionary reportDictionary(const Context& context,
                                                   const std::string& displayName,
                                                   const std::optional<std::string>& symbol,
                                                   const std::string& currencyFormat,
                                                   const Arguments& arguments);
    // The bundle's demonstration report `resource` (type "json") under `displayName`, marked as
    // demonstration data; none when the resource is missing or is no JSON dictionary.
    static std::optional<fnd::Value::Dictionary> demoData(const std::string& resource,
                                                          const std::string& displayName);
    // The title of the month that starts at `month`: the capitalised stand-alone month name in
    // the year of `now`, else "MMM yyyy", in the context's locale.
    static std::string periodTitle(const Context& context, fnd::Date month);
    // "language-country" of the locale ("en-US").
    static std::string culture(const fnd::Locale& locale);

    // MARK: Builders

    // Expenses, income and their comparison over `months` months up to the current one.
    static void loadIncomeExpenseReports(const Context& context, int32_t months, Reports& reports);
    // Assets, liabilities (per account) and the two totals, over the last twelve month ends.
    static void loadAssetsLiabilitiesReports(const Context& context, Reports& reports);
    // The liabilities' merged balance by month over 24 months.
    static void loadDebtBalanceReport(const Context& context, Reports& reports);
    // Every account's merged balance on the last day of each of the last 24 months.
    static void loadNetworthReport(const Context& context, Reports& reports);

    // The accounts of the debt balance: cash liabilities, other liabilities and, with the flag,
    // the hidden accounts of types 1 and 3.
    static std::vector<std::shared_ptr<Balance>> allLiabilitiesWithHiddenAccounts(
        const std::shared_ptr<DatabaseProvider>& profile, bool withHidden);

    // The month that starts `offset` months from the start of the month of `date`.
    static fnd::Date monthStart(fnd::Date date, int64_t offset);
    static fnd::Date monthEnd(fnd::Date monthStart);
};

}  // namespace orv
