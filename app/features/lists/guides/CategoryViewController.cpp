/*
 * Builds and drives the editor for one category: its name, its icon and, unless it has
 * subcategories, its default account. Loading the item copies its values into the name field,
 * imageName_ and defaultCashFlow_, and the icon and account pickers change only those working
 * copies. Saving trims and checks the name, writes the differences into the item and hands it to
 * the category logic, while cancelling closes without writing. An observer on the account logic
 * drops the chosen account if it gets deleted while the screen is open. The navigation buttons
 * must exist before the item is loaded, because loading also sets whether Save is enabled.
 */
#include "app/features/lists/guides/CategoryViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/common/TransactionTypeSelectorFactory.h"
#include "app/features/lists/guides/CustomImageItemCell.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIImageViewCopy.h"
#include "app/kit/uikit/views/UITextFieldCopy.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// Centred in the 90 point header, the 60 point icon area leaves (90 - 60) / 2 = 15 points above
// and below, the same as the leading margin.
constexpr double kIconBackgroundSide = 60;
constexpr double kLeading = 15;
constexpr double kFieldHeight = 44;
constexpr double kFieldInset = 10;
constexpr double kHeaderHeight = 90;

// Only the length of the name tells a built-in icon from a user's picture. An empty name counts as
// neither, so callers have to handle it through the missing picture.
bool isBuiltInIconName(const std::string& name) {
    return !name.empty() && name.size() <= IconManagerViewController::kBuiltInNameLength;
}

std::string trimmed(const std::string& text) {
    const std::string blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Text made only of blanks has no first character to keep. Without this return, substr would
    // get npos as its start and throw.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    // "  Food " has its first kept character at 2 and its last at 5, so 5 - 2 + 1 = 4 characters
    // are taken from 2. Blanks inside the name stay.
    return text.substr(first, last - first + 1);
}

// The round icon area on the left (its picture centred, sized by the width constraint, the tap
// area over it), the rounded name field beside it, the one-row table under both.
ui::Layouts::TopLevelObjects buildCategoryEditorLayout(ui::LayoutContext& context) {
    namespace resize = ui::Autoresizing;
    // These sizes are only the starting ones. The header stretches in width and keeps its 90
    // points of height, while the table starts with 667 - 90 = 577 points and takes up changes in
    // both directions.
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto header = context.make<ui::View>(fnd::Rect(0, 0, 375, kHeaderHeight));
    header->setAutoresizingMask(resize::FlexibleWidth);
    root->addSubview(header);

    auto iconBackground = context.make<RoundCornerClipView>();
    CellLayouts::addConstrained(*header, iconBackground);
    CellLayouts::activate(
        iconBackground->widthAnchor().constraintEqualToConstant(kIconBackgroundSide));
    CellLayouts::activate(
        iconBackground->heightAnchor().constraintEqualToConstant(kIconBackgroundSide));
    CellLayouts::activate(
        iconBackground->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), kLeading));
    CellLayouts::activate(
        iconBackground->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));

    auto image = context.make<ui::ImageView>();
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    CellLayouts::addConstrained(*iconBackground, image);
    // Since the height follows the width, this one constraint resizes the picture both ways. It is
    // kept and handed to the owner because setImageName changes its constant for each kind of
    // icon.
    auto width = CellLayouts::activate(
        image->widthAnchor().constraintEqualToConstant(CategoryViewController::kBuiltInIconSide));
    CellLayouts::activate(image->heightAnchor().constraintEqualToAnchor(image->widthAnchor()));
    CellLayouts::activate(
        image->centerXAnchor().constraintEqualToAnchor(iconBackground->centerXAnchor()));
    CellLayouts::activate(
        image->centerYAnchor().constraintEqualToAnchor(iconBackground->centerYAnchor()));

    // The button is a sibling of the icon area, added after it so that it lies on top, and is
    // pinned to all four edges so that the whole circle takes the tap.
    auto button = context.make<ui::Button>();
    button->setAccessibilityIdentifier("categoryEditor.image");
    CellLayouts::addConstrained(*header, button);
    for (auto constraint :
         {button->leadingAnchor().constraintEqualToAnchor(iconBackground->leadingAnchor()),
          button->trailingAnchor().constraintEqualToAnchor(iconBackground->trailingAnchor()),
          button->topAnchor().constraintEqualToAnchor(iconBackground->topAnchor()),
          button->bottomAnchor().constraintEqualToAnchor(iconBackground->bottomAnchor())}) {
        CellLayouts::activate(constraint);
    }

    auto fieldBackground = context.make<RoundCornerClipView>();
    CellLayouts::addConstrained(*header, fieldBackground);
    CellLayouts::activate(fieldBackground->leadingAnchor().constraintEqualToAnchor(
        iconBackground->trailingAnchor(), kLeading));
    // The header's edge comes first here so that the margin can be a positive constant. At a width
    // of 375 the background runs from 15 + 60 + 15 = 90 to 375 - 15 = 360.
    CellLayouts::activate(header->trailingAnchor().constraintEqualToAnchor(
        fieldBackground->trailingAnchor(), kLeading));
    CellLayouts::activate(
        fieldBackground->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));
    CellLayouts::activate(fieldBackground->heightAnchor().constraintEqualToConstant(kFieldHeight));

    auto field = context.make<ui::TextField>();
    field->setAccessibilityIdentifier("categoryEditor.name");
    CellLayouts::addConstrained(*header, field);
    // The text is inset from the rounded background by 10 points at the start and 5 at the end,
    // where the clear button sits: with the background from 90 to 360 the field spans 100 to 355.
    CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
        fieldBackground->leadingAnchor(), kFieldInset));
    CellLayouts::activate(fieldBackground->trailingAnchor().constraintEqualToAnchor(
        field->trailingAnchor(), kFieldInset / 2));
    CellLayouts::activate(
        field->centerYAnchor().constraintEqualToAnchor(fieldBackground->centerYAnchor()));
    CellLayouts::activate(field->heightAnchor().constraintEqualToConstant(kFieldHeight));

    auto table =
        context.make<CustomTableView>(fnd::Rect(0, kHeaderHeight, 375, 667 - kHeaderHeight));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("categoryEditor.table");
    root->addSubview(table);

    // The views are handed over only when the owner is this screen. Any other owner still gets the
    // view tree, but with no references to its parts.
    if (auto owner = context.ownerAs<CategoryViewController>()) {
        owner->setImageViewBackgroundView(iconBackground);
        owner->setImageView(image);
        owner->setImageViewWidthLayoutConstraint(width);
        owner->setImageButton(button);
        owner->setNameTextFiledBackgroundView(fieldBackground);
        owner->setNameTextField(field);
        owner->setTableView(table);
    }
    return {root};
}

}  // namespace

// The account logic can outlive the screen, so its target has to be removed here.
CategoryViewController::~CategoryViewController() {
    stopObserving();
}

void CategoryViewController::registerLayout() {
    ui::Layouts::add(kClassName, buildCategoryEditorLayout);
}

// Before the view is loaded this only stores the category, and viewDidLoad shows it later. Once
// loaded, a new category replaces unsaved name, icon and account choices at once. A null one
// leaves the shown values as they are, because reloadData returns early.
void CategoryViewController::setItem(std::shared_ptr<Categories> category) {
    item_ = std::move(category);
    if (isViewLoaded()) {
        reloadData();
    }
}

// MARK: - set-up

void CategoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    UIViewControllerOrvane::addThemeTarget(*this);
    // This has to come before reloadData: it creates saveButton_, whose enabled state reloadData
    // sets, and gives the table its data source and cell layout before the first reload.
    configureCategoryViewController();
    reloadData();
    observeAccounts();
    isFirstTimeAppearance_ = true;
    const auto tint = UIColorOrvane::tintColor();
    if (auto field = nameTextField()) {
        field->setTextColor(tint.value_or(cg::Color::black()));
        field->setTintColor(tint);
        // The alignment is set by hand for right-to-left languages, and otherwise the field keeps
        // its default.
        if (ui::Environment::current().isRightToLeft()) {
            field->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    if (auto image = imageView()) {
        image->setTintColor(tint);
    }
}

void CategoryViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Coming back from a pushed picker makes the screen appear again. The flag limits the
    // automatic focus to the first appearance, so the keyboard does not open by this path after
    // each choice.
    if (!isFirstTimeAppearance_) {
        return;
    }
    isFirstTimeAppearance_ = false;
    if (auto field = nameTextField()) {
        field->becomeFirstResponder();
    }
}

void CategoryViewController::observeAccounts() {
    auto provider = ModelEnvironment::openDatabaseProvider();
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (!accounts) {
        return;
    }
    // The observer holds the screen weakly: the logic outlives the screen.
    observerToken_ = std::make_shared<fnd::Object>();
    // Kept so that stopObserving can reach the same logic that received the target, without asking
    // the provider again.
    observedAccounts_ = accounts;
    std::weak_ptr<CategoryViewController> weak = self<CategoryViewController>();
    std::weak_ptr<BalanceLogic> weakAccounts = accounts;
    accounts->addTarget(observerToken_, [weak, weakAccounts] {
        auto editor = weak.lock();
        auto logic = weakAccounts.lock();
        // With no account chosen there is nothing that a change in the accounts could invalidate.
        if (!editor || !logic || !editor->defaultCashFlow_) {
            return;
        }
        // An account in no use leaves the table instead of being marked: gone either way.
        const auto& account = editor->defaultCashFlow_;
        const auto stored =
            std::dynamic_pointer_cast<Balance>(logic->getObject(account->primaryKey(), false));
        // The choice stays only if neither the held object nor the stored one is marked deleted
        // and the lookup by key still finds a Balance. A missing record counts the same as a
        // deleted one.
        if (!account->isDeleted() && stored && !stored->isDeleted()) {
            return;
        }
        // The name account refers to this very pointer, so it must not be used after the reset.
        editor->defaultCashFlow_.reset();
        if (auto table = editor->tableView()) {
            table->reloadData();
        }
    });
}

// Removing the target takes both a living logic and a token. If the logic is already gone there is
// nothing to remove it from, and a second call finds no token and does nothing more.
void CategoryViewController::stopObserving() {
    if (auto accounts = std::dynamic_pointer_cast<BalanceLogic>(observedAccounts_.lock());
        accounts && observerToken_) {
        accounts->removeTarget(observerToken_);
    }
    observerToken_.reset();
}

void CategoryViewController::configureCategoryViewController() {
    if (auto background = imageViewBackgroundView()) {
        background->setFillColor(UIColorOrvane::budgetFillColor());
        // A radius of half the height makes the area a circle. Before the first layout pass the
        // bounds may still be zero, and then the constant side gives 60 / 2 = 30.
        background->setCornerRadius(background->bounds().height() > 0
                                        ? background->bounds().height() / 2
                                        : kIconBackgroundSide / 2);
    }
    if (auto background = nameTextFiledBackgroundView()) {
        background->setFillColor(UIColorOrvane::budgetFillColor());
        background->setCornerRadius(8);
    }
    if (auto button = imageButton()) {
        connections_.onAction(*button, ui::ControlEvent::TouchUpInside,
                              [this] { imageButtonClicked(); });
    }
    if (auto field = nameTextField()) {
        field->setPlaceholder(localizedText("GuideNameTitle"));
        // This button takes the place of the field's own clear button, which is switched off
        // below. It sits in the right view, and updateClearButtonMode decides when it shows.
        nameClearButton_ =
            ui::create<ui::Button>(fnd::Rect(0, 0, kClearButtonSide, kClearButtonSide));
        nameClearButton_->setAccessibilityIdentifier("categoryEditor.clearName");
        auto close = cg::Image::imageNamed("close-outline");
        // As a template the image takes the tint colour instead of its own colours. If the image
        // cannot be found, the button is left without one.
        nameClearButton_->setImage(
            close ? close->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
            ui::ControlStates::Normal);
        connections_.onAction(*nameClearButton_, ui::ControlEvent::TouchUpInside,
                              [this] { nameTextFieldClearButtonClick(); });
        field->setRightView(nameClearButton_);
        field->setClearButtonMode(ui::TextFieldViewMode::Never);
        field->setDelegate(self<CategoryViewController>());
        // The observation is not tied to one sender, so the handler compares the notification's
        // object with this field and ignores typing in other text fields. It holds the field
        // weakly, so the observation does not keep it alive.
        connections_.observe(ui::kTextFieldTextDidChangeNotification,
                             [this, weakField = std::weak_ptr<ui::TextField>(field)](
                                 const fnd::Notification& notification) {
                                 auto shown = weakField.lock();
                                 if (shown && notification.object.get() == shown.get()) {
                                     textFieldTextDidChange();
                                 }
                             });
    }
    if (auto table = tableView()) {
        // The identifier registered here must be the one that tableViewCellForRowAtIndexPath
        // dequeues with, or no account row can be made.
        table->registerCellLayout(CustomImageItemCell::kClassName, kAccountCellIdentifier);
        table->setSeparatorInset({0, kSeparatorInset, 0, kSeparatorInset});
        table->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
        table->setDataSource(self<CategoryViewController>());
        table->setDelegate(self<CategoryViewController>());
    }
    configureNavigationItem();
}

void CategoryViewController::configureNavigationItem() {
    cancelButton_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
    cancelButton_->setAccessibilityIdentifier("categoryEditor.cancel");
    cancelButton_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
    navigationItem()->setLeftBarButtonItem(cancelButton_);
    saveButton_ = ui::BarButtonItem::itemWithTitle(localizedText("SaveButtonTitle"),
                                                   ui::BarButtonItemStyle::Done);
    saveButton_->setAccessibilityIdentifier("categoryEditor.save");
    saveButton_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { saveButtonClicked(); }));
    navigationItem()->setRightBarButtonItem(saveButton_);
    // Everything below concerns only the title view. With the flag off, the text set through
    // setTitle in reloadData is the only title this screen provides.
    if (!showTransactionTypePicker_) {
        return;
    }
    // The type is shown, not changed.
    if (const auto& make = TransactionTypeSelectorFactory::get()) {
        titleView_ = make(transactionType_, nullptr);
    }
    // Covers both a factory that was never registered and one that returned nothing: a plain
    // button then carries the type's name, or an empty title when there is no type.
    if (!titleView_) {
        auto label = ui::create<ui::Button>();
        label->setTitle(transactionType_ ? transactionType_->name() : std::string(),
                        ui::ControlStates::Normal);
        titleView_ = label;
    }
    titleView_->setTintColor(tintColor());
    titleView_->setAccessibilityIdentifier("categoryEditor.type");
    // Not every title view has to be a control, so the enabled state is set only where there is
    // one. Turning off user interaction below covers the other kinds.
    if (auto control = std::dynamic_pointer_cast<ui::Control>(titleView_)) {
        control->setEnabled(false);
    }
    titleView_->setUserInteractionEnabled(false);
    titleView_->sizeToFit();
    navigationItem()->setTitleView(titleView_);
}

// MARK: - shown values

void CategoryViewController::reloadData() {
    // With no category the screen keeps whatever it shows, and saveChanges refuses to save for the
    // same reason.
    if (!item_) {
        return;
    }
    if (auto field = nameTextField()) {
        field->setText(item_->name());
    }
    // The clear button and, at the end, Save are refreshed explicitly, so that they match the
    // loaded name without waiting for the user to type.
    updateClearButtonMode();
    // The fallback picture depends on the flow type of item_, so the item must already be in place
    // when this is called.
    setImageName(item_->imageName());
    auto table = tableView();
    if (item_->hasSubcategoriesStrong()) {
        // A group's default account is its subcategories' business.
        defaultCashFlow_.reset();
        if (table) {
            table->setHidden(true);
        }
    } else {
        auto account = item_->defaultCashFlow();
        // A stored account already marked deleted is shown as no account. The item itself is not
        // touched here, and the difference reaches it only when the user saves.
        defaultCashFlow_ = account && !account->isDeleted() ? account : nullptr;
        if (table) {
            table->setHidden(false);
        }
    }
    if (table) {
        table->reloadData();
    }
    setTitle(localizedText("CategoryTypeName"));
    updateSaveButton();
}

void CategoryViewController::setImageName(const std::string& name) {
    // The name is recorded before any early return, so the choice is saved even if the image view
    // is missing. Nothing is written to the item until saveChanges.
    imageName_ = name;
    auto view = imageView();
    auto background = imageViewBackgroundView();
    if (auto width = imageViewWidthLayoutConstraint()) {
        double side = kBuiltInIconSide;
        // A built-in icon is a small symbol inside the circle, while a user's picture fills it.
        // The width is taken from the background's real bounds, or 60 before layout.
        if (!isBuiltInIconName(name)) {
            side = background && background->bounds().width() > 0 ? background->bounds().width()
                                                                  : kIconBackgroundSide;
        }
        width->setConstant(side);
    }
    // The new width has to be laid out at once, because the size of the round picture below is
    // read from the image view's bounds. Without this pass it would be cut to the size of the
    // previous icon.
    if (background) {
        background->setNeedsLayout();
        background->layoutIfNeeded();
    }
    if (!view) {
        return;
    }
    cg::ImagePtr picture;
    if (auto provider = ModelEnvironment::openDatabaseProvider(); provider && !name.empty()) {
        if (const auto data = provider->getImageByName(name)) {
            picture = cg::Image::imageWithData(*data);
        }
    }
    // Built-in icons are drawn as templates and so follow the tint colour. A picture under a
    // longer name is cut to a circle instead, as large as the image view.
    if (picture && isBuiltInIconName(name)) {
        picture = picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    } else if (picture) {
        const double side =
            view->bounds().height() > 0 ? view->bounds().height() : kIconBackgroundSide;
        picture = UIImageExtensions::circularImageWithRect(picture, {0, 0, side, side}, false);
    } else {
        // Reached when the name is empty, the provider has no data for it or the data does not
        // decode. Income gets its own default picture, and everything else, including a missing
        // item, gets the outgoing one.
        const bool income = item_ && item_->flowType() == Categories::kIncome;
        picture = income ? UIImageOrvane::defaultCategoryImageIn()
                         : UIImageOrvane::defaultCategoryImageOut();
        // The default pictures use the small size. An empty name is not a built-in one, so the
        // width was first set to the full circle, for example 60, and has to be put back here.
        if (auto width = imageViewWidthLayoutConstraint()) {
            width->setConstant(kBuiltInIconSide);
        }
    }
    view->setImage(picture);
}

void CategoryViewController::updateClearButtonMode() {
    auto field = nameTextField();
    if (!field) {
        return;
    }
    // An empty field has nothing to clear, so the button is hidden there even during editing.
    field->setRightViewMode(field->text().empty() ? ui::TextFieldViewMode::Never
                                                  : ui::TextFieldViewMode::WhileEditing);
}

void CategoryViewController::updateSaveButton() {
    auto field = nameTextField();
    if (saveButton_) {
        // This looks at the untrimmed text, so a name made only of blanks enables Save. It is
        // saveChanges that trims it, finds it empty and shows the alert.
        saveButton_->setEnabled(field && !field->text().empty());
    }
}

void CategoryViewController::resignNameField() {
    if (auto field = nameTextField()) {
        field->resignFirstResponder();
    }
}

// MARK: - icon and account

void CategoryViewController::imageButtonClicked() {
    resignNameField();
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The icon screen reports the chosen name through the picker action, which updates only
    // imageName_ and the shown picture. Without a navigation controller there is nowhere to push
    // it, so the tap just ends editing.
    auto icons = ui::create<IconManagerViewController>();
    icons->setPresentViewController(self<ui::ViewController>());
    icons->setDelegate(self<CategoryViewController>());
    icons->setPickerAction(
        connections_.guarded([this](const std::string& name) { setImageName(name); }));
    navigation->pushViewController(icons, true);
}

void CategoryViewController::chooseAccount() {
    resignNameField();
    auto navigation = navigationController();
    // The account picker is created through the registry by its identifier, so this screen depends
    // only on the AccountPicking interface. If nothing is registered under it, the tap does
    // nothing further.
    if (!navigation || !ControllerRegistry::contains(AccountPicking::kControllerID)) {
        return;
    }
    auto picker = ControllerRegistry::instantiate(AccountPicking::kControllerID);
    // picker and picking are the same object seen through two types: one is pushed, the other is
    // configured. A controller that does not implement the interface is not shown.
    auto picking = std::dynamic_pointer_cast<AccountPicking>(picker);
    if (!picking) {
        return;
    }
    picking->setSelectType(0);
    // A null account is ignored, so the picker can replace the choice but not remove it. Removal
    // goes through accountClearButtonClick.
    picking->setSelectBalanceHandler(
        connections_.guarded([this](const std::shared_ptr<Balance>& account) {
            if (!account) {
                return;
            }
            defaultCashFlow_ = account;
            if (auto table = tableView()) {
                table->reloadData();
            }
        }));
    navigation->pushViewController(picker, true);
}

void CategoryViewController::accountClearButtonClick() {
    defaultCashFlow_.reset();
    auto table = tableView();
    // The choice is cleared in any case, but the row is reloaded only if it exists, since
    // reloading a missing index path is an error for a table.
    if (!table || table->numberOfRowsInSection(0) == 0) {
        return;
    }
    table->beginUpdates();
    table->reloadRowsAtIndexPaths({{0, 0}}, ui::TableViewRowAnimation::Automatic);
    table->endUpdates();
}

// MARK: - name field

void CategoryViewController::textFieldTextDidChange() {
    updateClearButtonMode();
    updateSaveButton();
}

bool CategoryViewController::textFieldShouldClear(ui::TextField& field) {
    if (!field.isFirstResponder()) {
        field.becomeFirstResponder();
    }
    // Returning true lets the field go on and clear its text.
    return true;
}

bool CategoryViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void CategoryViewController::nameTextFieldClearButtonClick() {
    auto field = nameTextField();
    if (field) {
        // The button and Save states are set directly here, so clearing does not depend on the
        // text change notification arriving. They match what textFieldTextDidChange would set for
        // an empty text.
        field->setText({});
        field->setRightViewMode(ui::TextFieldViewMode::Never);
    }
    if (saveButton_) {
        saveButton_->setEnabled(false);
    }
}

// Gives the keyboard back to the name field whichever controller was dismissed. This is separate
// from viewDidAppear, which focuses the field only once.
void CategoryViewController::viewControllerDidDismiss(ViewController&) {
    if (auto field = nameTextField()) {
        field->becomeFirstResponder();
    }
}

// MARK: - saving and closing

bool CategoryViewController::saveChanges() {
    // The result tells the caller whether the screen may close: true when nothing differed or the
    // logic accepted the category, false when it has to stay open.
    resignNameField();
    auto field = nameTextField();
    const std::string typed = field ? field->text() : std::string();
    const std::string name = trimmed(typed);
    // The trimmed name is written back so that the field shows exactly what is going to be stored:
    // " Food " becomes "Food".
    if (field && name != typed) {
        field->setText(name);
    }
    if (name.empty()) {
        UIViewControllerOVAlertModel::presentAlert(
            *this,
            OVAlertModel::infoAlertWithTitle(std::nullopt, localizedText("ErrorEmptyGuideItem")));
        // Focus returns to the field so that the user can type a name straight after the alert.
        if (field) {
            field->becomeFirstResponder();
        }
        return false;
    }
    if (!item_) {
        return false;
    }
    bool changed = false;
    if (item_->name() != name) {
        item_->setName(name);
        changed = true;
    }
    // For a category with subcategories defaultCashFlow_ was emptied on loading, so writing it
    // here would erase whatever account is stored. This check has to agree with the one in
    // reloadData.
    if (!item_->hasSubcategoriesStrong()) {
        // No stored account never equals a chosen one, nor an absent one.
        const auto stored = item_->defaultCashFlow();
        if (!stored || !defaultCashFlow_ || !stored->isEqual(*defaultCashFlow_)) {
            item_->setDefaultCashFlow(defaultCashFlow_);
            changed = true;
        }
    }
    // A category without an icon name counts as changed, as the name comparison says.
    if (item_->imageName().empty() || item_->imageName() != imageName_) {
        item_->setImageName(imageName_);
        changed = true;
    }
    // This shortcut needs an unchanged name, a stored icon name equal to the current one and,
    // without subcategories, a stored account equal to the chosen one. An untouched category that
    // has no default account therefore still goes on to the logic.
    if (!changed) {
        return true;
    }
    auto provider = ModelEnvironment::openDatabaseProvider();
    auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    if (!logic) {
        return false;
    }
    // The flag, not the state of the item, decides between updating an existing category and
    // adding a new one, so it has to match the item the screen was given.
    const fnd::Status status = isEditingItem_ ? logic->editObject(item_) : logic->addObject(item_);
    // A failed store shows the logic's own message and returns false, which keeps the screen open.
    if (!status) {
        UIViewControllerOVAlertModel::presentAlert(
            *this, OVAlertModel::infoAlertWithTitle(localizedText("ErrorDialogTitle"),
                                                    status.error().localizedDescription()));
        return false;
    }
    return true;
}

void CategoryViewController::saveButtonClicked() {
    if (saveChanges()) {
        close(true);
    }
}

void CategoryViewController::cancelButtonClicked() {
    close(false);
}

// In a popover a completed edit sends the user action along with the dismissal, and a cancelled
// one just dismisses. In a navigation stack both pop the screen, with the negated flag telling the
// two apart.
void CategoryViewController::close(bool completed) {
    if (UIViewControllerOrvane::showOnPopover(*this)) {
        if (completed) {
            dismissWithSendUserAction(kUserActionType);
        } else {
            dismissAnimated(true);
        }
        return;
    }
    if (auto navigation = navigationController()) {
        UINavigationControllerOrvane::popViewControllerHandlingUserAction(
            *navigation, true, kUserActionType, !completed);
    }
}

// MARK: - flights

CategoryViewController::TransitionData CategoryViewController::transitionData() {
    // The result maps "image" and "title" to copies of the icon and the name, so whoever animates
    // them does not move the real views. A missing view leaves out its key.
    TransitionData data;
    auto win = view() ? view()->window() : nullptr;
    if (auto icon = imageView()) {
        auto copy = ui::create<ui::ImageView>(icon->image());
        UIImageViewCopy::copyMainPropertyFrom(*copy, *icon);
        // The copy needs window coordinates to be placed outside this screen's own view tree.
        // Without a window only the frame within its parent is available.
        copy->setFrame(win ? icon->convertRectToView(icon->bounds(), win.get()) : icon->frame());
        data["image"] = copy;
    }
    if (auto field = nameTextField()) {
        // The name field is copied as a plain label, so its text, font and colour are carried over
        // one by one.
        auto copy = ui::create<ui::Label>();
        UIViewCopy::copyMainPropertyFrom(*copy, *field);
        copy->setText(field->text());
        copy->setFont(field->font());
        copy->setTextColor(field->textColor());
        fnd::Rect frame =
            win ? field->convertRectToView(field->bounds(), win.get()) : field->frame();
        frame.origin.y -= 1;
        copy->setFrame(frame);
        data["title"] = copy;
    }
    return data;
}

// The editor shows a single category, so the one asked for makes no difference to the result.
CategoryViewController::TransitionData CategoryViewController::transitionDataForCategory(
    const std::shared_ptr<Categories>&) {
    return transitionData();
}

// Counterpart of hideTransitionObject. Both touch only the alpha of the same two views that
// transitionData copies, so a view added to one of the three belongs in the others too.
void CategoryViewController::showTransitionObject() {
    if (auto field = nameTextField()) {
        field->setAlpha(1);
    }
    if (auto icon = imageView()) {
        icon->setAlpha(1);
    }
}

void CategoryViewController::hideTransitionObject() {
    if (auto field = nameTextField()) {
        field->setAlpha(0);
    }
    if (auto icon = imageView()) {
        icon->setAlpha(0);
    }
}

// MARK: - theme

void CategoryViewController::applyTheme() {
    ViewController::applyTheme();
    // Repeats the colours set in viewDidLoad and configureCategoryViewController, since those run
    // only once. A themed view added there needs its colour refreshed here as well.
    const auto tint = UIColorOrvane::tintColor();
    if (auto field = nameTextField()) {
        field->setTextColor(tint.value_or(cg::Color::black()));
        field->setTintColor(tint);
    }
    if (auto icon = imageView()) {
        icon->setTintColor(tint);
    }
    for (const auto& background : {imageViewBackgroundView(), nameTextFiledBackgroundView()}) {
        if (background) {
            background->setFillColor(UIColorOrvane::budgetFillColor());
        }
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
}

// MARK: - table

int64_t CategoryViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int64_t CategoryViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    // The number of rows comes from tableViewItems_, while the row's content comes from
    // defaultCashFlow_.
    return static_cast<int64_t>(tableViewItems_.size());
}

ui::TableViewCellPtr CategoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kAccountCellIdentifier, path);
    auto row = std::dynamic_pointer_cast<CustomImageItemCell>(cell);
    // A cell of another type is returned as it is, since the table needs a cell in any case.
    if (!row) {
        return cell;
    }
    row->setSeparatorInset({});
    row->setPlaceholderString(localizedText("CashFlowCellName"));
    row->setSelectType(0);
    // An empty item stands for no account. The cast to the base type is needed because the item
    // holds guide objects, not accounts as such.
    row->setItem(defaultCashFlow_
                     ? ItemCell::Item(std::static_pointer_cast<BaseGuideObject>(defaultCashFlow_))
                     : ItemCell::Item());
    row->setItemClearButtonHandler(connections_.guarded([this] { accountClearButtonClick(); }));
    row->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    row->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The separators are added to the cell itself and the method runs again on each reload, so the
    // flag keeps them from being added a second time.
    if (!separatorsAdded_) {
        separatorsAdded_ = true;
        UITableViewCellExtensions::addTopSeparatorWithInsets(*row, {});
        UITableViewCellExtensions::addBottomSeparatorWithInsets(*row, table.separatorInset());
    }
    return cell;
}

void CategoryViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& path) {
    // The selection is dropped at once, so the row is not still selected when the user comes back
    // from the picker.
    table.deselectRowAtIndexPath(path, true);
    chooseAccount();
}

}  // namespace orv
