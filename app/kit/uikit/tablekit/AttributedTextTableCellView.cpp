/*
 * Puts a row's attributed text into the text view and passes links to the row's handler, keeping
 * the view model because the handler is looked up when a link is acted on.
 */
#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"

namespace orv {

void AttributedTextTableCellView::configureWith(
    std::shared_ptr<AttributedTextViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    // A null model drops the old handler but leaves the old text showing.
    if (!viewModel_) {
        return;
    }
    if (auto text = textView()) {
        text->setAttributedText(viewModel_->attributedText());
    }
}

bool AttributedTextTableCellView::textViewShouldInteractWithURL(
    ui::TextView& /*textView*/, const std::string& url, const fnd::Range& /*characterRange*/,
    ui::TextItemInteraction /*interaction*/) {
    if (viewModel_ && viewModel_->linkActionHandler()) {
        viewModel_->linkActionHandler()(url);
    }
    return false;
}

}  // namespace orv
