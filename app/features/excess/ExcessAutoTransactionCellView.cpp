/*
 * Turns a row's view model into what the cell shows. Fixed styling (fonts, tint, the rounded
 * plate, the separator) is applied once on loading from the nib, and configureForViewModel then
 * fills in the content each time the cell takes on a row. The cell owns its view model and
 * registers itself as the delegate, so a later selection change comes back through
 * selectedDidChanged and redraws the mark without another configure. The outlets are checked
 * before use, so a layout lacking one of them still works.
 */
#include "app/features/excess/ExcessAutoTransactionCellView.h"

#include <algorithm>

#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

namespace orv {

namespace {

// Template rendering makes the picture take the image view's tint colour, which awakeFromNib sets.
// A picture that can't be found gives null.
cg::ImagePtr templateImage(const char* name) {
    auto image = cg::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

// One line with a non-empty category key is enough. Null lines and lines without a key don't
// count, so a transaction with no lines gives false.
bool anyLineHasCategory(const Transaction& transaction) {
    const auto& lines = transaction.splitArray();
    return std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line && line->categoryPrimaryKey() && !line->categoryPrimaryKey()->empty();
    });
}

}  // namespace

// The picture is looked up on the first call and then shared by all cells, so scrolling doesn't
// repeat the lookup.
cg::ImagePtr ExcessAutoTransactionCellView::selectedImage() {
    static const cg::ImagePtr image = templateImage("paid");
    return image;
}

cg::ImagePtr ExcessAutoTransactionCellView::notSelectedImage() {
    static const cg::ImagePtr image = templateImage("uncleared");
    return image;
}

void ExcessAutoTransactionCellView::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    if (transactionTitleLabel) {
        transactionTitleLabel->setFont(UIFontOrvane::transactionTitleCellFont());
    }
    if (transactionDateLabel) {
        transactionDateLabel->setFont(UIFontOrvane::detailTitleCellFont());
    }
    if (transactionAmountLabel) {
        transactionAmountLabel->setFont(UIFontOrvane::transactionAmountFont());
    }
    if (transactionAmountBackgroundView) {
        auto& layer = *transactionAmountBackgroundView->layer();
        layer.setCornerRadius(3);
        layer.setShouldRasterize(true);
        // A rasterized layer is drawn as a bitmap at scale 1 by default, which would blur the
        // rounded corners on a denser screen, so the scale follows the screen's.
        if (auto screen = UIScreenExtension::customMainScreen()) {
            layer.setRasterizationScale(screen->scale());
        }
    }
    // These are starting colours. For a row with a transaction, configureForViewModel later
    // replaces the date and amount colours, while the title and both image views keep the tint.
    const auto tint = UIColorOrvane::tintColor();
    for (const auto& label :
         {transactionTitleLabel, transactionDateLabel, transactionAmountLabel}) {
        if (label && tint) {
            label->setTextColor(*tint);
        }
    }
    for (const auto& image : {transactionImageView, selectIndicatorImageView}) {
        if (image) {
            image->setTintColor(tint);
        }
    }
    UITableViewCellExtensions::addCenterBottomSeparator(*this);
}

void ExcessAutoTransactionCellView::configureForViewModel(
    std::shared_ptr<ExcessAutoTransactionCellViewModel> viewModel) {
    // Cells are reused, and the old row may already be shown by another cell. The old view model
    // is released only while it still reports to this cell; clearing it regardless would cut off
    // the other cell's selection updates.
    if (viewModel_ && viewModel_ != viewModel && viewModel_->delegate().get() == this) {
        viewModel_->setDelegate({});
    }
    viewModel_ = std::move(viewModel);
    // Passing null just detaches the cell: the labels and pictures keep their last contents until
    // the next row is set.
    if (!viewModel_) {
        return;
    }
    // The view model holds its delegate weakly, so the cell owning the view model makes no
    // reference cycle.
    viewModel_->setDelegate(self<ExcessAutoTransactionCellView>());
    if (transactionImageView) {
        transactionImageView->setImage(viewModel_->image());
    }
    if (transactionTitleLabel) {
        transactionTitleLabel->setText(viewModel_->titleString());
    }
    if (transactionDateLabel) {
        transactionDateLabel->setText(viewModel_->dateString());
    }
    if (transactionAmountLabel) {
        transactionAmountLabel->setText(viewModel_->sumString());
    }
    updateSelectIndicator();
    if (const auto& transaction = viewModel_->transaction()) {
        updateTransactionAmountColors(*transaction);
        if (transactionDateLabel) {
            // Set on every configure, since a reused cell may carry the other state's colour:
            // pending transactions get the planned colour at half opacity, the rest the registered
            // colour.
            transactionDateLabel->setTextColor(
                transaction->isPending()
                    ? UIColorOrvane::transactionStatePlannedColor().colorWithAlphaComponent(0.5)
                    : UIColorOrvane::transactionStateRegisteredColor());
        }
    }
}

void ExcessAutoTransactionCellView::selectedDidChanged(ExcessAutoTransactionCellViewModel&) {
    updateSelectIndicator();
}

// Reads the flag from the current view model, so it serves both a fresh configure and a selection
// change. Without a view model the mark shows as not selected.
void ExcessAutoTransactionCellView::updateSelectIndicator() {
    if (!selectIndicatorImageView) {
        return;
    }
    const bool selected = viewModel_ && viewModel_->isSelected();
    selectIndicatorImageView->setImage(selected ? selectedImage() : notSelectedImage());
}

// Picks the amount's text and plate colours together; the first matching case wins, so the order
// matters. A pending balance transaction takes the tint before its type is looked at. A type from
// kAssetIn to kLiabilityPayment is neutral if one of its lines has a category; without one it
// falls through to the income test and ends up positive or negative. The range test depends on the
// numeric order of the type constants.
void ExcessAutoTransactionCellView::updateTransactionAmountColors(const Transaction& transaction) {
    cg::Color text;
    cg::Color background;
    const int32_t type = transaction.transactionTypeIdentifier();
    if (transaction.isPendingBalanceTransaction()) {
        const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::clear());
        text = tint;
        background = tint.colorWithAlphaComponent(0.3);
    } else if (type == Transaction::kTransfer || type == Transaction::kBalanceAdjustment ||
               type == Transaction::kOpeningBalance ||
               (type >= Transaction::kAssetIn && type <= Transaction::kLiabilityPayment &&
                anyLineHasCategory(transaction))) {
        text = UIColorOrvane::neutralSumTextColor();
        background = UIColorOrvane::neutralValueColor();
    } else if (transaction.isIncome()) {
        text = UIColorOrvane::positiveSumTextColor();
        background = UIColorOrvane::positiveValueColor();
    } else {
        text = UIColorOrvane::negativeSumTextColor();
        background = UIColorOrvane::negativeValueColor();
    }
    if (transactionAmountLabel) {
        transactionAmountLabel->setTextColor(text);
    }
    if (transactionAmountBackgroundView) {
        transactionAmountBackgroundView->setBackgroundColor(background);
    }
}

}  // namespace orv
