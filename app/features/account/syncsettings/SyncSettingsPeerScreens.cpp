/*
 * Shows the browser, two questions and short outcome messages over the sync settings, waiting out
 * running transitions first. presentOver() finds the topmost screen and presents there, while
 * whenSettled() delays an action such as a dismissal; both retry on the main queue. Each question
 * has a slot that names its current alert, and emptying the slot also calls off a presentation
 * still waiting. Outcome messages have no slot and take down a browser that is up before they
 * appear.
 */
#include "app/features/account/syncsettings/SyncSettingsPeerScreens.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace sync_settings_peer_screens {

// Fifty tries 0.1 seconds apart wait for about 5 seconds in all; after that the work goes ahead
// even if a transition is still running.
constexpr int kSettleTries = 50;
constexpr double kSettleStep = 0.1;

bool inTransition(const std::shared_ptr<ui::ViewController>& controller) {
    return controller && (controller->isBeingPresented() || controller->isBeingDismissed());
}

// Whether anything presented over the settings is coming or going.
bool chainInTransition(const std::weak_ptr<ui::NavigationController>& navigation) {
    // Walks from the settings' navigation controller up through each presented screen. If the
    // navigation controller is gone, nothing counts as moving and waiting work runs at once.
    std::shared_ptr<ui::ViewController> over = navigation.lock();
    for (; over; over = over->presentedViewController()) {
        if (inTransition(over)) return true;
    }
    return false;
}

// Runs `action` once nothing over the settings is in a transition (at once when nothing is):
// a dismissal refused in a transition would be lost, and its completion with it.
void whenSettled(const std::weak_ptr<ui::NavigationController>& navigation, std::function<void()> action,
                 int tries = kSettleTries) {
    // Each retry passes on one try fewer. At zero the action runs anyway, so it is delayed but not
    // dropped.
    if (chainInTransition(navigation) && tries > 0) {
        fnd::DispatchQueue::main().asyncAfter(kSettleStep, [navigation, action = std::move(action), tries]() mutable {
            whenSettled(navigation, std::move(action), tries - 1);
        });
        return;
    }
    action();
}

// Presents over whatever is shown on top of the settings (the browser, once it is up) when
// nothing there is coming or going, and only while `wanted` holds.
void presentOver(const std::weak_ptr<ui::NavigationController>& navigation,
                 const std::shared_ptr<ui::ViewController>& controller, std::function<bool()> wanted,
                 int tries = kSettleTries) {
    // Asked again on every try, so an alert hidden during the wait is not shown afterwards.
    if (!wanted()) return;
    // The topmost screen is looked up afresh on each try, since it may have changed during the
    // wait. With the settings gone, nothing is presented.
    std::shared_ptr<ui::ViewController> over = navigation.lock();
    while (over && over->presentedViewController()) over = over->presentedViewController();
    if (!over) return;
    if (chainInTransition(navigation) && tries > 0) {
        // This block holds the controller itself, which keeps a waiting alert alive while its slot
        // refers to it only weakly.
        fnd::DispatchQueue::main().asyncAfter(kSettleStep, [navigation, controller, wanted, tries] {
            presentOver(navigation, controller, wanted, tries - 1);
        });
        return;
    }
    over->presentViewController(controller, true, {});
}

bool always() { return true; }

}  // namespace sync_settings_peer_screens

namespace spps = sync_settings_peer_screens;

void SyncSettingsPeerScreens::presentBrowser(const std::shared_ptr<mc::BrowserViewController>& browser) {
    // Remembered so that dismissBrowser() and inform() can find it later.
    browser_ = browser;
    spps::presentOver(navigation_, browser, spps::always);
}

void SyncSettingsPeerScreens::dismissBrowser() {
    std::weak_ptr<mc::BrowserViewController> weak = browser_;
    spps::whenSettled(navigation_, [weak] {
        // Checked when the action runs, not when it was asked for: by then the browser may be
        // gone, not on screen or already leaving, and nothing is left to do.
        if (auto browser = weak.lock();
            browser && browser->presentingViewController() && !browser->isBeingDismissed()) {
            browser->dismissViewControllerAnimated(true, {});
        }
    });
}

void SyncSettingsPeerScreens::showInvitation(const std::string& displayName, const std::string& code,
                                             std::function<void(bool accept)> answer) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::nullopt, formatLocalized(localizedText("PeerInvitationMessage"), {displayName, code}),
        ui::AlertControllerStyle::Alert);
    // Both buttons share this one handler, and each adds only its own true or false. An empty
    // handler is allowed and is not called.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
    for (const bool accept : {false, true}) {
        auto action = ui::AlertAction::actionWithTitle(
            localizedText(accept ? "AcceptButtonTitle" : "DeclineButtonTitle"),
            accept ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
            [shared, accept](ui::AlertAction&) {
                if (*shared) (*shared)(accept);
            });
        action->setAccessibilityIdentifier(accept ? "peer.invitation.accept" : "peer.invitation.decline");
        alert->addAction(action);
    }
    show(invitation_, alert);
}

// Takes the invitation down without giving an answer: neither this nor hide() calls the handler.
void SyncSettingsPeerScreens::hideInvitation() {
    hide(invitation_);
}

void SyncSettingsPeerScreens::showFirstSyncQuestion(std::function<void(Answer)> answer) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::nullopt, localizedText("FirstSyncQuestionTitle"), ui::AlertControllerStyle::Alert);
    auto shared = std::make_shared<std::function<void(Answer)>>(std::move(answer));
    // Each row ties a button's title key, identifier, answer and style together, and the rows'
    // order is the order in which the buttons are added.
    const struct {
        const char* title;
        const char* id;
        Answer answer;
        ui::AlertActionStyle style;
    } choices[] = {{"SyncMerge", "peer.question.merge", Answer::Merge, ui::AlertActionStyle::Default},
                   {"SyncReplace", "peer.question.replace", Answer::Replace, ui::AlertActionStyle::Destructive},
                   {"CancelButtonTitle", "peer.question.cancel", Answer::Cancel, ui::AlertActionStyle::Cancel}};
    for (const auto& choice : choices) {
        // The answer is copied into the action, because the table is local and the tap comes after
        // this method has returned.
        auto action = ui::AlertAction::actionWithTitle(localizedText(choice.title), choice.style,
                                                       [shared, given = choice.answer](ui::AlertAction&) {
                                                           if (*shared) (*shared)(given);
                                                       });
        action->setAccessibilityIdentifier(choice.id);
        alert->addAction(action);
    }
    show(question_, alert);
}

void SyncSettingsPeerScreens::hideFirstSyncQuestion() {
    hide(question_);
}

void SyncSettingsPeerScreens::showSuccess() {
    inform(localizedText("SyncSuccess"));
}

void SyncSettingsPeerScreens::showError() {
    inform(localizedText("SyncErrorTitle"));
}

void SyncSettingsPeerScreens::showOldVersion() {
    inform(localizedText("OldVersionSyncDevice"));
}

void SyncSettingsPeerScreens::showBackupError() {
    inform(localizedText("ErrorDirectConnectHeader"));
}

// Makes the alert the slot's current one and presents it only while that holds. If the slot is
// emptied or given another alert during the wait, the check fails and this one is dropped. The
// check shares the slot, so it stays valid even if this object goes away.
void SyncSettingsPeerScreens::show(const std::shared_ptr<AlertSlot>& slot,
                                   const std::shared_ptr<ui::AlertController>& alert) {
    slot->alert = alert;
    std::weak_ptr<ui::AlertController> weak = alert;
    spps::presentOver(navigation_, alert, [slot, weak] {
        auto held = slot->alert.lock();
        return held && held == weak.lock();
    });
}

void SyncSettingsPeerScreens::hide(const std::shared_ptr<AlertSlot>& slot) {
    auto alert = slot->alert.lock();
    // Emptied at once, before any waiting, so a presentation still pending fails its next check.
    // An alert already up is dismissed below once things settle, and an empty slot leaves nothing
    // to do.
    slot->alert.reset();
    std::weak_ptr<ui::AlertController> weak = alert;
    spps::whenSettled(navigation_, [weak] {
        if (auto shown = weak.lock(); shown && shown->presentingViewController() && !shown->isBeingDismissed()) {
            shown->dismissViewControllerAnimated(true, {});
        }
    });
}

void SyncSettingsPeerScreens::inform(const std::string& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, message, ui::AlertControllerStyle::Alert);
    auto ok = ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"), ui::AlertActionStyle::Default, nullptr);
    ok->setAccessibilityIdentifier("peer.outcome.ok");
    alert->addAction(ok);
    // Over the settings once the browser has gone, not over the browser going away with it.
    std::weak_ptr<mc::BrowserViewController> weak = browser_;
    // Captures copies and not this object, so the wait does not depend on its lifetime.
    spps::whenSettled(navigation_, [weak, navigation = navigation_, alert] {
        if (auto browser = weak.lock();
            browser && browser->presentingViewController() && !browser->isBeingDismissed()) {
            // The message waits for the dismissal's completion, because presentOver() picks the
            // topmost screen and until then that could be the browser.
            browser->dismissViewControllerAnimated(
                true, [navigation, alert] { spps::presentOver(navigation, alert, spps::always); });
        } else {
            spps::presentOver(navigation, alert, spps::always);
        }
    });
}

}  // namespace orv
