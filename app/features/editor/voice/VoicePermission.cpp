/*
 * Turns the speech recognition authorization status into a single yes or no for the caller. A
 * status that is already settled is handled at once; an undecided one prompts the user, and the
 * reply goes back through the same switch on the main thread. Permission gives true directly,
 * while a refusal first shows an alert and gives false when its OK is tapped. The controller is
 * held weakly throughout, so waiting for the user does not keep its screen alive.
 */
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/editor/voice/VoiceManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Speech.h"
#include "platform/ui/ViewController.h"

namespace orv {
namespace {

using Result = std::function<void(bool allowed)>;

void showPermissionAlert(const std::weak_ptr<ui::ViewController>& weakController,
                         const std::string& key, const Result& result) {
    // The controller may have gone while the prompt was open. With nowhere to show the alert, the
    // caller still gets its false, straight away.
    auto controller = weakController.lock();
    if (!controller) {
        if (result) {
            result(false);
        }
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::nullopt, localizedText(key), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Default,
                                                      [result](ui::AlertAction&) {
                                                          if (result) {
                                                              result(false);
                                                          }
                                                      }));
    controller->presentViewController(alert, true, nullptr);
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

// The outcome of a known status, on the main thread. `asked`: the status is the user's answer
// to the prompt, where "not determined" counts as denied.
void answer(ui::SpeechAuthorizationStatus status, bool asked,
            const std::weak_ptr<ui::ViewController>& controller, const Result& result) {
    switch (status) {
        case ui::SpeechAuthorizationStatus::Authorized:
            if (result) {
                result(true);
            }
            return;
        case ui::SpeechAuthorizationStatus::Restricted:
            showPermissionAlert(controller, "VoiceRecognitionRestricted", result);
            return;
        case ui::SpeechAuthorizationStatus::Denied:
            showPermissionAlert(controller, "VoiceRecognitionDenied", result);
            return;
        case ui::SpeechAuthorizationStatus::NotDetermined:
            // Ends the recursion: without this flag, an undecided reply to the prompt would
            // request authorization again.
            if (asked) {
                showPermissionAlert(controller, "VoiceRecognitionDenied", result);
                return;
            }
            ui::SpeechRecognizer::requestAuthorization(
                [controller, result](ui::SpeechAuthorizationStatus given) {
                    // The system answers on a queue of its own.
                    fnd::DispatchQueue::main().async(
                        [given, controller, result] { answer(given, true, controller, result); });
                });
            return;
    }
}

}  // namespace

// The platform is version 14 or later here, so the check for versions before 10 is not made.
void VoiceManager::canUseSpeechRecognitionOnController(
    const std::shared_ptr<ui::ViewController>& controller, std::function<void(bool allowed)> result) {
    // With a status of Authorized, the result runs before this method returns, so callers must not
    // count on a later call.
    answer(ui::SpeechRecognizer::authorizationStatus(), false, controller, result);
}

}  // namespace orv
