#pragma once

namespace orv {

// The layouts of the transaction rows and the planner's section views, one per class, named
// after it: "BillsTableViewCell", "BalanceBillsTableViewCell",
// "ImportedBalanceBillsTableViewCell", "BillsSectionFooterView", "BillsSectionHeaderView".
// Every constant they pick is listed in this folder's README.
class PlannerRowLayouts {
public:
    PlannerRowLayouts() = delete;
    static void registerLayouts();
};

}  // namespace orv
