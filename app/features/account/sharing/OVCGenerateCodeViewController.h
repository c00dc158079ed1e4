#pragma once

// The owner's invitation screen: asks the cloud interface once for an invitation code to
// `profile`, then shows it grouped ("12 - 34 - 56 - 78") and as a QR image of the bare digits,
// with a send button that opens the share sheet with the invitation text. A refusal for the
// member limit is an alert whose OK pops the screen; any other failure is written in the
// waiting label. The screen is the share sheet's item source. Built by its layout in
// "OVCSyncSharing" (ids "share.<control>").

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/ActivityViewController.h"

namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class OVAPIClientProtocol;
class OVAPIResponse;
class OVCodeFormatter;
class UserAccount;

class OVCGenerateCodeViewController : public BaseScreen, public ui::ActivityItemSource {
public:
    static constexpr const char* kClassName = "OVCGenerateCodeViewController";
    static constexpr const char* kStoryboard = "OVCSyncSharing";
    // The reply is handled this long after it arrives, whatever it says.
    static constexpr double kReplyDelaySeconds = 0.5;
    static constexpr int64_t kQRCodeScale = 10;
    // The configuration value appended to the invitation text.
    static constexpr const char* kHomePageURLKey = "HomePageURL";

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVCGenerateCodeViewController> instantiate();
    static void registerLayout();

    // Set before the screen is shown: its primary key names the profile to the interface.
    std::shared_ptr<UserAccount> profile;
    // The code as received, without separators; empty until then.
    const std::string& code() const { return code_; }
    const std::shared_ptr<OVCodeFormatter>& codeFormatter() const { return codeFormatter_; }
    // Whether the request has been started for this screen.
    bool isCodeReceived() const { return isCodeReceived_; }

    // The client the request goes through; by default the shared cloud service's.
    std::shared_ptr<OVAPIClientProtocol> apiClient() const;
    void setApiClient(std::shared_ptr<OVAPIClientProtocol> client) { apiClient_ = std::move(client); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void generateCode();
    void generateCodeDidFinishSuccessfully();
    void generateQRImage();
    void setViewsHidden(bool hidden);
    void sendButtonClick();
    void backButtonClick() override;

    // The text every activity receives: "FSSendCodeMessage" with the grouped code, two line
    // breaks and the web site's address.
    std::string invitationText() const;
    // The share sheet while it is up.
    std::shared_ptr<ui::ActivityViewController> activitySheet() const { return sheet_.lock(); }

    ui::ActivityItem activityViewControllerPlaceholderItem(ui::ActivityViewController& controller) override;
    ui::ActivityItem activityViewControllerItemForActivityType(ui::ActivityViewController& controller,
                                                               const std::string& activityType) override;
    std::optional<std::string> activityViewControllerSubjectForActivityType(ui::ActivityViewController& controller,
                                                                            const std::string& activityType) override;

    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::View> qrPlaceholderView;
    std::weak_ptr<ui::ImageView> qrImageView;
    std::weak_ptr<ui::Label> codeInfoLabel;
    std::weak_ptr<ui::Label> codeLabel;
    std::weak_ptr<ui::Button> sendButton;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView;
    std::weak_ptr<ui::Label> waitingLabel;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    void handleReply(const std::shared_ptr<OVAPIResponse>& response);
    void setWaitingText(std::optional<std::string> key, std::string text = {});

    std::string code_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    bool isCodeReceived_ = false;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    // The localisation key the waiting label shows; none once it shows an error's own text.
    std::optional<std::string> waitingKey_;
    std::weak_ptr<ui::ActivityViewController> sheet_;
};

}  // namespace orv
