/*
 * Runs the password screen: one controller that logs in, sets, changes or removes a profile's
 * password, or checks a backup file's. An entry point picks the mode through prepareMode and shows
 * the screen through present; the entry then hands typed text to validatePasscode, which moves
 * between the steps. The step is held in askingNew_ and confirming_, both false at the first one.
 * Success runs through dismissAfterSuccess, which saves, and finishAfterSuccess, which calls the
 * handler and closes. Steps are delayed on the main queue and hold the screen weakly, so closing
 * it in between is harmless to them.
 */
#include "app/shell/app/lock/PasscodeViewController.h"

#include <cmath>
#include <map>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/domain/backup/BackupFilePassword.h"
#include "app/shell/app/lock/ForgotPasswordScreen.h"
#include "app/shell/app/lock/PINLogic.h"
#include "app/shell/app/lock/PasswordAttemptLimiter.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/VisualFormat.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr double kPasscodeViewHeight = 46;
constexpr double kFailedAttemptLabelHeight = 45;
// Negative, so the prompt sits above the middle and leaves the lower part of the screen to the
// keyboard.
constexpr double kPromptOffset = -120;
constexpr double kLabelFontSize = 15;

std::string passcodeText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// The wait text: the localised sentence with the whole seconds left.
std::string passcodeWaitText(double seconds) {
    std::string text = passcodeText("PasswordAttemptWaitMessage");
    // Rounded up, so a wait that is still running never reads as 0: 0.2 seconds shows 1 and 29.3
    // shows 30.
    const std::string count = std::to_string(static_cast<int64_t>(std::ceil(seconds)));
    const size_t place = text.find("%@");
    // A translation without the placeholder still shows the number, added at its end.
    if (place == std::string::npos) {
        return text + " " + count;
    }
    return text.replace(place, 2, count);
}

// Ties first's attribute to second's plus constant, with a multiplier of 1.
ui::LayoutConstraintPtr relate(const std::shared_ptr<ui::View>& first,
                               ui::LayoutAttribute firstAttribute,
                               const std::shared_ptr<ui::View>& second,
                               ui::LayoutAttribute secondAttribute, double constant) {
    return ui::LayoutConstraint::constraintWithItem(
        first, firstAttribute, ui::LayoutRelation::Equal, second, secondAttribute, 1, constant);
}

// A height stands alone, so there is no second view and the constant is the height itself.
ui::LayoutConstraintPtr fixedHeight(const std::shared_ptr<ui::View>& view, double height) {
    return ui::LayoutConstraint::constraintWithItem(view, ui::LayoutAttribute::Height,
                                                    ui::LayoutRelation::Equal, nullptr,
                                                    ui::LayoutAttribute::NotAnAttribute, 1, height);
}

std::shared_ptr<ui::Label> makePromptLabel() {
    auto label = ui::create<ui::Label>();
    label->setFont(fnd::Font("AvenirNext-Regular", kLabelFontSize));
    label->setTextAlignment(fnd::TextAlignment::Center);
    // The labels are placed by the constraints of updateViewConstraints; constraints made from the
    // autoresizing mask would conflict with them.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
}

}  // namespace

PasscodeViewController::PasscodeViewController() = default;

// The tap view hangs in the window's view tree, not in this screen's, so it would stay there after
// the screen is gone unless it is removed here.
PasscodeViewController::~PasscodeViewController() {
    if (passcodeView_) {
        passcodeView_->setViewForKeyboard(nullptr);
    }
    if (auto tap = tapView_.lock()) {
        tap->removeFromSuperview();
    }
}

std::shared_ptr<PasscodeViewController> PasscodeViewController::instance() {
    // Made and used on the main thread only, like every screen; kept to the end of the process
    // (never destroyed after the UI layer's own statics).
    static const auto* shared =
        new std::shared_ptr<PasscodeViewController>(ui::create<PasscodeViewController>());
    return *shared;
}

// The theme may have no tint; black keeps the prompt and the error line readable then.
cg::Color PasscodeViewController::themeTint() const {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

cg::Color PasscodeViewController::backgroundColor() const {
    return UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white());
}

// MARK: configuration

void PasscodeViewController::setUserAccountOrBackupFileInfo(
    const std::shared_ptr<fnd::Object>& object) {
    // A cast that does not match gives null, so each call also drops the subject of the previous
    // one, and a null object clears both.
    userAccount_ = std::dynamic_pointer_cast<UserAccount>(object);
    backupFileInfo_ = std::dynamic_pointer_cast<BackupFilePassword>(object);
}

// isSimple_ is the kind the new password is to have. When a change switches kinds, the old
// password is still of the other kind: with isSimple_ true, the first step reports false and the
// new-password and confirmation steps report true.
bool PasscodeViewController::isSimple() const {
    if (switching_ && !askingNew_ && !confirming_) {
        return !isSimple_;
    }
    return isSimple_;
}

void PasscodeViewController::setIsSimple(bool simple) {
    isSimple_ = simple;
    // An unloaded view needs no notice, because viewDidLoad asks for the constraints anyway. The
    // update matters because updateViewConstraints is where the entry learns its kind.
    if (auto view = viewIfLoaded()) {
        view->setNeedsUpdateConstraints();
        view->setNeedsLayout();
    }
}

// MARK: building

void PasscodeViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setNeedApplyTitleTextAttributesTheme(true);
    UIViewControllerOrvane::addThemeTarget(*this);
    const cg::Color tint = themeTint();

    // Prompt, error line and entry share this container, and updateViewConstraints keeps its frame
    // equal to the root view's.
    animatingView_ = ui::create<ui::View>(view()->frame());
    animatingView_->setAccessibilityIdentifier("passcode.steps");
    view()->addSubview(animatingView_);

    enterPasscodeLabel_ = makePromptLabel();
    enterPasscodeLabel_->setAccessibilityIdentifier("passcode.prompt");
    enterPasscodeLabel_->setTextColor(tint);
    animatingView_->addSubview(enterPasscodeLabel_);

    failedAttemptLabel_ = makePromptLabel();
    failedAttemptLabel_->setAccessibilityIdentifier("passcode.error");
    failedAttemptLabel_->setTextColor(tint);
    failedAttemptLabel_->setBackgroundColor(cg::Color::clear());
    // Two lines, since the wait sentence or a translation may not fit in one.
    failedAttemptLabel_->setNumberOfLines(2);
    failedAttemptLabel_->setHidden(true);
    animatingView_->addSubview(failedAttemptLabel_);

    passcodeView_ = PasswordView::loadFromNib();
    passcodeView_->setAccessibilityIdentifier("passcode.entry");
    passcodeView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    animatingView_->addSubview(passcodeView_);
    passcodeView_->setViewForKeyboard(view());
    // The screen owns the entry and the cancel item, so their handlers hold it weakly to avoid a
    // cycle.
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    passcodeView_->setValidateHandler([weakSelf](const std::string& text) {
        if (auto screen = weakSelf.lock()) {
            screen->validatePasscode(text);
        }
    });
    // A new key press means the last error has been read; it goes as soon as typing starts again.
    passcodeView_->setEnterPasswordLetterHandler([weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->failedAttemptLabel_->setHidden(true);
        }
    });

    // Made without a title; localizeTexts supplies it, and does so again when the localise handler
    // runs.
    cancelItem_ = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    cancelItem_->setAccessibilityIdentifier("passcode.cancel");
    cancelItem_->setAction([weakSelf](ui::BarButtonItem&) {
        if (auto screen = weakSelf.lock()) {
            screen->cancel();
        }
    });

    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->localizeTexts();
        }
    });
    view()->setNeedsUpdateConstraints();
}

// Refreshes the stored prompt texts but not the label: a prompt already on screen keeps its old
// text until the next resetPrompt.
void PasscodeViewController::localizeTexts() {
    cancelItem_->setTitle(passcodeText("CancelButtonTitle"));
    if (auto ok = passcodeView_->OKButton()) {
        ok->setTitle(passcodeText("OkButtonTitle"), ui::ControlStates::Normal);
    }
    oldPasswordString_ = passcodeText("AccountPasswordPlaceholder");
    newPasswordString_ = passcodeText("AccountNewPassword");
    confirmPasswordString_ = passcodeText("AccountConfirmPasswordPlaceholder");
}

void PasscodeViewController::updateViewConstraints() {
    auto root = view();
    // Iterates over a copy, because removing constraints changes the view's own list. Both views
    // are cleared before the new set is added, so repeated calls do not pile up duplicates.
    root->removeConstraints(std::vector<ui::LayoutConstraintPtr>(root->constraints()));
    animatingView_->removeConstraints(
        std::vector<ui::LayoutConstraintPtr>(animatingView_->constraints()));
    animatingView_->setFrame(root->frame());
    // The entry changes kind here, so a step that alters isSimple() has to ask for a constraint
    // update.
    passcodeView_->setIsSimple(isSimple());

    const bool pad = ui::Environment::current().isPad();
    // The entry's offset below the prompt, and the error line's: 2.6 times it on a tablet,
    // 3 times on a phone, less 2 points.
    const double entryOffset = pad ? 40 : 25;
    // Gives 102 on a tablet (40 x 2.6 - 2) and 73 on a phone (25 x 3 - 2), both measured from the
    // prompt's bottom edge to the middle of the error line.
    const double errorOffset = entryOffset * (pad ? 2.6 : 3) - 2;
    const std::map<std::string, std::shared_ptr<ui::View>> views = {
        {"passcodeView", passcodeView_}, {"failedAttemptLabel", failedAttemptLabel_}};
    // Taking off the container's own y keeps the prompt at the same height in the root view. With
    // a container at y 64 and 600 high, its centre is at 364; less 120 and less 64 that gives 180,
    // the same as for a container at y 0.
    std::vector<ui::LayoutConstraintPtr> constraints = {
        relate(enterPasscodeLabel_, ui::LayoutAttribute::CenterX, animatingView_,
               ui::LayoutAttribute::CenterX, 0),
        relate(enterPasscodeLabel_, ui::LayoutAttribute::CenterY, animatingView_,
               ui::LayoutAttribute::CenterY, kPromptOffset - animatingView_->frame().origin.y),
        fixedHeight(passcodeView_, kPasscodeViewHeight),
        relate(passcodeView_, ui::LayoutAttribute::CenterY, enterPasscodeLabel_,
               ui::LayoutAttribute::Bottom, entryOffset),
        fixedHeight(failedAttemptLabel_, kFailedAttemptLabelHeight),
        relate(failedAttemptLabel_, ui::LayoutAttribute::CenterY, enterPasscodeLabel_,
               ui::LayoutAttribute::Bottom, errorOffset),
    };
    for (const char* format : {"H:|-[passcodeView]-|", "H:|-15-[failedAttemptLabel]-15-|"}) {
        for (auto& constraint : ui::VisualFormat::constraintsWithVisualFormat(
                 format, ui::VisualFormat::Direction::LeadingToTrailing, {}, views)) {
            constraints.push_back(std::move(constraint));
        }
    }
    animatingView_->addConstraints(constraints);
    // In a switch of kinds validatePasscode ended editing after the old password; this brings the
    // keyboard back for the entry in its new kind.
    if (askingNew_) {
        passcodeView_->beginEditing();
    }
    // The base class goes last, as the platform asks of overrides of this method.
    ViewController::updateViewConstraints();
}

// MARK: appearance

void PasscodeViewController::viewWillAppear(bool animated) {
    // On a tablet the constraints are rebuilt right away, before the screen shows, instead of
    // waiting for the next update pass.
    if (ui::Environment::current().isPad()) {
        updateViewConstraints();
    }
    ViewController::viewWillAppear(animated);
    resetPrompt();
    if (!login_) {
        return;
    }
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    // Waits for the next turn of the main queue, so the biometric prompt does not start inside the
    // appearance call. By then the screen may be gone, hence the weak reference.
    fnd::DispatchQueue::main().async([weakSelf] {
        OV_LOG_INFO("PasscodeViewController start touchId when view will appear");
        if (auto screen = weakSelf.lock()) {
            screen->laContextEvaluatePolicyIfNeeded();
        }
    });
}

void PasscodeViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!ui::Environment::current().isPad()) {
        passcodeView_->beginEditing();
        return;
    }
    // On a tablet the keyboard is asked for one queue turn later than on a phone; the block needs
    // just the entry, so it does not hold the screen.
    std::weak_ptr<PasswordView> weakEntry = passcodeView_;
    fnd::DispatchQueue::main().async([weakEntry] {
        if (auto entry = weakEntry.lock()) {
            entry->beginEditing();
        }
    });
}

void PasscodeViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    passcodeView_->endEdinting();
    // A custom title serves one showing; without this the shared screen would carry it into the
    // next flow.
    customTitle_.clear();
}

void PasscodeViewController::applyTheme() {
    ViewController::applyTheme();
    // A theme change can arrive before viewDidLoad has made the labels and the entry, which are
    // used below without a null check.
    if (!isViewLoaded()) {
        return;
    }
    const cg::Color tint = themeTint();
    enterPasscodeLabel_->setTextColor(tint);
    failedAttemptLabel_->setTextColor(tint);
    passcodeView_->applyTheme();
    // The superview shows around the navigation content, so it takes the popover colour on a
    // tablet and the screen's own colour on a phone.
    if (auto superview = view()->superview()) {
        superview->setBackgroundColor(
            ui::Environment::current().isPad() ? UIColorOrvane::popoverColor() : backgroundColor());
    }
}

// MARK: entry points

void PasscodeViewController::prepareMode(Mode mode) {
    // Exactly one of the four mode flags is set from here on. The shared instance lives through
    // many flows, so whatever a previous one left has to be overwritten.
    enabling_ = mode == Mode::Enabling;
    changing_ = mode == Mode::Changing;
    turningOff_ = mode == Mode::TurningOff;
    login_ = mode == Mode::Login;
    confirming_ = false;
    // A caller marks a switch of kinds before it starts the change, so that mode keeps the flag;
    // in the others a leftover flag would make isSimple() answer for the wrong kind.
    if (mode != Mode::Changing) {
        switching_ = false;
    }
    checkForgotPassword_ = false;
    errorPasswordCount_ = 0;
    // A flow that was closed from outside (no handler ran) may have left its step behind: every
    // flow starts at its first step, so a change always asks for the old password first.
    askingNew_ = false;
    enteredPassord_.clear();
    // resetPrompt uses the labels and the entry directly, so the view must exist before it is
    // called.
    loadViewIfNeeded();
    resetPrompt();
}

void PasscodeViewController::present(const std::shared_ptr<ui::ViewController>& over,
                                     const std::string& titleKey) {
    auto screen = self<PasscodeViewController>();
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->view()->setBackgroundColor(backgroundColor());
    navDelegate_ = ui::create<NavigationControllerDelegate>();
    // The member keeps the delegate alive while the screen exists, independent of how the
    // navigation controller refers to it.
    navDelegate_->setNavigationController(navigation);
    navigation->setDelegate(navDelegate_);
    // Stops the user from swiping the sheet away, which would close the flow without running
    // cancel or the success path.
    navigation->setModalInPresentation(true);
    if (ui::Environment::current().isPad()) {
        navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
        navigation->setPreferredContentSize(
            fnd::Size(ViewController::kPadPreferredWidth, ViewController::kPadPreferredHeight));
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
        ViewController::replaceViewOnAppiarence(classAppearanceView(), *navigation);
    }
    // The closing code finds the presenting controller through this; it is weak, so it becomes
    // null once the navigation is gone.
    shownNavigation_ = navigation;
    std::weak_ptr<PasscodeViewController> weakSelf = screen;
    std::weak_ptr<ui::NavigationController> weakNavigation = navigation;
    // With no controller to present over, the navigation is still built and titled but not shown;
    // finishAfterSuccess then finds no presenter and runs the handler directly.
    if (over) {
        over->presentViewController(navigation, true, [weakSelf, weakNavigation] {
            auto screen = weakSelf.lock();
            auto shown = weakNavigation.lock();
            if (!screen || !shown) {
                return;
            }
            // The tap view needs the view's window, which is there only after the presentation, so
            // it is added in the completion.
            if (ui::Environment::current().isPad()) {
                screen->addTapView();
            } else if (auto superview = shown->view()->superview()) {
                superview->setBackgroundColor(screen->backgroundColor());
            }
        });
    }
    navigationItem()->setRightBarButtonItem(cancelItem_);
    updateViewConstraints();
    setTitle(passcodeText(titleKey));
}

void PasscodeViewController::showForEnablingPasscodeInViewController(
    const std::shared_ptr<ui::ViewController>& over) {
    prepareMode(Mode::Enabling);
    present(over, "ProfileChangePIN");
}

// A profile with a password goes through three entries: the old one, the new one and its
// confirmation. The saved password is the one typed at the second step.
void PasscodeViewController::showForChangingPasscodeInViewController(
    const std::shared_ptr<ui::ViewController>& over) {
    prepareMode(Mode::Changing);
    present(over, "ChangePinCellTitle");
}

// Asks for the current password once; dismissAfterSuccess then saves an empty one, which removes
// it.
void PasscodeViewController::showForTurningOffPasscodeInViewController(
    const std::shared_ptr<ui::ViewController>& over) {
    prepareMode(Mode::TurningOff);
    present(over, "DeletePinCellTitle");
}

void PasscodeViewController::showForLogin(const std::shared_ptr<ui::ViewController>& over,
                                          const std::string& fallbackTitleKey) {
    // The custom title goes when the screen disappears: read it before presenting.
    const std::string custom = customTitle_;
    prepareMode(Mode::Login);
    present(over, fallbackTitleKey);
    // present has already set the fallback title, so the custom one has to be applied after it.
    if (!custom.empty()) {
        setTitle(custom);
    }
}

void PasscodeViewController::showForLoginInViewController(
    const std::shared_ptr<ui::ViewController>& over) {
    showForLogin(over, "LoginButtonTitle");
}

void PasscodeViewController::showForEditLoginInViewController(
    const std::shared_ptr<ui::ViewController>& over) {
    showForLogin(over, "LoginButtonTitle");
    // Set after showForLogin, because prepareMode clears it. It lets deny offer the
    // forgotten-password form after repeated failures; the plain and sharing logins leave it off.
    checkForgotPassword_ = true;
}

void PasscodeViewController::showForSharingInViewController(
    const std::shared_ptr<ui::ViewController>& over) {
    showForLogin(over, "AboutShare");
}

// MARK: the tablet's tap view

void PasscodeViewController::addTapView() {
    // The screen is shown many times, so an earlier tap view is removed first and there is at most
    // one.
    removeTapView();
    auto window = view()->window();
    if (!window || window->subviews().empty()) {
        return;
    }
    auto top = window->subviews().back();
    auto tap = ui::create<ui::View>(top->bounds());
    tap->setAccessibilityIdentifier("passcode.tapView");
    tap->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    auto recognizer = ui::create<ui::TapGestureRecognizer>();
    // Touches still reach the views beneath the gesture; the recogniser merely watches for a
    // finished tap.
    recognizer->setCancelsTouchesInView(false);
    // The tap view owns the recogniser and the recogniser owns the action, so a strong reference
    // would form a cycle.
    std::weak_ptr<ui::View> weakTap = tap;
    recognizer->addAction([weakTap](ui::GestureRecognizer& gesture) {
        auto view = weakTap.lock();
        if (view && gesture.state() == ui::GestureRecognizerState::Ended) {
            view->removeFromSuperview();
        }
    });
    tap->addGestureRecognizer(recognizer);
    // Index 0 puts it behind the other content of that view, so it receives the touches the
    // content does not take.
    top->insertSubview(tap, 0);
    tapView_ = tap;
}

void PasscodeViewController::removeTapView() {
    if (auto tap = tapView_.lock()) {
        tap->removeFromSuperview();
    }
    tapView_.reset();
}

// MARK: validation

bool PasscodeViewController::refuseWhileWaiting() {
    // The wait is kept per profile; a backup file has none and is never refused here.
    if (!userAccount_) {
        return false;
    }
    const double wait =
        PasswordAttemptLimiter(userAccount_->primaryKey()).secondsUntilNextAttempt();
    if (wait <= 0) {
        return false;
    }
    // The text is thrown away unchecked, so even the right password does not pass during the wait,
    // and the try is not counted as a failure.
    passcodeView_->resetTextFields();
    showError(passcodeWaitText(wait));
    return true;
}

// Gives three answers: nothing when the profile is still waiting and the text was not looked at,
// false for a wrong password, which is counted, and true for a right one. It needs a profile: both
// calls in validatePasscode are reached with one set.
std::optional<bool> PasscodeViewController::checkProfilePassword(const std::string& text) {
    if (refuseWhileWaiting()) {
        return std::nullopt;
    }
    PasswordAttemptLimiter limiter(userAccount_->primaryKey());
    // Copied before the check, since isValidPassword may replace the digest and the comparison
    // below needs the old value.
    const std::optional<std::string> digestBefore = userAccount_->passwordHash();
    if (!userAccount_->isValidPassword(text)) {
        limiter.recordFailure();
        return false;
    }
    limiter.recordSuccess();
    // A correct entry against an older digest replaced it: keep the new one in a listed profile.
    if (userAccount_->passwordHash() != digestBefore) {
        // A provider given to this screen takes precedence over the shared one.
        auto accounts = accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
        auto logic = accounts
                         ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                         : nullptr;
        // A profile the list does not hold keeps the new digest in memory only.
        if (logic && logic->accountExistsByPrimaryKey(userAccount_->primaryKey())) {
            logic->editAccount(std::static_pointer_cast<UserAccountRecord>(userAccount_), false);
        }
    }
    return true;
}

// Decides what typed text means from the mode and the step. Setting a first password: "1234" is
// stored and confirmation is asked for; "1234" again saves it, while "1235" starts over with a new
// password. The result says whether the step took the text, not whether a password matched: a
// failed confirmation also returns true.
bool PasscodeViewController::validatePasscode(const std::string& text) {
    const bool hasDigest = userAccount_ && userAccount_->hasPassword();
    // The branch for checking an existing password in one entry: login, removal, and other modes
    // than a change when the profile has a password.
    if ((!changing_ && hasDigest) || turningOff_ || login_) {
        bool accepted = false;
        // With neither a profile nor a backup file set, accepted stays false and the text is
        // refused.
        if (userAccount_) {
            const std::optional<bool> checked = checkProfilePassword(text);
            if (!checked) {
                return false;
            }
            accepted = *checked;
        } else if (backupFileInfo_) {
            accepted = backupFileInfo_->correctInputPassword(text);
        }
        if (accepted) {
            // Kept for the success handler, which reads it; finishAfterSuccess clears it
            // afterwards.
            enteredPassord_ = text;
            dismissAfterSuccess();
            return true;
        }
        // Counted before deny runs, because deny compares the count with the limit for the
        // forgotten-password alert.
        ++errorPasswordCount_;
        after(kStepDelay, &PasscodeViewController::deny);
        return false;
    }
    // A first or new password is taken as typed and held in tempPasscode_; nothing is saved until
    // it is confirmed. A profile without a password skips the old-password step, even in a change.
    if ((askingNew_ || !hasDigest) && !confirming_) {
        tempPasscode_ = text;
        after(kStepDelay, &PasscodeViewController::askForConfirmation);
        return true;
    }
    // From here the profile has a password: without one, a call that is not confirming has
    // returned above.
    if (confirming_) {
        if (text == tempPasscode_) {
            dismissAfterSuccess();
        } else {
            // A mismatch goes back to the new password, not to the old one, which has already been
            // proved.
            after(kStepDelay, &PasscodeViewController::askForNewPasswordAgain);
        }
        return true;
    }
    // The old password of a change: wrong ones count in the limiter, not towards the alert.
    const std::optional<bool> checked = checkProfilePassword(text);
    if (!checked) {
        return false;
    }
    if (!*checked) {
        after(kStepDelay, &PasscodeViewController::deny);
        return false;
    }
    // The entry is about to change kind, so editing ends now; updateViewConstraints starts it
    // again once askingNew_ is set.
    if (switching_) {
        passcodeView_->endEdinting();
    }
    after(kStepDelay, &PasscodeViewController::askForNewPassword);
    return true;
}

// Runs a step later on the main queue, if the screen still exists. With releasesTouches the caller
// has stopped touches for the whole application, and someone has to let them through again even
// when the step no longer runs.
void PasscodeViewController::after(double delay, void (PasscodeViewController::*step)(),
                                   bool releasesTouches) {
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    fnd::DispatchQueue::main().asyncAfter(delay, [weakSelf, step, releasesTouches] {
        if (auto screen = weakSelf.lock()) {
            ((*screen).*step)();
        } else if (releasesTouches) {
            // The biometric path stopped the touches; without the screen nobody else would
            // let them through again.
            ui::Application::sharedApplication()->endIgnoringInteractionEvents();
        }
    });
}

// MARK: steps

void PasscodeViewController::askForNewPassword() {
    askingNew_ = true;
    confirming_ = false;
    // Setting askingNew_ can change isSimple(), and the entry takes the new kind in
    // updateViewConstraints. The confirmation step needs no such update, as both steps use the
    // same kind.
    view()->setNeedsUpdateConstraints();
    failedAttemptLabel_->setHidden(true);
    runStepTransition();
    // The flags change at once but the prompt follows after the delay, so it is worded by the
    // state at that later moment.
    resetPromptLater();
}

void PasscodeViewController::askForConfirmation() {
    askingNew_ = false;
    confirming_ = true;
    failedAttemptLabel_->setHidden(true);
    runStepTransition();
    resetPromptLater();
}

// After a mismatch both entries are dropped, so the next text counts as a fresh new password and
// must be confirmed again.
void PasscodeViewController::askForNewPasswordAgain() {
    askingNew_ = true;
    confirming_ = false;
    tempPasscode_.clear();
    runStepTransition();
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    // Does its own delayed work instead of calling resetPromptLater, because resetPrompt hides the
    // error line that has to appear here.
    fnd::DispatchQueue::main().asyncAfter(kPromptResetDelay, [weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        screen->passcodeView_->resetTextFields();
        const bool hasDigest = screen->userAccount_ && screen->userAccount_->hasPassword();
        // A profile without a password is asked with the plain password prompt, the same one its
        // first step showed.
        screen->enterPasscodeLabel_->setText(hasDigest ? screen->newPasswordString_
                                                       : screen->oldPasswordString_);
        screen->showError(passcodeText("ErrorAccountPasswordConfirmationMessage"));
    });
}

void PasscodeViewController::runStepTransition() {
    // A push from the right over the steps' container, as one recorded transition.
    ui::AnimationRecord record;
    record.kind = "transition";
    record.name = kStepTransitionKey;
    record.duration = kStepTransitionDuration;
    record.options = ui::AnimationOption::CurveEaseInOut;
    record.curve = static_cast<int64_t>(ui::AnimationCurve::EaseInOut);
    // The block is empty: the record describes the transition, while the texts change separately
    // in the delayed reset.
    ui::Animation::run(
        std::move(record), [] {}, nullptr);
}

// Empties the entry, hides the error and words the prompt for the current step. The first step
// uses the old-password text in all modes; the new and confirmation texts appear only when a
// password is being set, and otherwise the label is left as it is.
void PasscodeViewController::resetPrompt() {
    passcodeView_->resetTextFields();
    failedAttemptLabel_->setHidden(true);
    const bool settingPassword = enabling_ || changing_;
    if (confirming_) {
        if (settingPassword) {
            enterPasscodeLabel_->setText(confirmPasswordString_);
        }
    } else if (!askingNew_) {
        enterPasscodeLabel_->setText(oldPasswordString_);
    } else if (settingPassword) {
        enterPasscodeLabel_->setText(newPasswordString_);
    }
}

void PasscodeViewController::resetPromptLater() {
    after(kPromptResetDelay, &PasscodeViewController::resetPrompt);
}

void PasscodeViewController::showError(const std::string& text) {
    failedAttemptLabel_->setText(text);
    failedAttemptLabel_->setHidden(false);
}

void PasscodeViewController::deny() {
    passcodeView_->resetTextFields();
    // Asked again after the failure was recorded, since that very failure may have started a wait;
    // the wait text then replaces the plain error.
    const double wait =
        userAccount_ ? PasswordAttemptLimiter(userAccount_->primaryKey()).secondsUntilNextAttempt()
                     : 0;
    showError(wait > 0 ? passcodeWaitText(wait) : passcodeText("ErrorLoginMessage"));
    // The count is not reset here, so once the limit is reached each further wrong entry offers
    // the form again. Tries refused during a wait do not add to it. The profile itself must allow
    // a reset.
    if (login_ && checkForgotPassword_ && userAccount_ && userAccount_->enableResetPassword() &&
        errorPasswordCount_ >= kForgotPasswordAlertCount) {
        presentForgotPasswordAlert();
    }
}

void PasscodeViewController::presentForgotPasswordAlert() {
    auto model = OVAlertModel::alertWithTitle(std::string(), passcodeText("ErrorLoginMessage"),
                                              OVAlertModel::Alert);
    // Close has no action: the alert goes away and the entry is ready for another try.
    model->addAction(OVAlertAction::actionWithTitle(passcodeText("CloseButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    model->addAction(OVAlertAction::actionWithTitle(
        passcodeText("ForgotPassword"), OVAlertAction::Default, [weakSelf](const OVAlertAction&) {
            if (auto screen = weakSelf.lock()) {
                screen->showForgotPassword();
            }
        }));
    UIViewControllerOVAlertModel::presentAlert(*this, model);
}

void PasscodeViewController::showForgotPassword() {
    auto navigation = navigationController();
    auto form = ControllerRegistry::instantiate(kForgotPasswordIdentifier);
    // form and screen are the same object: one is used as a controller to push, the other for the
    // account and the reset handler.
    auto screen = std::dynamic_pointer_cast<ForgotPasswordScreen>(form);
    if (!navigation || !form || !screen) {
        OV_LOG_WARN("PasscodeViewController no forgotten-password form to show");
        return;
    }
    if (ui::Environment::current().isPad()) {
        form->setPreferredContentSize(view()->bounds().size);
    }
    screen->setAccount(userAccount_);
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    // A finished reset counts as a passed login. No password was accepted by validatePasscode, so
    // the success handler finds enteredPassord_ empty.
    screen->setResetHandler([weakSelf] {
        if (auto passcode = weakSelf.lock()) {
            passcode->dismissAfterSuccess();
        }
    });
    navigation->pushViewController(form, true);
}

// MARK: closing

void PasscodeViewController::dismissAfterSuccess() {
    auto application = ui::Application::sharedApplication();
    // The biometric path has stopped touches and ends up here; a typed password has not, so the
    // call is made only when there is something to undo.
    if (application->isIgnoringInteractionEvents()) {
        application->endIgnoringInteractionEvents();
    }
    auto navigation = shownNavigation_.lock();
    if (navigation && !ui::Environment::current().isPad()) {
        navigation->view()->setBackgroundColor(backgroundColor());
    }
    removeTapView();
    // Cleared before the block below reads isSimple(), so the profile is stored with the kind of
    // its new password.
    switching_ = false;
    resetPrompt();
    passcodeView_->endEdinting();
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    ui::View::animateWithDuration(
        kSuccessAnimationDuration,
        [weakSelf] {
            auto screen = weakSelf.lock();
            // A login changes nothing in the profile, and a backup file has no profile to change,
            // so both just play out the animation.
            if (!screen || screen->login_ || !screen->userAccount_) {
                return;
            }
            // Set before the password, because saveChangedPassword writes the profile and takes
            // this option along.
            screen->userAccount_->setIsSimplePassword(screen->isSimple());
            PINLogic logic(screen->accounts_ ? std::dynamic_pointer_cast<UserAccountSyncLogic>(
                                                   screen->accounts_->accountLogic())
                                             : nullptr);
            // An empty password is how PINLogic is told to remove it; in the other modes
            // tempPasscode_ holds the confirmed text.
            logic.saveChangedPassword(screen->turningOff_ ? std::string() : screen->tempPasscode_,
                                      screen->userAccount_);
        },
        [weakSelf](bool) {
            // The handler waits for the end of the animation and a short delay on top; each stage
            // looks the screen up again, as it may be gone by then.
            fnd::DispatchQueue::main().asyncAfter(kHandlerDelay, [weakSelf] {
                if (auto screen = weakSelf.lock()) {
                    screen->finishAfterSuccess();
                }
            });
        });
}

void PasscodeViewController::finishAfterSuccess() {
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    // The handler reads the password that passed; it is forgotten once the handler has run.
    auto runHandler = [weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        // Calls a copy, so the handler may replace or clear successHandler_ while it runs.
        if (Handler handler = screen->successHandler_) {
            handler();
        }
        screen->enteredPassord_.clear();
    };
    auto navigation = shownNavigation_.lock();
    // Read before the handler runs, so what the handler does with the navigation does not change
    // which controller is asked to close it.
    auto presenting = navigation ? navigation->presentingViewController() : nullptr;
    // A login closes first and calls the handler when the dismissal is complete, so the handler
    // can show something new. The other modes call it first and then close.
    if (login_) {
        if (!presenting) {
            runHandler();
            return;
        }
        presenting->dismissViewControllerAnimated(true, runHandler);
        return;
    }
    runHandler();
    if (presenting) {
        presenting->dismissViewControllerAnimated(true, nullptr);
    }
}

// Drops the flow without saving: the typed passwords go no further and the profile is not touched.
// The flags are cleared before resetPrompt so that the prompt returns to the first step's text.
void PasscodeViewController::cancel() {
    auto navigation = shownNavigation_.lock();
    if (navigation && !ui::Environment::current().isPad()) {
        navigation->view()->setBackgroundColor(backgroundColor());
    }
    enabling_ = false;
    changing_ = false;
    turningOff_ = false;
    askingNew_ = false;
    confirming_ = false;
    switching_ = false;
    checkForgotPassword_ = false;
    errorPasswordCount_ = 0;
    resetPrompt();
    // Runs before the dismissal, so the screen is still presented while the handler works; a copy
    // is called here too.
    if (Handler handler = cancelHandler_) {
        handler();
    }
    removeTapView();
    auto presenting = navigation ? navigation->presentingViewController() : nullptr;
    if (presenting) {
        presenting->dismissViewControllerAnimated(true, nullptr);
    }
}

// MARK: biometrics

void PasscodeViewController::laContextEvaluatePolicyIfNeeded() {
    // Biometrics are a choice of the profile, so a backup file is never opened this way.
    if (!userAccount_ || !userAccount_->useTouchID()) {
        return;
    }
    auto context = AuthApplicationDelegate::shared()->laContext();
    // Without a context, or on a device that cannot use biometrics now, the screen simply stays
    // with the typed password.
    if (!context || !context->canEvaluatePolicy(
                        ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics)) {
        OV_LOG_INFO("PasscodeViewController touchId not start laContext is nil = " +
                    std::to_string(context ? 0 : 1));
        return;
    }
    std::weak_ptr<PasscodeViewController> weakSelf = self<PasscodeViewController>();
    context->evaluatePolicy(
        ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics,
        passcodeText("TouchIDLoginMessage"),
        [weakSelf, context](bool success, std::optional<fnd::Error> error) {
            // A failed or cancelled prompt is logged but not counted in the limiter; the user can
            // still type the password.
            if (!success) {
                OV_LOG_INFO("PasscodeViewController error evaluate policy " +
                            (error ? error->localizedDescription() : std::string()));
                return;
            }
            OV_LOG_INFO("PasscodeViewController success evaluate policy");
            fnd::DispatchQueue::main().async([weakSelf] {
                // Touches stay off through two delayed steps, showFullPasskey and then
                // dismissAfterSuccess, which turns them on again. Each way out in between has to
                // do the same, as the lines below do when the screen is gone.
                ui::Application::sharedApplication()->beginIgnoringInteractionEvents();
                auto screen = weakSelf.lock();
                if (!screen) {
                    ui::Application::sharedApplication()->endIgnoringInteractionEvents();
                    return;
                }
                screen->after(kBiometricFillDelay, &PasscodeViewController::showFullPasskey, true);
            });
        });
}

void PasscodeViewController::showFullPasskey() {
    if (userAccount_) {
        // A biometric match clears the count of wrong entries just as a right password does.
        PasswordAttemptLimiter(userAccount_->primaryKey()).recordSuccess();
    }
    passcodeView_->setSecureTextEntry(true);
    // No password was typed: the success handler must not read an earlier one.
    enteredPassord_.clear();
    // Goes on with the same closing path as a typed password, and still releases the touches if
    // the screen disappears first.
    after(kBiometricCloseDelay, &PasscodeViewController::dismissAfterSuccess, true);
}

}  // namespace orv
