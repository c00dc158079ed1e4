#pragma once

#include <memory>
#include <string>

#include "app/features/excess/ExcessAutoTransactionCellViewModel.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui

namespace orv {

class Transaction;

// A row of the excess list: icon, title, date, the amount on a rounded coloured plate, and the
// selection mark ("paid" when selected, "uncleared" when not, both as template pictures). It is
// the delegate of the row it shows, so a selection change redraws the mark at once.
class ExcessAutoTransactionCellView : public ui::TableViewCell,
                                      public ExcessAutoTransactionCellViewModelDelegate {
public:
    static constexpr const char* kClassName = "ExcessAutoTransactionCellView";

    using ui::TableViewCell::TableViewCell;

    static std::string reuseIdentifier() { return kClassName; }
    static std::string nibName() { return kClassName; }
    static cg::ImagePtr selectedImage();
    static cg::ImagePtr notSelectedImage();

    const std::shared_ptr<ExcessAutoTransactionCellViewModel>& viewModel() const {
        return viewModel_;
    }
    void configureForViewModel(std::shared_ptr<ExcessAutoTransactionCellViewModel> viewModel);
    void selectedDidChanged(ExcessAutoTransactionCellViewModel& viewModel) override;
    void updateSelectIndicator();
    void updateTransactionAmountColors(const Transaction& transaction);

    void awakeFromNib() override;

    // Outlets.
    std::shared_ptr<ui::ImageView> transactionImageView;
    std::shared_ptr<ui::Label> transactionTitleLabel;
    std::shared_ptr<ui::Label> transactionDateLabel;
    std::shared_ptr<ui::Label> transactionAmountLabel;
    std::shared_ptr<ui::ImageView> selectIndicatorImageView;
    std::shared_ptr<ui::View> transactionAmountBackgroundView;

private:
    std::shared_ptr<ExcessAutoTransactionCellViewModel> viewModel_;
};

}  // namespace orv
