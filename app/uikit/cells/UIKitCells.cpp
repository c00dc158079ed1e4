#include "app/uikit/cells/UIKitCells.h"

#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/CellLayouts.h"
#include "app/uikit/cells/NewSwipeTableViewCell.h"
#include "app/uikit/cells/SwipeTableViewCell.h"
#include "app/uikit/cells/OVHintHeaderFooterView.h"
#include "app/uikit/cells/SectionHeaderView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
template <typename T, typename Super>
void registerCellClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void UIKitCells::registerServices() {
    registerCellClassOnce<OVReusableCell, ui::TableViewCell>();
    registerCellClassOnce<BaseTableCell, OVReusableCell>();
    registerCellClassOnce<NewSwipeTableViewCell, BaseTableCell>();
    registerCellClassOnce<SwipeTableViewCell, BaseTableCell>();
    registerCellClassOnce<ButtonsPanel, ui::View>();
    registerCellClassOnce<SectionHeaderView, ui::HeaderFooterView>();
    registerCellClassOnce<BottomSectionHeaderView, SectionHeaderView>();
    registerCellClassOnce<OVHintHeaderFooterView, ui::HeaderFooterView>();
    CellLayouts::registerLayouts();
}

}  // namespace orv
