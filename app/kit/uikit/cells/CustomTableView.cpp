/*
 * Applies the table's look from both didInit and awakeFromNib; running it twice only sets the same
 * values again.
 */
#include "app/kit/uikit/cells/CustomTableView.h"

namespace orv {

void CustomTableView::didInit() {
    ui::TableView::didInit();
    setUpCustomTable();
}

void CustomTableView::awakeFromNib() {
    ui::TableView::awakeFromNib();
    setUpCustomTable();
}

void CustomTableView::setUpCustomTable() {
    setBackgroundColor(cg::Color::clear());
    setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
}

}  // namespace orv
