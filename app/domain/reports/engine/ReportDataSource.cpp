#include "app/domain/reports/engine/ReportDataSource.h"

#include <algorithm>
#include <utility>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

ReportDataSource::ReportDataSource(std::shared_ptr<BaseProvider> provider)
    : provider_(std::move(provider)) {}

ReportDataSource::~ReportDataSource() = default;

void ReportDataSource::registerWithLogics() {
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return;
    }
    // The logic holds its observers weakly: no cycle with the screens that hold this source.
    transactions->addTarget(shared_from_this(), LogicSelector(&ReportDataSource::reloadData));
    followsLedger_ = true;
}

void ReportDataSource::unregisterFromLogics() {
    if (auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr) {
        transactions->removeTarget(shared_from_this());
    }
    followsLedger_ = false;
}

namespace {

// A load's hold of its source. The screens may let the source go while the load runs, and the
// source lives on the main thread: the last hold is let go there, never on the load's thread.
struct MainThreadHold {
    std::shared_ptr<ReportDataSource> source;
    ~MainThreadHold() {
        if (source && !fnd::isMainThread()) {
            fnd::DispatchQueue::main().async([last = std::move(source)] {});
        }
    }
};

}  // namespace

void ReportDataSource::reloadData() {
    if (!allowReloadData_) {
        needReloadData_ = true;
        return;
    }
    needReloadData_ = false;
    notifyWillStart();
    auto queue = loadDataQueue();
    queue->cancelAllOperations();
    // The block holds its operation weakly (no cycle) and the source strongly (it outlives
    // the screens while the load runs), letting it go on the main thread.
    auto operationHolder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto hold = std::make_shared<MainThreadHold>();
    hold->source = std::static_pointer_cast<ReportDataSource>(shared_from_this());
    auto operation = fnd::BlockOperation::make([operationHolder, hold] {
        auto running = operationHolder->lock();
        if (running && !running->isCancelled()) {
            hold->source->loadDataFromDatabaseInOperation(running);
        }
    });
    *operationHolder = operation;
    queue->addOperation(operation);
}

void ReportDataSource::reloadDataOnMainThread() {
    if (!allowReloadData_) {
        needReloadData_ = true;
        return;
    }
    needReloadData_ = false;
    notifyWillStart();
    loadDataFromDatabaseInOperation(nullptr);
}

void ReportDataSource::loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>&) {}

bool ReportDataSource::isLoadPending() {
    return loadDataQueue()->operationCount() > 0;
}

void ReportDataSource::addTarget(const std::shared_ptr<ReportDataSourceTarget>& target) {
    if (!target) {
        return;
    }
    const bool known = std::any_of(targets_.begin(), targets_.end(),
                                   [&](const auto& held) { return held.lock() == target; });
    if (!known) {
        targets_.push_back(target);
    }
    if (isLoadPending()) {
        target->reportDataSourceWillStartReloadData(*this);
    } else if (!rootItems_.empty()) {
        target->reportDataSourceDidFinishReloadData(*this);
    }
}

void ReportDataSource::removeTarget(const ReportDataSourceTarget* target) {
    std::erase_if(targets_, [&](const auto& held) {
        auto alive = held.lock();
        return !alive || alive.get() == target;
    });
    if (targets_.empty() && followsLedger_) {
        unregisterFromLogics();
    }
}

void ReportDataSource::notifyWillStart() {
    notifyTargets(&ReportDataSourceTarget::reportDataSourceWillStartReloadData);
}

void ReportDataSource::notifyDidFinish() {
    notifyTargets(&ReportDataSourceTarget::reportDataSourceDidFinishReloadData);
}

void ReportDataSource::notifyTargets(void (ReportDataSourceTarget::*method)(ReportDataSource&)) {
    std::erase_if(targets_, [](const auto& held) { return held.expired(); });
    // A target may add or remove targets while it is told.
    const auto snapshot = targets_;
    for (const auto& held : snapshot) {
        if (auto target = held.lock()) {
            (target.get()->*method)(*this);
        }
    }
}

void ReportDataSource::loadRows(
    const std::shared_ptr<fnd::Operation>& operation,
    const std::function<ReportItem::Items(DiagramReportItemLogic&)>& compute,
    bool directWithoutOperation) {
    // Cancellation is checked before and after the computation, never within it.
    if (operation && operation->isCancelled()) {
        return;
    }
    auto engine = provider_ ? provider_->getLogic<DiagramReportItemLogic>() : nullptr;
    if (!engine) {
        return;
    }
    ReportItem::Items rows = compute(*engine);
    if (operation && operation->isCancelled()) {
        return;
    }
    if (!operation && directWithoutOperation) {
        publish(std::move(rows));
        return;
    }
    auto self = std::static_pointer_cast<ReportDataSource>(shared_from_this());
    fnd::DispatchQueue::main().async(
        [self, rows = std::move(rows)]() mutable { self->publish(std::move(rows)); });
}

namespace {

// Lets go of replaced rows in a later main-queue task. Freeing a large tree (every row with its
// transactions) takes a while; done there, it no longer stands between a load's end and the
// screens taking the new rows.
void releaseReportRowsLater(ReportItem::Items rows) {
    if (rows.empty()) {
        return;
    }
    fnd::DispatchQueue::main().async([rows = std::move(rows)]() mutable { rows.clear(); });
}

}  // namespace

void ReportDataSource::publish(ReportItem::Items rows) {
    ReportItem::Items replaced = std::exchange(rootItems_, std::move(rows));
    notifyDidFinish();
    releaseReportRowsLater(std::move(replaced));
}

ReportItem::Items ReportDataSource::reportItemsForItemPath(
    const std::vector<std::string>& path) const {
    if (path.empty()) {
        return rootItems_;
    }
    auto row = reportItemForItemPath(path);
    return row ? row->items() : ReportItem::Items{};
}

ReportItemPtr ReportDataSource::reportItemForItemPath(const std::vector<std::string>& path) const {
    const ReportItem::Items* level = &rootItems_;
    ReportItemPtr found;
    for (const auto& key : path) {
        auto match = std::find_if(level->begin(), level->end(), [&](const ReportItemPtr& row) {
            return row->primaryKey() == key;
        });
        if (match == level->end()) {
            return nullptr;
        }
        found = *match;
        level = &found->items();
    }
    return found;
}

// MARK: Income and expense

void ReportFactDataSource::loadDataFromDatabaseInOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    loadRows(
        operation,
        [](DiagramReportItemLogic& engine) {
            const auto roots = engine.dataFactReport();
            return ReportItem::Items(roots.begin(), roots.end());
        },
        false);
}

// MARK: Assets and liabilities

void ReportAssetsLiabilitiesDataSource::registerWithLogics() {
    ReportDataSource::registerWithLogics();
    if (auto accounts = provider() ? provider()->getLogic<BalanceLogic>() : nullptr) {
        accounts->addTarget(shared_from_this(), LogicSelector(&ReportDataSource::reloadData));
    }
}

void ReportAssetsLiabilitiesDataSource::unregisterFromLogics() {
    ReportDataSource::unregisterFromLogics();
    if (auto accounts = provider() ? provider()->getLogic<BalanceLogic>() : nullptr) {
        accounts->removeTarget(shared_from_this());
    }
}

void ReportAssetsLiabilitiesDataSource::loadDataFromDatabaseInOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    loadRows(
        operation,
        [](DiagramReportItemLogic& engine) { return engine.dataAssetsLiabilities(std::nullopt); },
        true);
}

}  // namespace orv
