/*
 * Makes the classes of the planner's rows known by name, then registers their layouts and the cell
 * class that stands for the bills kind. A class already in the shared registry is skipped, so the
 * class part can be repeated, while the layout and kind calls at the end run on each call.
 */
#include "app/features/planner/rows/PlannerRows.h"

#include "app/features/planner/rows/BalanceBillsTableViewCell.h"
#include "app/features/planner/rows/BillsSectionFooterView.h"
#include "app/features/planner/rows/BillsSectionHeaderView.h"
#include "app/features/planner/rows/BillsTableViewCell.h"
#include "app/features/planner/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/features/planner/rows/PlannerRowLayouts.h"
#include "app/features/planner/rows/TransactionView.h"
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/HeaderFooterView.h"

namespace orv {

namespace {

// T supplies the name to look up and register, Super the class it is registered under.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

}  // namespace

void PlannerRows::registerServices() {
    // A superclass goes before its subclasses: the bills cell, then the balance cell built on it,
    // then the imported balance cell.
    registerClassOnce<BillsTableViewCell, NewSwipeTableViewCell>();
    registerClassOnce<BalanceBillsTableViewCell, BillsTableViewCell>();
    registerClassOnce<ImportedBalanceBillsTableViewCell, BalanceBillsTableViewCell>();
    registerClassOnce<TransactionView, ui::View>();
    registerClassOnce<BillsSectionFooterView, ui::HeaderFooterView>();
    registerClassOnce<BillsSectionHeaderView, ui::HeaderFooterView>();
    PlannerRowLayouts::registerLayouts();
    TableViewCellsFactory::registerKind(TableViewCellsFactory::kBillsKind,
                                        BillsTableViewCell::kClassName);
}

}  // namespace orv
