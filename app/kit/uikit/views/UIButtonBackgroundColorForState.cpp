/*
 * Changes a button's background colour or attributed title size for one control state. A colour is
 * first turned into a picture, because it is set as a background image; a title is read, rebuilt
 * at the new size and stored back under the same state.
 */
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/text/OVAttributedText.h"
#include "platform/ui/Button.h"

namespace orv {

void UIButtonBackgroundColorForState::ov_setBackgroundColor(ui::Button& button,
                                                            const cg::Color& color,
                                                            ui::ControlState state) {
    button.setBackgroundImage(imageFromColor(color), state);
}

cg::ImagePtr UIButtonBackgroundColorForState::imageFromColor(const cg::Color& color) {
    return UIImageExtensions::imageWithColor(color);
}

void UIButtonBackgroundColorForState::ov_setAttributedTitleFontSize(ui::Button& button, double size,
                                                                    ui::ControlState state) {
    const auto title = button.attributedTitleForState(state);
    // The missing title is tested first, so length() is reached only when there is one to
    // dereference.
    if (!title || title->length() == 0) {
        return;
    }
    button.setAttributedTitle(OVAttributedText::ov_attributedStringWithFontSize(*title, size),
                              state);
}

void UIButtonBackgroundColorForState::ov_updateAttributedTitleFontSizeForState(
    ui::Button& button, ui::ControlState state) {
    // The label's size is read once per call; after a later font change this must be called again.
    ov_setAttributedTitleFontSize(button, button.titleLabel()->font().pointSize(), state);
}

}  // namespace orv
