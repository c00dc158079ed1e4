/*
 * Builds alerts and their buttons as shared data objects that hold no view. The specialised
 * constructors all go through alertWithTitle, and those that need a button append the OK action
 * afterwards, so further actions follow it in the list.
 */
#include "app/core/foundation/mapping/OVAlertModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::shared_ptr<OVAlertAction> OVAlertAction::actionWithTitle(std::string title, int64_t style,
                                                              Handler handler) {
    return std::make_shared<OVAlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<OVAlertAction> OVAlertAction::okAction() {
    // The null handler becomes an empty std::function, and calling that throws, so whoever runs an
    // action has to test its handler first.
    return actionWithTitle(localizedText("OkButtonTitle"), Default, nullptr);
}

std::shared_ptr<OVAlertModel> OVAlertModel::alertWithTitle(std::optional<std::string> title,
                                                           std::optional<std::string> message,
                                                           int64_t preferredStyle) {
    return std::make_shared<OVAlertModel>(std::move(title), std::move(message), preferredStyle);
}

std::shared_ptr<OVAlertModel> OVAlertModel::infoAlertWithTitle(std::optional<std::string> title,
                                                               std::optional<std::string> message) {
    auto model = alertWithTitle(std::move(title), std::move(message), Alert);
    model->addAction(OVAlertAction::okAction());
    return model;
}

std::shared_ptr<OVAlertModel> OVAlertModel::actionSheetWithTitle(
    std::optional<std::string> title, std::optional<std::string> message) {
    auto model = alertWithTitle(std::move(title), std::move(message), ActionSheet);
    model->addAction(OVAlertAction::okAction());
    return model;
}

std::shared_ptr<OVAlertModel> OVAlertModel::errorAlertWithError(const fnd::Error& error) {
    // The texts are looked up and copied now; a later change of the text provider does not alter
    // an alert already built.
    return alertWithTitle(localizedText("ErrorDialogTitle"), error.localizedDescription(), Alert);
}

void OVAlertModel::addAction(std::shared_ptr<OVAlertAction> action) {
    actions_.push_back(std::move(action));
}

}  // namespace orv
