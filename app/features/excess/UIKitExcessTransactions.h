#pragma once

namespace orv {

// What the excess-transactions screens register at start-up: their classes, the layouts
// "ExcessAutoTransactionsStoryboard", "ExcessAutoTransactionsTableViewController" and
// "ExcessAutoTransactionCellView", and the screen's identifier. Again does nothing new.
class UIKitExcessTransactions {
public:
    UIKitExcessTransactions() = delete;
    static void registerServices();
};

}  // namespace orv
