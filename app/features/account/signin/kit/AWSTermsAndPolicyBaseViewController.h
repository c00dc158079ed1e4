#pragma once

// The base of the older account screens: under the form, the invitation to read the terms of
// use and the privacy policy, as a sentence with two links (a text view), two link buttons or
// a label with two tappable ranges, whichever the subclass's layout connects. It gives its
// subclasses the text colour, a font size that follows the device and width class and the
// three attribute sets of titles and buttons; the pages open in the system browser.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/pickers/OVLinkLabel.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TraitCollection.h"

namespace ui {
class Button;
class TextView;
}  // namespace ui

namespace orv {

class AWSTermsAndPolicyBaseViewController : public BaseScreen, public OVLinkLabelDelegate {
public:
    // The layout resource the older account screens are registered under, each by its class
    // name ("AWS/<class>" in the controller registry).
    static constexpr const char* kLayoutResource = "AWS";

    using BaseScreen::BaseScreen;

    // Outlets a layout may leave unconnected.
    std::weak_ptr<ui::Button> termsButton;
    std::weak_ptr<ui::Button> policyButton;
    std::weak_ptr<ui::TextView> termsAndPolicyTextView;
    std::weak_ptr<OVLinkLabel> termsPolicyLabel;

    // Black once the view has loaded.
    const cg::Color& color() const { return color_; }
    void setColor(const cg::Color& color) { color_ = color; }
    double fontSize() const { return fontSize_; }
    const fnd::TextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    const fnd::TextAttributes& titleActionAttributes() const { return titleActionAttributes_; }
    const fnd::TextAttributes& disabledTitleTextAttributes() const { return disabledTitleTextAttributes_; }

    void viewDidLoad() override;
    void applyTheme() override {}
    // The fonts are rebuilt on a later turn of the main queue, with the traits current then.
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;

    // 13 points, 15 on a tablet unless its width is compact; the attribute sets, the text view
    // and the two buttons from the current colour.
    void setupFontsForTraitCollection(const ui::TraitCollection& traits);
    // The label's text with the terms and privacy links over the first "TermsTitleAlt" and
    // "PrivacyTitleAlt".
    void confugureTermsPrivacyLabel();
    // "ContinueWith" filled with "...".
    std::string actionButtonTitle() const;

    // One view of the form's column, `height` tall with `gap` below it (a missing or hidden
    // view takes no room).
    struct FormRow {
        std::shared_ptr<ui::View> view;
        double height;
        double gap;
    };
    // The older screens' form: a centred column at most 360 points wide from 64 points down;
    // the terms line (text view, buttons or label, as connected) under it. Answers where the
    // column ended.
    double layoutForm(const std::vector<FormRow>& rows);

    // A phone whose screen's longer side is under 568 points: the account forms tighten.
    static bool isSmallPhone();

    void termsButtonDidPress();
    void policyButtonDidPress();
    // The terms page's address opens it, the privacy page's the other; any other is ignored.
    void didClickLinkWithLabel(OVLinkLabel& label, const std::string& linkString) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    cg::Color color_ = cg::Color::black();
    double fontSize_ = 13;
    fnd::TextAttributes titleTextAttributes_;
    fnd::TextAttributes titleActionAttributes_;
    fnd::TextAttributes disabledTitleTextAttributes_;
};

}  // namespace orv
