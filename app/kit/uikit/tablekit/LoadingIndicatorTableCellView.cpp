/*
 * Puts the model's text into a loading row and ties the spinner to the row's display: willDisplay
 * starts it and didEndDisplaying stops it, independently of configureWith.
 */
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"

namespace orv {

void LoadingIndicatorTableCellView::configureWith(
    std::shared_ptr<LoadingIndicatorViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (!viewModel_) {
        return;
    }
    if (auto label = activityIndicatorLabel()) {
        label->setText(viewModel_->indicatorText().value_or(""));
        // An absent text hides the label; an empty string does not.
        label->setHidden(!viewModel_->indicatorText());
    }
}

void LoadingIndicatorTableCellView::willDisplay() {
    if (auto spinner = activityIndicatorView()) {
        spinner->startAnimating();
    }
}

void LoadingIndicatorTableCellView::didEndDisplaying() {
    if (auto spinner = activityIndicatorView()) {
        spinner->stopAnimating();
    }
}

}  // namespace orv
