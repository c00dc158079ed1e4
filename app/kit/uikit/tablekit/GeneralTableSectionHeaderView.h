#pragma once

#include <memory>

#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"
#include "platform/ui/HeaderFooterView.h"

namespace orv {

// The plain section header: shows its view model's title in its own text
// label (the table controller sets both). Clear behind.
class GeneralTableSectionHeaderView : public ui::HeaderFooterView {
public:
    using ui::HeaderFooterView::HeaderFooterView;

    const std::shared_ptr<GeneralTableSectionHeaderViewModel>& viewModel() const {
        return viewModel_;
    }
    void setViewModel(std::shared_ptr<GeneralTableSectionHeaderViewModel> viewModel) {
        viewModel_ = std::move(viewModel);
    }
    void prepareForReuse() override;

private:
    std::shared_ptr<GeneralTableSectionHeaderViewModel> viewModel_;
};

}  // namespace orv
