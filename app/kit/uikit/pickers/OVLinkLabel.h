#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Range.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {

class OVLinkLabel;

// Hears a tap on one of a link label's links.
class OVLinkLabelDelegate {
public:
    virtual ~OVLinkLabelDelegate() = default;
    virtual void didClickLinkWithLabel(OVLinkLabel& label, const std::string& linkString) = 0;
};

// A label in which ranges of the text act as links: a tap on a range is
// reported to the delegate with the link's text (every range hit, so
// overlapping ranges report more than one). The links do not change how
// the text looks; the screen styles the link text itself. A label loaded
// from a layout wraps words over at most 10 lines and listens for taps;
// one made in code gets no tap recogniser.
//
// The delegate is held weakly: it is the screen the label lives in.
class OVLinkLabel : public ui::Label {
public:
    static constexpr const char* kClassName = "OVLinkLabel";
    static constexpr int64_t kMaximumLines = 10;

    using ui::Label::Label;

    std::shared_ptr<OVLinkLabelDelegate> ovDelegate() const { return ovDelegate_.lock(); }
    void setOvDelegate(std::weak_ptr<OVLinkLabelDelegate> delegate) {
        ovDelegate_ = std::move(delegate);
    }
    // The range a link's text covers in the label's text (UTF-16 units); a
    // second link of the same text replaces the first.
    void addLink(const std::string& link, fnd::Range range) { links_[link] = range; }
    void removeAllLinks() { links_.clear(); }
    const std::map<std::string, fnd::Range>& links() const { return links_; }

    // A tap at `point` (the label's coordinates): every link whose range
    // holds the character there is reported.
    void handleTapAtPoint(const fnd::Point& point);
    void handleTapOnLabelWithTapGesture(ui::GestureRecognizer& recognizer);
    // Whether a tap at `point` hits `range`, on the text laid out as the
    // label lays it out and centred in its bounds.
    bool didTapAttributedTextInRange(const fnd::Point& point, fnd::Range range) const;
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const {
        return tapGestureRecognizer_;
    }

    void awakeFromNib() override;

private:
    std::weak_ptr<OVLinkLabelDelegate> ovDelegate_;
    std::map<std::string, fnd::Range> links_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
};

}  // namespace orv
