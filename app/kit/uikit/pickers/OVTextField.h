#pragma once

#include <optional>
#include <string>

#include "platform/ui/TextField.h"

namespace orv {

// A text field whose placeholder is drawn in the field's own font and the
// theme's light text colour, as they are when the placeholder is set.
class OVTextField : public ui::TextField {
public:
    static constexpr const char* kClassName = "OVTextField";

    using ui::TextField::TextField;

    // None clears the placeholder.
    void setPlaceholder(const std::optional<std::string>& placeholder);
    // The placeholder's text.
    std::string placeholder() const;
};

}  // namespace orv
