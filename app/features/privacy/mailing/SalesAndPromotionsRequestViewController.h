#pragma once

#include <memory>

#include "app/features/privacy/mailing/SalesAndPromotionsRequestViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
class View;
}  // namespace ui

namespace orv {

// The full-screen request for e-mails about sales and promotions: the title, a round icon, the
// explanation, "sales.accept" and "sales.decline". Appearing marks the request as shown; either
// button closes the page (accepting first records the consent through the model). The sizes
// follow the page's height and size class.
class SalesAndPromotionsRequestViewController : public BaseScreen {
public:
    // The sizes of one layout: icon background top, icon size, fonts of the title, the text and
    // the accept button, and the accept button's height.
    struct Metrics {
        double top;
        double icon;
        double titleFont;
        double textFont;
        double buttonFont;
        double buttonHeight;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };
    // A compact width below 844 points of height, or at 844 and more; a regular width keeps the
    // larger set.
    static Metrics metricsFor(double height, bool compactWidth);

    // Presents the page full screen from the key window's root (it cannot be swiped away).
    static void present();

    using BaseScreen::BaseScreen;

    const std::shared_ptr<SalesAndPromotionsRequestViewModel>& viewModel();
    void setViewModel(std::shared_ptr<SalesAndPromotionsRequestViewModel> model) {
        viewModel_ = std::move(model);
    }
    const Metrics& appliedMetrics() const { return applied_; }

    void acceptButtonAction();
    void declineButtonAction();
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    void layOut();
    void setBusy(bool busy);

    std::shared_ptr<SalesAndPromotionsRequestViewModel> viewModel_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> iconBackground_;
    std::shared_ptr<ui::Label> iconLabel_;
    std::shared_ptr<ui::Label> mainTextLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Button> acceptButton_;
    std::shared_ptr<ui::Button> declineButton_;
    Metrics applied_{};
};

}  // namespace orv
