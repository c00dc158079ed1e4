#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/navigation/CategoryEditorConfiguring.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

class Balance;
class Categories;
class RoundCornerClipView;
class TransactionType;

// The editor of one income or expense category: its name, its icon (from the icon picker) and,
// for a category without subcategories, its default account (from the account picker). It
// works on the category itself but writes to it only when Save finds a change; Cancel leaves
// it untouched.
class CategoryViewController : public ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::TextFieldDelegate,
                               public ViewControllerDelegate,
                               public CategoryEditorConfiguring {
public:
    static constexpr const char* kClassName = "CategoryViewController";
    static constexpr const char* kAccountCellIdentifier = "accountCell";
    // The icon area of a built-in icon; a custom image fills the icon background.
    static constexpr double kBuiltInIconSide = 36;
    static constexpr double kClearButtonSide = 22;
    static constexpr double kSeparatorInset = 15;
    static constexpr int32_t kUserActionType = 4;
    // The copies of the parts the category flights move.
    using TransitionData = std::map<std::string, std::shared_ptr<ui::View>>;

    using ViewController::ViewController;
    ~CategoryViewController() override;

    // CategoryEditorConfiguring
    void setCategoryEditorEditing(bool editing) override { categoryEditorEditing_ = editing; }
    void setItem(std::shared_ptr<Categories> category) override;
    void setIsEditingItem(bool editing) override { isEditingItem_ = editing; }
    void setShowTransactionTypePicker(bool show) override { showTransactionTypePicker_ = show; }
    void setTransactionType(std::shared_ptr<TransactionType> type) override {
        transactionType_ = std::move(type);
    }

    const std::shared_ptr<Categories>& item() const { return item_; }
    bool isEditingItem() const { return isEditingItem_; }
    bool showTransactionTypePicker() const { return showTransactionTypePicker_; }
    const std::shared_ptr<TransactionType>& transactionType() const { return transactionType_; }
    const std::string& imageName() const { return imageName_; }
    const std::shared_ptr<Balance>& defaultCashFlow() const { return defaultCashFlow_; }
    const std::vector<std::string>& tableViewItems() const { return tableViewItems_; }
    int32_t controllerUserActionType() const override { return kUserActionType; }

    // Outlets, set by the layout.
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    void setImageView(const std::shared_ptr<ui::ImageView>& view) { imageView_ = view; }
    std::shared_ptr<ui::Button> imageButton() const { return imageButton_.lock(); }
    void setImageButton(const std::shared_ptr<ui::Button>& button) { imageButton_ = button; }
    std::shared_ptr<RoundCornerClipView> imageViewBackgroundView() const {
        return imageBackground_.lock();
    }
    void setImageViewBackgroundView(const std::shared_ptr<RoundCornerClipView>& view) {
        imageBackground_ = view;
    }
    std::shared_ptr<ui::LayoutConstraint> imageViewWidthLayoutConstraint() const {
        return imageWidth_.lock();
    }
    void setImageViewWidthLayoutConstraint(const std::shared_ptr<ui::LayoutConstraint>& c) {
        imageWidth_ = c;
    }
    std::shared_ptr<ui::TextField> nameTextField() const { return nameField_.lock(); }
    void setNameTextField(const std::shared_ptr<ui::TextField>& field) { nameField_ = field; }
    std::shared_ptr<RoundCornerClipView> nameTextFiledBackgroundView() const {
        return nameBackground_.lock();
    }
    void setNameTextFiledBackgroundView(const std::shared_ptr<RoundCornerClipView>& view) {
        nameBackground_ = view;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<ui::Button>& nameClearButton() const { return nameClearButton_; }
    const std::shared_ptr<ui::BarButtonItem>& saveButton() const { return saveButton_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButton() const { return cancelButton_; }

    // Shows the category's values again (name, icon, default account) and the Save state.
    void reloadData();
    // Stores the icon chosen so far and shows it (the flow's default icon when it resolves to
    // nothing).
    void setImageName(const std::string& name);
    // The icon picker, pushed; its pick becomes the icon.
    void imageButtonClicked();
    // The account picker, pushed when one is registered; its pick becomes the default account.
    void chooseAccount();
    void accountClearButtonClick();
    void nameTextFieldClearButtonClick();
    void textFieldTextDidChange();
    // Copies what changed into the category and stores it; false (after an alert) for a name
    // that is empty once trimmed.
    bool saveChanges();
    void saveButtonClicked();
    void cancelButtonClicked();
    void close(bool completed);

    // The flights' view of the screen: copies of the icon and the name in window coordinates.
    TransitionData transitionData();
    TransitionData transitionDataForCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Categories> transitionObject() const { return item_; }
    void showTransitionObject();
    void hideTransitionObject();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void applyTheme() override;

    // ui::TableViewDataSource / Delegate
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // ui::TextFieldDelegate
    bool textFieldShouldClear(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // ViewControllerDelegate
    void viewControllerDidDismiss(ViewController& controller) override;

    std::string className() const override { return kClassName; }

    // The screen's interface file "CategoryViewController".
    static void registerLayout();

private:
    void configureCategoryViewController();
    void configureNavigationItem();
    void updateClearButtonMode();
    void updateSaveButton();
    void resignNameField();
    void observeAccounts();
    void stopObserving();

    std::shared_ptr<Categories> item_;
    bool isEditingItem_ = false;
    bool categoryEditorEditing_ = false;
    bool showTransactionTypePicker_ = false;
    std::shared_ptr<TransactionType> transactionType_;
    std::string imageName_;
    std::shared_ptr<Balance> defaultCashFlow_;
    std::vector<std::string> tableViewItems_{kAccountCellIdentifier};
    bool isFirstTimeAppearance_ = false;
    bool separatorsAdded_ = false;

    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Button> imageButton_;
    std::weak_ptr<RoundCornerClipView> imageBackground_;
    std::weak_ptr<ui::LayoutConstraint> imageWidth_;
    std::weak_ptr<ui::TextField> nameField_;
    std::weak_ptr<RoundCornerClipView> nameBackground_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Button> nameClearButton_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    std::shared_ptr<ui::BarButtonItem> cancelButton_;
    std::shared_ptr<ui::View> titleView_;
    // The account logic this screen observes (kept to stop observing it).
    std::weak_ptr<fnd::Object> observedAccounts_;
    std::shared_ptr<fnd::Object> observerToken_;
    ScreenConnections connections_;
};

}  // namespace orv
