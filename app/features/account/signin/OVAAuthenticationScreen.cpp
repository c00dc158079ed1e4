/*
 * Gives the account screens a fixed white look, a wait view, an error alert, shared text styling
 * and a column layout. Calls that arrive from view-model delegates enter through onMain, which
 * moves them to the main queue before they touch the interface. The static helpers keep no state
 * and work on the label or button passed in. Setting up the terms label and telling its links
 * apart both go to OVATermsAndPrivacyPages, so the link strings are written and read in one place.
 */
#include "app/features/account/signin/OVAAuthenticationScreen.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

void OVAAuthenticationScreen::viewDidLoad() {
    // The newer look does not follow the theme.
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
}

void OVAAuthenticationScreen::onMain(std::function<void()> work) {
    // The guard belongs to this screen's connections, so work that captures `this` is dropped if
    // the screen has gone before the queue reaches it.
    fnd::DispatchQueue::main().async(connections().guarded(std::move(work)));
}

void OVAAuthenticationScreen::startActivity() { ActivityManager::sharedInstance().showWaitView(); }

void OVAAuthenticationScreen::stopActivity() {
    ActivityManager::sharedInstance().enableHideWaitView();
    ActivityManager::sharedInstance().hideWaitView();
}

void OVAAuthenticationScreen::presentError(const std::optional<fnd::Error>& error) {
    // A missing error becomes one with an empty message, so the alert still appears.
    const fnd::Error shown = error ? *error : GeneralErrors::ovErrorWithMessage(std::string());
    UIViewControllerOVAlertModel::presentAlert(*this, OVAlertModel::errorAlertWithError(shown));
}

void OVAAuthenticationScreen::configureTermsLabel(OVLinkLabel& label, const fnd::AttributedString& text,
                                                  const std::string& termsText, const std::string& privacyText,
                                                  const std::weak_ptr<OVLinkLabelDelegate>& delegate) {
    OVATermsAndPrivacyPages::configureLinkLabel(label, text, termsText, privacyText, delegate);
}

int OVAAuthenticationScreen::linkKind(const std::string& linkString) {
    return OVATermsAndPrivacyPages::linkKind(linkString);
}

std::pair<fnd::TextAttributes, fnd::TextAttributes> OVAAuthenticationScreen::twoPartAttributes(
    const ui::Button& button) {
    fnd::TextAttributes regular;
    regular.font = button.titleLabel()->font();
    const cg::Color colour = button.titleColorForState(ui::ControlStates::Normal).value_or(cg::Color::black());
    regular.foregroundColor = colour.rgba();
    fnd::TextAttributes action = regular;
    action.font = fnd::Font(regular.font->familyName(), regular.font->pointSize(), fnd::Font::kWeightSemibold);
    // Only the alpha differs between the two colours: a title colour at alpha 0.6 stays 0.6 in the
    // regular part and becomes 1 here.
    action.foregroundColor = colour.colorWithAlphaComponent(1).rgba();
    return {regular, action};
}

void OVAAuthenticationScreen::showPasswordSecurity(ui::Label& label, bool passwordEmpty, int64_t level,
                                                   const std::optional<std::string>& levelText) {
    label.setText(passwordEmpty ? std::string(" ") : levelText.value_or(""));
    // The colour follows the level even when the password is empty.
    if (level == 0) label.setTextColor(UIColorOrvane::passwordSecurityLowColor());
    if (level == 1) label.setTextColor(UIColorOrvane::passwordSecurityMediumColor());
    if (level == 2) label.setTextColor(UIColorOrvane::passwordSecurityHighColor());
}

double OVAAuthenticationScreen::layoutStepColumn(const std::shared_ptr<ui::View>& back,
                                                 const std::vector<ColumnView>& column,
                                                 const std::shared_ptr<ui::View>& next) {
    const fnd::Rect bounds = view()->bounds();
    // Keeps 24 points free on each side until the cap applies: 375 wide gives a width of 327 at x
    // 24, 768 wide gives 400 at x 184.
    const double width = std::min(bounds.width() - 48, 400.0);
    const double x = (bounds.width() - width) / 2;
    if (back) back->setFrame(fnd::Rect(x, 32, 120, 32));
    // The fraction counts only on tall views: 667 high gives 80.04, so 88 is used, while 1024 high
    // gives 122.88.
    double y = std::max(88.0, bounds.height() * 0.12);
    for (const ColumnView& item : column) {
        if (!item.view) continue;
        item.view->setFrame(fnd::Rect(x, y, width, item.height));
        // The last view's gap is added too, so it also separates the stack from `next` and is part
        // of the returned value.
        y += item.height + item.gap;
    }
    if (next) next->setFrame(fnd::Rect(x + width - 160, y, 160, 48));
    return y;
}

}  // namespace orv
