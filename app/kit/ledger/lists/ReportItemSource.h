#pragma once

// What the drill-down list needs of the report engine's data source, which lives in a later
// library: the engine's fact data source implements ReportItemSource and reports its loads to
// the targets it holds.

#include <memory>
#include <string>
#include <vector>

namespace orv {

class ReportItemSource;
class Transaction;

// One figure of a report as the drill-down list reads it: a category (by key) or an account, its
// side and its transactions. Kept apart from the engine's ReportItem rows, which an adapter over
// the engine's data sources maps onto this.
struct DrillDownReportItem {
    std::string primaryKey;
    bool isIncome = false;
    std::vector<std::shared_ptr<Transaction>> factItems;
    // The items under this one.
    std::vector<std::shared_ptr<DrillDownReportItem>> items;
};

class ReportDataSourceDelegate {
public:
    virtual ~ReportDataSourceDelegate() = default;
    virtual void reportDataSourceWillStartReloadData(ReportItemSource& source) = 0;
    virtual void reportDataSourceDidFinishReloadData(ReportItemSource& source) = 0;
};

class ReportItemSource {
public:
    virtual ~ReportItemSource() = default;
    // Adds the target once and answers it at once: "will start" while the source is loading,
    // else "did finish" when it has items.
    virtual void addTarget(const std::shared_ptr<ReportDataSourceDelegate>& target) = 0;
    virtual void removeTarget(const ReportDataSourceDelegate* target) = 0;
    // The item at the path of primary keys, walking the root items and their items; none when
    // a key is missing.
    virtual std::shared_ptr<DrillDownReportItem> reportItemForItemPath(
        const std::vector<std::string>& path) = 0;
};

}  // namespace orv
