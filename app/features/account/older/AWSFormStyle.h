#pragma once

// The look the older account pages share: the fields with their icon on the left, the links
// made of a plain and an action part, the fonts that follow the device's width class.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TraitCollection.h"

namespace ui {
class Button;
class TextField;
}  // namespace ui

namespace orv {

struct AWSFormStyle {
    // The platform's numbers for the traits the pages set.
    static constexpr int64_t kKeyboardEmail = 7;
    static constexpr int64_t kReturnKeyNext = 4;
    static constexpr int64_t kReturnKeyDone = 9;
    static constexpr int64_t kAutocorrectionNo = 1;

    // A tablet whose width is not compact.
    static bool isRegularPad(const ui::TraitCollection& traits);
    // Standard tint, black text, the placeholder, the return key, no autocorrection and the
    // picture `icon` tinted `iconColor` on the left in a view 8 points wider, always shown.
    static void styleField(ui::TextField& field, const std::string& placeholder, int64_t returnKey,
                           const std::string& icon, const cg::Color& iconColor);
    // `title` in the title attributes, a space, `action` in the action attributes.
    static fnd::AttributedString linkTitle(const std::string& title, const std::string& action,
                                           const fnd::TextAttributes& titleAttributes,
                                           const fnd::TextAttributes& actionAttributes);
    // The buttons' title labels take the font of `attributes`, and their attributed titles
    // follow its size.
    static void refreshTitles(const std::vector<std::shared_ptr<ui::Button>>& buttons,
                              const fnd::TextAttributes& attributes);
};

}  // namespace orv
