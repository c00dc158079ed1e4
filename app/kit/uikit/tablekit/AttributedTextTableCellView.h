#pragma once

#include <memory>

#include "app/kit/uikit/tablekit/AttributedTextViewModel.h"
#include "app/kit/uikit/tablekit/BaseTableCellView.h"
#include "platform/ui/TextView.h"

namespace orv {

// Shows a text with links; a link the user acts on goes to the row's
// handler and is never opened by the text view. Laid out by the layout
// "AttributedTextTableCellView", which makes the cell its text view's
// delegate.
class AttributedTextTableCellView : public BaseTableCellView, public ui::TextViewDelegate {
public:
    using BaseTableCellView::BaseTableCellView;

    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }
    void setTextView(std::weak_ptr<ui::TextView> view) { textView_ = std::move(view); }
    const std::shared_ptr<AttributedTextViewModel>& viewModel() const { return viewModel_; }

    void configureWith(std::shared_ptr<AttributedTextViewModel> viewModel);
    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url,
                                       const fnd::Range& characterRange,
                                       ui::TextItemInteraction interaction) override;

private:
    std::weak_ptr<ui::TextView> textView_;
    std::shared_ptr<AttributedTextViewModel> viewModel_;
};

}  // namespace orv
