/*
 * Makes the kit's cells, section headers and tables known to the class registry under their
 * kClassName, then adds the layouts for cells and forms. A helper skips names that are already
 * registered, and the list runs from base classes to derived ones.
 */
#include "app/uikit/cells/UIKitCells.h"

#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/ButtonCell.h"
#include "app/uikit/cells/CustomTableView.h"
#include "app/uikit/cells/FormCellLayouts.h"
#include "app/uikit/cells/ImageAccessoryCell.h"
#include "app/uikit/cells/ImageTableCell.h"
#include "app/uikit/cells/ImageTitleDetailCell.h"
#include "app/uikit/cells/OVAutosizedTableView.h"
#include "app/uikit/cells/SubtitleDetailsCell.h"
#include "app/uikit/cells/SwitchDetailCell.h"
#include "app/uikit/cells/TableView.h"
#include "app/uikit/cells/TextFieldCell.h"
#include "app/uikit/cells/TextViewCell.h"
#include "app/uikit/cells/TitleTextCell.h"
#include "app/uikit/cells/CellLayouts.h"
#include "app/uikit/cells/NewSwipeTableViewCell.h"
#include "app/uikit/cells/SwipeTableViewCell.h"
#include "app/uikit/cells/OVHintHeaderFooterView.h"
#include "app/uikit/cells/SectionHeaderView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// The name alone decides: if something is registered under T::kClassName, it stays, even with
// another superclass. T therefore needs a kClassName of its own, since an inherited one would find
// the base's entry and leave T out.
template <typename T, typename Super>
void registerCellClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void UIKitCells::registerServices() {
    // Each kit class comes after its superclass, for example OVReusableCell, BaseTableCell,
    // NewSwipeTableViewCell, TextFieldCell. Put a new class below the one it derives from.
    registerCellClassOnce<OVReusableCell, ui::TableViewCell>();
    registerCellClassOnce<BaseTableCell, OVReusableCell>();
    registerCellClassOnce<NewSwipeTableViewCell, BaseTableCell>();
    registerCellClassOnce<SwipeTableViewCell, BaseTableCell>();
    registerCellClassOnce<ButtonsPanel, ui::View>();
    registerCellClassOnce<SectionHeaderView, ui::HeaderFooterView>();
    registerCellClassOnce<BottomSectionHeaderView, SectionHeaderView>();
    registerCellClassOnce<OVHintHeaderFooterView, ui::HeaderFooterView>();
    // The pickers' SelectCell names this class as its superclass, so this registration belongs
    // before theirs.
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
    // Layouts come last, when the classes above are already registered.
    CellLayouts::registerLayouts();
    FormCellLayouts::registerLayouts();
}

}  // namespace orv
