#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/domain/reports/engine/ReportDataSource.h"
#include "app/kit/ledger/lists/ReportItemSource.h"

namespace orv {

// The report engine's data source as the drill-down transaction list reads it. The list looks
// its row up on its own load queue while the main thread replaces the source's rows after every
// recomputation, so the adapter keeps its own copy of the published roots, taken on the main
// thread when the source finishes and read under a lock; published rows are never changed, so
// walking them off the main thread is safe. Targets are held weakly and told on the main thread.
class ReportItemSourceAdapter : public ReportItemSource,
                                public ReportDataSourceTarget,
                                public std::enable_shared_from_this<ReportItemSourceAdapter> {
public:
    static std::shared_ptr<ReportItemSourceAdapter> create(
        std::shared_ptr<ReportDataSource> source);

    const std::shared_ptr<ReportDataSource>& source() const { return source_; }

    void addTarget(const std::shared_ptr<ReportDataSourceDelegate>& target) override;
    void removeTarget(const ReportDataSourceDelegate* target) override;
    std::shared_ptr<DrillDownReportItem> reportItemForItemPath(
        const std::vector<std::string>& path) override;

    void reportDataSourceWillStartReloadData(ReportDataSource& source) override;
    void reportDataSourceDidFinishReloadData(ReportDataSource& source) override;

    // A row of the engine as the list reads it (its children without their own children).
    static std::shared_ptr<DrillDownReportItem> drillDownItem(const ReportItem& row);

    explicit ReportItemSourceAdapter(std::shared_ptr<ReportDataSource> source);

private:
    void takeRoots();

    std::shared_ptr<ReportDataSource> source_;
    std::vector<std::weak_ptr<ReportDataSourceDelegate>> targets_;
    bool joined_ = false;
    mutable std::mutex mutex_;
    ReportItem::Items roots_;
};

}  // namespace orv
