#pragma once

#include <memory>

#include "app/kit/uikit/tablekit/BaseTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

namespace orv {

// Shows an error row: the message beside a template warning picture in a
// rounded box, and a button per recovery option under it (a contact-support
// option after an "or" label). Laid out by the layout "ErrorTableCellView".
class ErrorTableCellView : public BaseTableCellView {
public:
    using BaseTableCellView::BaseTableCellView;

    std::shared_ptr<ui::Label> errorLabel() const { return errorLabel_.lock(); }
    void setErrorLabel(std::weak_ptr<ui::Label> label) { errorLabel_ = std::move(label); }
    std::shared_ptr<ui::ImageView> errorImageView() const { return errorImageView_.lock(); }
    void setErrorImageView(std::weak_ptr<ui::ImageView> view) { errorImageView_ = std::move(view); }
    std::shared_ptr<ui::StackView> buttonsContainer() const { return buttonsContainer_.lock(); }
    void setButtonsContainer(std::weak_ptr<ui::StackView> view) {
        buttonsContainer_ = std::move(view);
    }
    std::shared_ptr<ui::View> contentContainer() const { return contentContainer_.lock(); }
    void setContentContainer(std::weak_ptr<ui::View> view) { contentContainer_ = std::move(view); }
    const std::shared_ptr<ErrorViewModel>& viewModel() const { return viewModel_; }

    void configureWith(std::shared_ptr<ErrorViewModel> viewModel);
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    void rebuildRecoveryButtons();

    std::weak_ptr<ui::Label> errorLabel_;
    std::weak_ptr<ui::ImageView> errorImageView_;
    std::weak_ptr<ui::StackView> buttonsContainer_;
    std::weak_ptr<ui::View> contentContainer_;
    std::shared_ptr<ErrorViewModel> viewModel_;
};

}  // namespace orv
