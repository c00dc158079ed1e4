#pragma once

// Which texts of a shown view tree do not read on what lies under them.
//
// Every visible label with text is looked at: its colour, faded by its own and its
// ancestors' alpha, painted over the ground under it (the plain background colours of the
// label and its ancestors, each over the one below, down to `ground`, which stands for the
// window and whatever picture the theme shows there). The label reads when the contrast is at
// least 4.5:1, or 3:1 for large text (18 points, or 14 points bold).

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv::testing {

namespace text_contrast_detail {

inline cg::Color paintedOver(const cg::Color& fill, double alpha, const cg::Color& under) {
    const double a = fill.alpha() * alpha;
    return cg::Color(fill.red() * a + under.red() * (1 - a),
                     fill.green() * a + under.green() * (1 - a),
                     fill.blue() * a + under.blue() * (1 - a), 1);
}

inline void collect(const std::shared_ptr<ui::View>& view, cg::Color under, double alpha,
                    std::vector<std::string>& faults) {
    if (!view || view->isHidden() || view->alpha() <= 0.01) {
        return;
    }
    alpha *= view->alpha();
    if (auto fill = view->backgroundColor(); fill && !fill->isPattern() && fill->alpha() > 0) {
        under = paintedOver(*fill, alpha, under);
    }
    if (auto label = std::dynamic_pointer_cast<ui::Label>(view); label && !label->text().empty()) {
        const auto& font = label->font();
        const bool large = font.pointSize() >= 18 || (font.pointSize() >= 14 && font.isBold());
        const double minimum = large ? 3.0 : 4.5;
        const cg::Color seen = paintedOver(label->textColor(), alpha, under);
        const double ratio = cg::contrastRatio(seen, under);
        if (ratio < minimum) {
            std::ostringstream line;
            line << '"' << label->text() << "\" at " << ratio << ":1 (needs " << minimum << ")";
            faults.push_back(line.str());
        }
    }
    for (const auto& child : view->subviews()) {
        collect(child, under, alpha, faults);
    }
}

}  // namespace text_contrast_detail

// The texts under `root` (shown on the opaque `ground`) that read too faintly, each with its
// contrast; none when every text reads.
inline std::vector<std::string> faintTexts(const std::shared_ptr<ui::View>& root,
                                           const cg::Color& ground) {
    std::vector<std::string> faults;
    text_contrast_detail::collect(root, ground, 1, faults);
    return faults;
}

}  // namespace orv::testing
