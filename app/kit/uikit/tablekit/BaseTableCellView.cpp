/*
 * Gives the table kit's cells their common behaviour: no selection style, and a bottom separator
 * that is built on the first request, found again through UITableViewCellExtensions, and removed
 * on reuse.
 */
#include "app/kit/uikit/tablekit/BaseTableCellView.h"

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"

namespace orv {

void BaseTableCellView::didInit() {
    ui::TableViewCell::didInit();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void BaseTableCellView::showBottomSeparator() {
    auto separator = UITableViewCellExtensions::bottomSeparator(*this);
    if (!separator) {
        separator = ui::create<ui::View>();
        separator->setTranslatesAutoresizingMaskIntoConstraints(false);
        separator->setBackgroundColor(cg::Color(0, 0, 0, 0.5));
        // The line joins the cell before the constraints are activated, as constraints between two
        // views need a common ancestor.
        addSubview(separator);
        auto margins = layoutMarginsGuide();
        ui::LayoutConstraint::activateConstraints({
            separator->heightAnchor().constraintEqualToConstant(1),
            separator->leadingAnchor().constraintEqualToAnchor(margins->leadingAnchor()),
            margins->trailingAnchor().constraintEqualToAnchor(separator->trailingAnchor()),
            bottomAnchor().constraintEqualToAnchor(separator->bottomAnchor()),
        });
        UITableViewCellExtensions::setBottomSeparator(*this, separator);
    }
    // Covers both paths: a separator just made, and one found on the cell that may have been
    // hidden since.
    separator->setHidden(false);
}

void BaseTableCellView::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    // A cell that never asked for a separator has nothing to remove.
    if (UITableViewCellExtensions::bottomSeparator(*this)) {
        UITableViewCellExtensions::removeBottomSeparator(*this);
    }
}

}  // namespace orv
