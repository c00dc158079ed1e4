/*
 * Fills a table with period types and hands the chosen one back. Loading the view fixes the list
 * of types, connects the table and sizes the popover to fit the rows. The table then asks for
 * cells, whose names come from the shared period source and whose check mark comes from the
 * selected type. A tap first plays the deselection and then calls the handler.
 */
#include "app/kit/uikit/pickers/DatePeriodViewController.h"

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "platform/ui/ImageView.h"

namespace orv {

void DatePeriodViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Types set by the owner win over the source's own. The choice is made once, here, so they
    // must be set before the view loads; later changes don't reach the table.
    dataArray_ = showMorePeriodTypes_.empty() ? DatePeriodSource::sharedFactPeriodTypes()
                                              : showMorePeriodTypes_;
    // Without a table the set-up is skipped, but the list and the preferred size are still set.
    if (auto table = tableView()) {
        // The layout is registered before the reload, because cells are dequeued under this
        // identifier.
        table->registerCellLayout(BaseTableCell::kClassName, kCellIdentifier);
        auto self = this->self<DatePeriodViewController>();
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
    // The height is the row height times the number of types, so an empty list asks for a height
    // of zero.
    setPreferredContentSize({kPreferredWidth, UITableViewOVReusableCell::defaultRowHeight() *
                                                  double(dataArray_.size())});
}

int64_t DatePeriodViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                                 int64_t /*section*/) {
    return int64_t(dataArray_.size());
}

std::optional<double> DatePeriodViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& /*table*/, const ui::IndexPath& /*path*/) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

ui::TableViewCellPtr DatePeriodViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto base = std::dynamic_pointer_cast<BaseTableCell>(cell);
    // A cell of another class, or a row outside the list, goes back as it was dequeued.
    if (!base || path.row < 0 || path.row >= int64_t(dataArray_.size())) {
        return cell;
    }
    const int64_t type = dataArray_[size_t(path.row)];
    if (auto title = base->titleLabel()) {
        title->setText(DatePeriodSource::sharedPeriodTypeName(type));
    }
    // Cells are reused, so the accessory is set on unmarked rows too; without the null a check
    // mark would reappear on another period. The selected type starts as 0, so a period of type 0
    // is marked until another is set.
    base->setAccessoryView(type == seletedPeriodType_
                               ? ui::create<ui::ImageView>(cg::Image::imageNamed("checkMark-left"))
                               : nullptr);
    // The first row has no line above it. The other branch puts the line back, since a cell may
    // have served as the first row before.
    if (path.row == 0) {
        UITableViewCellExtensions::removeCenterTopSeparator(*base);
    } else {
        UITableViewCellExtensions::addCenterTopSeparator(*base);
    }
    base->setUseCustomSelection(true);
    return cell;
}

// The selected type isn't changed here, so the check mark stays where it is unless the owner sets
// a new type and the cells are built again.
void DatePeriodViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= int64_t(dataArray_.size())) {
        return;
    }
    const int64_t type = dataArray_[size_t(path.row)];
    // The handler runs after the animation, when the popover may be gone. The weak pointer keeps
    // the pending call from prolonging the screen's life, and the type is copied so that the call
    // doesn't depend on the list.
    std::weak_ptr<DatePeriodViewController> weak = self<DatePeriodViewController>();
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [weak, type] {
        auto screen = weak.lock();
        if (screen && screen->selectPeriod_) {
            screen->selectPeriod_(type);
        }
    });
}

}  // namespace orv
