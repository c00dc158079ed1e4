/*
 * Builds an alert from localized strings, gives it four actions and hands it to the presenter,
 * without waiting for an answer. The actions share one flag, so the first handler to run takes the
 * question and later ones return without calling anything. The text getters ask the localization
 * service on each call and keep nothing, so the title and button labels are settled when the alert
 * is built.
 */
#include "app/features/banking/matching/OnlineCategoryMatchHelper.h"

#include <atomic>
#include <memory>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

void OnlineCategoryMatchHelper::showCategorizationAlertOn(ui::ViewController& screen,
                                                          Callback onToThisOne,
                                                          Callback onToFuture, Callback onToAll,
                                                          Callback onCancel) {
    auto alert = OVAlertModel::alertWithTitle(categorizationQuestionString(), std::nullopt,
                                              OVAlertModel::Alert);
    // One answer a question: a second tap reaching a handler does nothing.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Each answer's button has an identifier of its own ("categorization.this", ...), so that
    // a script reaches it whatever the language.
    auto add = [&](std::string title, const char* identifier, int64_t style, Callback callback) {
        // The handler runs after this function has returned, so it holds the flag through its own
        // shared pointer and owns its callback; it must not capture the locals by reference as
        // `add` does.
        auto action = OVAlertAction::actionWithTitle(
            std::move(title), style,
            [answered, callback = std::move(callback)](const OVAlertAction&) {
                // exchange sets the flag and returns its former value in one step: the first
                // handler reads false and goes on, a second one, from this button or another,
                // reads true and stops.
                if (answered->exchange(true)) {
                    return;
                }
                // Calling an empty std::function throws, so an answer without a callback just
                // closes the question; it still uses up the flag.
                if (callback) {
                    callback();
                }
            });
        action->setAccessibilityIdentifier(std::string("categorization.") + identifier);
        alert->addAction(action);
    };
    // The order of these calls is the order of the alert's actions, which the tests check by
    // index.
    add(categorizationAnswerToThisString(), "this", OVAlertAction::Default, std::move(onToThisOne));
    add(categorizationAnswerToFutureString(), "future", OVAlertAction::Default, std::move(onToFuture));
    add(categorizationAnswerToAllString(), "all", OVAlertAction::Default, std::move(onToAll));
    add(cancelButtonlString(), "cancel", OVAlertAction::Cancel, std::move(onCancel));
    // Presented animated, the alert's view in the standard button tint.
    UIViewControllerOVAlertModel::presentAlert(screen, alert);
}

std::string OnlineCategoryMatchHelper::categorizationQuestionString() {
    return LocalizationServiceFacade::localizedStringForKey("OBCategorizationQuestion");
}

std::string OnlineCategoryMatchHelper::categorizationAnswerToThisString() {
    return LocalizationServiceFacade::localizedStringForKey("OBCategorizationAnswerToThis");
}

std::string OnlineCategoryMatchHelper::categorizationAnswerToFutureString() {
    return LocalizationServiceFacade::localizedStringForKey("OBCategorizationAnswerToFuture");
}

std::string OnlineCategoryMatchHelper::categorizationAnswerToAllString() {
    return LocalizationServiceFacade::localizedStringForKey("OBCategorizationAnswerToAll");
}

std::string OnlineCategoryMatchHelper::cancelButtonlString() {
    return LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle");
}

}  // namespace orv
