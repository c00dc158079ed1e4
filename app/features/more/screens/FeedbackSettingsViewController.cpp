/*
 * Builds a two-section form of fixed cells with a button in the table's footer, and passes what
 * the user does on to two helpers. Each edit goes through fieldChanged() to checkAndSaveName(),
 * which stores acceptable values in FeedbackSupportManager and sets the state of the Proceed
 * button. The footer button goes to the diagnostic data manager, which calls back into this screen
 * as its delegate to present the choice sheet and the mail composer. loadContent() has to run
 * before relabel(), because relabel() uses the send button without a null check. needClose_ links
 * a Proceed tap on a phone with the next viewWillAppear().
 */
#include "app/features/more/screens/FeedbackSettingsViewController.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {
namespace {

std::string feedbackText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// Blanks and tabs off both ends (line breaks stay).
std::string trimmedBlanks(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Read again on each call, so relabel() picks up the tint in force at that moment. The standard
// button tint stands in when no tint colour is set.
cg::Color tint() {
    return UIColorOrvane::tintColor().value_or(UIColorOrvane::standartButtonTintColor());
}

// The platform's keyboard and capitalisation values.
constexpr int64_t kKeyboardEmailAddress = 7;
constexpr int64_t kCapitalizeNone = 0;
constexpr int64_t kCapitalizeWords = 1;
constexpr int32_t kNeutralButtonStyle = 2;
constexpr double kDisabledAlpha = 0.5;

}  // namespace

FeedbackSettingsViewController::FeedbackSettingsViewController() = default;

FeedbackSettingsViewController::~FeedbackSettingsViewController() = default;

double FeedbackSettingsViewController::defaultRowHeight() {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::shared_ptr<FeedbackSendDiagnosticDataViewManager>
FeedbackSettingsViewController::sendDiagnosticDataViewManager() {
    // Created here and not in the constructor, because shared_from_this() works only once a shared
    // pointer owns the screen. The instance is kept, so later taps reuse the same manager.
    if (!sendManager_) {
        sendManager_ = FeedbackSendDiagnosticDataViewManager::create(
            FeedbackSendDiagnosticDataType::Support,
            std::dynamic_pointer_cast<FeedbackSettingsViewController>(shared_from_this()));
    }
    return sendManager_;
}

void FeedbackSettingsViewController::loadContent() {
    tableView_ = ui::create<ui::TableView>(view()->bounds());
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setAccessibilityIdentifier("feedback.table");
    tableView_->setBackgroundColor(cg::Color::clear());
    auto self = std::dynamic_pointer_cast<FeedbackSettingsViewController>(shared_from_this());
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    view()->addSubview(tableView_);

    // Only the title cell has a fallback when the layout yields none. The name, e-mail and Proceed
    // cells may stay null, which is why the code that uses them checks first.
    titleCell_ = ui::Layouts::firstOfClass<TitleTextCell>(TitleTextCell::kClassName);
    if (!titleCell_) {
        titleCell_ = ui::create<TitleTextCell>();
    }
    nameCell_ = ui::Layouts::firstOfClass<TextFieldCell>(TextFieldCell::kClassName);
    emailCell_ = ui::Layouts::firstOfClass<TextFieldCell>(TextFieldCell::kClassName);
    nextCell_ = ui::Layouts::firstOfClass<ButtonCell>(ButtonCell::kClassName);
    auto& support = *FeedbackSupportManager::sharedInstance();
    // Both tuples must have exactly the same type for the braced list to compile, hence int64_t(0)
    // for the plain keyboard and not a bare 0, which would be an int.
    for (const auto& [cell, id, text, keyboard, capitalization] :
         {std::tuple{nameCell_, "feedback.name", support.getSavedUserName(), int64_t(0),
                     kCapitalizeWords},
          std::tuple{emailCell_, "feedback.email", support.getSavedUserEmail(),
                     kKeyboardEmailAddress, kCapitalizeNone}}) {
        if (!cell) {
            continue;
        }
        cell->setCellTintColor(tint());
        if (auto field = cell->textField()) {
            field->setAccessibilityIdentifier(id);
            // A value that was never stored shows as an empty field.
            field->setText(text.value_or(""));
            field->setKeyboardType(keyboard);
            field->setAutocapitalizationType(capitalization);
            // One edit can raise several of these events. That does no harm, as fieldChanged()
            // works from the current texts and gives the same result when repeated. The handlers
            // capture a plain this, so the cells the screen owns do not own the screen in return.
            field->addAction(ui::ControlEvent::EditingChanged | ui::ControlEvent::EditingDidEnd |
                                 ui::ControlEvent::EditingDidEndOnExit,
                             [this] { fieldChanged(); });
        }
        cell->setEndEditingHandler([this] { fieldChanged(); });
        // The returned string is ignored, because the check needs both fields and reads them
        // itself.
        cell->setReturnStringHandler([this](const std::string&) { fieldChanged(); });
    }
    if (nextCell_) {
        nextCell_->setStyle(kNeutralButtonStyle);
        if (auto button = nextCell_->button()) {
            button->setAccessibilityIdentifier("feedback.proceed");
        }
        nextCell_->setButtonTap([this] { nextButtonClick(); });
    }

    // Footer and button get no frames here; viewDidLayoutSubviews() sets them once the size of the
    // view is known.
    footerView_ = ui::create<ui::View>();
    footerView_->setBackgroundColor(cg::Color::clear());
    sendButton_ = ui::create<ui::Button>();
    sendButton_->setAccessibilityIdentifier("feedback.send");
    sendButton_->titleLabel()->setFont(UIFontOrvane::titleCellFont());
    sendButton_->titleLabel()->setTextAlignment(fnd::TextAlignment::Center);
    sendButton_->addAction(ui::ControlEvent::TouchUpInside, [this] { sendDiagnisticData(); });
    footerView_->addSubview(sendButton_);
}

// Sets every text and tint that depends on language or theme, and can be run again on the same
// cells. The reload at the end makes the table ask for its cells again after the changes.
void FeedbackSettingsViewController::relabel() {
    navigationItem()->setTitle(feedbackText("UserVoiceButtonTitle"));
    if (titleCell_ && titleCell_->titleLabel()) {
        titleCell_->titleLabel()->setText(feedbackText("IntroduceYourselfTitle"));
        titleCell_->titleLabel()->setTextAlignment(fnd::TextAlignment::Center);
        titleCell_->titleLabel()->setFont(UIFontOrvane::titleCellFont());
        titleCell_->titleLabel()->setTextColor(tint());
    }
    if (nameCell_) {
        nameCell_->setPlaceholder(feedbackText("UserNameTitle"));
    }
    if (emailCell_) {
        emailCell_->setPlaceholder(feedbackText("EmailButtonClick"));
    }
    if (nextCell_ && nextCell_->button()) {
        nextCell_->button()->setTitle(feedbackText("ProceedButtonTitle"),
                                      ui::ControlStates::Normal);
    }
    sendButton_->setTitle(feedbackText("SendDiagnosticDataButtonTitle") + "...",
                          ui::ControlStates::Normal);
    sendButton_->setTitleColor(tint(), ui::ControlStates::Normal);
    // Only the size is settled here; the position follows in viewDidLayoutSubviews().
    sendButton_->sizeToFit();
    if (tableView_) {
        tableView_->reloadData();
    }
}

void FeedbackSettingsViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    // Gives Proceed its first state from the texts loaded from storage, before anything is typed.
    // Without it a form opened with nothing stored would not have its button disabled by this
    // class until the first edit.
    checkAndSaveName(fieldText(nameCell_), fieldText(emailCell_));
}

void FeedbackSettingsViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // needClose_ is false on the first appearance, so the screen stays. After Proceed on a phone
    // it is true, and the screen pops itself the next time it is about to appear. The flag is
    // cleared first, so one tap leads to one pop.
    if (!fnd::Device::isPad() && needClose_) {
        needClose_ = false;
        if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(false);
        }
    }
}

// The footer fills what the rows leave of the view, so the send button sits low.
void FeedbackSettingsViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (!tableView_) {
        return;
    }
    const double row = defaultRowHeight();
    double bottomInset = 0;
    if (auto application = ui::Application::sharedApplication()) {
        bottomInset = application->keyWindowBottomSafeAreaInset();
    }
    // Four rows are the three of the first section and the one of the second. With a view height
    // of 812, a row height of 44 and an inset of 34 this leaves 812 - 176 - 17.6 - 20 - 34 =
    // 564.4. The result can be negative in a low view, so it is clamped where it is used.
    const double height = view()->bounds().size.height - 4 * row - kSecondHeaderFactor * row -
                          kFirstHeaderHeight - bottomInset;
    // The footer is taken off, resized and set again, so the table receives it at its new size
    // instead of having it change in place.
    tableView_->setTableFooterView(nullptr);
    footerView_->setFrame({0, 0, tableView_->bounds().size.width, std::max(0.0, height)});
    const fnd::Size button = sendButton_->sizeThatFits({footerView_->frame().size.width, row});
    // Centred across the footer, with its lower edge 16 above the bottom: a footer of 564.4 and a
    // button 30 high give y = 518.4. In a footer too low for that, the button starts at the top
    // edge instead of above it.
    sendButton_->setFrame({(footerView_->frame().size.width - button.width) / 2,
                           std::max(0.0, height - button.height - 16), button.width,
                           button.height});
    tableView_->setTableFooterView(footerView_);
}

// A missing cell or field reads as an empty text, which checkAndSaveName() treats as unacceptable,
// so it never overwrites a stored value.
std::string FeedbackSettingsViewController::fieldText(
    const std::shared_ptr<TextFieldCell>& cell) const {
    auto field = cell ? cell->textField() : nullptr;
    return field ? field->text() : std::string();
}

// Reads both fields whichever one changed, since the state of Proceed depends on the two together.
void FeedbackSettingsViewController::fieldChanged() {
    checkAndSaveName(fieldText(nameCell_), fieldText(emailCell_));
}

// The two values are judged and stored separately, so a good name is kept even while the address
// is still incomplete. Proceed follows the texts passed in and not the stored ones: an emptied
// name field disables it although the earlier name remains stored.
void FeedbackSettingsViewController::checkAndSaveName(const std::string& name,
                                                      const std::string& email) {
    auto& support = *FeedbackSupportManager::sharedInstance();
    const std::string trimmedName = trimmedBlanks(name);
    if (!trimmedName.empty()) {
        support.saveUserName(trimmedName);
    }
    const std::string trimmedEmail = trimmedBlanks(email);
    const bool validEmail = OVStringUtils::isValidEmail(trimmedEmail);
    if (validEmail) {
        support.saveUserEmail(trimmedEmail);
    }
    const bool enabled = !trimmedName.empty() && validEmail;
    if (auto button = nextCell_ ? nextCell_->button() : nullptr) {
        button->setEnabled(enabled);
        button->setAlpha(enabled ? 1 : kDisabledAlpha);
    }
}

void FeedbackSettingsViewController::sendDiagnisticData() {
    OV_LOG_INFO(MoreHooks::iCloudTechnicalLine());
    sendDiagnosticDataViewManager()->sendDiagnosticDataClick();
}

// Leaves in one of three ways. A phone opens the help centre over this screen and marks it to
// close later. A pad with something beneath it on the stack opens the help centre and pops this
// screen. Otherwise the pad dismisses the screen first and opens the help centre when that has
// finished.
void FeedbackSettingsViewController::nextButtonClick() {
    auto support = FeedbackSupportManager::sharedInstance();
    auto self = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (!fnd::Device::isPad()) {
        // Set before the help centre opens, so it already holds whenever this screen next appears.
        needClose_ = true;
        support->openHelpCenterFrom(self, isSyncIssue_);
        return;
    }
    auto navigation = navigationController();
    if (navigation && navigation->viewControllers().size() > 1) {
        support->openHelpCenterFrom(self, isSyncIssue_);
        navigation->popViewControllerAnimated(true);
        return;
    }
    // The completion runs after the screen is dismissed, so it takes copies of the flag and the
    // manager pointer and does not touch this. For the same reason it passes no presenting
    // controller.
    const bool syncIssue = isSyncIssue_;
    dismissViewControllerAnimated(true, [support, syncIssue] {
        support->openHelpCenterFrom(nullptr, syncIssue);
    });
}

void FeedbackSettingsViewController::closeButtonClick() {
    dismiss();
}

int64_t FeedbackSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                       int64_t section) {
    return section == 0 ? 3 : 1;
}

// Hands out the cells made in loadContent() instead of dequeued ones, so typed text outlives a
// reload. The row numbers must agree with the counts of 3 and 1 above.
ui::TableViewCellPtr FeedbackSettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    if (path.section == 1) {
        return nextCell_;
    }
    switch (path.row) {
        case 0:
            return titleCell_;
        case 1:
            return nameCell_;
        default:
            return emailCell_;
    }
}

std::optional<double> FeedbackSettingsViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    if (path.section == 0 && path.row == 0) {
        return kTitleRowHeight;
    }
    return defaultRowHeight();
}

// viewDidLayoutSubviews() subtracts these same header heights to size the footer, so a change here
// has to be made there too.
std::optional<double> FeedbackSettingsViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    return section == 0 ? kFirstHeaderHeight : kSecondHeaderFactor * defaultRowHeight();
}

// The clear view only fills the gap between the sections.
std::shared_ptr<ui::View> FeedbackSettingsViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int64_t) {
    auto header = ui::create<ui::View>();
    header->setBackgroundColor(cg::Color::clear());
    return header;
}

void FeedbackSettingsViewController::presentAlertController(
    const std::shared_ptr<ui::AlertController>& sheet) {
    // The popover is set up before it is presented. It points at a 1 by 1 spot in the middle of
    // the send button's top edge, x = 100 for a button 200 wide, and its arrow points down, so it
    // opens above the button that sits low on the screen.
    if (fnd::Device::isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(sendButton_);
            const fnd::Rect bounds = sendButton_->bounds();
            popover->setSourceRect({bounds.size.width / 2, 0, 1, 1});
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void FeedbackSettingsViewController::presentMailViewController(
    const std::shared_ptr<ui::MailComposeViewController>& composer) {
    presentViewController(composer, true, nullptr);
}

void FeedbackSettingsViewController::dismissMailController(
    const std::shared_ptr<ui::MailComposeViewController>& composer) {
    composer->dismissViewControllerAnimated(true, nullptr);
}

}  // namespace orv
