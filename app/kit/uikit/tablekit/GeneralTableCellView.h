#pragma once

#include <memory>

#include "app/kit/uikit/tablekit/BaseTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"
#include "platform/ui/Label.h"

namespace ui {
class Control;
}

namespace orv {

// Shows a general row: title, subtitle (hidden when the row has none) and
// the row's accessory. Laid out by the layout "GeneralTableCellView".
class GeneralTableCellView : public BaseTableCellView {
public:
    using BaseTableCellView::BaseTableCellView;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    std::shared_ptr<ui::Label> subtitleLabel() const { return subtitleLabel_.lock(); }
    void setSubtitleLabel(std::weak_ptr<ui::Label> label) { subtitleLabel_ = std::move(label); }
    const std::shared_ptr<GeneralTableCellViewModel>& viewModel() const { return viewModel_; }

    void configureWith(std::shared_ptr<GeneralTableCellViewModel> viewModel);
    // The close accessory's action: runs the row's handler when it has one.
    void accessoryButtonDidTouchUpInside(ui::Control& sender);

private:
    void applyAccessory(GeneralTableCellViewModel::AccessoryViewType type);

    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<GeneralTableCellViewModel> viewModel_;
};

}  // namespace orv
