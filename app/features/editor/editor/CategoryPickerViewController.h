#pragma once

#include <cstdint>
#include <memory>

#include "app/features/editor/editor/AnimatorProtocol.h"
#include "app/features/editor/editor/PickerProtocol.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/KeyValueObserving.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class Categories;
class CategoryCollectionViewController_v2;
class KeyValueObserver;

// The category grid of one flow as a picker: a tap returns the category through pickerAction;
// a category with subcategories opens its page, whose picks come back here. For a transaction
// its bank already categorised, the categorisation question comes first and its answer
// (0 this transaction, 1 future imports too, 2 all) is kept in categorizationAction; cancelling
// it keeps the picker open and returns nothing. Opened with parentCategory, the picker starts on
// that category's page (pushed without animation) and becomes an ordinary picker beneath it
// 1.0 s later. Bar: Edit and Done ("picker.edit", "picker.done"), the back arrow
// ("picker.back"), Cancel ("picker.cancel"). Main thread.
class CategoryPickerViewController : public BaseScreen,
                                     public PickerProtocol,
                                     public AnimatorProtocol,
                                     public CategoryGridModeCarrying,
                                     public CategoryPicking,
                                     public fnd::KeyValueObservable {
public:
    static constexpr const char* kClassName = "CategoryPickerViewController";
    // The scene the editor and the register open ("CategoryCollectionView") and the planner's.
    static constexpr const char* kSegueIdentifier = "CategoryCollectionView";
    static constexpr const char* kPlannerSegueIdentifier = "CategoryPickerViewController";
    static constexpr double kPadWidth = 375;
    static constexpr double kPadHeight = 562;
    static constexpr double kParentCategoryDelay = 1.0;

    CategoryPickerViewController();
    ~CategoryPickerViewController() override;

    bool openForChangeCategory() const { return openForChangeCategory_; }
    void setOpenForChangeCategory(bool open) { openForChangeCategory_ = open; }
    bool needShowOnlineCategorizationAlert() const { return needShowOnlineCategorizationAlert_; }
    void setNeedShowOnlineCategorizationAlert(bool need) {
        needShowOnlineCategorizationAlert_ = need;
    }
    int64_t flowType() const { return flowType_; }
    void setFlowType(int64_t flowType) override;
    int64_t categorizationAction() const { return categorizationAction_; }
    const std::shared_ptr<Categories>& parentCategory() const { return parentCategory_; }
    void setParentCategory(std::shared_ptr<Categories> parent);
    std::shared_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController() const {
        return categoryCollectionViewController_.lock();
    }
    const std::shared_ptr<ui::BarButtonItem>& editBarButtonItem() const {
        return editBarButtonItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const {
        return doneBarButtonItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& backBarButtonItem() const {
        return backBarButtonItem_;
    }

    // MARK: PickerProtocol
    const PickerProtocol::PickerAction& pickerAction() const override { return pickerAction_; }
    void setPickerAction(PickerProtocol::PickerAction action) override {
        pickerAction_ = std::move(action);
    }
    fnd::ObjectPtr pickedValue() const override { return pickedValue_; }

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

    void pickValue(const fnd::ObjectPtr& value);
    // Asks the categorisation question when needed, then runs `completion`.
    void selectedCategory(std::function<void()> completion);
    void setEditing(bool editing, bool animated) override;
    void updateNavigationItem(bool animated);
    void closeButtonClicked();
    void backButtonClick() override;
    void editButtonClicked();
    void doneButtonClicked();
    void cancelButtonClicked();
    // Cancels the queued loads of the grid and of every subcategory page in the stack.
    void stopLoading() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return kClassName; }
    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    bool isFirstInStack() const;
    void showBackArrowWhenPushed();
    std::shared_ptr<ui::BarButtonItem> makeCancelButton(std::function<void()> action);

    bool openForChangeCategory_ = false;
    bool needShowOnlineCategorizationAlert_ = false;
    int64_t flowType_ = 2;
    PickerProtocol::PickerAction pickerAction_;
    fnd::ObjectPtr pickedValue_;
    int64_t categorizationAction_ = 0;
    std::shared_ptr<Categories> parentCategory_;
    std::shared_ptr<KeyValueObserver> editingValueObserver_;
    std::shared_ptr<ui::BarButtonItem> editBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> doneBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> backBarButtonItem_;
    std::weak_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController_;
};

}  // namespace orv
