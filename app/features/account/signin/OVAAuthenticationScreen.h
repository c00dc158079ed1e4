#pragma once

// What the newer account screens share on the screen kit: the fixed look outside the theme
// (white, no theme appearance), the wait view while a request runs, the error alert, the
// view delegates' calls carried to the main queue, and the terms label with its two links.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/pickers/OVLinkLabel.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Font.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace orv {

class OVAAuthenticationScreen : public BaseScreen {
public:
    // The layout resource the newer flow's screens are registered under, each by its class
    // name ("OVAAuthentication/<class>" in the controller registry).
    static constexpr const char* kLayoutResource = "OVAAuthentication";

    using BaseScreen::BaseScreen;

    void viewDidLoad() override;
    void applyTheme() override {}

    // The delegates' calls may come on any thread: `work` runs on a later turn of the main
    // queue while the screen lives.
    void onMain(std::function<void()> work);
    void startActivity();
    void stopActivity();
    // "ErrorDialogTitle" with the error's description (none: no message).
    void presentError(const std::optional<fnd::Error>& error);

    // The label's text at `font`, its links looked up by those texts and identified by the
    // pages' addresses; the screen becomes the link delegate.
    static void configureTermsLabel(OVLinkLabel& label, const fnd::AttributedString& text,
                                    const std::string& termsText, const std::string& privacyText,
                                    const std::weak_ptr<OVLinkLabelDelegate>& delegate);
    // Which link a tapped string is: 1 terms, 2 privacy, 0 neither.
    static int linkKind(const std::string& linkString);
    // The attributes of a two-part button title: the regular ones are the button's title font
    // and normal colour, the action ones that font semibold and the colour opaque.
    static std::pair<fnd::TextAttributes, fnd::TextAttributes> twoPartAttributes(const ui::Button& button);
    // A password's strength in `label`: the level's text while the password is not empty, else
    // a single space; the colour of levels 0 to 2 (another level keeps the colour).
    static void showPasswordSecurity(ui::Label& label, bool passwordEmpty, int64_t level,
                                     const std::optional<std::string>& levelText);

    // One view of a step's column, `height` tall with `gap` below it.
    struct ColumnView {
        std::shared_ptr<ui::View> view;
        double height;
        double gap;
    };
    // The step screens' column, at most 400 points wide and centred: `back` at the top left, the
    // views stacked from 88 points (or an eighth of the height) down, and `next` (when given)
    // at the right under them; answers where the stack ended.
    double layoutStepColumn(const std::shared_ptr<ui::View>& back, const std::vector<ColumnView>& column,
                            const std::shared_ptr<ui::View>& next);

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
};

}  // namespace orv
