/*
 * Stands between one report source and several listeners, and answers row lookups from a copy of
 * the source's root rows. The adapter joins the source when its first listener arrives and leaves
 * when the last one goes. A finished reload first refreshes the copy and then tells the listeners,
 * so a lookup made from their callback sees the new rows. The mutex covers just the copied roots,
 * not the listener list.
 */
#include "app/features/reports/ReportItemSourceAdapter.h"

#include <algorithm>

#include "app/domain/reports/engine/DiagramReportItem.h"

namespace orv {

std::shared_ptr<ReportItemSourceAdapter> ReportItemSourceAdapter::create(
    std::shared_ptr<ReportDataSource> source) {
    return std::make_shared<ReportItemSourceAdapter>(std::move(source));
}

ReportItemSourceAdapter::ReportItemSourceAdapter(std::shared_ptr<ReportDataSource> source)
    : source_(std::move(source)) {
    takeRoots();
}

// The source is asked before the lock is taken, so a lookup on another thread waits for no more
// than the move. Without a source the roots are empty.
void ReportItemSourceAdapter::takeRoots() {
    ReportItem::Items roots = source_ ? source_->rootItems() : ReportItem::Items{};
    std::lock_guard lock(mutex_);
    roots_ = std::move(roots);
}

void ReportItemSourceAdapter::addTarget(const std::shared_ptr<ReportDataSourceDelegate>& target) {
    if (!target) {
        return;
    }
    const bool known = std::any_of(targets_.begin(), targets_.end(),
                                   [&](const auto& held) { return held.lock() == target; });
    // A target that is already held is not stored twice, yet it still gets an answer about the
    // current state below.
    if (!known) {
        targets_.push_back(target);
    }
    if (!joined_ && source_) {
        // The source answers at once: a pending load, or the rows it has.
        joined_ = true;
        // joined_ is set before this call because the source may call back from inside it, and a
        // target added then must not join a second time. The return avoids answering the new
        // target twice. shared_from_this needs the adapter to be owned by a shared_ptr, so joining
        // cannot happen in the constructor.
        source_->addTarget(shared_from_this());
        return;
    }
    if (source_ && source_->reloadingData()) {
        target->reportDataSourceWillStartReloadData(*this);
    } else {
        target->reportDataSourceDidFinishReloadData(*this);
    }
}

// Expired targets are dropped along with the given one, so dead listeners do not keep the adapter
// joined to the source.
void ReportItemSourceAdapter::removeTarget(const ReportDataSourceDelegate* target) {
    std::erase_if(targets_, [&](const auto& held) {
        auto alive = held.lock();
        return !alive || alive.get() == target;
    });
    if (targets_.empty() && joined_ && source_) {
        joined_ = false;
        source_->removeTarget(this);
    }
}

// Walks down one level per key: for {"a", "b"} it finds "a" among the roots and then "b" among the
// children of "a". A key with no match, or an empty path, gives null.
std::shared_ptr<DrillDownReportItem> ReportItemSourceAdapter::reportItemForItemPath(
    const std::vector<std::string>& path) {
    ReportItem::Items level;
    {
        std::lock_guard lock(mutex_);
        level = roots_;
    }
    ReportItemPtr found;
    for (const auto& key : path) {
        auto match = std::find_if(level.begin(), level.end(), [&](const ReportItemPtr& row) {
            return row->primaryKey() == key;
        });
        if (match == level.end()) {
            return nullptr;
        }
        found = *match;
        level = found->items();
    }
    return found ? drillDownItem(*found) : nullptr;
}

std::shared_ptr<DrillDownReportItem> ReportItemSourceAdapter::drillDownItem(const ReportItem& row) {
    auto item = std::make_shared<DrillDownReportItem>();
    item->primaryKey = row.primaryKey();
    // Rows of another type keep the default income flag and fact items.
    if (auto diagram = dynamic_cast<const DiagramReportItem*>(&row)) {
        item->isIncome = diagram->isIncome();
        item->factItems = diagram->factItems();
    }
    for (const auto& child : row.items()) {
        auto shallow = std::make_shared<DrillDownReportItem>();
        shallow->primaryKey = child->primaryKey();
        if (auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(child)) {
            shallow->isIncome = diagram->isIncome();
        }
        item->items.push_back(std::move(shallow));
    }
    return item;
}

void ReportItemSourceAdapter::reportDataSourceWillStartReloadData(ReportDataSource& /*source*/) {
    std::erase_if(targets_, [](const auto& held) { return held.expired(); });
    // Goes through a copy of the list, since a target may add or remove targets while it is being
    // told.
    for (const auto& held : std::vector(targets_)) {
        if (auto target = held.lock()) {
            target->reportDataSourceWillStartReloadData(*this);
        }
    }
}

void ReportItemSourceAdapter::reportDataSourceDidFinishReloadData(ReportDataSource& /*source*/) {
    takeRoots();
    std::erase_if(targets_, [](const auto& held) { return held.expired(); });
    for (const auto& held : std::vector(targets_)) {
        if (auto target = held.lock()) {
            target->reportDataSourceDidFinishReloadData(*this);
        }
    }
}

}  // namespace orv
