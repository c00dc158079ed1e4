/*
 * Runs the form in which a user proves ownership of a profile by naming one transaction.
 * viewDidLoad builds the four cells once and keeps them in cellArray_, from which the table
 * methods answer. The cells' handlers feed back into the form. An action that arrives while the
 * date picker is open is parked in one of three flags, and datePickerDidClose carries it out.
 * resetPassword checks the attempt counter, hands the proof to the account provider and shows the
 * answer. Confirming a success leads to finishResetPassword, which calls the owner's handler or
 * opens the profile and dismisses the lock screens.
 */
#include "app/shell/app/lock/ForgotPasswordViewController.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/AuthViewController.h"
#include "app/shell/app/lock/ForgotAmountTextFieldCell.h"
#include "app/shell/app/lock/PasswordAttemptLimiter.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

constexpr double kHeaderHeight = 100;
constexpr double kHeaderInset = 15;
constexpr double kExplanationAlpha = 0.7;
// The platform's dark keyboard.
constexpr int64_t kDarkKeyboardAppearance = 1;

std::string forgotText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Each cell class must supply kClassName, which is also the name of its layout. When no layout
// yields a cell, a plain one is created, so the form still gets its row. The width of 320 is just
// a starting value.
template <typename Cell>
std::shared_ptr<Cell> forgotCellFromLayout() {
    auto cell = ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
    if (!cell) {
        cell = ui::create<Cell>();
    }
    cell->setFrame(fnd::Rect(0, 0, 320, ForgotPasswordViewController::kRowHeight));
    return cell;
}

void setAccessibility(const std::shared_ptr<ui::AlertController>& alert, size_t index,
                      const char* identifier) {
    // The index is checked because the alert may be null or carry fewer actions than expected; in
    // that case no identifier is set.
    if (!alert || alert->actions().size() <= index) {
        return;
    }
    if (auto button = alert->buttonForAction(*alert->actions()[index])) {
        button->setAccessibilityIdentifier(identifier);
    }
}

}  // namespace

ForgotPasswordViewController::ForgotPasswordViewController() = default;

ForgotPasswordViewController::~ForgotPasswordViewController() {
    // Pairs with addThemeTarget in viewDidLoad. It also runs for a form whose view was never
    // loaded.
    UIViewControllerOrvane::removeThemeTarget(*this);
}

std::string ForgotPasswordViewController::resetAttemptsKey(const std::string& profileKey) {
    // A profile key of "abc" gives "abc#reset", while wrong passwords are counted under plain
    // "abc". The two counts therefore never mix.
    return profileKey + kResetAttemptsSuffix;
}

std::shared_ptr<AccountDataProvider> ForgotPasswordViewController::accountsProvider() const {
    // The choice is made anew on each call and not stored, so a provider set later takes effect at
    // the next use.
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

cg::Color ForgotPasswordViewController::themeTint() const {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// MARK: building

void ForgotPasswordViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);

    tableHeaderView_ = ui::create<ui::View>(fnd::Rect(0, 0, 320, kHeaderHeight));
    tableHeaderView_->setBackgroundColor(cg::Color::clear());
    // The label starts 15 points in from each edge, which makes it 290 by 70 inside the 320 by 100
    // header. The flexible width and height keep those margins, so a header 375 wide gives a label
    // 345 wide.
    forgotTextView_ = ui::create<ui::Label>(fnd::Rect(
        kHeaderInset, kHeaderInset, 320 - 2 * kHeaderInset, kHeaderHeight - 2 * kHeaderInset));
    forgotTextView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
    forgotTextView_->setNumberOfLines(0);
    forgotTextView_->setFont(UIFontOrvane::floatingLabelFont());
    forgotTextView_->setTextAlignment(fnd::TextAlignment::Center);
    tableHeaderView_->addSubview(forgotTextView_);

    tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAccessibilityIdentifier("forgot.table");
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto screen = self<ForgotPasswordViewController>();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    tableView_->setTableHeaderView(tableHeaderView_);
    view()->addSubview(tableView_);

    // The order matters: applyColours and localizeTexts dereference the cells, and cellArray_
    // copies their pointers, so buildRows has to come first. The table already has its data source
    // here, but it reports no sections until cellArray_ is filled.
    buildRows();
    applyColours();
    // The date row's place, section 0 and row 2, is repeated as an index path in reloadDateRow and
    // in the start-select handler. Reordering these rows means changing both.
    cellArray_ = {{accountCell_, amountCell_, dateCell_}, {resetCell_}};
    tableView_->reloadData();

    std::weak_ptr<ForgotPasswordViewController> weakSelf = screen;
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto form = weakSelf.lock()) {
            form->localizeTexts();
        }
    });
    localizeTexts();
}

void ForgotPasswordViewController::buildRows() {
    // The form owns the cells and the cells own these handlers, so a strong capture would form a
    // cycle that keeps the form alive. Each handler locks the weak pointer and does nothing once
    // the form has gone.
    std::weak_ptr<ForgotPasswordViewController> weakSelf = self<ForgotPasswordViewController>();

    accountCell_ = forgotCellFromLayout<TextFieldCell>();
    accountCell_->setUseCustomSelection(false);
    UITableViewCellExtensions::addCenterBottomSeparator(*accountCell_);
    if (auto field = accountCell_->textField()) {
        field->setAccessibilityIdentifier("forgot.account");
    }
    accountCell_->setBeginEditingHandler([weakSelf] {
        auto form = weakSelf.lock();
        // With the picker open, editing is put off: the picker closes first, and
        // datePickerDidClose then gives this field the focus again. By that time the picker should
        // be closed, so the handler has nothing left to defer.
        if (form && form->dateCell_->isOpened()) {
            form->closePickerThen(form->needSelectAccount_);
        }
    });

    amountCell_ = ForgotAmountTextFieldCell::make();
    amountCell_->setFrame(fnd::Rect(0, 0, 320, kRowHeight));
    amountCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    amountCell_->setUseCustomSelection(false);
    UITableViewCellExtensions::addBottomSeparator(*amountCell_);
    if (auto field = amountCell_->textField()) {
        field->setAccessibilityIdentifier("forgot.amount");
        field->setFont(UIFontOrvane::titleCellFont());
        field->setKeyboardAppearance(kDarkKeyboardAppearance);
    }
    amountCell_->setBeginEditingHandler([weakSelf] {
        auto form = weakSelf.lock();
        if (!form) {
            return;
        }
        // datePickerDidClose focuses this field directly, without passing through
        // textFieldButtonTap, so the amount font has to be set here as well.
        if (auto field = form->amountCell_->textField()) {
            field->setFont(UIFontOrvane::amountCellFont());
        }
        if (form->dateCell_->isOpened()) {
            form->closePickerThen(form->needSelectAmount_);
        }
    });

    dateCell_ = forgotCellFromLayout<SelectDateCell>();
    UITableViewCellExtensions::addBottomSeparator(*dateCell_);
    if (auto field = dateCell_->textField()) {
        field->setAccessibilityIdentifier("forgot.date");
        // The day is chosen in the picker, not typed, so the field must not take touches and start
        // text entry of its own.
        field->setUserInteractionEnabled(false);
    }
    dateCell_->setValueChangedHandler([weakSelf](const fnd::Value& value) {
        auto form = weakSelf.lock();
        if (form && value.date()) {
            form->date_ = *value.date();
        }
    });
    dateCell_->setStartSelectHandler([weakSelf] {
        auto form = weakSelf.lock();
        if (!form) {
            return;
        }
        // The row is reloaded before scrolling so that the table works with its current height
        // when it centres the row.
        form->reloadDateRow();
        const ui::IndexPath dateRow{0, 2};
        form->tableView_->scrollToRowAtIndexPath(dateRow, ui::TableViewScrollPosition::Middle,
                                                 true);
    });
    dateCell_->setEndSelectHandler([weakSelf] {
        if (auto form = weakSelf.lock()) {
            form->reloadDateRow();
        }
    });
    // Deferred steps hang on the end of the closing animation, not on the end of selection, so
    // focus does not move while the picker is still collapsing.
    dateCell_->setFinishEndAnimationHandler([weakSelf] {
        if (auto form = weakSelf.lock()) {
            form->datePickerDidClose();
        }
    });

    resetCell_ = forgotCellFromLayout<ButtonCell>();
    resetCell_->setStyle(2);
    if (auto button = resetCell_->button()) {
        button->setAccessibilityIdentifier("forgot.reset");
    }
    resetCell_->setButtonTap([weakSelf] {
        if (auto form = weakSelf.lock()) {
            form->resetButtonTap();
        }
    });
}

void ForgotPasswordViewController::applyColours() {
    // Called from viewDidLoad and again on each theme change, so it must stay repeatable. It needs
    // the cells and the label to exist.
    const cg::Color tint = themeTint();
    forgotTextView_->setTextColor(tint.colorWithAlphaComponent(kExplanationAlpha));
    accountCell_->setCellTintColor(tint);
    amountCell_->setCellTintColor(tint);
    if (auto field = amountCell_->textField()) {
        // A theme without a placeholder colour of its own gets one worked out from the tint.
        field->setFloatingLabelTextColor(UIColorOrvane::placeholderColor().value_or(
            UIColorOrvane::placeholderColorForColor(tint)));
    }
    dateCell_->setCellTintColor(tint);
    dateCell_->setTintColor(tint);
}

void ForgotPasswordViewController::localizeTexts() {
    // Runs at load and again through the localize handler. Texts are set on the existing cells, so
    // what the user has entered is not rebuilt, and the closing reload makes the table ask for its
    // rows again.
    if (auto button = resetCell_->button()) {
        button->setTitle(forgotText("ResetPassword"), ui::ControlStates::Normal);
    }
    dateCell_->setPlaceholder(forgotText("DateItem"));
    amountCell_->setPlaceholder(forgotText("SumCellTitle"));
    accountCell_->setPlaceholder(forgotText("AccountCellTitle"));
    forgotTextView_->setText(forgotText("ForgotText"));
    tableView_->reloadData();
}

void ForgotPasswordViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The log-in screen hides the bar.
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

void ForgotPasswordViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    tableView_->setFrame(view()->bounds());
}

void ForgotPasswordViewController::applyTheme() {
    ViewController::applyTheme();
    // A theme change can reach the form before its view is loaded, when the cells and label are
    // still null.
    if (isViewLoaded()) {
        applyColours();
    }
}

// MARK: the date picker

void ForgotPasswordViewController::reloadDateRow() {
    // The date row has a height that depends on the cell, so the table must ask for it again
    // whenever selection starts or ends. No row animation is requested.
    const ui::IndexPath dateRow{0, 2};
    tableView_->beginUpdates();
    tableView_->reloadRowsAtIndexPaths({dateRow}, ui::TableViewRowAnimation::None);
    tableView_->endUpdates();
    tableView_->reloadData();
}

// The flag is raised before the picker is told to hide, so it is already set even if the closing
// handler were to run at once. The reference must name one of the three flags that
// datePickerDidClose reads, or the step is lost.
void ForgotPasswordViewController::closePickerThen(bool& need) {
    need = true;
    dateCell_->hidePicker();
}

// Each flag is cleared before its step runs, so a step that leads back here is not repeated. The
// flags are tested independently: if both fields were requested, the account field gets the focus
// first and the amount field last, and a pending reset follows them.
void ForgotPasswordViewController::datePickerDidClose() {
    if (needSelectAccount_) {
        needSelectAccount_ = false;
        if (auto field = accountCell_->textField()) {
            field->becomeFirstResponder();
        }
    }
    if (needSelectAmount_) {
        needSelectAmount_ = false;
        if (auto field = amountCell_->textField()) {
            field->becomeFirstResponder();
        }
    }
    if (needReset_) {
        needReset_ = false;
        resetPassword();
    }
}

// MARK: resetting

void ForgotPasswordViewController::resetButtonTap() {
    // A reset tapped with the picker open waits for it to close, so the alert does not appear over
    // a moving table.
    if (dateCell_->isOpened()) {
        closePickerThen(needReset_);
        return;
    }
    resetPassword();
}

void ForgotPasswordViewController::resetPassword() {
    // Without a profile there is no counter key and nothing to check, so the user sees the same
    // message as for a refused proof and no attempt is recorded.
    if (!account_) {
        presentMessage(forgotText("ForgotMessageTransactionNotFound"));
        return;
    }
    PasswordAttemptLimiter limiter(resetAttemptsKey(account_->primaryKey()));
    const double wait = limiter.secondsUntilNextAttempt();
    // While a wait is running the proof is not looked at and the tap is not counted as a failure,
    // so tapping again does not add to the count.
    if (wait > 0) {
        presentMessage(PasswordAttemptLimiter::waitMessage(wait));
        return;
    }
    auto field = accountCell_->textField();
    // The name stays empty as an optional when the cell has no text field; a field left blank is
    // passed on as an empty string.
    std::optional<std::string> name;
    if (field) {
        name = field->text();
    }
    auto accounts = accountsProvider();
    // The day is read from the cell itself; date_ merely backs the date() accessor.
    const bool accepted = accounts && accounts->resetAccountPassword(
                                          account_, name, amountCell_->value(), dateCell_->date());
    if (accepted) {
        // The proof replaces the password: neither counter holds against the profile now.
        limiter.recordSuccess();
        PasswordAttemptLimiter(account_->primaryKey()).recordSuccess();
    } else {
        // A refusal counts against the reset counter alone and leaves the password counter as it
        // was.
        limiter.recordFailure();
    }
    OV_LOG_INFO(std::string("ForgotPasswordViewController reset ") +
                (accepted ? "accepted" : "refused"));
    presentResetAlert(accepted);
}

void ForgotPasswordViewController::presentMessage(const std::string& message) {
    auto model = OVAlertModel::infoAlertWithTitle(std::nullopt, message);
    setAccessibility(UIViewControllerOVAlertModel::presentAlert(*this, model), 0, "forgot.ok");
}

void ForgotPasswordViewController::presentResetAlert(bool accepted) {
    // A refusal ends with the message, and the form stays open for another try.
    if (!accepted) {
        presentMessage(forgotText("ForgotMessageTransactionNotFound"));
        return;
    }
    auto model = OVAlertModel::alertWithTitle(std::nullopt, forgotText("ForgotPasswordSuccessful"),
                                              OVAlertModel::Alert);
    std::weak_ptr<ForgotPasswordViewController> weakSelf = self<ForgotPasswordViewController>();
    // The reset is completed from the button's action, not when the alert appears, so the form is
    // not dismissed underneath its own alert.
    model->addAction(OVAlertAction::actionWithTitle(
        forgotText("OkButtonTitle"), OVAlertAction::Default, [weakSelf](const OVAlertAction&) {
            if (auto form = weakSelf.lock()) {
                form->finishResetPassword();
            }
        }));
    setAccessibility(UIViewControllerOVAlertModel::presentAlert(*this, model), 0, "forgot.ok");
}

void ForgotPasswordViewController::finishResetPassword() {
    // A handler takes over completion entirely: the last profile, the delegate and closing_ are
    // left untouched here, and the owner must open the profile and remove the form.
    if (resetHandler_) {
        resetHandler_();
        return;
    }
    // The profile is made the last one before didAuthentication is called, so the delegate's steps
    // run with the right profile in place. The cast gives null when the provider's logic is of
    // another type.
    if (account_ && !account_->isLast()) {
        auto accounts = accountsProvider();
        auto logic = accounts
                         ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                         : nullptr;
        AuthViewController::makeLastProfile(account_, accounts, logic);
    }
    auto delegate = AuthApplicationDelegate::shared();
    delegate->didAuthentication();
    // Set before the dismissal starts, so that closing() already answers true while the animation
    // runs.
    closing_ = true;
    delegate->hideBackImage();
    closePasswordScreen();
}

void ForgotPasswordViewController::closePasswordScreen() {
    auto delegate = AuthApplicationDelegate::shared();
    // The delegate's steps once the password screen has gone, in this order.
    auto afterClosing = [] {
        auto delegate = AuthApplicationDelegate::shared();
        delegate->showUseiCloudIfNeed();
        delegate->checkLocalNotification();
        delegate->afterDidAuthentication();
    };

    // Off the iPad this is null. An iPad without a container also falls through to the plain
    // dismissal below.
    auto container =
        ui::Environment::current().isPad() ? delegate->backAuthViewController() : nullptr;
    if (container) {
        container->view()->setBackgroundColor(cg::Color::clear());
        if (auto background = delegate->backBackgroundViewController()) {
            background->view()->setBackgroundColor(cg::Color::clear());
        }
        // Taken before the dismissal and held weakly, so the callback neither needs the form nor
        // prolongs the life of the navigation stack.
        std::weak_ptr<ui::NavigationController> weakNavigation = navigationController();
        container->dismissViewControllerAnimated(true, [weakNavigation, afterClosing] {
            if (auto navigation = weakNavigation.lock()) {
                const auto& stack = navigation->viewControllers();
                // The log-in screen, when there is one, is the root of the stack, with this form
                // pushed above it. An empty stack or another kind of root skips the clean-up.
                auto login = stack.empty()
                                 ? nullptr
                                 : std::dynamic_pointer_cast<AuthViewController>(stack.front());
                if (login) {
                    login->clearObservers();
                }
            }
            // Both ways of closing report the closed controller to the delegate first and run the
            // later steps afterwards.
            AuthApplicationDelegate::shared()->authNavigationControllerDidClose();
            afterClosing();
        });
        return;
    }

    auto finished = [afterClosing] {
        AuthApplicationDelegate::shared()->authNavigationControllerDidClose();
        afterClosing();
    };
    auto navigation = navigationController();
    // With nothing presented there is no animation whose end could trigger the final steps, so
    // they run at once.
    if (!navigation || !navigation->presentingViewController()) {
        finished();
        return;
    }
    navigation->view()->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    navigation->dismissViewControllerAnimated(true, finished);
}

// MARK: table

int64_t ForgotPasswordViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int64_t>(cellArray_.size());
}

int64_t ForgotPasswordViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    // A negative section is ruled out before the cast to size_t, which would turn it into a huge
    // index.
    if (section < 0 || section >= static_cast<int64_t>(cellArray_.size())) {
        return 0;
    }
    return static_cast<int64_t>(cellArray_[static_cast<size_t>(section)].size());
}

ui::TableViewCellPtr ForgotPasswordViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // The cells are fixed objects and are not drawn from a reuse queue. An index path outside
    // cellArray_ makes at() throw.
    return cellArray_.at(static_cast<size_t>(path.section)).at(static_cast<size_t>(path.row));
}

std::optional<double> ForgotPasswordViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // The date cell decides its own height, while the other rows stay at 50.
    if (tableViewCellForRowAtIndexPath(table, path) == dateCell_) {
        return dateCell_->cellHeight();
    }
    return kRowHeight;
}

std::optional<double> ForgotPasswordViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    // The first section has no header height; the second gets 30 points, a clear strip that sets
    // the button apart from the fields.
    return section == 1 ? kResetSectionHeaderHeight : 0;
}

std::shared_ptr<ui::View> ForgotPasswordViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int64_t section) {
    if (section != 1) {
        return nullptr;
    }
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, 320, kResetSectionHeaderHeight));
    header->setBackgroundColor(cg::Color::clear());
    return header;
}

}  // namespace orv
