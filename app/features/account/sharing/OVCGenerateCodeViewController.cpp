/*
 * Asks the cloud service for an invitation code and turns it into a grouped label, a QR image and
 * a text for the share sheet. viewDidLoad styles the controls that the registered layout put into
 * the weak outlets and hides those that need a code; the first viewDidAppear starts the request.
 * The answer moves to the main queue, waits there and reaches handleReply, which stores code_ and
 * reveals the controls, raises the limit alert or writes the error into the waiting label. Showing
 * and sharing read both code_ and codeFormatter_, so the view has to be loaded first.
 */
#include "app/features/account/sharing/OVCGenerateCodeViewController.h"

#include <algorithm>

#include "app/core/foundation/images/CIImageQRCode.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVConfiguredValue.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/AppInfo.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRequest.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Compared as a whole string with the error's type in handleReply; a match leads to the alert and
// any other type to the plain error text.
constexpr const char* kShareLimitErrorType = "Sync/ShareLimitUsersPerProfile";

// Vertical spacings of the screen by device class: above the info label, between the info
// label and the QR frame, between the frame and the code's introduction, and above the button.
struct Spacing {
    double top;
    double infoToCode;
    double codeToIntro;
    double aboveButton;
    // Side of the square QR frame, not a gap. On phones it goes below zero when the view is
    // narrower than 80 points, so viewDidLayoutSubviews clamps it.
    double qrSide;
};

// Picks the row by the longer screen side, so turning the device does not change the row, while
// the QR side is also limited by the view's current width. A 375 x 667 screen takes the 667 row
// and a side of min(230, 375 - 80 = 295) = 230. The tests run from large to small, and the first
// match wins.
Spacing spacingForDevice(const fnd::Rect& bounds) {
    const auto& environment = ui::Environment::current();
    if (environment.isPad()) return {48, 32, 40, 32, 300};
    const double longer = std::max(environment.screenSize.width, environment.screenSize.height);
    if (longer >= 736) return {28, 24, 32, 28, std::min(260.0, bounds.width() - 80)};
    if (longer >= 667) return {20, 20, 24, 24, std::min(230.0, bounds.width() - 80)};
    if (longer >= 568) return {12, 12, 16, 16, std::min(190.0, bounds.width() - 80)};
    return {8, 8, 10, 10, std::min(150.0, bounds.width() - 80)};
}

// Looked up at each call and not kept in the screen, so every invitation text asks the
// configuration again.
std::string homePageURL() {
    return configuredValue(OVCGenerateCodeViewController::kHomePageURLKey);
}

}  // namespace

// Has to run before instantiate(): it registers both the view tree, under the class name, and the
// factory, under storyboard and class name.
void OVCGenerateCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        // May be null when the layout is built for something other than this screen; the tree is
        // still built and the outlets are simply not filled.
        auto owner = context.ownerAs<OVCGenerateCodeViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("share.") + id);
            root->addSubview(view);
            return view;
        };
        auto info = add(context.make<ui::Label>(), "info");
        auto placeholder = add(context.make<ui::View>(), "qrFrame");
        // Goes into the frame view and not through add(), so its coordinates are relative to the
        // frame and it moves with it.
        auto qr = context.make<ui::ImageView>();
        qr->setAccessibilityIdentifier("share.qr");
        placeholder->addSubview(qr);
        auto intro = add(context.make<ui::Label>(), "codeInfo");
        auto code = add(context.make<ui::Label>(), "code");
        auto send = add(context.make<ui::Button>(), "send");
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "loading");
        auto waiting = add(context.make<ui::Label>(), "waiting");
        if (owner) {
            // The outlets are weak: the view tree keeps the controls alive, which is why the other
            // methods lock an outlet before using it.
            owner->infoLabel = info;
            owner->qrPlaceholderView = placeholder;
            owner->qrImageView = qr;
            owner->codeInfoLabel = intro;
            owner->codeLabel = code;
            owner->sendButton = send;
            owner->activityIndicatorView = indicator;
            owner->waitingLabel = waiting;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key is "OVCSyncSharing/OVCGenerateCodeViewController"; instantiate() builds the same
    // string, so the two must change together.
    ControllerRegistry::add(std::string(kStoryboard) + "/" + kClassName,
                            [] { return ui::create<OVCGenerateCodeViewController>(); });
}

// Gives null when the registry's result is not this class, so callers have to check before setting
// `profile`.
std::shared_ptr<OVCGenerateCodeViewController> OVCGenerateCodeViewController::instantiate() {
    return std::dynamic_pointer_cast<OVCGenerateCodeViewController>(
        ControllerRegistry::instantiate(std::string(kStoryboard) + "/" + kClassName));
}

// A client set through setApiClient wins. The shared service is asked at each call and its client
// is not stored here.
std::shared_ptr<OVAPIClientProtocol> OVCGenerateCodeViewController::apiClient() const {
    return apiClient_ ? apiClient_ : OVOrvaneCloudService::sharedInstance().apiClient();
}

void OVCGenerateCodeViewController::viewDidLoad() {
    // Made before anything can show or share a code, because generateCodeDidFinishSuccessfully and
    // invitationText use the formatter without a null check.
    codeFormatter_ = OVCodeFormatter::inviteCodeFormatter();
    BaseScreen::viewDidLoad();
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    const fnd::Font titleFont = UIFontOrvane::titleCellFont();
    for (const auto& weak : {infoLabel, codeInfoLabel, waitingLabel}) {
        if (auto label = weak.lock()) {
            label->setTextColor(tint);
            label->setFont(titleFont);
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setNumberOfLines(0);
        }
    }
    if (auto label = codeLabel.lock()) {
        label->setTextColor(tint);
        label->setFont(UIFontOrvane::monospacedFont(fnd::Font::boldSystemFontOfSize(34)));
        label->setTextAlignment(fnd::TextAlignment::Center);
        // The code label has a fixed height and one line, so a long code shrinks, down to 0.3 of
        // the 34 point font, to fit the width.
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.3);
    }
    if (auto indicator = activityIndicatorView.lock()) indicator->setColor(tint);
    if (auto button = sendButton.lock()) {
        if (auto image = cg::Image::imageNamed("exportIcon")) {
            // A template image is drawn in the button's tint, so the tint set below colours the
            // icon.
            button->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                             ui::ControlStates::Normal);
        }
        button->setTintColor(tint);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { sendButtonClick(); });
    }
    // backButtonStyle() answers None, so the back item is built here by hand.
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] {
        backButtonClick();
    }));
    back->setAccessibilityIdentifier("share.back");
    navigationItem()->setLeftBarButtonItem(back);
    setViewsHidden(true);
    // Set before relabel(), which writes the waiting label from this key; generateCode replaces it
    // with "WaitMessage" once the screen has appeared.
    waitingKey_ = "FSInviteConnection";
    relabel();
}

// Writes the fixed texts from their keys and can be repeated. The waiting label is rewritten only
// while waitingKey_ holds a key, so an error text put there by handleReply survives a second call.
void OVCGenerateCodeViewController::relabel() {
    setTitle(localizedText("InviteButtonTitle"));
    if (auto label = infoLabel.lock()) label->setText(localizedText("FSQRCodeInfo"));
    if (auto label = codeInfoLabel.lock()) label->setText(localizedText("FSEnterGenerateCodeInfo"));
    if (auto label = waitingLabel.lock(); label && waitingKey_) label->setText(localizedText(*waitingKey_));
}

// A key wins over `text`, which counts only when the key is none: (nullopt, "") empties the label,
// and (nullopt, message) shows the message as it is. The layout pass is needed because the label's
// height is measured from its text.
void OVCGenerateCodeViewController::setWaitingText(std::optional<std::string> key, std::string text) {
    waitingKey_ = std::move(key);
    if (auto label = waitingLabel.lock()) {
        label->setText(waitingKey_ ? localizedText(*waitingKey_) : text);
    }
    view()->setNeedsLayout();
}

void OVCGenerateCodeViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Asked once a screen: a failed request is not repeated when the screen shows again.
    if (!isCodeReceived_) {
        // Set before the request starts, so it records the attempt and not its result. Closing the
        // share sheet makes the screen appear again, and this flag is what stops a second request
        // then.
        isCodeReceived_ = true;
        generateCode();
    }
}

void OVCGenerateCodeViewController::generateCode() {
    if (auto indicator = activityIndicatorView.lock()) indicator->startAnimating();
    if (auto label = waitingLabel.lock()) label->setHidden(false);
    setWaitingText("WaitMessage");
    auto client = apiClient();
    if (!client || !profile) {
        // Nothing to ask with: shown as the interface's general failure.
        std::weak_ptr<OVCGenerateCodeViewController> weak =
            std::static_pointer_cast<OVCGenerateCodeViewController>(self<fnd::Object>());
        // Takes the same delay as a real answer, so handleReply runs after this method has
        // returned in both cases. The null response ends in the fallback error there.
        fnd::DispatchQueue::main().asyncAfter(kReplyDelaySeconds, [weak] {
            if (auto screen = weak.lock()) screen->handleReply(nullptr);
        });
        return;
    }
    // The reply comes on the client's thread; a screen closed by then ignores it.
    std::weak_ptr<OVCGenerateCodeViewController> weak =
        std::static_pointer_cast<OVCGenerateCodeViewController>(self<fnd::Object>());
    // The callback holds the screen weakly, so a pending request does not keep a closed screen
    // alive.
    client->sendRequest(std::make_shared<OVSyncAPIShareRequest>(profile->primaryKey()),
                        [weak](const std::shared_ptr<OVAPIResponse>& response) {
                            // The weak pointer is passed on and locked on the main queue only.
                            // Locking it on the client's thread could make that thread the last
                            // owner and destroy the screen and its views there. The response is
                            // held strongly so that it outlives the wait.
                            fnd::DispatchQueue::main().asyncAfter(kReplyDelaySeconds, [weak, response] {
                                if (auto screen = weak.lock()) screen->handleReply(response);
                            });
                        });
}

// Runs on the main queue. It tries success first, then the member limit, then the general error;
// the first two return early, so one answer has one outcome. A null response fails the first two
// checks and ends in the general error.
void OVCGenerateCodeViewController::handleReply(const std::shared_ptr<OVAPIResponse>& response) {
    if (auto indicator = activityIndicatorView.lock()) indicator->stopAnimating();
    auto reply = std::dynamic_pointer_cast<OVSyncAPIShareResponse>(response);
    // Success needs the right response type, status 0 and no failure flag; a reply missing one of
    // these is treated as an error.
    if (reply && reply->status() == 0 && !reply->isFailed()) {
        if (auto label = waitingLabel.lock()) label->setHidden(true);
        // Without a key, a later relabel() leaves the hidden waiting label alone.
        waitingKey_.reset();
        code_ = reply->code().value_or("");
        generateCodeDidFinishSuccessfully();
        return;
    }
    const auto apiError = response ? std::dynamic_pointer_cast<OVAPIError>(response->apiError()) : nullptr;
    if (apiError && apiError->type() == kShareLimitErrorType) {
        const auto object = apiError->jsonObject();
        const auto found = object.find("UsersLimit");
        // The number is optional in the error: "UsersLimit": 5 puts "5" into the message, and an
        // absent field puts "0".
        const int64_t limit = found == object.end() ? 0 : found->second.integerValue();
        auto alert = OVAlertModel::alertWithTitle(
            localizedText("ShareLimitUsersPerProfileErrorTitle"),
            formatLocalized(localizedText("ShareLimitUsersPerProfileErrorMessage"), {std::to_string(limit)}),
            OVAlertModel::Alert);
        std::weak_ptr<OVCGenerateCodeViewController> weak =
            std::static_pointer_cast<OVCGenerateCodeViewController>(self<fnd::Object>());
        // The action holds the screen weakly, so the alert does not keep it alive; OK does the
        // same as the back button.
        auto ok = OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"), 0, [weak](const OVAlertAction&) {
            if (auto screen = weak.lock()) screen->backButtonClick();
        });
        ok->setAccessibilityIdentifier("share.limit.ok");
        alert->addAction(ok);
        // Clears "WaitMessage" behind the alert, since the waiting label itself stays visible.
        setWaitingText(std::nullopt, "");
        UIViewControllerOVAlertModel::presentAlert(*this, alert);
        return;
    }
    // Uses the response's own error when there is one; a null response or one without an error
    // gets code -1 of the app's domain, so there is an error to describe in each case.
    const fnd::Error error = response && response->error() ? *response->error() : fnd::Error("OrvaneErrorDomain", -1);
    setWaitingText(std::nullopt, error.localizedDescription());
}

// Expects code_ to be set already, since both the image and the label are made from it.
void OVCGenerateCodeViewController::generateCodeDidFinishSuccessfully() {
    setViewsHidden(false);
    generateQRImage();
    if (auto label = codeLabel.lock()) label->setText(codeFormatter_->formattedCodeFromString(code_));
    view()->setNeedsLayout();
}

void OVCGenerateCodeViewController::generateQRImage() {
    if (code_.empty()) return;
    // Encodes code_ as received. The separators of the label are for reading and must not get into
    // the image, where a scanner would return them as part of the code.
    if (auto qr = qrImageView.lock()) qr->setImage(qrCodeImageWithString(code_, kQRCodeScale));
    if (auto label = infoLabel.lock()) label->setHidden(false);
}

// Covers the controls that depend on a code. The waiting label and the indicator are left out
// because handleReply and generateCode switch them separately.
void OVCGenerateCodeViewController::setViewsHidden(bool hidden) {
    // The list type is spelled out because the outlets point to different control classes and need
    // a common base to share one loop.
    for (const auto& weak : std::initializer_list<std::weak_ptr<ui::View>>{infoLabel, codeInfoLabel, codeLabel,
                                                                           sendButton, qrImageView}) {
        if (auto view = weak.lock()) view->setHidden(hidden);
    }
    if (auto placeholder = qrPlaceholderView.lock()) {
        // The frame is not hidden but turns clear, so no empty white square shows while waiting.
        placeholder->setBackgroundColor(hidden ? cg::Color::clear() : cg::Color::white());
    }
}

std::string OVCGenerateCodeViewController::invitationText() const {
    return formatLocalized(localizedText("FSSendCodeMessage"), {codeFormatter_->formattedCodeFromString(code_)}) +
           "\n\n" + homePageURL();
}

// Offers the screen itself as the sheet's item source, so the text and subject are asked from the
// activityViewController methods below.
void OVCGenerateCodeViewController::sendButtonClick() {
    auto button = sendButton.lock();
    auto source = std::dynamic_pointer_cast<ui::ActivityItemSource>(self<fnd::Object>());
    if (!button || !source) return;
    auto sheet = ui::create<ui::ActivityViewController>(std::vector<std::shared_ptr<ui::ActivityItemSource>>{source});
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(button->superview());
            // The button's frame is in its superview's coordinates, so the superview has to be the
            // source view. The down arrow places the sheet above the button.
            popover->setSourceRect(button->frame());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
        }
    }
    // Held weakly so that the sheet's completion handler does not extend the window's life.
    std::weak_ptr<ui::Window> window = view()->window();
    // The arguments are ignored: the window gets its usual tint back whether the user shared or
    // cancelled. It pairs with the tint set after presenting.
    sheet->setCompletionHandler([window](const std::string&, bool) {
        if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::tintColor());
    });
    sheet_ = sheet;
    presentViewController(sheet, true, {});
    if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void OVCGenerateCodeViewController::backButtonClick() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// An empty text tells the sheet which kind of item to expect before the real text is asked for.
ui::ActivityItem OVCGenerateCodeViewController::activityViewControllerPlaceholderItem(ui::ActivityViewController&) {
    return ui::ActivityItem::text("");
}

ui::ActivityItem OVCGenerateCodeViewController::activityViewControllerItemForActivityType(ui::ActivityViewController&,
                                                                                          const std::string&) {
    return ui::ActivityItem::text(invitationText());
}

std::optional<std::string> OVCGenerateCodeViewController::activityViewControllerSubjectForActivityType(
    ui::ActivityViewController&, const std::string& activityType) {
    // Other activities get no subject, only the text.
    if (activityType != ui::kActivityTypeMail) return std::nullopt;
    return AppInfo::bundleAppName() + " - " + localizedText("FSAcceptInvitation");
}

// Places the controls from top to bottom with a running y; a missing control adds nothing to it.
// Hidden labels are measured too, so revealing the code does not shift the rest. On a 375 point
// wide phone the column is min(335, 500) = 335 wide at x = 20; at 768 points it is 500 wide at x =
// 134.
void OVCGenerateCodeViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const auto spacing = spacingForDevice(bounds);
    const double width = std::min(bounds.width() - 40, 500.0);
    const double x = (bounds.width() - width) / 2;
    double y = view()->safeAreaInsets().top + spacing.top;
    if (auto label = infoLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 200)).height;
        label->setFrame(fnd::Rect(x, y, width, height));
        y += height + spacing.infoToCode;
    }
    // A 60 point wide phone view would give 60 - 80 = -20; the clamp makes that an empty frame.
    const double side = std::max(0.0, spacing.qrSide);
    if (auto placeholder = qrPlaceholderView.lock()) {
        placeholder->setFrame(fnd::Rect((bounds.width() - side) / 2, y, side, side));
        if (auto qr = qrImageView.lock()) qr->setFrame(fnd::Rect(0, 0, side, side));
        y += side + spacing.codeToIntro;
    }
    if (auto label = codeInfoLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 200)).height;
        label->setFrame(fnd::Rect(x, y, width, height));
        y += height + 8;
    }
    if (auto label = codeLabel.lock()) {
        label->setFrame(fnd::Rect(x, y, width, 44));
        y += 44 + spacing.aboveButton;
    }
    if (auto button = sendButton.lock()) button->setFrame(fnd::Rect((bounds.width() - 44) / 2, y, 44, 44));
    // The indicator sits above the middle of the free height, the waiting text under it.
    const double top = view()->safeAreaInsets().top;
    const double freeHeight = bounds.height() - top - view()->safeAreaInsets().bottom;
    // With height 667 and no insets the middle is 333.5 - 40 = 293.5. The indicator then spans
    // 275.5 to 311.5 and the text starts at 323.5, 12 points below it.
    const double middle = top + freeHeight / 2 - 40;
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setFrame(fnd::Rect(bounds.width() / 2 - 18, middle - 18, 36, 36));
    }
    if (auto label = waitingLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 300)).height;
        label->setFrame(fnd::Rect(x, middle + 30, width, height));
    }
}

}  // namespace orv
