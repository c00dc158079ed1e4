/*
 * Declares a screen that collects what an editor needs before it opens. Callers hand in preset
 * accounts, a guide value, a delegate and some flags through the overrides, and a pick is kept in
 * one field that both pickedValue() and transitionObject() return. The grid and the delegate are
 * held weakly, so code that uses them has to lock them and cope with null, while the accounts, the
 * title view and the bar items are held strongly.
 */
#pragma once

#include <memory>

#include "app/features/editor/editor/AnimatorProtocol.h"
#include "app/features/editor/editor/PickerProtocol.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class Balance;
class Categories;
class CategoryCollectionViewController_v2;
class KeyValueObserver;
class TypeSelectorTitleView;

// The tablet's entry to a new transaction ("TodayAddTransactionViewController", 375 × 562 in a
// popover): the type selector over the embedded category grid; a category or a type other than
// income and expense opens the editor through "TransactionViewControllerEdit" (or goes to
// pickerAction when set). The editor gets the pick, then guideValue. Bar ids as on the phone.
class AddTransactionViewController : public BaseScreen,
                                     public PickerProtocol,
                                     public AnimatorProtocol,
                                     public CategoryGridModeCarrying,
                                     public TransactionAddFlow {
public:
    // className() returns this string and not kControllerID, so the two must not be swapped.
    static constexpr const char* kClassName = "AddTransactionViewController";
    static constexpr const char* kControllerID = "TodayAddTransactionViewController";
    // The text matches the grid's class name but is a plain string, so renaming that class does
    // not update it.
    static constexpr const char* kEmbedSegue = "CategoryCollectionViewController_v2";
    static constexpr double kWidth = 375;
    static constexpr double kHeight = 562;

    ~AddTransactionViewController() override;

    // The three flags are merely stored. Setting one changes nothing by itself, so it has to be
    // set before the step that reads it.
    bool skipStepSelectCategory() const { return skipStepSelectCategory_; }
    void setSkipStepSelectCategory(bool skip) override { skipStepSelectCategory_ = skip; }
    bool openBalanceList() const { return openBalanceList_; }
    void setOpenBalanceList(bool open) override { openBalanceList_ = open; }
    bool openByBalance() const { return openByBalance_; }
    void setOpenByBalance(bool open) override { openByBalance_ = open; }
    // These three setters take a general object pointer, while cashFlow_, asset_ and liability_
    // hold Balance pointers, so a value can reach those fields only through a downcast.
    void setCashFlow(const fnd::ObjectPtr& account) override;
    void setAsset(const fnd::ObjectPtr& account) override;
    void setLiability(const fnd::ObjectPtr& account) override;
    void setTransactionTypePreset(int32_t identifier) override;
    // The tablet opens no subcategory page ahead; kept for the interface.
    void setParentCategory(const fnd::ObjectPtr& /*category*/) override {}
    const fnd::ObjectPtr& guideValue() const { return guideValue_; }
    void setGuideValue(const fnd::ObjectPtr& value) override { guideValue_ = value; }
    // Null when no delegate was set or when it has since been destroyed, so callers test the
    // result before using it.
    std::shared_ptr<TransactionViewControllerDelegate> transactionDelegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }

    // Returned by reference: a caller whose action may lead to setPickerAction should copy it
    // first, or it would be replaced while it runs.
    const PickerProtocol::PickerAction& pickerAction() const override { return pickerAction_; }
    void setPickerAction(PickerProtocol::PickerAction action) override {
        pickerAction_ = std::move(action);
    }
    fnd::ObjectPtr pickedValue() const override { return pickedValue_; }

    // Null until the grid has been recorded, and null again once the grid is gone.
    std::shared_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController() const {
        return categoryCollectionViewController_.lock();
    }
    const std::shared_ptr<TypeSelectorTitleView>& transactionTypeView() const {
        return transactionTypeView_;
    }
    const std::shared_ptr<ui::BarButtonItem>& cancelBarButtonItem() const {
        return cancelBarButtonItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& editBarButtonItem() const {
        return editBarButtonItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const {
        return doneBarButtonItem_;
    }

    void pickValue(const fnd::ObjectPtr& value);
    void setEditing(bool editing, bool animated) override;
    void updateNavigationItem(bool animated);
    void cancelButtonClicked();
    void editButtonClicked();
    void doneButtonClicked();

    // This class declares no field for the mode. Code that needs it should ask here each time and
    // not cache the answer, which the grid may change.
    bool changeCategoryMode() const override;
    // Only forwards: the bar follows through the observation of the grid.
    void setChangeCategoryMode(bool mode) override;
    std::shared_ptr<Categories> notShowObject() const override;
    void setNotShowObject(const std::shared_ptr<Categories>& category) override;

    // A nullopt from either of these two makes the transition fade, as AnimatorProtocol lays down,
    // so it is a valid answer and not an error.
    std::optional<TransitionData> transitionData() override;
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& category) override;
    // Replaces the protocol's default of null with the pick. It is still null as long as nothing
    // has been picked.
    fnd::ObjectPtr transitionObject() const override { return pickedValue_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    void openEditor();

    bool skipStepSelectCategory_ = false;
    bool openBalanceList_ = false;
    bool openByBalance_ = false;
    PickerProtocol::PickerAction pickerAction_;
    // Read by both pickedValue() and transitionObject(), so a change made for one is seen by the
    // other.
    fnd::ObjectPtr pickedValue_;
    fnd::ObjectPtr guideValue_;
    // Strong references: a preset account stays alive until it is replaced or the screen goes
    // away.
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<Balance> asset_;
    std::shared_ptr<Balance> liability_;
    std::shared_ptr<TypeSelectorTitleView> transactionTypeView_;
    // Weak, unlike the title view above, so this field does not keep the grid alive.
    std::weak_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController_;
    std::shared_ptr<KeyValueObserver> editingValueObserver_;
    // The link by which a mode change in the grid reaches the bar, since the setter itself touches
    // no bar item.
    std::shared_ptr<KeyValueObserver> changeCategoryModeObserver_;
    std::shared_ptr<ui::BarButtonItem> editBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> doneBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> cancelBarButtonItem_;
    // Weak so that a delegate that owns this screen forms no ownership cycle with it.
    std::weak_ptr<TransactionViewControllerDelegate> delegate_;
};

}  // namespace orv
