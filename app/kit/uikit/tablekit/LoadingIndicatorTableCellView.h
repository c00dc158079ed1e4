#pragma once

#include <memory>

#include "app/kit/uikit/tablekit/BaseTableCellView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

namespace orv {

// Shows a loading row: a spinner that turns only while the row is on
// screen, and the row's text when it has one. Laid out by the layout
// "LoadingIndicatorTableCellView".
class LoadingIndicatorTableCellView : public BaseTableCellView, public DisplayCustomizing {
public:
    using BaseTableCellView::BaseTableCellView;

    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView() const {
        return activityIndicatorView_.lock();
    }
    void setActivityIndicatorView(std::weak_ptr<ui::ActivityIndicatorView> view) {
        activityIndicatorView_ = std::move(view);
    }
    std::shared_ptr<ui::Label> activityIndicatorLabel() const {
        return activityIndicatorLabel_.lock();
    }
    void setActivityIndicatorLabel(std::weak_ptr<ui::Label> label) {
        activityIndicatorLabel_ = std::move(label);
    }
    const std::shared_ptr<LoadingIndicatorViewModel>& viewModel() const { return viewModel_; }

    void configureWith(std::shared_ptr<LoadingIndicatorViewModel> viewModel);
    void willDisplay() override;
    void didEndDisplaying() override;

private:
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::weak_ptr<ui::Label> activityIndicatorLabel_;
    std::shared_ptr<LoadingIndicatorViewModel> viewModel_;
};

}  // namespace orv
