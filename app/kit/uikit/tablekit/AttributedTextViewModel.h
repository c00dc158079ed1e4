#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/tablekit/TableKitProtocols.h"
#include "platform/foundation/AttributedString.h"

namespace orv {

// A row of text with links; acting on a link hands its URL to the handler
// (the row never opens links itself).
class AttributedTextViewModel : public TableCellViewModelProtocol {
public:
    using LinkActionHandler = std::function<void(const std::string& url)>;

    static std::shared_ptr<AttributedTextViewModel> textLinkViewModelWithAttributedText(
        fnd::AttributedString attributedText, LinkActionHandler linkActionHandler) {
        return std::shared_ptr<AttributedTextViewModel>(
            new AttributedTextViewModel(std::move(attributedText), std::move(linkActionHandler)));
    }

    const fnd::AttributedString& attributedText() const { return attributedText_; }
    const LinkActionHandler& linkActionHandler() const { return linkActionHandler_; }

private:
    AttributedTextViewModel(fnd::AttributedString text, LinkActionHandler handler)
        : attributedText_(std::move(text)), linkActionHandler_(std::move(handler)) {}

    fnd::AttributedString attributedText_;
    LinkActionHandler linkActionHandler_;
};

}  // namespace orv
