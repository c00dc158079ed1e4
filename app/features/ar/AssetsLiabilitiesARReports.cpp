/*
 * Adds up to three reports to the list: assets by account, liabilities by account, and the two
 * totals side by side. One pass over the last kMonths months asks the report engine for the
 * balances at each month's end, sorts the accounts into one collector per side and notes the side
 * totals. All series share one array of month titles, so position n in any values array belongs to
 * title n. A report without data is replaced by its demonstration version, if that can be loaded.
 */
#include <map>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/features/ar/ARReportData.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {
namespace {

// One series per account of a side, in order of first appearance, with one value per month:
// an account first seen in a later month has 0 for the months before.
struct Accounts {
    explicit Accounts(size_t months) : months(months) {}

    void add(const ReportItem& account, size_t month) {
        // Accounts are matched by primary key, so two with the same name keep separate series.
        auto found = index.find(account.primaryKey());
        if (found == index.end()) {
            // The size is read before the name is pushed, so it is the position the new name and
            // values will take.
            found = index.emplace(account.primaryKey(), names.size()).first;
            names.push_back(account.name());
            values.emplace_back(months, 0.0);
        }
        // Adding rather than assigning sums an account that turns up in more than one group of the
        // same month.
        values[found->second][month] += account.value();
    }

    size_t months;
    std::map<std::string, size_t> index;
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
};

void walk(const ReportItemPtr& side, size_t month, Accounts& accounts) {
    if (!side) {
        return;
    }
    for (const auto& group : side->items()) {
        // The accounts sit one level below the groups. A null group is given an empty list, which
        // the loop keeps alive until it ends.
        for (const auto& account : group ? group->items() : ReportItem::Items{}) {
            if (account) {
                accounts.add(*account, month);
            }
        }
    }
}

fnd::Value::Array doubles(const std::vector<double>& values) {
    fnd::Value::Array array;
    for (const double value : values) {
        array.emplace_back(value);
    }
    return array;
}

void appendAccounts(const ARReportData::Context& context, const Accounts& accounts,
                    const fnd::Value::Array& periods, const std::string& titleKey,
                    const std::string& demoResource, ARReportData::Reports& reports) {
    const std::string title = localizedText(titleKey);
    // Having any account counts as data here, even if all its values are zero.
    if (accounts.names.empty()) {
        if (auto demo = ARReportData::demoData(demoResource, title)) {
            reports.emplace_back(std::move(*demo));
        }
        return;
    }
    auto report = ARReportData::reportDictionary(
        context, title, {{"calculateTotal", false}, {"sortByLastValue", true}});
    fnd::Value::Array items;
    for (size_t i = 0; i < accounts.names.size(); ++i) {
        // Seen alone, either side is drawn with sign 1; liabilities get -1 only in the combined
        // report.
        items.push_back(fnd::Value::dictionary(
            {{"name", accounts.names[i]}, {"values", doubles(accounts.values[i])}, {"sign", 1}}));
    }
    report["items"] = std::move(items);
    report["periods"] = periods;
    reports.emplace_back(std::move(report));
}

}  // namespace

void ARReportData::loadAssetsLiabilitiesReports(const Context& context, Reports& reports) {
    auto engine = context.profile ? context.profile->getLogic<DiagramReportItemLogic>() : nullptr;
    const size_t months = kMonths;
    Accounts assets(months);
    Accounts liabilities(months);
    std::vector<double> assetTotals(months, 0.0);
    std::vector<double> liabilityTotals(months, 0.0);
    fnd::Value::Array periods;
    // Runs from the oldest month to the current one. If kMonths were 6, i would go from -5 to 0
    // and month from 0 to 5.
    for (int64_t i = -(kMonths - 1); i <= 0; ++i) {
        const size_t month = static_cast<size_t>(i + kMonths - 1);
        const fnd::Date start = monthStart(context.now, i);
        periods.emplace_back(periodTitle(context, start));
        // Without an engine the collectors stay empty and the totals zero, so all three reports
        // take the demonstration path.
        if (!engine) {
            continue;
        }
        // Element 0 is the assets side and element 1 the liabilities side; a missing or null side
        // leaves zeros for that month.
        const auto sides = engine->dataAssetsLiabilities(monthEnd(start));
        if (sides.size() > 0 && sides[0]) {
            walk(sides[0], month, assets);
            // The total is the side's own value, not a sum over the accounts collected by walk.
            assetTotals[month] = sides[0]->value();
        }
        if (sides.size() > 1 && sides[1]) {
            walk(sides[1], month, liabilities);
            liabilityTotals[month] = sides[1]->value();
        }
    }

    appendAccounts(context, assets, periods, "AssetsTitle", "data.assets", reports);
    appendAccounts(context, liabilities, periods, "LiabilitiesTitle", "data.liabilities", reports);

    bool anyValue = false;
    for (size_t month = 0; month < months; ++month) {
        // One total other than zero in any month, on either side, is enough for the real report.
        // Totals are tested separately, so assets of 50 against liabilities of 50 still count.
        anyValue = anyValue || assetTotals[month] != 0 || liabilityTotals[month] != 0;
    }
    const std::string title = localizedText("ReportTypeBalanceName");
    if (!anyValue) {
        if (auto demo = demoData("data.assets-liabilities", title)) {
            reports.emplace_back(std::move(*demo));
        }
        return;
    }
    auto report = reportDictionary(context, title, {{"calculateTotal", false}});
    // Both series hold the totals as the engine gave them; the direction is carried by sign alone.
    report["items"] =
        fnd::Value::array({fnd::Value::dictionary({{"name", localizedText("AssetsTitle")},
                                                   {"values", doubles(assetTotals)},
                                                   {"sign", 1},
                                                   {"colorPreference", "positiveValueColor"}}),
                           fnd::Value::dictionary({{"name", localizedText("LiabilitiesTitle")},
                                                   {"values", doubles(liabilityTotals)},
                                                   {"sign", -1},
                                                   {"colorPreference", "negativeValueColor"}})});
    report["periods"] = periods;
    reports.emplace_back(std::move(report));
}

}  // namespace orv
