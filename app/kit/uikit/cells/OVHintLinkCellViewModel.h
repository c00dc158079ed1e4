/*
 * Holds what a hint row with a link shows: the text, the link's title and address, and optional
 * styling for both. The constructor chosen decides which texts are present, and those stay fixed,
 * as they have no setters. Fonts and colours can be changed at any time afterwards, and each of
 * them may be left unset.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Color.h"

namespace orv {

// A hint row ending in a link. Each initialiser sets only the fields it
// names; fonts and colours are set afterwards when wanted.
class OVHintLinkCellViewModel : public OVViewModel,
                                public virtual OVCellViewModelProtocol,
                                public OVHintPresentable {
public:
    explicit OVHintLinkCellViewModel(std::string text) : text_(std::move(text)) {}
    // Leaves the link title and address empty, as the plain-text constructor does; a view can tell
    // a row without a link by that.
    explicit OVHintLinkCellViewModel(fnd::AttributedString attributedText)
        : attributedText_(std::move(attributedText)) {}
    // Takes the link's two strings as given, without checking that the address parses or that the
    // title is filled.
    OVHintLinkCellViewModel(fnd::AttributedString attributedText, std::string linkTitle,
                            std::string linkURLString)
        : attributedText_(std::move(attributedText)),
          linkTitle_(std::move(linkTitle)),
          linkURLString_(std::move(linkURLString)) {}

    static std::shared_ptr<OVHintLinkCellViewModel> newWithText(std::string text) {
        return std::make_shared<OVHintLinkCellViewModel>(std::move(text));
    }
    static std::shared_ptr<OVHintLinkCellViewModel> newWithAttributedText(
        fnd::AttributedString text) {
        return std::make_shared<OVHintLinkCellViewModel>(std::move(text));
    }
    // Overload of the function above, picked by the number of arguments; this one fills the link
    // as well.
    static std::shared_ptr<OVHintLinkCellViewModel> newWithAttributedText(
        fnd::AttributedString text, std::string linkTitle, std::string linkURLString) {
        return std::make_shared<OVHintLinkCellViewModel>(std::move(text), std::move(linkTitle),
                                                         std::move(linkURLString));
    }

    const std::string& text() const { return text_; }
    const std::optional<fnd::AttributedString>& attributedText() const { return attributedText_; }
    const std::string& linkTitle() const { return linkTitle_; }
    const std::string& linkURLString() const { return linkURLString_; }
    // Gives the plain text alone: for a row made from attributed text it is empty, and the link
    // title is not part of it.
    std::string hint() const override { return text_; }

    // No value means that nobody chose a font, which leaves the choice to whoever draws the row.
    // The same holds for the link font and both colours, and passing std::nullopt to a setter
    // returns to that state.
    const std::optional<fnd::Font>& textFont() const { return textFont_; }
    void setTextFont(std::optional<fnd::Font> font) { textFont_ = std::move(font); }
    const std::optional<fnd::Font>& linkFont() const { return linkFont_; }
    void setLinkFont(std::optional<fnd::Font> font) { linkFont_ = std::move(font); }
    const std::optional<cg::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<cg::Color> color) { textColor_ = color; }
    const std::optional<cg::Color>& linkColor() const { return linkColor_; }
    void setLinkColor(std::optional<cg::Color> color) { linkColor_ = color; }

private:
    std::string text_;
    std::optional<fnd::AttributedString> attributedText_;
    std::string linkTitle_;
    std::string linkURLString_;
    std::optional<fnd::Font> textFont_;
    std::optional<fnd::Font> linkFont_;
    std::optional<cg::Color> textColor_;
    std::optional<cg::Color> linkColor_;
};

}  // namespace orv
