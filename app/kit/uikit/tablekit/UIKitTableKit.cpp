/*
 * Puts the table kit's view classes into the shared class registry, each under the name classNib
 * gives for its type, then has the kit's layouts registered.
 */
#include "app/kit/uikit/tablekit/UIKitTableKit.h"

#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"
#include "app/kit/uikit/tablekit/BannerSectionView.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableSectionHeaderView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"
#include "app/kit/uikit/tablekit/OVBarTitleView.h"
#include "app/kit/uikit/tablekit/OVNoDataView.h"
#include "app/kit/uikit/tablekit/OVProgressView.h"
#include "app/kit/uikit/tablekit/TableKitLayouts.h"
#include "app/kit/uikit/tablekit/TableViewController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// Looks the name up first and registers the class when nothing is found, so a class already held
// under that name stays in place and a second run skips it.
template <typename T, typename Super>
void registerTableKitClassOnce() {
    const std::string name = classNib<T>();
    if (!fnd::ClassRegistry::shared().classNamed(name)) {
        ui::registerClass<T, Super>(name);
    }
}
}  // namespace

void UIKitTableKit::registerServices() {
    // The base cell goes in ahead of the four cell classes that name it as their superclass; keep
    // this order when adding a cell.
    registerTableKitClassOnce<BaseTableCellView, ui::TableViewCell>();
    registerTableKitClassOnce<GeneralTableCellView, BaseTableCellView>();
    registerTableKitClassOnce<ErrorTableCellView, BaseTableCellView>();
    registerTableKitClassOnce<AttributedTextTableCellView, BaseTableCellView>();
    registerTableKitClassOnce<LoadingIndicatorTableCellView, BaseTableCellView>();
    registerTableKitClassOnce<GeneralTableSectionHeaderView, ui::HeaderFooterView>();
    registerTableKitClassOnce<BannerSectionView, ui::HeaderFooterView>();
    registerTableKitClassOnce<OVNoDataView, ui::View>();
    registerTableKitClassOnce<OVProgressView, ui::View>();
    registerTableKitClassOnce<OVBarTitleView, ui::View>();
    registerTableKitClassOnce<TableViewController, ui::ViewController>();
    // Runs after the classes above are in the registry. There is no lookup guard here as there is
    // for the classes, so repeated runs depend on registerLayouts itself.
    TableKitLayouts::registerLayouts();
}

}  // namespace orv
