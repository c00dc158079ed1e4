/*
 * Removes separators and lets scrolling take over touches that began on a button.
 */
#include "app/kit/uikit/cells/TableView.h"

#include "platform/ui/Button.h"

namespace orv {

void TableView::awakeFromNib() {
    ui::TableView::awakeFromNib();
    setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
}

bool TableView::touchesShouldCancelInContentView(ui::View& view) const {
    // The cast also matches subclasses of Button; other views keep the base table's answer.
    if (dynamic_cast<ui::Button*>(&view)) {
        return true;
    }
    return ui::TableView::touchesShouldCancelInContentView(view);
}

}  // namespace orv
