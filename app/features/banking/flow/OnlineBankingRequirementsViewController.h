#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/banking/flow/OnlineBankingRequirements.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/views/NavigationBarAppearance.h"

namespace ui {
class Button;
}

namespace orv {

class OnlineBankingRequirementsIndicatorView;
class OnlineBankingRequirementsInfoView;

// The connect flow's screen for a requirement the user acts on (signing in, accepting the data
// provider): the pictogram row with the step's requirements lit, their explanations and a
// Continue button ("obrequirements.continue") whose action the flow supplies. Made from the
// layout "OnlineBankingRequirementsViewController"; values set before the view loads are shown
// when it loads. Main thread only.
class OnlineBankingRequirementsViewController : public BaseScreen {
public:
    static constexpr const char* kClassName = "OnlineBankingRequirementsViewController";
    static constexpr const char* kContinueIdentifier = "obrequirements.continue";

    OnlineBankingRequirementsViewController() : BaseScreen(kClassName) {}
    explicit OnlineBankingRequirementsViewController(std::string nibName)
        : BaseScreen(std::move(nibName)) {}
    std::string className() const override { return kClassName; }
    // Registers the layout; once, at start-up.
    static void registerLayout();

    // The outlets the layout connects.
    std::weak_ptr<OnlineBankingRequirementsIndicatorView> indicatorView;
    std::weak_ptr<OnlineBankingRequirementsInfoView> infoView;
    std::weak_ptr<ui::Button> continueButton;

    const std::function<void()>& continueButtonTouchUpInsideHandler() const {
        return continueHandler_;
    }
    void setContinueButtonTouchUpInsideHandler(std::function<void()> handler) {
        continueHandler_ = std::move(handler);
    }
    OnlineBankingRequirements activeRequirements() const { return activeRequirements_; }
    void setActiveRequirements(OnlineBankingRequirements requirements);
    OnlineBankingRequirements infoRequirements() const { return infoRequirements_; }
    void setInfoRequirements(OnlineBankingRequirements requirements);
    const std::string& bankName() const { return bankName_; }
    void setBankName(std::string name);
    const std::string& accountName() const { return accountName_; }
    void setAccountName(std::string name);
    // The bar's look while the screen shows: the title in the system font of 24 in black, no
    // shadow; none until the view loads.
    const std::optional<NavigationBarAppearance>& navigationItemAppearance() const {
        return navigationItemAppearance_;
    }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    // The button's action: the handler, when one is set.
    void countinueButtonTouchUpInside(ui::Button& sender);

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    void update();

    std::function<void()> continueHandler_;
    OnlineBankingRequirements activeRequirements_ = OnlineBankingRequirementAccount;
    OnlineBankingRequirements infoRequirements_ = OnlineBankingRequirementAccount;
    std::string bankName_;
    std::string accountName_;
    std::optional<NavigationBarAppearance> navigationItemAppearance_;
};

}  // namespace orv
