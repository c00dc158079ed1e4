#pragma once

#include <memory>

#include "app/features/editor/editor/AnimatorProtocol.h"
#include "app/features/editor/editor/PickerProtocol.h"
#include "app/kit/uikit/controllers/BaseScreen.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class Categories;
class CategoryCollectionViewController_v2;
class KeyValueObserver;
class TransactionType;
class TransactionTypeSelectorViewModel;
class TypeSelectorTitleView;

// The first step of a new transaction on a phone: the type selector in the bar ("editor.type",
// rows "typeSelector.N") over the category grid of the current flow (expenses at first). A
// category, or a type other than income and expense, is a pick (pickerAction); income and
// expense switch the grid's flow and come back to this screen. Bar: Cancel, Edit and Done
// ("addFlow.cancel", "addFlow.edit", "addFlow.done"). Main thread.
class TransactionTypePickerViewController : public BaseScreen,
                                            public PickerProtocol,
                                            public AnimatorProtocol,
                                            public CategoryGridModeCarrying {
public:
    static constexpr const char* kClassName = "TransactionTypePickerViewController";

    ~TransactionTypePickerViewController() override;

    // MARK: PickerProtocol
    const PickerProtocol::PickerAction& pickerAction() const override { return pickerAction_; }
    void setPickerAction(PickerProtocol::PickerAction action) override {
        pickerAction_ = std::move(action);
    }
    fnd::ObjectPtr pickedValue() const override { return pickedValue_; }

    const std::shared_ptr<Categories>& parentCategory() const { return parentCategory_; }
    void setParentCategory(std::shared_ptr<Categories> parent) {
        parentCategory_ = std::move(parent);
    }
    std::shared_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController() const {
        return categoryCollectionViewController_.lock();
    }
    const std::shared_ptr<TypeSelectorTitleView>& titleButton() const { return titleButton_; }
    std::shared_ptr<TransactionTypeSelectorViewModel> titleViewModel() const;
    const std::shared_ptr<ui::BarButtonItem>& editBarButtonItem() const {
        return editBarButtonItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const {
        return doneBarButtonItem_;
    }

    // Builds the selector (showing `type` when given) and the bar buttons.
    void initNavigationItem(const std::shared_ptr<TransactionType>& type = nullptr);
    void pickValue(const fnd::ObjectPtr& value);
    void setEditing(bool editing, bool animated) override;
    void updateNavigationItem(bool animated);
    void cancelButtonClicked();
    void editButtonClicked();
    void doneButtonClicked();
    // Cancels the queued loads of the grid and of every subcategory page in the stack.
    virtual void stopLoading();

    // MARK: the grid's modes
    bool changeCategoryMode() const override;
    void setChangeCategoryMode(bool mode) override;
    std::shared_ptr<Categories> notShowObject() const override;
    void setNotShowObject(const std::shared_ptr<Categories>& category) override;

    // MARK: AnimatorProtocol
    std::optional<TransitionData> transitionData() override;
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& category) override;
    fnd::ObjectPtr transitionObject() const override { return pickedValue_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    // The grid and the selector over it (viewDidLoad builds them unless a subclass skips it).
    void buildTypePicker();
    virtual bool buildsTypePickerOnLoad() const { return true; }

private:
    std::shared_ptr<ui::BarButtonItem> makeCancelButton();

    PickerProtocol::PickerAction pickerAction_;
    fnd::ObjectPtr pickedValue_;
    std::shared_ptr<Categories> parentCategory_;
    std::shared_ptr<KeyValueObserver> editingValueObserver_;
    std::shared_ptr<ui::BarButtonItem> editBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> doneBarButtonItem_;
    std::weak_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController_;
    std::shared_ptr<TypeSelectorTitleView> titleButton_;
};

}  // namespace orv
