#include "app/features/account/signin/OVAAuthenticationScreen.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/features/account/signin/OVATermsAndPrivacyPages.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/View.h"

namespace orv {

void OVAAuthenticationScreen::viewDidLoad() {
    // The newer look does not follow the theme.
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
}

void OVAAuthenticationScreen::onMain(std::function<void()> work) {
    fnd::DispatchQueue::main().async(connections().guarded(std::move(work)));
}

void OVAAuthenticationScreen::startActivity() { ActivityManager::sharedInstance().showWaitView(); }

void OVAAuthenticationScreen::stopActivity() {
    ActivityManager::sharedInstance().enableHideWaitView();
    ActivityManager::sharedInstance().hideWaitView();
}

void OVAAuthenticationScreen::presentError(const std::optional<fnd::Error>& error) {
    const fnd::Error shown = error ? *error : GeneralErrors::ovErrorWithMessage(std::string());
    UIViewControllerOVAlertModel::presentAlert(*this, OVAlertModel::errorAlertWithError(shown));
}

void OVAAuthenticationScreen::configureTermsLabel(OVLinkLabel& label, const fnd::AttributedString& text,
                                                  const std::string& termsText, const std::string& privacyText,
                                                  const std::weak_ptr<OVLinkLabelDelegate>& delegate) {
    label.setAttributedText(text);
    const std::string plain = text.string();
    label.removeAllLinks();
    // A text that does not occur leaves its link without a tappable range.
    if (const fnd::Range terms = fnd::UnicodeString::find(plain, termsText); terms.found()) {
        label.addLink(OVATermsAndPrivacyPages::termsPageURL(), terms);
    }
    if (const fnd::Range privacy = fnd::UnicodeString::find(plain, privacyText); privacy.found()) {
        label.addLink(OVATermsAndPrivacyPages::privacyPageURL(), privacy);
    }
    label.setOvDelegate(delegate);
}

int OVAAuthenticationScreen::linkKind(const std::string& linkString) {
    if (linkString == OVATermsAndPrivacyPages::termsPageURL()) return 1;
    if (linkString == OVATermsAndPrivacyPages::privacyPageURL()) return 2;
    return 0;
}

}  // namespace orv
