/*
 * Runs the lock screen, where someone picks a profile and proves they may open it with a full
 * password, a short code or biometrics. The current profile decides which rows the table shows,
 * and choosing another one rebuilds them. Typed entries pass through validatePassword, which
 * consults the attempt limiter, while a biometric success skips that check and reaches login after
 * two delayed steps. From login on the path is shared: the profile becomes the last one if it
 * isn't yet, the application delegate opens it, and close dismisses the screen and runs the
 * delegate's follow-up calls. Callbacks hold the screen weakly, so it may go away while one is
 * pending.
 */
#include "app/shell/app/lock/AuthViewController.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/PasswordAttemptLimiter.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

using Form = UITableViewOVReusableCell;

constexpr double kPasswordViewHeight = 46;
constexpr double kWrongPasswordLabelHeight = 22;
constexpr double kSectionFooterHeight = 20;
constexpr double kTitleHeight = 30;

std::string authText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// After `delay`, `step` on the screen while it lives; without it the touches the biometric
// unlock stopped are let through again.
void authStepAfter(double delay, std::weak_ptr<AuthViewController> weakScreen,
                   void (AuthViewController::*step)()) {
    fnd::DispatchQueue::main().asyncAfter(delay, [weakScreen, step] {
        // The locked pointer holds the screen for the whole step, so it can't be destroyed halfway
        // through the member call.
        if (auto screen = weakScreen.lock()) {
            ((*screen).*step)();
        } else {
            ui::Application::sharedApplication()->endIgnoringInteractionEvents();
        }
    });
}

// Gives an empty title when the bundle has no name or the entry isn't a string, instead of
// dereferencing a missing one.
std::string bundleName() {
    const fnd::Value& name = fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName");
    return name.isString() ? *name.string() : std::string();
}

// Takes the cell from its layout and falls back to one built in code, so buildRows gets a cell
// either way. The 320 by 50 frame is a starting size; the row heights come from
// tableViewHeightForRowAtIndexPath.
template <typename Cell>
std::shared_ptr<Cell> authCellFromLayout() {
    auto cell = ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
    if (!cell) {
        cell = ui::create<Cell>();
    }
    cell->setFrame(fnd::Rect(0, 0, 320, 50));
    return cell;
}

}  // namespace

AuthViewController::AuthViewController() = default;

// The table and the code view exist only once the view has loaded, so both are checked: a screen
// that was created but never shown has nothing to detach.
AuthViewController::~AuthViewController() {
    if (tableView_) {
        Form::removeKeyboardObserver(*tableView_);
    }
    if (passwordView_) {
        passwordView_->setViewForKeyboard(nullptr);
    }
}

// Builds the screen in code and returns the navigation controller around it, not the screen
// itself. The wrapper matters later: the profile list on a phone and the profile editor are pushed
// onto it, and close dismisses it.
std::shared_ptr<ui::NavigationController> AuthViewController::instantiateFromStoryboard() {
    auto screen = ui::create<AuthViewController>();
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    return navigation;
}

// A provider set on this screen wins over the shared one. The result can still be null, and
// callers check for that.
std::shared_ptr<AccountDataProvider> AuthViewController::accountsProvider() const {
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

cg::Color AuthViewController::themeTint() const {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// MARK: building

void AuthViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const bool pad = ui::Environment::current().isPad();
    // On a tablet the navigation view starts clear, and viewDidAppear and applyTheme leave it so;
    // close gives it a solid colour just before the dismissal.
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, false);
        navigation->view()->setBackgroundColor(
            pad ? cg::Color::clear()
                : UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    errorNumber_ = 0;

    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setAccessibilityIdentifier("auth.title");
    titleLabel_->setText(bundleName());
    titleLabel_->setFont(fnd::Font::systemFontOfSize(18));
    titleLabel_->setTextColor(themeTint());
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    view()->addSubview(titleLabel_);

    logoView_ = ui::create<ui::View>();
    view()->addSubview(logoView_);

    // The panel behind the profile and password rows, whose texts are in the tint: the theme's
    // card colour keeps them legible (white in the light themes, dark where the tint is light).
    roundedView_ = ui::create<ui::View>();
    roundedView_->setBackgroundColor(UIColorOrvane::popoverColor());
    roundedView_->layer()->setCornerRadius(2);
    // The panel goes in before the table, so the rows draw on top of it and it shows through the
    // table's clear background. It is a sibling of the table, not part of it, and doesn't scroll
    // with the rows.
    view()->addSubview(roundedView_);

    tableView_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 300), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("auth.table");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    // The empty footer view adds two row heights of content below the last row, which leaves room
    // to scroll the rows up when the keyboard covers part of the table.
    tableView_->setTableFooterView(ui::create<ui::View>(fnd::Rect(0, 0, 320, 2 * kRowHeight)));
    auto screen = self<AuthViewController>();
    // From here the table may ask for rows before buildRows has run. cellArray_ is still empty
    // then, so it is told there are no sections.
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    Form::addKeyboardObserver(*tableView_);
    std::weak_ptr<ui::TableView> weakTable = tableView_;
    // Scrolls back to the top once the keyboard hides, since the table may have been moved up for
    // it. The table is held weakly because the handler is stored on that same table.
    Form::setHideKeyboardHandler(*tableView_, [weakTable] {
        if (auto table = weakTable.lock()) {
            table->scrollRectToVisible(fnd::Rect(0, 0, 1, 44), true);
        }
    });
    view()->addSubview(tableView_);

    // Without a provider both logic_ and profile_ stay unset, and the screen still works: it shows
    // the password layout with an empty profile name, and validatePassword ignores entries.
    if (auto accounts = accountsProvider()) {
        logic_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
        profile_ = std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount());
    }

    // Has to come before reloadCells, which uses the rows, the wrong-password label and the code
    // view made here. profile_ must already be set, because the profile row takes its name from
    // it.
    buildRows();
    // Short phones give up the logo area to make room for the rows: at a height of 480 infoHeight_
    // becomes 0, while at 568 it keeps its value.
    if (!pad && ui::Screen::mainScreen()->bounds().height() < 500) {
        infoHeight_ = 0;
    }
    reloadCells(true);

    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->localizeTexts();
        }
    });
    if (UIKitEnvironment::shared()->showOnSplitScreen()) {
        configureForSplitScreen();
    }
}

// Creates the rows of both layouts once and keeps them in members. reloadCells then just chooses
// which of them the table shows, so switching profiles builds no new cells and the handlers set
// here stay in place.
void AuthViewController::buildRows() {
    const cg::Color tint = themeTint();
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();

    accountCell_ = authCellFromLayout<TextFieldCell>();
    accountCell_->setAccessibilityIdentifier("auth.profile");
    accountCell_->setCellTintColor(tint);
    if (auto field = accountCell_->textField()) {
        field->setText(profile_ ? profile_->name() : std::string());
        field->setAutocapitalizationType(1);
        // The name field isn't for typing. With its interaction off, a tap goes to the row, whose
        // selection opens the profile list.
        field->setUserInteractionEnabled(false);
    }
    accountCell_->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    accountCell_->setUseCustomSelection(true);
    UITableViewCellExtensions::addCenterBottomSeparator(*accountCell_);

    passwordCell_ = authCellFromLayout<TextFieldCell>();
    passwordCell_->setCellTintColor(tint);
    passwordCell_->setSecure(true);
    UITableViewCellExtensions::addCenterBottomSeparator(*passwordCell_);
    if (auto field = passwordCell_->textField()) {
        field->setAccessibilityIdentifier("auth.password");
        field->setReturnKeyType(TextFieldCell::kReturnKeyDone);
    }
    passwordCell_->setBeginEditingHandler([] {});
    // The keyboard's Done key takes the same path as the login button, so both entries are checked
    // alike.
    passwordCell_->setDoneEditingHandler([weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->loginButtonClick();
        }
    });

    loginCell_ = authCellFromLayout<ButtonCell>();
    loginCell_->setStyle(2);
    if (auto button = loginCell_->button()) {
        button->setAccessibilityIdentifier("auth.login");
    }
    loginCell_->setButtonTap([weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->loginButtonClick();
        }
    });

    createProfileCell_ = authCellFromLayout<BaseTableCell>();
    createProfileCell_->setAccessibilityIdentifier("auth.newProfile");
    createProfileCell_->textLabel()->setTextAlignment(fnd::TextAlignment::Center);
    createProfileCell_->textLabel()->setTextColor(tint);
    createProfileCell_->textLabel()->setFont(UIFontOrvane::detailCellFont());

    simplePasswordViewCell_ = authCellFromLayout<BaseTableCell>();
    simplePasswordViewCell_->setFrame(fnd::Rect(0, 0, 320, kSimplePasswordRowHeight));
    simplePasswordViewCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto content = simplePasswordViewCell_->contentView();
    // Code view and label are laid out from the content width at this moment, less 15 on either
    // side: 320 gives 290. Their resizing masks follow later changes in width.
    const double width = content->bounds().width();
    passwordView_ = PasswordView::loadFromNib();
    passwordView_->setAccessibilityIdentifier("auth.code");
    passwordView_->setFrame(fnd::Rect(15, 20, width - 30, kPasswordViewHeight));
    passwordView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleLeftMargin |
        ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleBottomMargin);
    content->addSubview(passwordView_);
    // Ties the code view to this screen's view for the keyboard; the destructor and clearObservers
    // undo it by passing null.
    passwordView_->setViewForKeyboard(view());
    passwordView_->setIsSimple(true);
    passwordView_->resetTextFields();
    // A code reported by the code view goes to the same validatePassword as a full password, so
    // waiting times and error counting apply to both.
    passwordView_->setValidateHandler([weakSelf](const std::string& code) {
        if (auto screen = weakSelf.lock()) {
            screen->validatePassword(code);
        }
    });
    // Typing the next digit hides the message about the previous wrong entry.
    passwordView_->setEnterPasswordLetterHandler([weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->wrongPasswordLabel()->setHidden(true);
        }
    });

    // The label starts at 20 + 46 + 10 = 76 and ends at 98, so the code row has to be at least 98
    // high to hold it. Changing the code view's height moves the label with it.
    wrongPasswordLabel_ = ui::create<ui::Label>(
        fnd::Rect(15, 20 + kPasswordViewHeight + 10, width - 30, kWrongPasswordLabelHeight));
    wrongPasswordLabel_->setAccessibilityIdentifier("auth.wrongPassword");
    wrongPasswordLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    wrongPasswordLabel_->setTextAlignment(fnd::TextAlignment::Center);
    wrongPasswordLabel_->setTextColor(tint);
    wrongPasswordLabel_->setFont(UIFontOrvane::titleCellFont());
    wrongPasswordLabel_->setHidden(true);
    wrongPasswordLabel_->setText(authText("ErrorLoginMessage"));
    content->addSubview(wrongPasswordLabel_);
}

// Sets the texts that depend on the language again and reloads the table. The wrong-password text
// isn't among them, because showWrongPasswordText sets it whenever the label is shown.
void AuthViewController::localizeTexts() {
    accountCell_->setPlaceholder(authText("AccountTitle"));
    passwordCell_->setPlaceholder(authText("PasswordCellTitle"));
    if (auto button = loginCell_->button()) {
        button->setTitle(authText("LoginButtonTitle"), ui::ControlStates::Normal);
    }
    createProfileCell_->textLabel()->setText(authText("NewProfileTitle"));
    tableView_->reloadData();
}

void AuthViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    const double width = std::max(0.0, bounds.width() - 30);
    // The offsets count from below the safe area. With titleTop_ 15 and logoTop_ 50, the title
    // ends at 15 + 30 = 45, five points above the logo area.
    titleLabel_->setFrame(fnd::Rect(15, top + titleTop_, width, kTitleHeight));
    logoView_->setFrame(fnd::Rect(15, top + logoTop_, width, infoHeight_));
    // The table and the panel share this top edge, so the panel sits exactly behind the first
    // rows. With infoHeight_ at 0 both move up by the height of the logo area.
    const double tableY = top + logoTop_ + infoHeight_ + tableTop_;
    // Clamped at 0, because in a very low window the offsets alone can exceed the height and a
    // negative size would result.
    tableView_->setFrame(fnd::Rect(15, tableY, width, std::max(0.0, bounds.height() - tableY)));
    roundedView_->setFrame(fnd::Rect(15, tableY, width, panelHeight_));
}

// MARK: layout

bool AuthViewController::showSimpleInterface() const {
    // Chooses the code layout over the password field. No profile, or a profile without a
    // password, counts as the password layout, and callers may ask while profile_ is null.
    return profile_ && profile_->hasPassword() && profile_->isSimplePassword();
}

// Puts the rows for the current profile into cellArray_ and moves the keyboard to match. Call it
// after any change of profile_, otherwise the table keeps the other layout while
// showSimpleInterface already answers for the new profile.
void AuthViewController::reloadCells(bool reloadTable) {
    cellArray_.clear();
    wrongPasswordLabel_->setHidden(true);
    const bool simple = showSimpleInterface();
    if (simple) {
        // The second section stays, but empty: a complete code is reported by the code view
        // itself, so this layout needs no login row.
        cellArray_ = {{accountCell_, simplePasswordViewCell_}, {}};
        beginEditingSimplePassword();
    } else {
        cellArray_ = {{accountCell_, passwordCell_}, {loginCell_}};
        passwordView_->endEdinting();
    }
    // Covers the profile row and the password or code row beneath it. The login row is in the
    // second section and lies below the panel.
    panelHeight_ = kRowHeight + (simple ? kSimplePasswordRowHeight : kRowHeight);
    if (reloadTable) {
        tableView_->reloadData();
    }
    // panelHeight_ takes effect in viewDidLayoutSubviews, so a layout pass has to be requested.
    view()->setNeedsLayout();
}

// The password field gives up the keyboard first, since in the code layout its row is no longer in
// the table and typing would go to a hidden field.
void AuthViewController::beginEditingSimplePassword() {
    if (auto field = passwordCell_->textField(); field && field->isFirstResponder()) {
        field->resignFirstResponder();
    }
    passwordView_->beginEditing();
}

// MARK: appearance

void AuthViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    tableView_->setBackgroundColor(cg::Color::clear());
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
    accountCell_->setCellTintColor(themeTint());
    OV_LOG_INFO("AuthView start touchId when view did appear");
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    // Starts the biometric check in a later turn of the main queue, so the current appearance step
    // finishes before a system prompt can come up.
    fnd::DispatchQueue::main().async([weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->laContextEvaluatePolicyIfNeeded();
        }
    });
}

void AuthViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    const bool pad = ui::Environment::current().isPad();
    if (auto navigation = navigationController(); navigation && !pad) {
        navigation->view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    }
    // The code layout needs focus on the code view, so the password field is left alone here.
    if (showSimpleInterface()) {
        beginEditingSimplePassword();
        return;
    }
    auto field = passwordCell_->textField();
    if (!field) {
        return;
    }
    if (!pad) {
        field->becomeFirstResponder();
        return;
    }
    // On a tablet focus waits for the next turn of the main queue instead of being taken during
    // the appearance callback. The weak reference covers the field going away in between.
    std::weak_ptr<ui::TextField> weakField = field;
    fnd::DispatchQueue::main().async([weakField] {
        if (auto later = weakField.lock()) {
            later->becomeFirstResponder();
        }
    });
}

void AuthViewController::applyTheme() {
    ViewController::applyTheme();
    // The labels and cells are created in viewDidLoad, so a theme change before that would reach
    // null members. viewDidLoad reads the current colours itself.
    if (!isViewLoaded()) {
        return;
    }
    const cg::Color tint = themeTint();
    if (auto navigation = navigationController();
        navigation && !ui::Environment::current().isPad()) {
        navigation->view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    }
    titleLabel_->setTextColor(tint);
    roundedView_->setBackgroundColor(UIColorOrvane::popoverColor());
    createProfileCell_->textLabel()->setTextColor(tint);
    wrongPasswordLabel_->setTextColor(tint);
    accountCell_->setCellTintColor(tint);
    passwordView_->applyTheme();
    tableView_->reloadData();
}

void AuthViewController::configureForSplitScreen() {
    // The tablet container belongs to the application delegate; here only the offsets follow
    // the width the screen is given.
    auto window = view()->window();
    // Without a window there is no width to go by, so the offsets keep their values.
    if (!window) {
        return;
    }
    const double width = window->bounds().width();
    const double screenWidth = ui::Screen::mainScreen()->bounds().width();
    // Narrow means both less than the screen and under 540. A 507 by 768 window on a 1024 wide
    // screen gets 50, 111 and 30; the same width at a height of 1024 on a 1366 wide screen gets
    // 70, 161 and 100. A 678 wide window, or one as wide as the screen, takes the compact offsets
    // below.
    if (width < screenWidth && width < 540) {
        const bool tall = window->bounds().height() > 1000;
        titleTop_ = tall ? 70 : 50;
        logoTop_ = tall ? 161 : 111;
        tableTop_ = tall ? 100 : 30;
    } else {
        titleTop_ = 15;
        logoTop_ = 50;
        tableTop_ = 10;
    }
    view()->setNeedsLayout();
}

void AuthViewController::clearObservers() {
    passwordView_->setViewForKeyboard(nullptr);
}

// MARK: biometrics

void AuthViewController::laContextEvaluatePolicyIfNeeded() {
    // Asks the delegate for a context on every attempt and keeps it in the member, so that it
    // outlives this call while the prompt is up.
    laContext_ = AuthApplicationDelegate::shared()->laContext();
    const bool useTouchID = profile_ && profile_->useTouchID();
    // The order matters: the context is tested for null before it is asked about the policy. If
    // the log shows useTouchId = 1 and nil = 0, it was the policy that couldn't be evaluated.
    if (!useTouchID || !laContext_ ||
        !laContext_->canEvaluatePolicy(
            ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics)) {
        OV_LOG_INFO(
            "AuthView touchId not start useTouchId = " + std::to_string(useTouchID ? 1 : 0) +
            ", laContext is nil = " + std::to_string(laContext_ ? 0 : 1));
        return;
    }
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    laContext_->evaluatePolicy(
        ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics,
        authText("TouchIDLoginMessage"), [weakSelf](bool success, std::optional<fnd::Error> error) {
            // A failed or cancelled prompt changes nothing: the screen stays, the password or code
            // can still be typed, and neither errorNumber_ nor the limiter counts it.
            if (!success) {
                OV_LOG_INFO("AuthView error evaluate policy (" +
                            (error ? error->localizedDescription() : std::string()) + ")");
                return;
            }
            OV_LOG_INFO("AuthView success evaluate policy");
            // The reply isn't assumed to arrive on the main queue, so the interface work is moved
            // there. Touches are blocked from here until login, so nobody can switch profile or
            // type during the two delays; if the screen goes away, authStepAfter lifts the block.
            fnd::DispatchQueue::main().async([weakSelf] {
                ui::Application::sharedApplication()->beginIgnoringInteractionEvents();
                authStepAfter(kBiometricUnlockDelay, weakSelf,
                              &AuthViewController::showFullPasskeyAndLogin);
            });
        });
}

// Starts the biometric check again on activation. While closing_ is set the profile has already
// been opened and the screen is about to go, so a new prompt would be out of place.
void AuthViewController::didBecomeActive() {
    if (closing_) {
        return;
    }
    OV_LOG_INFO("AuthView start touchId when did become active");
    laContextEvaluatePolicyIfNeeded();
}

void AuthViewController::showFullPasskeyAndLogin() {
    // A biometric unlock counts as a success for the limiter, just as a correct password does in
    // validatePassword.
    if (profile_) {
        PasswordAttemptLimiter(profile_->primaryKey()).recordSuccess();
    }
    // The zeros are there to be seen, filling the four places as if a code had been typed. login
    // doesn't read them, so they needn't match the real code.
    for (size_t i = 0; i < 4; ++i) {
        if (auto digit = passwordView_->digitTextField(i)) {
            digit->setText("0");
            digit->setSecureTextEntry(true);
        }
    }
    authStepAfter(kLoginAfterFullPasskeyDelay, self<AuthViewController>(),
                  &AuthViewController::login);
}

// MARK: checking

void AuthViewController::loginButtonClick() {
    auto field = passwordCell_->textField();
    validatePassword(field ? field->text() : std::string());
}

// Returns true when the limiter still demands a wait, after telling the user. The limiter is keyed
// by the profile's primary key, so a wait belongs to one profile and choosing another asks about
// that one instead.
bool AuthViewController::refuseWhileWaiting() {
    if (!profile_) {
        return false;
    }
    const double wait = PasswordAttemptLimiter(profile_->primaryKey()).secondsUntilNextAttempt();
    if (wait <= 0) {
        return false;
    }
    const std::string text = PasswordAttemptLimiter::waitMessage(wait);
    if (showSimpleInterface()) {
        passwordView_->resetTextFields();
        showWrongPasswordText(text);
    } else {
        presentCloseAlert(text);
    }
    return true;
}

void AuthViewController::showWrongPasswordText(const std::string& text) {
    wrongPasswordLabel_->setText(text);
    wrongPasswordLabel_->setHidden(false);
}

// Checks an entry from either layout. The wait is tested first, so an entry made during it is
// neither compared nor counted as another failure.
void AuthViewController::validatePassword(const std::string& password) {
    if (!profile_) {
        return;
    }
    if (refuseWhileWaiting()) {
        return;
    }
    PasswordAttemptLimiter limiter(profile_->primaryKey());
    // Copied before the check because isValidPassword can replace the stored digest; comparing
    // afterwards shows whether there is something to save.
    const std::optional<std::string> digestBefore = profile_->passwordHash();
    if (profile_->isValidPassword(password)) {
        limiter.recordSuccess();
        // A correct entry against an older digest replaced it: keep the new one.
        if (profile_->passwordHash() != digestBefore && logic_) {
            logic_->editAccount(std::static_pointer_cast<UserAccountRecord>(profile_), false);
        }
        login();
        return;
    }
    ++errorNumber_;
    limiter.recordFailure();
    // The reset is offered from the third wrong entry on, and just for profiles that allow it:
    // with errorNumber_ at 1 or 2 the plain message appears. The count belongs to this screen and
    // returns to 0 in selectProfile, apart from what the limiter records.
    const bool offerReset = errorNumber_ >= 3 && profile_->enableResetPassword();
    // Read after recordFailure, so it includes a wait that this very entry caused. The code layout
    // shows it at once; the password layout shows the general message and names the wait at the
    // next attempt.
    const double wait = limiter.secondsUntilNextAttempt();
    if (showSimpleInterface()) {
        showWrongPasswordText(wait > 0 ? PasswordAttemptLimiter::waitMessage(wait)
                                       : authText("ErrorLoginMessage"));
        passwordView_->resetTextFields();
        if (offerReset) {
            presentResetPasswordAlert();
        }
        return;
    }
    presentLoginAlert(offerReset);
}

void AuthViewController::presentLoginAlert(bool offerReset) {
    if (offerReset) {
        presentResetPasswordAlert();
        return;
    }
    presentCloseAlert(authText("ErrorLoginMessage"));
}

void AuthViewController::presentCloseAlert(const std::string& message) {
    auto model = OVAlertModel::alertWithTitle(std::string(), message, OVAlertModel::Alert);
    model->addAction(OVAlertAction::actionWithTitle(authText("CloseButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    auto alert = UIViewControllerOVAlertModel::presentAlert(*this, model);
    // The button can be looked up only after the alert has been presented, and presenting may give
    // none.
    if (alert && !alert->actions().empty()) {
        if (auto button = alert->buttonForAction(*alert->actions().front())) {
            button->setAccessibilityIdentifier("auth.close");
        }
    }
}

void AuthViewController::presentResetPasswordAlert() {
    auto model = OVAlertModel::alertWithTitle(std::string(), authText("ErrorLoginMessage"),
                                              OVAlertModel::Alert);
    model->addAction(OVAlertAction::actionWithTitle(authText("CloseButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    model->addAction(OVAlertAction::actionWithTitle(
        authText("ForgotPassword"), OVAlertAction::Default, [weakSelf](const OVAlertAction&) {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            // The segue is made and performed by hand, so prepareForSegue has to be called here,
            // before perform, for the target screen to be set up.
            if (auto segue = ui::Segues::make(kForgotPasswordSegue, screen)) {
                screen->prepareForSegue(*segue, nullptr);
                segue->perform();
            }
        }));
    auto alert = UIViewControllerOVAlertModel::presentAlert(*this, model);
    if (!alert) {
        return;
    }
    // Matched by position: the close action was added first and the reset action second. Changing
    // the order above without changing this list would swap the identifiers.
    const char* identifiers[] = {"auth.close", "auth.reset"};
    for (size_t i = 0; i < alert->actions().size() && i < 2; ++i) {
        if (auto button = alert->buttonForAction(*alert->actions()[i])) {
            button->setAccessibilityIdentifier(identifiers[i]);
        }
    }
}

// MARK: log-in

void AuthViewController::login() {
    auto application = ui::Application::sharedApplication();
    // Lifts the block set by a biometric unlock, before any early return below so that touches
    // come back on each path. A typed password never set one, hence the test.
    if (application->isIgnoringInteractionEvents()) {
        application->endIgnoringInteractionEvents();
    }
    if (showSimpleInterface()) {
        passwordView_->endEdinting();
    }
    if (!profile_) {
        return;
    }
    auto delegate = AuthApplicationDelegate::shared();
    // A profile that is already the last one skips the database reload.
    if (!profile_->isLast() && !makeLastProfile(profile_, accountsProvider(), logic_)) {
        return;
    }
    if (!delegate->needShowWaitViewDuringUpdate()) {
        if (delegate->didAuthentication()) {
            close();
        }
        return;
    }
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    // Opening runs synchronously on the main queue, so it is put off by one more turn after
    // showWaitView; done in the same turn, the wait view would have no chance to be drawn first.
    fnd::DispatchQueue::main().async([weakSelf] {
        ActivityManager::sharedInstance().showWaitView();
        fnd::DispatchQueue::main().async([weakSelf] {
            const bool opened = AuthApplicationDelegate::shared()->didAuthentication();
            // Hidden before the result and the screen are looked at, so the wait view goes away
            // even if opening failed or the screen no longer exists.
            ActivityManager::sharedInstance().hideWaitView();
            auto screen = weakSelf.lock();
            if (opened && screen) {
                screen->close();
            }
        });
    });
}

// Moves the last-profile mark to the given profile, saves it and has an open database reopened. It
// works on its arguments and the shared delegate, not on the screen's members.
bool AuthViewController::makeLastProfile(const std::shared_ptr<UserAccount>& profile,
                                         const std::shared_ptr<AccountDataProvider>& accounts,
                                         const std::shared_ptr<UserAccountSyncLogic>& logic) {
    if (logic) {
        for (const auto& object : logic->arrayObject()->snapshot()) {
            auto other = std::dynamic_pointer_cast<UserAccount>(object);
            // Profiles are compared as objects, not by key: the one passed in must be the object
            // held by the logic, or its counterpart in the list is treated as another profile and
            // loses the mark.
            if (!other || other == profile) {
                continue;
            }
            other->setIsLast(false);
            logic->editAccount(std::static_pointer_cast<UserAccountRecord>(other), false);
        }
        profile->setIsLast(true);
        logic->editAccount(std::static_pointer_cast<UserAccountRecord>(profile), false);
    } else {
        profile->setIsLast(true);
    }
    // Has to precede reloadAccount below, which reopens the database for whichever profile is the
    // last one by then.
    if (accounts) {
        accounts->setLastAccount(profile);
    }
    if (logic) {
        logic->saveLastAccount();
    }
    // With no provider or no open database there is nothing to reopen, so the step succeeds
    // without asking the delegate.
    return !accounts || !accounts->dataProvider() ||
           AuthApplicationDelegate::shared()->reloadAccount();
}

// Dismisses the lock screen after a short delay and then runs the delegate's follow-up calls.
// closing_ is set from here until those calls are done and holds off didBecomeActive in the
// meantime.
void AuthViewController::close() {
    auto delegate = AuthApplicationDelegate::shared();
    delegate->hideBackImage();
    closing_ = true;
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    // The delegate is fetched again when this runs, and its calls don't depend on the screen still
    // existing; the weak reference is needed just to clear closing_.
    auto finished = [weakSelf] {
        auto delegate = AuthApplicationDelegate::shared();
        delegate->authNavigationControllerDidClose();
        delegate->showUseiCloudIfNeed();
        delegate->checkLocalNotification();
        delegate->afterDidAuthentication();
        if (auto screen = weakSelf.lock()) {
            screen->closing_ = false;
        }
    };
    std::shared_ptr<ui::ViewController> shown = navigationController();
    if (shown) {
        shown->view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    } else {
        shown = self<AuthViewController>();
    }
    std::weak_ptr<ui::ViewController> weakShown = shown;
    fnd::DispatchQueue::main().asyncAfter(kCloseDelay, [weakShown, finished] {
        auto controller = weakShown.lock();
        // If the controller is gone or wasn't presented, there is nothing to dismiss and no
        // completion would come, so the follow-up calls are made directly.
        if (!controller || !controller->presentingViewController()) {
            finished();
            return;
        }
        controller->dismissViewControllerAnimated(true, finished);
    });
}

// MARK: choosing another profile

void AuthViewController::selectProfile(const std::shared_ptr<UserAccount>& profile) {
    // Wrong entries for the previous profile must not bring up the reset offer for this one.
    errorNumber_ = 0;
    profile_ = profile;
    if (auto field = accountCell_->textField()) {
        field->setText(profile ? profile->name() : std::string());
    }
    reloadCells(true);
}

// Makes the handler for the profile list. Leaving the list without a choice keeps the current
// profile; the list is closed either way.
AuthProfileScreens::ProfileHandler AuthViewController::accountBlock() {
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    return [weakSelf](const std::shared_ptr<UserAccount>& chosen) {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        if (chosen) {
            screen->selectProfile(chosen);
        }
        screen->closeProfileList();
    };
}

void AuthViewController::showProfileList() {
    auto screens = AuthProfileScreens::shared();
    if (!screens) {
        return;
    }
    // Profiles can't be edited from the lock while the cloud session is logged in. Without a
    // session object editing stays allowed.
    const bool blockEditing = ovcAuth_ && ovcAuth_->isLoggedIn();
    auto list = screens->makeProfileList(blockEditing, accountBlock());
    if (!list) {
        return;
    }
    // Kept as a weak reference, since the navigation controller or the popover owns the list;
    // closeProfileList uses it to find the popover.
    profileList_ = list;
    if (!ui::Environment::current().isPad()) {
        if (auto navigation = navigationController()) {
            navigation->pushViewController(list, true);
        }
        return;
    }
    const bool rightToLeft = ui::Environment::current().isRightToLeft();
    // The popover points at a 10 by 10 spot in the row. For a row 50 high its top is 25 - 10 = 15,
    // so it ends at the middle of the row. In right-to-left layouts the spot moves from 100 to 400
    // and the arrow side is mirrored.
    const fnd::Rect row = accountCell_->bounds();
    UIViewControllerOrvane::presentPopover(
        *this, list, accountCell_,
        fnd::Rect(rightToLeft ? 400 : 100, row.height() / 2 - 5 - 5, 10, 10),
        rightToLeft ? ui::PopoverArrowDirections::Right : ui::PopoverArrowDirections::Left, {},
        true, nullptr);
}

void AuthViewController::closeProfileList() {
    auto list = profileList_.lock();
    profileList_.reset();
    if (ui::Environment::current().isPad()) {
        // The popover may already have been dismissed, in which case it has no presenting
        // controller and nothing is left to do.
        if (list && list->presentingViewController()) {
            list->presentingViewController()->dismissViewControllerAnimated(true, nullptr);
        }
        return;
    }
    // Pops only while something lies above this screen, so a call that comes after the user went
    // back doesn't pop anything.
    if (auto navigation = navigationController();
        navigation && navigation->topViewController() != self<AuthViewController>()) {
        navigation->popViewControllerAnimated(true);
    }
}

void AuthViewController::newProfileClick() {
    auto screens = AuthProfileScreens::shared();
    auto navigation = navigationController();
    if (!screens || !navigation) {
        return;
    }
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    auto editor = screens->makeProfileEditor([weakSelf](const std::shared_ptr<UserAccount>& made) {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        std::shared_ptr<UserAccount> chosen = made;
        // Leaving the editor without a new profile falls back to the provider's last profile,
        // unlike the profile list, which keeps the one currently shown.
        if (!chosen) {
            if (auto accounts = screen->accountsProvider()) {
                chosen = std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount());
            }
        }
        screen->profile_ = chosen;
        if (auto field = screen->accountCell_->textField()) {
            field->setText(chosen ? chosen->name() : std::string());
        }
        if (auto nav = screen->navigationController()) {
            nav->popViewControllerAnimated(true);
        }
        // The new profile may use the other kind of password, so the rows are chosen again after
        // profile_ has changed.
        screen->reloadCells(true);
    });
    if (editor) {
        navigation->pushViewController(editor, true);
    }
}

// MARK: table

int64_t AuthViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int64_t>(cellArray_.size());
}

int64_t AuthViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(cellArray_.size())) {
        return 0;
    }
    return static_cast<int64_t>(cellArray_[static_cast<size_t>(section)].size());
}

// Returns the kept cell itself, with no reuse queue, so a cell must not appear twice in
// cellArray_. Unlike the row count, this doesn't tolerate a bad path: at throws when section or
// row is out of range.
ui::TableViewCellPtr AuthViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& path) {
    return cellArray_.at(static_cast<size_t>(path.section)).at(static_cast<size_t>(path.row));
}

std::optional<double> AuthViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // Heights go by which cell is at the path, not by its position, so they stay right in both
    // layouts.
    auto cell = tableViewCellForRowAtIndexPath(*tableView_, path);
    if (cell == simplePasswordViewCell_) {
        return kSimplePasswordRowHeight;
    }
    if (cell == createProfileCell_) {
        return kCreateProfileRowHeight;
    }
    return kRowHeight;
}

std::optional<double> AuthViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                            int64_t section) {
    // The 20 points separate the password row from the login row; the second section gets no
    // footer.
    return section == 0 ? kSectionFooterHeight : 0;
}

std::shared_ptr<ui::View> AuthViewController::tableViewViewForFooterInSection(ui::TableView&,
                                                                              int64_t section) {
    if (section != 0) {
        return nullptr;
    }
    return ui::create<ui::View>(fnd::Rect(0, 0, 320, kSectionFooterHeight));
}

void AuthViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& path) {
    auto cell = tableViewCellForRowAtIndexPath(table, path);
    std::weak_ptr<AuthViewController> weakSelf = self<AuthViewController>();
    // The action waits for the deselect animation, by which time the rows may have changed, so the
    // cell is captured now instead of being looked up again by path. The password, code and login
    // rows match neither branch, as they act through their own handlers.
    Form::animationDeselectRowAtIndexPath(table, path, [weakSelf, cell] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        if (cell == screen->accountCell_) {
            screen->showProfileList();
        } else if (cell == screen->createProfileCell_) {
            screen->newProfileClick();
        }
    });
}

}  // namespace orv
