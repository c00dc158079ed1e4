/*
 * Makes the cell, header and table view classes known to the class registry by name, then
 * registers their layouts. Everything runs from one function, and a helper template skips names
 * that are already registered, so repeated calls leave the first registration of a class in place.
 */
#include "app/kit/uikit/cells/UIKitCells.h"

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/cells/ImageAccessoryCell.h"
#include "app/kit/uikit/cells/ImageTableCell.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/cells/OVAutosizedTableView.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchDetailCell.h"
#include "app/kit/uikit/cells/TableView.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/cells/SwipeTableViewCell.h"
#include "app/kit/uikit/cells/OVHintHeaderFooterView.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// T must declare its own kClassName. A subclass without one would inherit its parent's constant,
// be found under that name and never be registered itself. Super is the class recorded as T's
// parent.
template <typename T, typename Super>
void registerCellClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

// Parents come before their subclasses, and a new class should keep to that order. TextFieldCell,
// for example, reaches ui::TableViewCell through NewSwipeTableViewCell, BaseTableCell and
// OVReusableCell, which are all registered above it. SwitchCell likewise precedes
// SwitchDetailCell, and SectionHeaderView precedes BottomSectionHeaderView. The layouts follow
// once all the classes are in.
void UIKitCells::registerServices() {
    registerCellClassOnce<OVReusableCell, ui::TableViewCell>();
    registerCellClassOnce<BaseTableCell, OVReusableCell>();
    registerCellClassOnce<NewSwipeTableViewCell, BaseTableCell>();
    registerCellClassOnce<SwipeTableViewCell, BaseTableCell>();
    registerCellClassOnce<ButtonsPanel, ui::View>();
    registerCellClassOnce<SectionHeaderView, ui::HeaderFooterView>();
    registerCellClassOnce<BottomSectionHeaderView, SectionHeaderView>();
    registerCellClassOnce<OVHintHeaderFooterView, ui::HeaderFooterView>();
    registerCellClassOnce<TextFieldCell, NewSwipeTableViewCell>();
    registerCellClassOnce<TextViewCell, BaseTableCell>();
    registerCellClassOnce<TitleTextCell, BaseTableCell>();
    registerCellClassOnce<SubtitleDetailsCell, NewSwipeTableViewCell>();
    registerCellClassOnce<ImageTitleDetailCell, BaseTableCell>();
    registerCellClassOnce<ImageTableCell, BaseTableCell>();
    registerCellClassOnce<ImageAccessoryCell, BaseTableCell>();
    registerCellClassOnce<SwitchCell, BaseTableCell>();
    registerCellClassOnce<SwitchDetailCell, SwitchCell>();
    registerCellClassOnce<ButtonCell, BaseTableCell>();
    registerCellClassOnce<CustomTableView, ui::TableView>();
    registerCellClassOnce<TableView, ui::TableView>();
    registerCellClassOnce<OVAutosizedTableView, ui::TableView>();
    CellLayouts::registerLayouts();
    FormCellLayouts::registerLayouts();
}

}  // namespace orv
