/*
 * Captures the image and title of a category amount row for an animated transition, then keeps the
 * captured title in step with the table. Preparing settles which row is meant, lays the table out
 * and fills transitionData_ under "image" and "title". Updating later copies the text of a row
 * into the captured label, and does nothing if no capture came before it.
 */
#include <string>

#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// Sections are searched in order and rows within them, so with several split lines the topmost one
// is returned.
std::optional<ui::IndexPath> firstRow(const FormCellArray& form, const std::string& identifier) {
    for (size_t section = 0; section < form.size(); ++section) {
        for (size_t row = 0; row < form[section].size(); ++row) {
            if (form[section][row] == identifier) {
                return ui::IndexPath::forRow(static_cast<int64_t>(row),
                                             static_cast<int64_t>(section));
            }
        }
    }
    return std::nullopt;
}

}  // namespace

void TransactionViewController_v2::createTransitionDataForIndexPath(const ui::IndexPath& path,
                                                                    bool hidden) {
    if (!tableView_) {
        return;
    }
    auto cell = tableView_->cellForRowAtIndexPath(path);
    auto split = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(cell);
    // A row of another kind, or no cell at all, drops the earlier capture, so old views are not
    // animated for the wrong row.
    if (!split) {
        transitionData_.reset();
        return;
    }
    const auto views = split->transitionViews();
    TransitionData data;
    if (views.image) {
        data["image"] = views.image;
    }
    if (views.title) {
        data["title"] = views.title;
    }
    transitionData_ = std::move(data);
    if (hidden) {
        split->setHiddenAllObject(true);
    }
}

void TransactionViewController_v2::prepareTransitionDataForToTransition() {
    if (!selectCategoryIndexPath_) {
        selectCategoryIndexPath_ = firstRow(cellArray(), kCategoryAmountCell);
    }
    if (!selectCategoryIndexPath_ || !tableView_) {
        return;
    }
    const ui::IndexPath path = *selectCategoryIndexPath_;
    tableView_->layoutIfNeeded();
    createTransitionDataForIndexPath(path, needCategoryAnimation_);
    // Reloads after the capture; transitionData_ shares ownership of the captured views, so they
    // outlive the row's cell.
    tableView_->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
}

void TransactionViewController_v2::updateTransitionDataForIndexPath(const ui::IndexPath& path) {
    if (!transitionData_ || !tableView_) {
        return;
    }
    auto found = transitionData_->find("title");
    auto title = found == transitionData_->end()
                     ? nullptr
                     : std::dynamic_pointer_cast<ui::Label>(found->second);
    auto cell = tableView_->cellForRowAtIndexPath(path);
    if (!title || !cell) {
        return;
    }
    if (auto split = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(cell)) {
        // A split row without a title label empties the captured text, while a plain row without a
        // text label leaves it unchanged.
        title->setText(split->titleLabel() ? split->titleLabel()->text() : std::string());
    } else if (cell->textLabel()) {
        title->setText(cell->textLabel()->text());
    }
}

}  // namespace orv
