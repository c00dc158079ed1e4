#pragma once

#include <string>

#include "platform/ui/View.h"

namespace orv {

// The count badge rows show beside their title. The application shell
// provides the real one through UIKitEnvironment::makeBadgeView; this base
// is also the plain badge used until the shell registers.
//
// While it has a text, the badge keeps the origin of any frame it is given
// and takes the height 18 and the width max(text width in the 13-point
// system font, 10) + 8; without a text it takes the given frame. It draws a
// rounded shape in the badge colour with the text in white.
class BadgeViewing : public ui::View {
public:
    explicit BadgeViewing(std::string text = {});

    const std::string& text() const { return text_; }
    virtual void setText(std::string text);
    // The width the text gives (0 without a text).
    virtual double width() const;

    void setFrame(const fnd::Rect& frame) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(ui::DumpAttributes& attributes) const override;

protected:
    void didInit() override;

private:
    std::string text_;
};

}  // namespace orv
