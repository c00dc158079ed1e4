#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/ui/TextContent.h"
#include "platform/ui/View.h"

namespace cg {
class PreparedText;
}

namespace ui {

// A view that shows read-only text, centred vertically in its bounds.
class Label : public View {
public:
    explicit Label(const fnd::Rect& frame = {});

    // The plain text ("" when none). Setting it drops the attributed text.
    const std::string& text() const { return content_.text(); }
    virtual void setText(std::string text);
    // The attributed text when one was set, else none (the plain text is
    // drawn with the label's attributes).
    const std::optional<fnd::AttributedString>& attributedText() const {
        return content_.attributed();
    }
    virtual void setAttributedText(std::optional<fnd::AttributedString> text);

    const fnd::Font& font() const { return font_; }
    void setFont(const fnd::Font& font);
    const cg::Color& textColor() const { return textColor_; }
    void setTextColor(const cg::Color& color);
    const std::optional<cg::Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<cg::Color> color);
    fnd::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(fnd::TextAlignment alignment);
    // 0: as many lines as needed.
    int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int64_t lines);
    fnd::LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(fnd::LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The text as drawn: the attributed text over the label's attributes,
    // or the plain text in them.
    fnd::AttributedString textToDraw() const;

    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    fnd::Size intrinsicContentSize() const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    void textDidChange();

    TextContent content_;
    // The text as last drawn, laid out for its area: drawn again as it is while the text, its
    // attributes and the area stay the same.
    std::shared_ptr<const cg::PreparedText> drawn_;
    fnd::Font font_ = fnd::Font::systemFontOfSize(17);
    cg::Color textColor_ = cg::Color::black();
    std::optional<cg::Color> highlightedTextColor_;
    fnd::TextAlignment textAlignment_ = fnd::TextAlignment::Natural;
    int64_t numberOfLines_ = 1;
    fnd::LineBreakMode lineBreakMode_ = fnd::LineBreakMode::TruncatingTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    double preferredMaxLayoutWidth_ = 0;
    bool enabled_ = true;
    bool highlighted_ = false;
};

}  // namespace ui
