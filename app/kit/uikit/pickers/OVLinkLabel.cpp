/*
 * Turns a tap into link reports: the recogniser set up at loading passes on its location, the
 * point becomes a character index, and the links whose range holds that index go to the delegate
 * in the map's key order.
 */
#include "app/kit/uikit/pickers/OVLinkLabel.h"

#include <vector>

#include "platform/ui/LabelTextLayout.h"

namespace orv {

void OVLinkLabel::awakeFromNib() {
    ui::Label::awakeFromNib();
    setUserInteractionEnabled(true);
    setNumberOfLines(kMaximumLines);
    setLineBreakMode(fnd::LineBreakMode::WordWrapping);
    tapGestureRecognizer_ = ui::create<ui::TapGestureRecognizer>();
    // A strong capture would let the label and its own recogniser keep each other alive.
    std::weak_ptr<OVLinkLabel> weak = self<OVLinkLabel>();
    tapGestureRecognizer_->addAction([weak](ui::GestureRecognizer& recognizer) {
        if (auto label = weak.lock()) {
            label->handleTapOnLabelWithTapGesture(recognizer);
        }
    });
    addGestureRecognizer(tapGestureRecognizer_);
}

void OVLinkLabel::handleTapOnLabelWithTapGesture(ui::GestureRecognizer& recognizer) {
    handleTapAtPoint(recognizer.locationInView(this));
}

void OVLinkLabel::handleTapAtPoint(const fnd::Point& point) {
    // The delegate may change the links while it hears of one.
    std::vector<std::string> hits;
    for (const auto& [link, range] : links_) {
        if (didTapAttributedTextInRange(point, range)) {
            hits.push_back(link);
        }
    }
    for (const auto& link : hits) {
        // Looked up again for each hit, as the delegate may be gone after the previous report.
        if (auto delegate = ovDelegate()) {
            delegate->didClickLinkWithLabel(*this, link);
        }
    }
}

bool OVLinkLabel::didTapAttributedTextInRange(const fnd::Point& point, fnd::Range range) const {
    // No character at the point means no hit. The start is checked before the subtraction so the
    // difference cannot fall below zero: for {9, 5}, index 13 gives 4 and hits, index 14 gives 5
    // and misses.
    const auto index = ui::LabelTextLayout::characterIndexAtPoint(*this, point);
    return index && *index >= range.location && *index - range.location < range.length;
}

}  // namespace orv
