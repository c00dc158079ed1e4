/*
 * Puts the row and section view classes into the shared class registry under their kClassName,
 * then registers the layouts and ties the factory's kBillsKind to the plain transaction row. The
 * classes go in first, a derived row after its base, so the layouts and the factory follow names
 * that are already registered.
 */
#include "app/kit/ledger/rows/PlannerRows.h"

#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsSectionHeaderView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/PlannerRowLayouts.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/HeaderFooterView.h"

namespace orv {

namespace {

template <typename T, typename Super>
void registerClassOnce() {
    // A name already in the registry is left alone, so a second call registers no class twice.
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

}  // namespace

void PlannerRows::registerServices() {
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
