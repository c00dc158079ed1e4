/*
 * Builds the account editing screen as one table section whose rows are made once, kept in rows_
 * in display order and handed to the table as they are. Input goes to the view model: the fields'
 * texts, Save, back, Delete, the picked picture and the taps on rows. State comes back through
 * updateVerificationStatus, run when the model asks, on appearing and on relabelling, while
 * colours are set by restyleRows after layouts and changes of theme. The model has to be set
 * before the rows are built, since they take their texts and their selection from it then.
 */
#include "app/features/account/profile/OVCEditProfileViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/UserImageTableViewCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/photos/PhotoManager.h"
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

// The cell factory's button row.
constexpr int64_t kButtonCellKind = 5;
// The button cell's delete style.
constexpr int32_t kDeleteStyle = 0;

}  // namespace

// Registers the view tree under the class name and a maker of the screen under the resource and
// class name joined by a slash, the key the controller registry is asked for. The screen refers to
// its table weakly, so it is the root view that keeps the table alive. The 375 by 667 frames are
// only a start: viewDidLayoutSubviews fits the table to the real bounds.
void OVCEditProfileViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCEditProfileViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Grouped);
        table->setAccessibilityIdentifier("editProfile.list");
        root->addSubview(table);
        if (owner) owner->tableView = table;
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCEditProfileViewController>(); });
}

void OVCEditProfileViewController::loadContent() {
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); }));
    back->setAccessibilityIdentifier("editProfile.back");
    navigationItem()->setLeftBarButtonItem(back);
    saveItem_ = ui::BarButtonItem::itemWithTitle(localizedText("SaveButtonTitle"), ui::BarButtonItemStyle::Plain);
    saveItem_->setAccessibilityIdentifier("editProfile.save");
    // Hands over no texts: the name and the e-mail have reached the model earlier, through the
    // return handlers of their rows.
    saveItem_->setAction(connections().guarded([this](ui::BarButtonItem&) {
        if (viewModel_) viewModel_->saveChanges();
    }));
    navigationItem()->setRightBarButtonItem(saveItem_);
    photoManager_ = std::make_shared<PhotoManager>();
    // Without a table no rows are made, and the later methods cope with that because they check
    // each cell before use.
    if (auto table = tableView.lock()) buildRows(*table);
}

// Appends to rows_ in the order shown on screen, so it must run once per screen; a second run
// would double the rows. A cell that can't be had is left out and the rows after it move up, which
// is why other methods know a row by its cell and not by its index. Texts that depend on the
// language are left to relabel.
void OVCEditProfileViewController::buildRows(ui::TableView& table) {
    table.setBackgroundColor(cg::Color::clear());
    OVReusableCell::registerCellWithTableView<UserImageTableViewCell>(table, "UserImageCell");
    OVReusableCell::registerCellWithTableView<TextFieldCell>(table, "TextFieldCell");
    OVReusableCell::registerCellWithTableView<TitleTextCell>(table, "TitleTextCell");
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());

    imageCell_ = std::dynamic_pointer_cast<UserImageTableViewCell>(table.dequeueReusableCellWithIdentifier("UserImageCell"));
    if (imageCell_) {
        imageCell_->setAccessibilityIdentifier("editProfile.avatar");
        imageCell_->hideLabel(false);
        UITableViewCellExtensions::addBottomSeparator(*imageCell_);
        rows_.push_back(imageCell_);
    }
    // Makes a text row and appends it. On failure it returns the empty cell pointer itself, not
    // nullptr, so that both returns give the lambda the same type.
    const auto textCell = [&](const char* identifier) {
        auto cell = std::dynamic_pointer_cast<TextFieldCell>(table.dequeueReusableCellWithIdentifier("TextFieldCell"));
        if (!cell) return cell;
        cell->setCellTintColor(tint);
        cell->setUseCustomSelection(false);
        UITableViewCellExtensions::addBottomSeparator(*cell);
        if (auto field = cell->textField()) {
            field->setAccessibilityIdentifier(identifier);
            field->setAutocorrectionType(1);
            field->setAutocapitalizationType(0);
        }
        rows_.push_back(cell);
        return cell;
    };
    nameCell_ = textCell("editProfile.name");
    if (nameCell_) {
        // The field is filled only here. Relabelling, theme changes and reappearing leave its text
        // alone, so they don't overwrite what the user has typed.
        if (auto field = nameCell_->textField()) field->setText(viewModel_ ? viewModel_->userName() : std::string());
        nameCell_->setReturnStringHandler(connections().guarded([this](const std::string& text) {
            if (viewModel_) viewModel_->setUserName(text);
        }));
    }
    emailCell_ = textCell("editProfile.email");
    if (emailCell_) {
        emailCell_->setLowercasedTextInput(true);
        if (auto field = emailCell_->textField()) field->setText(viewModel_ ? viewModel_->userEmail() : std::string());
        verifyEmailButton_ = ui::create<ui::Button>(fnd::Rect(0, 0, kVerifyButtonSide, kVerifyButtonSide));
        verifyEmailButton_->setAccessibilityIdentifier("editProfile.verifyEmail");
        // As a template the image gives only its shape and takes the button's tint, set below to
        // the theme's badge colour.
        if (auto image = cg::Image::imageNamed("attention"))
            verifyEmailButton_->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                                         ui::ControlStates::Normal);
        verifyEmailButton_->setTintColor(UIColorOrvane::badgeBackgroundColor());
        connections().onAction(*verifyEmailButton_, ui::ControlEvents{ui::ControlEvent::TouchUpInside}, [this] {
            if (viewModel_) viewModel_->verifyEmail();
        });
        // Whether the button shows is decided by updateVerificationStatus, from the model's
        // answer.
        emailCell_->setCustomButton(verifyEmailButton_);
        emailCell_->setReturnStringHandler(connections().guarded([this](const std::string& text) {
            if (!viewModel_) return;
            // The model gets the new address first, because the status update then asks it whether
            // that address needs verifying and whether it may be edited.
            viewModel_->setUserEmail(text);
            updateVerificationStatus();
        }));
    }
    // A user of the sign-in-with kind gets neither the password nor the two-factor row, so the
    // table has four rows instead of six and Delete is row 3 instead of 5. The choice is made
    // once, while building; without a model both rows are made.
    if (!viewModel_ || !viewModel_->isUseSignInWith()) {
        const auto titleCell = [&](const char* identifier) {
            // The factory returns a general cell for the kind asked for; if it isn't a title row
            // the cast gives null and the row is left out.
            auto cell = std::dynamic_pointer_cast<TitleTextCell>(TableViewCellsFactory::dequeueReusableCellForTableView(table, 2));
            if (!cell) return cell;
            cell->setAccessibilityIdentifier(identifier);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->setUseCustomSelection(true);
            UITableViewCellExtensions::addBottomSeparator(*cell);
            rows_.push_back(cell);
            return cell;
        };
        changePasswordCell_ = titleCell("editProfile.changePassword");
        mfaCell_ = titleCell("editProfile.mfa");
    }
    deleteUserButtonCell_ = std::dynamic_pointer_cast<ButtonCell>(TableViewCellsFactory::dequeueReusableCellForTableView(table, kButtonCellKind));
    if (deleteUserButtonCell_) {
        deleteUserButtonCell_->setStyle(kDeleteStyle);
        deleteUserButtonCell_->setBottomVerticallyAlignment(true);
        deleteUserButtonCell_->setButtonTap(connections().guarded([this] {
            if (viewModel_) viewModel_->deleteUser();
        }));
        if (auto button = deleteUserButtonCell_->button()) button->setAccessibilityIdentifier("editProfile.delete");
        rows_.push_back(deleteUserButtonCell_);
    }
    // The rows draw their own separators; Delete, the last row, has none under it.
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    if (deleteUserButtonCell_) UITableViewCellExtensions::removeBottomSeparator(*deleteUserButtonCell_);
    // Colours and picture are set once here, so that the rows are complete before the table first
    // asks for them.
    restyleRows();
    configureAvatar();
    const auto me = std::static_pointer_cast<OVCEditProfileViewController>(self<fnd::Object>());
    // Connected last, when rows_ is full: the table's questions about counts, heights and cells
    // are answered from it.
    table.setDataSource(me);
    table.setDelegate(me);
}

// Makes the screen the model's UI delegate, through which the model asks for status updates,
// alerts and the activity display. A model set after the view has loaded is not connected by this
// method.
void OVCEditProfileViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    if (viewModel_)
        viewModel_->setUiDelegate(std::dynamic_pointer_cast<OVCEditProfileViewModelUIDelegate>(self<fnd::Object>()));
}

// Sets the texts that depend on the language, and can run again at any time because it only
// replaces them. The rows are built without these titles and placeholders. It ends with the status
// update because the two-factor row's detail is a text too, supplied by the model.
void OVCEditProfileViewController::relabel() {
    setTitle(localizedText("TransactionOwnerUserTitle"));
    if (saveItem_) saveItem_->setTitle(localizedText("SaveButtonTitle"));
    if (imageCell_) imageCell_->setLabelText(localizedText("EditButtonTitle"));
    if (nameCell_) nameCell_->setPlaceholder(localizedText("UserNameTitle"));
    if (emailCell_) emailCell_->setPlaceholder(localizedText("EmailButtonClick"));
    if (changePasswordCell_ && changePasswordCell_->titleLabel())
        changePasswordCell_->titleLabel()->setText(localizedText("ChangePinCellTitle"));
    if (mfaCell_ && mfaCell_->titleLabel()) mfaCell_->titleLabel()->setText(localizedText("MFATitle"));
    if (deleteUserButtonCell_) deleteUserButtonCell_->setStyle(kDeleteStyle);
    updateVerificationStatus();
}

// Reads the state again on each appearance, since the verification, password or two-factor screens
// of the flow may have changed it while this one was covered. The reload comes after it, so the
// table shows the new values.
void OVCEditProfileViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    updateVerificationStatus();
    if (auto table = tableView.lock()) table->reloadData();
}

// The table has no other sizing here, so each layout stretches it over the whole view, for
// instance after a rotation or in a popover.
void OVCEditProfileViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (auto table = tableView.lock()) table->setFrame(view()->bounds());
    restyleRows();
}

// The rows' texts in the current theme: the titles, values and the fields' texts in its tint,
// the fields' captions in its secondary text colour. Set again after each layout: a row made after a change of theme
// starts in the colour its class had before.
void OVCEditProfileViewController::restyleRows() {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& cell : {nameCell_, emailCell_}) {
        if (!cell) continue;
        cell->setCellTintColor(tint);
        cell->setCaptionColor(UIColorOrvane::budgetLightTextColor());
    }
    for (const auto& cell : {changePasswordCell_, mfaCell_}) {
        if (!cell) continue;
        // The labels of a cell class take the class's colour as they join a window: it follows
        // the theme's tint too.
        UITableViewCellExtensions::setTextColor(*cell, tint);
        // The class colour set above reaches labels as they join a window; those already on screen
        // are coloured directly.
        if (auto title = cell->titleLabel()) title->setTextColor(tint);
        if (auto detail = cell->detailLabel()) detail->setTextColor(tint);
    }
}

// The order matters for the avatar: configureAvatar follows the cell's own theming, so the
// picture's tint it sets is the last one applied. The reload comes at the end, when the rows have
// their new colours.
void OVCEditProfileViewController::applyTheme() {
    BaseScreen::applyTheme();
    restyleRows();
    if (imageCell_) imageCell_->applyTheme();
    configureAvatar();
    if (auto table = tableView.lock()) table->reloadData();
}

// Doesn't pop the screen itself; leaving is up to the model and the flow behind it.
void OVCEditProfileViewController::backButtonClick() {
    if (viewModel_) viewModel_->backButtonDidPress();
}

// Brings the e-mail and two-factor rows in line with the model, and without a model leaves them as
// they are. A verified address locks its field. The warning button follows a separate answer of
// the model, so it is not simply the opposite of the verified state. Safe to repeat, as it only
// copies state into cells.
void OVCEditProfileViewController::updateVerificationStatus() {
    if (!viewModel_) return;
    if (emailCell_) {
        emailCell_->setIsAppearCustomButton(viewModel_->needsShowEmailVerification());
        emailCell_->setEditable(!viewModel_->isEmailVerified());
    }
    if (mfaCell_) mfaCell_->setDetailText(viewModel_->mfaStateTitle());
}

// Fills the avatar row from the model's current picture. Without a model the cell is still
// configured, with an empty cell model. The tint is set after that, on the image view the cell
// then has.
void OVCEditProfileViewController::configureAvatar() {
    if (!imageCell_) return;
    UserImageTableViewCellViewModel model;
    if (viewModel_) model.setAvatarImage(viewModel_->userImage());
    imageCell_->configureForCellViewModel(model);
    if (auto picture = imageCell_->userImageView.lock()) picture->setTintColor(UIColorOrvane::tintColor());
}

// Opens the picker and takes its answer later, in the callback. A cancelled pick or a missing
// image changes nothing, and the model is checked again because the answer arrives after this
// method has returned. The image goes to the model first, since configureAvatar reads the picture
// back from there.
void OVCEditProfileViewController::showImagePicker() {
    if (!photoManager_) return;
    const auto me = std::static_pointer_cast<ui::ViewController>(self<fnd::Object>());
    photoManager_->showImagePickerWithViewController(me, connections().guarded([this](bool picked, cg::ImagePtr image) {
        if (!picked || !image || !viewModel_) return;
        viewModel_->takePickedImage(image);
        configureAvatar();
    }));
}

// All rows are in section 0; any other section counts as empty.
int64_t OVCEditProfileViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return section == 0 ? static_cast<int64_t>(rows_.size()) : 0;
}

// Returns the kept cell itself instead of dequeuing one, so the texts and handlers in it survive a
// reload. An index past the end gets a blank cell, not null; a negative row becomes a huge number
// in the cast and ends there too.
ui::TableViewCellPtr OVCEditProfileViewController::tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    return row < rows_.size() ? rows_[row] : ui::create<ui::TableViewCell>();
}

// Finds the avatar row by its cell. Only cells that exist are put into rows_, so when the avatar
// cell is missing its null pointer matches no row and each row gets the default height.
std::optional<double> OVCEditProfileViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    if (row < rows_.size() && rows_[row] == imageCell_) return kAvatarRowHeight;
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> OVCEditProfileViewController::tableViewHeightForHeaderInSection(ui::TableView&, int64_t) {
    return kSectionHeaderHeight;
}

std::optional<double> OVCEditProfileViewController::tableViewHeightForFooterInSection(ui::TableView&, int64_t) {
    return kSectionHeaderHeight;
}

// Clears the selection before anything else, so the highlight goes even when the tap leads
// nowhere. Only the avatar, password and two-factor rows act on a tap; the fields and the buttons
// in the other rows have their own handlers.
void OVCEditProfileViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const auto row = static_cast<size_t>(indexPath.row);
    if (row >= rows_.size() || !viewModel_) return;
    // Compared by cell because positions vary: row 3 is the password row for an e-mail user but
    // Delete for a sign-in-with user.
    const auto& cell = rows_[row];
    if (cell == imageCell_) {
        showImagePicker();
    } else if (changePasswordCell_ && cell == changePasswordCell_) {
        viewModel_->changePassword();
    } else if (mfaCell_ && cell == mfaCell_) {
        viewModel_->mfaClick();
    }
}

// The model calls this when its verification or two-factor state has changed; the rows then read
// the new values from it.
void OVCEditProfileViewController::editProfileViewModelUpdateVerificationStatus() { updateVerificationStatus(); }

// This and the three methods below pass the model's general requests to the helper for view
// controllers, with this screen as the one to present on.
void OVCEditProfileViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVCEditProfileViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVCEditProfileViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCEditProfileViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
