#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

// The help text about the four account sections, shown under the accounts table while it is
// being edited. It sizes itself to its text for a given width, with 18 points of margin on each
// side.
class BalanceHelpView : public ui::View {
public:
    static constexpr const char* kClassName = "BalanceHelpView";
    static constexpr double kMargins = 36;
    using ui::View::View;

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void setLabel(std::shared_ptr<ui::Label> label) { label_ = std::move(label); }

    // Sets the text and takes its size measured for `width` less the margins.
    void reloadForWidth(double width);

private:
    std::shared_ptr<ui::Label> label_;
};

}  // namespace orv
