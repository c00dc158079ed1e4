#pragma once

// What the lists need of the transaction editor, its add flow and the category picker, which
// live in a later library: their identifiers, the interfaces their controllers implement and
// the delegate the editor reports to. The records travel as plain objects (the kit knows no
// model). Until the editor registers its segues, performing one does nothing; until it registers
// its controllers with the controller registry by the identifiers below, none is made.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace ui {
class ViewController;
}

namespace orv {

// What the editor tells the screen that opened it.
class TransactionViewControllerDelegate {
public:
    virtual ~TransactionViewControllerDelegate() = default;
    // An automatic planned transaction is about to be saved.
    virtual void transactionViewControllerWillSaveAutoTransaction(
        ui::ViewController& /*editor*/, const fnd::ObjectPtr& /*transaction*/) {}
    virtual void transactionViewControllerDidSaveTransaction(ui::ViewController& /*editor*/,
                                                             const fnd::ObjectPtr& /*transaction*/,
                                                             bool /*isNewItem*/) {}
    virtual void transactionViewControllerDidDeleteTransaction(
        ui::ViewController& /*editor*/, const fnd::ObjectPtr& /*transaction*/) {}
    // Cancel was tapped; a delegate that answers it closes the editor itself.
    virtual void transactionViewControllerDidCancel(ui::ViewController& /*editor*/) {}
    // Whether the delegate answers the save and the cancel. An editor whose delegate does not
    // closes itself (a delegate that answers the save closes the editor when told).
    virtual bool answersDidSaveTransaction() const { return true; }
    virtual bool answersDidCancel() const { return false; }
};

// A delegate of the editor that copies a transaction (the planner's lists open the editor on
// the copy); the editor's peek offers "copy" through it.
class TransactionCopying {
public:
    virtual ~TransactionCopying() = default;
    virtual void copyTransaction(const fnd::ObjectPtr& transaction) = 0;
};

// The editor, "TransactionViewController" of the interface.
class TransactionEditing {
public:
    static constexpr const char* kControllerID = "TransactionViewController";
    static constexpr const char* kEditSegue = "TransactionViewControllerEdit";

    virtual ~TransactionEditing() = default;
    // Edits the transaction in place.
    virtual void setItem(const fnd::ObjectPtr& transaction) = 0;
    // Shows the transaction as a new unsaved item.
    virtual void setItemEditing(const fnd::ObjectPtr& transaction) = 0;
    // A category, or a transaction type, the new transaction starts with.
    virtual void setCategoryOrTransactionType(const fnd::ObjectPtr& preset) = 0;
    virtual void setRootViewController(std::weak_ptr<ui::ViewController> root) = 0;
    virtual void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> delegate) = 0;
    // Opens with the amount field ready for input.
    virtual void setNeedsActivateAmountField(bool /*activate*/) {}
    // The item repeats an earlier transaction (a suggestion of the planner).
    virtual void setIsRepeat(bool /*repeat*/) {}
    // The bank transaction the item was loaded as (a provider's flagged duplicate, which the
    // editor can unflag).
    virtual void setOnlineTransaction(const fnd::ObjectPtr& /*transaction*/) {}
};

// The add flow, reached through "TransactionViewControllerAdd".
class TransactionAddFlow {
public:
    static constexpr const char* kAddSegue = "TransactionViewControllerAdd";
    // The flow's controller identifier, for screens that make it without the segue.
    static constexpr const char* kControllerID = "TransactionViewController_v3";

    virtual ~TransactionAddFlow() = default;
    virtual void setCashFlow(const fnd::ObjectPtr& account) = 0;
    // Opened from an account (a phone's form, and a tablet's account list).
    virtual void setOpenByBalance(bool opened) = 0;
    virtual void setOpenBalanceList(bool opened) = 0;
    virtual void setAsset(const fnd::ObjectPtr& account) = 0;
    virtual void setLiability(const fnd::ObjectPtr& account) = 0;
    // The transaction type (its identifier) the flow starts with.
    virtual void setTransactionTypePreset(int32_t identifier) = 0;
    virtual void setParentCategory(const fnd::ObjectPtr& category) = 0;
    virtual void setGuideValue(const fnd::ObjectPtr& value) = 0;
    virtual void setSkipStepSelectCategory(bool skip) = 0;
    virtual void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> delegate) = 0;
    // The date the new transaction starts with (by default the flow's own).
    virtual void setDate(fnd::Date /*date*/) {}
};

// The category picker, reached through "CategoryCollectionView".
class CategoryPicking {
public:
    static constexpr const char* kSegue = "CategoryCollectionView";
    using PickerAction = std::function<void(const fnd::ObjectPtr& category)>;

    virtual ~CategoryPicking() = default;
    virtual void setFlowType(int64_t flowType) = 0;
    virtual void setPickerAction(PickerAction action) = 0;
    // Ends the picker's waiting state once the pick has been handled.
    virtual void stopLoading() = 0;
};

}  // namespace orv
