#pragma once

#include <string>

#include "platform/ui/SearchBar.h"

namespace orv {

// The reference lists' search bar: a change of its tint colour reaches every subview, and
// every text field also takes it as its text colour.
class SearchBar : public ui::SearchBar {
public:
    static constexpr const char* kClassName = "SearchBar";

    using ui::SearchBar::SearchBar;

    // Gives `view` and its subviews, recursively, the bar's tint (text fields as text colour too).
    void applyTintColorToSubviews(ui::View& view);
    void tintColorDidChange() override;

    std::string className() const override { return kClassName; }
};

}  // namespace orv
