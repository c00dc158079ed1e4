#include "app/kit/uikit/tablekit/GeneralTableSectionHeaderView.h"

namespace orv {

void GeneralTableSectionHeaderView::prepareForReuse() {
    ui::HeaderFooterView::prepareForReuse();
    // The clear background configuration of the platform.
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
}

}  // namespace orv
