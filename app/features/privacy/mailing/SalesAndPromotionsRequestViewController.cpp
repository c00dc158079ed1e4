/*
 * Presents a full-screen page that asks for consent to sales and promotions and closes after
 * either answer. Content is built once, while texts are set in relabel() and fonts and frames in
 * layOut(), which runs again whenever the view is laid out or appears. Accepting goes through a
 * view model created on first use and keeps the buttons disabled until its completion; declining
 * just dismisses. Appearing is what records the request as shown, whatever the user then chooses.
 */
#include "app/features/privacy/mailing/SalesAndPromotionsRequestViewController.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace orv {

namespace sales_request_detail {

constexpr int kLight = 300;

fnd::Font font(double size, int weight) {
    return fnd::Font(fnd::Font::kSystemFamilyName, size, weight);
}

}  // namespace sales_request_detail

namespace srd = sales_request_detail;

// Picks the small set only if the width is compact and the height is below 844: 667 compact gets
// it, while 844 compact or 667 with a regular width gets the large one.
SalesAndPromotionsRequestViewController::Metrics
SalesAndPromotionsRequestViewController::metricsFor(double height, bool compactWidth) {
    if (compactWidth && height < 844) return {32, 200, 24, 18, 20, 44};
    return {64, 240, 36, 22, 24, 60};
}

void SalesAndPromotionsRequestViewController::present() {
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    // With no application, key window or root controller there is nothing to present from, and the
    // call does nothing.
    if (!root) return;
    auto page = ui::create<SalesAndPromotionsRequestViewController>();
    page->setModalInPresentation(true);
    page->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    root->presentViewController(page, true, {});
}

// Creates the model on first use and gives it an error handler if it has none, so a handler set
// earlier is kept.
const std::shared_ptr<SalesAndPromotionsRequestViewModel>&
SalesAndPromotionsRequestViewController::viewModel() {
    if (!viewModel_) viewModel_ = std::make_shared<SalesAndPromotionsRequestViewModel>();
    if (!viewModel_->onError) {
        // The page owns the model and the model owns this handler; a strong pointer here would
        // close the circle and neither would be freed.
        std::weak_ptr<SalesAndPromotionsRequestViewController> weak =
            self<SalesAndPromotionsRequestViewController>();
        viewModel_->onError = [weak](const std::string& message) {
            if (auto page = weak.lock()) {
                UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*page, message);
            }
        };
    }
    return viewModel_;
}

void SalesAndPromotionsRequestViewController::loadContent() {
    view()->setBackgroundColor(cg::Color::white());
    content_ = ui::create<ui::View>(view()->bounds());
    content_->setBackgroundColor(cg::Color::white());
    titleLabel_ = ui::create<ui::Label>(fnd::Rect());
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setAccessibilityIdentifier("sales.title");
    iconBackground_ = ui::create<ui::View>(fnd::Rect());
    iconBackground_->setBackgroundColor(cg::Color(197 / 255.0, 224 / 255.0, 252 / 255.0, 1));
    // Needed for the corner radius set in layOut() to clip the star as well, since its label is a
    // child of this view.
    iconBackground_->layer()->setMasksToBounds(true);
    iconLabel_ = ui::create<ui::Label>(fnd::Rect());
    // A star: the bundled fonts draw it (they have no picture characters).
    iconLabel_->setText("\u2605");
    iconLabel_->setTextColor(cg::Color(0.2, 0.45, 0.9, 1));
    iconLabel_->setTextAlignment(fnd::TextAlignment::Center);
    iconBackground_->addSubview(iconLabel_);
    mainTextLabel_ = ui::create<ui::Label>(fnd::Rect());
    mainTextLabel_->setNumberOfLines(0);
    mainTextLabel_->setTextAlignment(fnd::TextAlignment::Center);
    activity_ = ui::create<ui::ActivityIndicatorView>(fnd::Rect());
    acceptButton_ = ui::create<ui::Button>(fnd::Rect());
    acceptButton_->setAccessibilityIdentifier("sales.accept");
    acceptButton_->setBackgroundColor(cg::Color(0.2, 0.45, 0.9, 1));
    acceptButton_->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    declineButton_ = ui::create<ui::Button>(fnd::Rect());
    declineButton_->setAccessibilityIdentifier("sales.decline");
    declineButton_->setTitleColor(cg::Color(0.2, 0.45, 0.9, 1), ui::ControlStates::Normal);
    // Later children lie above earlier ones. Their frames are still empty here and get their
    // values from layOut() at the end.
    for (const auto& child : std::vector<std::shared_ptr<ui::View>>{
             titleLabel_, iconBackground_, mainTextLabel_, activity_, acceptButton_,
             declineButton_}) {
        content_->addSubview(child);
    }
    view()->addSubview(content_);
    titleLabel_->setTextColor(cg::Color::black());
    mainTextLabel_->setTextColor(cg::Color::black());
    connections().onAction(*acceptButton_, ui::ControlEvent::TouchUpInside,
                           [this] { acceptButtonAction(); });
    connections().onAction(*declineButton_, ui::ControlEvent::TouchUpInside,
                           [this] { declineButtonAction(); });
    layOut();
}

void SalesAndPromotionsRequestViewController::relabel() {
    const auto text = [](const char* key) { return InterfaceLanguage::localizedString(key); };
    titleLabel_->setText(text("SpecialOffersTitle"));
    mainTextLabel_->setText(text("SalesAndPromotionsRequestInfo"));
    acceptButton_->setTitle(text("RepeatSettingsTitle"), ui::ControlStates::Normal);
    declineButton_->setTitle(text("FSAdCancelTitle"), ui::ControlStates::Normal);
}

void SalesAndPromotionsRequestViewController::layOut() {
    // A layout pass can come before the content is built, and the labels used below don't exist
    // until then.
    if (!content_) return;
    const fnd::Rect bounds = view()->bounds();
    const Metrics m = metricsFor(bounds.size.height, traitCollection().isHorizontallyCompact());
    applied_ = m;
    const double width = bounds.size.width;
    const double margin = 24;
    content_->setFrame(bounds);
    titleLabel_->setFont(srd::font(m.titleFont, srd::kLight));
    mainTextLabel_->setFont(srd::font(m.textFont, srd::kLight));
    acceptButton_->titleLabel()->setFont(srd::font(m.buttonFont, fnd::Font::kWeightMedium));
    declineButton_->titleLabel()->setFont(srd::font(m.buttonFont, fnd::Font::kWeightMedium));
    // The title gets 2.4 times its font size in height: 57.6 for a font of 24. The icon's top
    // repeats the same product, so the two must change together.
    titleLabel_->setFrame(fnd::Rect(margin, 48, width - 2 * margin, m.titleFont * 2.4));
    const double iconTop = 48 + m.titleFont * 2.4 + m.top;
    iconBackground_->setFrame(fnd::Rect((width - m.icon) / 2, iconTop, m.icon, m.icon));
    // Half the side turns the square into a circle: a side of 200 gets a radius of 100 and, below,
    // a star of size 130.
    iconBackground_->layer()->setCornerRadius(m.icon / 2);
    iconLabel_->setFont(fnd::Font::systemFontOfSize(m.icon * 0.65));
    iconLabel_->setFrame(fnd::Rect(0, 0, m.icon, m.icon));
    const double textTop = iconTop + m.icon + m.top;
    mainTextLabel_->setFrame(fnd::Rect(margin, textTop, width - 2 * margin, m.textFont * 4));
    // The buttons sit at the bottom but start at least 16 below the text's frame. The 48 is the
    // decline button's 44 plus the gap of 4, the other 44 the space left underneath. With a height
    // of 667 and an accept button of 44, that is 667 - 44 - 44 - 48 = 531; decline then runs from
    // 579 to 623.
    const double buttonsTop = std::max(textTop + m.textFont * 4 + 16,
                                       bounds.size.height - m.buttonHeight - 44 - 48);
    acceptButton_->setFrame(fnd::Rect(margin, buttonsTop, width - 2 * margin, m.buttonHeight));
    declineButton_->setFrame(fnd::Rect(margin, buttonsTop + m.buttonHeight + 4, width - 2 * margin, 44));
    // The indicator is 20 high and starts 28 above the accept button, which leaves a gap of 8
    // between them.
    activity_->setFrame(fnd::Rect((width - 20) / 2, buttonsTop - 28, 20, 20));
}

void SalesAndPromotionsRequestViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    layOut();
}

// Calling viewModel() here creates the model and its error handler before a button can need them.
void SalesAndPromotionsRequestViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    (void)viewModel();
    SettingsHandler::setSalesAndPromotionsShowed();
    layOut();
}

// Both buttons are disabled together, so a running request can't be started twice or declined
// halfway.
void SalesAndPromotionsRequestViewController::setBusy(bool busy) {
    acceptButton_->setEnabled(!busy);
    declineButton_->setEnabled(!busy);
    if (busy) {
        activity_->startAnimating();
    } else {
        activity_->stopAnimating();
    }
}

void SalesAndPromotionsRequestViewController::acceptButtonAction() {
    setBusy(true);
    // The completion enables the buttons again and closes the page; an error's message comes
    // separately, through the handler installed in viewModel().
    viewModel()->accept(connections().guarded([this] {
        setBusy(false);
        dismissViewControllerAnimated(true, {});
    }));
}

// No request is sent and no consent flag is written.
void SalesAndPromotionsRequestViewController::declineButtonAction() {
    dismissViewControllerAnimated(true, {});
}

}  // namespace orv
