/*
 * Builds the field looks, two-part link texts and button title fonts for the older account pages
 * from stateless helpers, so a page can call them again whenever its traits change.
 */
#include "app/features/account/older/AWSFormStyle.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace orv {

bool AWSFormStyle::isRegularPad(const ui::TraitCollection& traits) {
    // Both tests must hold: a phone fails the first whatever its width class, and a tablet
    // squeezed to compact width fails the second. A width class that is not set still counts as
    // regular.
    return ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad &&
           traits.horizontalSizeClass != ui::UserInterfaceSizeClass::Compact;
}

void AWSFormStyle::styleField(ui::TextField& field, const std::string& placeholder,
                              int64_t returnKey, const std::string& icon,
                              const cg::Color& iconColor) {
    field.setTintColor(UIColorOrvane::standartButtonTintColor());
    field.setTextColor(cg::Color::black());
    field.setPlaceholder(placeholder);
    field.setReturnKeyType(returnKey);
    field.setAutocorrectionType(kAutocorrectionNo);
    auto image = cg::Image::imageNamed(icon);
    // A picture that is not found counts as 0 by 0, so the holder becomes 8 by 1 and the text
    // keeps its small indent. A 20 by 20 picture gives a holder of 28 by 20, the extra 8 points
    // being the gap before the text.
    const fnd::Size size = image ? image->size() : fnd::Size(0, 0);
    auto holder = ui::create<ui::View>(fnd::Rect(0, 0, size.width + 8, std::max(size.height, 1.0)));
    auto picture = ui::create<ui::ImageView>(fnd::Rect(0, 0, size.width, size.height));
    // Template mode makes the picture take the tint set below instead of its own colours.
    if (image)
        picture->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    picture->setTintColor(iconColor);
    holder->addSubview(picture);
    field.setLeftView(holder);
    field.setLeftViewMode(ui::TextFieldViewMode::Always);
}

fnd::AttributedString AWSFormStyle::linkTitle(const std::string& title, const std::string& action,
                                              const fnd::TextAttributes& titleAttributes,
                                              const fnd::TextAttributes& actionAttributes) {
    // The separating space belongs to the title part, so an underline or colour of the action does
    // not reach it.
    fnd::AttributedString text(title + " ", titleAttributes);
    text.appendAttributedString(fnd::AttributedString(action, actionAttributes));
    return text;
}

void AWSFormStyle::refreshTitles(const std::vector<std::shared_ptr<ui::Button>>& buttons,
                                 const fnd::TextAttributes& attributes) {
    for (const auto& button : buttons) {
        // Null entries are skipped, so a page can pass locked weak outlets without checking them
        // first.
        if (!button)
            continue;
        // The label gets its font before the helper runs, because the helper receives only the
        // button and the state, not the attributes.
        if (attributes.font && button->attributedTitleForState(ui::ControlStates::Normal)) {
            button->titleLabel()->setFont(*attributes.font);
        }
        UIButtonBackgroundColorForState::ov_updateAttributedTitleFontSizeForState(
            *button, ui::ControlStates::Normal);
    }
}

}  // namespace orv
