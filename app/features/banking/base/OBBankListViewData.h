#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Color.h"

namespace orv {

// The texts of the bank list's rows that are no bank: "Nothing found" under a search that found
// nothing, and the support sentence with its link. Drawn in `tintColor` (the theme's tint while
// none is set): the sentences at half strength, the link at full.
class OBBankListViewData {
public:
    // The address the support link carries. It never leaves the application: the bank list
    // compares a tapped link with it and runs its support action.
    static constexpr const char* kSupportLink = "orvane-internal://banklist/support";
    // Where the link goes in the localised support sentence.
    static constexpr const char* kLinkPlaceholder = "{link}";

    cg::Color tintColor() const;
    void setTintColor(std::optional<cg::Color> color) { tintColor_ = color; }

    // The localised "NotFoundMessage" in the empty-label font, centred and word-wrapped.
    fnd::AttributedString notFoundAttributedText() const;
    // The localised "OBBankSearchSupportTextFormat" with its placeholder replaced by the link
    // titled "OBBankSearchSupportLinkTitle"; a format without the placeholder is shown as it is.
    fnd::AttributedString getSupportAttributedText() const;
    std::string supportLink() const { return kSupportLink; }

    static fnd::Font notFoundTextFont();
    static fnd::Font getSupportTextFont();
    static fnd::Font getSupportLinkFont();

private:
    std::optional<cg::Color> tintColor_;
};

}  // namespace orv
