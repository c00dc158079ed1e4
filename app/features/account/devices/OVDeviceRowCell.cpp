#include "app/features/account/devices/OVDeviceRowCell.h"

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"

namespace orv {

void configureDeviceRowCell(OVAccessoryButtonCell& cell, std::shared_ptr<OVButtonPresentable> row,
                            const std::string& screen, int64_t index) {
    cell.configureWithModel(std::move(row));
    cell.applyPrimaryColor(cg::Color::black());
    UITableViewCellExtensions::setCustomSeparatorColor(cell, cg::Color::black().colorWithAlphaComponent(0.5));
    UITableViewCellExtensions::addCenterBottomSeparator(cell);
    // Only a shown button is reachable; a reused cell drops the id of its last row.
    if (auto button = cell.button()) {
        button->setAccessibilityIdentifier(cell.needShowButton() ? screen + ".row." + std::to_string(index) + ".remove"
                                                                 : std::string());
    }
}

}  // namespace orv
