#pragma once

namespace orv {

// What a register's logic asks of the screen that owns it. Every operation is optional: the
// defaults do nothing (canStartSearch allows the search).
class BalanceViewLogicDelegate {
public:
    virtual ~BalanceViewLogicDelegate() = default;

    // Search steps.
    virtual void beginSearchAnimation() {}
    virtual void endSearchAnimation() {}
    virtual void didStartSearch() {}
    virtual void emptyStringSearch() {}
    virtual bool canStartSearch() { return true; }
    // Whether the owner moves the search bar, the search table and the register in and out
    // itself around beginSearchAnimation and endSearchAnimation (calling setHiddenForSearch);
    // otherwise the logic shows and hides them at once.
    virtual bool animatesSearchLayer() { return false; }
    // A row is to be opened in the editor: the logic's selectedItem, selectedCell and isCopy
    // are set first.
    virtual void openTransactionForEdit() {}
    // The category, or the missing account of a transfer, of the selected imported row is to
    // be picked.
    virtual void openCategoryForSelect() {}
    virtual void openBalanceForSelect() {}
    // Observation of the transaction logic is suspended and resumed around a cleared toggle,
    // so that the owner suspends its own as well.
    virtual void removeTargetTransactionLogic() {}
    virtual void addTargetTransactionLogic() {}
    // The open profile changed (tablet).
    virtual void profileDidChanged() {}
    // The delete sheet of a row is shown (true) or closed (false).
    virtual void setIsMenuShowed(bool /*showed*/) {}
};

}  // namespace orv
