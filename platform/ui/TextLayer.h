#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/ui/Layer.h"

namespace ui {

// Horizontal alignment of a text layer's lines.
enum class TextAlignmentMode { Natural, Left, Right, Center, Justified };
enum class TruncationMode { None, Start, End, Middle };

// A layer that draws a plain or attributed string from the top of its bounds.
class TextLayer : public Layer {
public:
    TextLayer();

    // The text: a plain string drawn in the layer's font, size and colour,
    // or an attributed string that carries its own (runs without a font or
    // colour take the layer's).
    const std::optional<std::string>& string() const { return string_; }
    const std::optional<fnd::AttributedString>& attributedString() const { return attributed_; }
    void setString(std::optional<std::string> text);
    void setAttributedString(std::optional<fnd::AttributedString> text);

    // The face; its point size is ignored in favour of fontSize.
    const fnd::Font& font() const { return font_; }
    void setFont(const fnd::Font& font);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    // Opaque white by default, as on the platform.
    const std::optional<cg::Color>& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(std::optional<cg::Color> color);
    TextAlignmentMode alignmentMode() const { return alignmentMode_; }
    void setAlignmentMode(TextAlignmentMode mode);
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool wrapped);
    TruncationMode truncationMode() const { return truncationMode_; }
    void setTruncationMode(TruncationMode mode);

    // The text as drawn: the plain string with the layer's attributes, or
    // the attributed string with the layer's attributes under its own.
    fnd::AttributedString textToDraw() const;

    void drawInContext(cg::Context& context) override;

private:
    std::optional<std::string> string_;
    std::optional<fnd::AttributedString> attributed_;
    fnd::Font font_;
    double fontSize_ = 36;
    std::optional<cg::Color> foregroundColor_ = cg::Color::white();
    TextAlignmentMode alignmentMode_ = TextAlignmentMode::Natural;
    bool wrapped_ = false;
    TruncationMode truncationMode_ = TruncationMode::None;
};

}  // namespace ui
