#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orv {

class OVAlertModel;

// One button of an alert model. Styles are the platform's: 0 default,
// 1 cancel, 2 destructive.
class OVAlertAction {
public:
    using Handler = std::function<void(const OVAlertAction& action)>;
    enum Style : int64_t { Default = 0, Cancel = 1, Destructive = 2 };

    OVAlertAction(std::string title, int64_t style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<OVAlertAction> actionWithTitle(std::string title, int64_t style,
                                                          Handler handler);
    // The "OkButtonTitle" button that does nothing but close the alert.
    static std::shared_ptr<OVAlertAction> okAction();

    const std::string& title() const { return title_; }
    int64_t style() const { return style_; }
    const Handler& handler() const { return handler_; }
    // The accessibility identifier of the action's button; none leaves the platform's (its
    // title).
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) {
        accessibilityIdentifier_ = std::move(identifier);
    }

private:
    std::string title_;
    int64_t style_;
    Handler handler_;
    std::string accessibilityIdentifier_;
};

// An alert described as data: title, message, alert (0) or action sheet (1),
// and its buttons in the order they were added.
class OVAlertModel {
public:
    enum Style : int64_t { Alert = 0, ActionSheet = 1 };

    OVAlertModel(std::optional<std::string> title, std::optional<std::string> message,
                 int64_t preferredStyle)
        : title_(std::move(title)), message_(std::move(message)), style_(preferredStyle) {}
    static std::shared_ptr<OVAlertModel> alertWithTitle(std::optional<std::string> title,
                                                        std::optional<std::string> message,
                                                        int64_t preferredStyle);
    // An alert with one "OkButtonTitle" button.
    static std::shared_ptr<OVAlertModel> infoAlertWithTitle(std::optional<std::string> title,
                                                            std::optional<std::string> message);
    // An action sheet with one "OkButtonTitle" button.
    static std::shared_ptr<OVAlertModel> actionSheetWithTitle(std::optional<std::string> title,
                                                              std::optional<std::string> message);
    // "ErrorDialogTitle" with the error's description and no buttons (the
    // presenting code adds the OK button).
    static std::shared_ptr<OVAlertModel> errorAlertWithError(const fnd::Error& error);

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    int64_t preferredStyle() const { return style_; }
    // A copy of the buttons.
    std::vector<std::shared_ptr<OVAlertAction>> actions() const { return actions_; }
    void addAction(std::shared_ptr<OVAlertAction> action);

private:
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    int64_t style_;
    std::vector<std::shared_ptr<OVAlertAction>> actions_;
};

}  // namespace orv
