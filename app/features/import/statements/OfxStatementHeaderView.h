#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/HeaderFooterView.h"

namespace orv {

// The header of one statement's new lines in a preview of a file of several statements: its
// title (with the statement's account id) on the leading half and, on the trailing half, the
// button that shows and chooses the account its lines go to.
class OfxStatementHeaderView : public ui::HeaderFooterView {
public:
    static constexpr const char* kClassName = "OfxStatementHeaderView";

    using ui::HeaderFooterView::HeaderFooterView;

    const std::shared_ptr<ui::Button>& accountButton() const { return accountButton_; }

    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

protected:
    void buildParts() override;

private:
    std::shared_ptr<ui::Button> accountButton_;
};

}  // namespace orv
