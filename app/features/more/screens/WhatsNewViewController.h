#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/features/more/screens/WhatsNewViewModel.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TextView.h"

namespace orv {

// The what's-new screen ("WhatsNewViewController", the shell's `WhatsNewScreen`): a read-only
// text of the two what's-new paragraphs ("WhatsNewHaptic", "WhatsNewRateText") whose links are
// handled here and never opened by the text view: the marker "https://mfaSettings" closes the
// screen and opens the two-factor settings; the two help pages and the privacy page open with
// the system; any other link does nothing. Every appearance stores the digest of the privacy
// summary, so the automatic showing does not repeat for the same text.
//
// Accessibility identifiers: "whatsNew.close", "whatsNew.text".
class WhatsNewViewController : public BaseScreen,
                               public WhatsNewScreen,
                               public WhatsNewViewModelViewDelegate,
                               public ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "WhatsNewViewController";
    static constexpr const char* kMFASettingsLink = "https://mfaSettings";

    WhatsNewViewController();
    ~WhatsNewViewController() override;

    const std::shared_ptr<WhatsNewViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<WhatsNewViewModel> model) { viewModel_ = std::move(model); }
    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }
    const std::function<void()>& closeHandler() const { return closeHandler_; }

    // WhatsNewScreen
    void bindNewViewModel() override;
    bool isWhatsNewChanged() const override;
    void setCloseHandler(std::function<void()> handler) override {
        closeHandler_ = std::move(handler);
    }

    // The privacy summary: "WhatsNewPrivacyPolicy", a blank line, "WhatsNewSummary", and a
    // bulleted line each for "WhatsNewPersonalData" and "WhatsNewServiceProviders".
    std::string whatsNewViewModelGetCurrentWhatsNewText(WhatsNewViewModel& model) override;
    // The text the screen shows.
    static std::string displayedText();

    void closeButtonClick() override;
    fnd::Size preferredContentSize() const override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url,
                                       const fnd::Range& characterRange,
                                       ui::TextItemInteraction interaction) override;

protected:
    void loadContent() override;
    void relabel() override;

private:
    bool isPushedOnStack() const;
    void updateText();
    void openMFASettings();

    std::shared_ptr<WhatsNewViewModel> viewModel_;
    std::weak_ptr<ui::TextView> textView_;
    std::function<void()> closeHandler_;
};

}  // namespace orv
