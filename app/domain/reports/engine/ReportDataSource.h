#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/domain/reports/engine/ReportItem.h"
#include "platform/foundation/Object.h"

namespace fnd {
class Operation;
}

namespace orv {

class BaseProvider;
class DiagramReportItemLogic;
class ReportDataSource;

// A screen that shows a data source's rows: told when a reload starts and when its rows are
// ready, on the main thread. Both are optional.
class ReportDataSourceTarget {
public:
    virtual ~ReportDataSourceTarget() = default;
    virtual void reportDataSourceWillStartReloadData(ReportDataSource&) {}
    virtual void reportDataSourceDidFinishReloadData(ReportDataSource&) {}
};

// The rows of one report kept for the screens that show it. It recomputes them on its own load
// queue (one load at a time; a new load cancels the queued and running ones, whose rows are
// then dropped) whenever the profile's transactions change or a screen asks, and tells its
// targets when a reload starts and when it finished. While reloading is not allowed (no screen
// on display) a request only marks the reload as due.
//
// Targets are held weakly, each at most once, in registration order; a target that is gone is
// dropped at the next notification. Registration, target changes, reloadData and publication
// belong to the main thread. Make one with create(), which registers it with the ledger.
class ReportDataSource : public fnd::Object, public OVLoadQueues {
public:
    explicit ReportDataSource(std::shared_ptr<BaseProvider> provider);
    ~ReportDataSource() override;

    const ReportItem::Items& rootItems() const { return rootItems_; }
    // Whether a load is queued or running (its rows not yet published).
    bool reloadingData() { return isLoadPending(); }
    bool needReloadData() const { return needReloadData_; }
    void setNeedReloadData(bool need) { needReloadData_ = need; }
    bool allowReloadData() const { return allowReloadData_; }
    void setAllowReloadData(bool allow) { allowReloadData_ = allow; }

    // Reloads on the load queue.
    virtual void reloadData();
    // Reloads at once on the calling (main) thread.
    void reloadDataOnMainThread();
    // Computes and publishes the rows; nothing in the base. `operation` is none when run
    // directly.
    virtual void loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>& operation);

    // Registers the target once and brings it up to date: a pending load tells it a reload
    // starts; rows present and nothing pending tell it the reload finished.
    void addTarget(const std::shared_ptr<ReportDataSourceTarget>& target);
    // Unregisters the target; with the last one gone the source stops following the ledger.
    void removeTarget(const ReportDataSourceTarget* target);
    void notifyWillStart();
    void notifyDidFinish();

    // The roots for an empty path, else the children of the row at the path.
    ReportItem::Items reportItemsForItemPath(const std::vector<std::string>& path) const;
    // The row reached by taking, on each level, the first row whose key is the path's next key;
    // none when a key is not found.
    ReportItemPtr reportItemForItemPath(const std::vector<std::string>& path) const;

    std::string className() const override { return "ReportDataSource"; }

protected:
    // Registers with the logics whose changes reload the rows.
    virtual void registerWithLogics();
    virtual void unregisterFromLogics();
    // Computes the rows with the profile's engine and publishes them unless the operation was
    // cancelled: on the main queue, or directly when run without an operation and asked to.
    void loadRows(const std::shared_ptr<fnd::Operation>& operation,
                  const std::function<ReportItem::Items(DiagramReportItemLogic&)>& compute,
                  bool directWithoutOperation);
    // Installs the rows and tells the targets; the rows replaced are let go of in a later
    // main-queue task, after the targets took the new ones.
    void publish(ReportItem::Items rows);
    // Whether a load is queued or running.
    bool isLoadPending();
    const std::shared_ptr<BaseProvider>& provider() const { return provider_; }

    template <typename T>
    static std::shared_ptr<T> made(std::shared_ptr<T> source) {
        static_cast<ReportDataSource&>(*source).registerWithLogics();
        return source;
    }

private:
    // Drops the targets that are gone and tells the others, in registration order.
    void notifyTargets(void (ReportDataSourceTarget::*method)(ReportDataSource&));

    std::shared_ptr<BaseProvider> provider_;
    ReportItem::Items rootItems_;
    std::vector<std::weak_ptr<ReportDataSourceTarget>> targets_;
    bool needReloadData_ = false;
    bool allowReloadData_ = true;
    bool followsLedger_ = false;
};

// The income and expense report's rows (the income root and the expense root).
class ReportFactDataSource : public ReportDataSource {
public:
    using ReportDataSource::ReportDataSource;
    static std::shared_ptr<ReportFactDataSource> create(std::shared_ptr<BaseProvider> provider) {
        return made(std::make_shared<ReportFactDataSource>(std::move(provider)));
    }
    void loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>& operation) override;
    std::string className() const override { return "ReportFactDataSource"; }
};

// The assets and liabilities report's rows; account changes reload it too.
class ReportAssetsLiabilitiesDataSource : public ReportDataSource {
public:
    using ReportDataSource::ReportDataSource;
    static std::shared_ptr<ReportAssetsLiabilitiesDataSource> create(
        std::shared_ptr<BaseProvider> provider) {
        return made(std::make_shared<ReportAssetsLiabilitiesDataSource>(std::move(provider)));
    }
    void loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>& operation) override;
    std::string className() const override { return "ReportAssetsLiabilitiesDataSource"; }

protected:
    void registerWithLogics() override;
    void unregisterFromLogics() override;
};

}  // namespace orv
