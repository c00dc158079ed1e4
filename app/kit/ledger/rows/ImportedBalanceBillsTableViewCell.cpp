/*
 * Adapts the ledger row to an imported transaction, on top of what BalanceBillsTableViewCell does.
 * awakeFromNib sets colours, fonts and the category button's press handlers; configureForItem then
 * stores the transaction in transaction_ and pushes title, subtitle, amount, icon, owner and
 * running balance into the outlets. reloadTitle, applyTheme and the press feedback read
 * transaction_ later, so it has to be set before they can show anything of the item. The icon and
 * its opacity come from two separate methods that test the same conditions and must stay in step.
 * Outlets are checked for null before use, so a layout may leave some out.
 */
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"

#include <cmath>
#include <limits>

#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

cg::Color importedTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Template rendering makes an image view paint the image in its tint colour, which is how
// importedTint reaches the icon. A null image stays null.
cg::ImagePtr importedTemplate(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                 : nullptr;
}

// Tests the stored key, not the category object, so a line can pass here while category() is still
// null. Callers that need the object check it as well.
bool hasCategory(const std::shared_ptr<SplitTransaction>& line) {
    return line && line->categoryPrimaryKey() && !line->categoryPrimaryKey()->empty();
}

// The line with the largest amount; a later line of equal amount wins.
std::shared_ptr<SplitTransaction> largestLine(const Transaction& transaction) {
    // Stays null when the transaction has no lines or just null ones; hasCategory treats that as
    // uncategorised.
    std::shared_ptr<SplitTransaction> largest;
    for (const auto& line : transaction.splitArray()) {
        if (line && (!largest || line->sum() >= largest->sum())) {
            largest = line;
        }
    }
    return largest;
}

}  // namespace

void ImportedBalanceBillsTableViewCell::awakeFromNib() {
    BalanceBillsTableViewCell::awakeFromNib();
    if (auto title = titleLabel()) {
        title->setTextColor(importedTint());
    }
    if (transactionImageView) {
        transactionImageView->setTintColor(importedTint());
    }
    if (sumLabel) {
        sumLabel->setTextColor(UIColorOrvane::sumTextColor());
        sumLabel->setFont(transactionAmountFont());
    }
    if (subtitleLabel && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        subtitleLabel->setTextAlignment(fnd::TextAlignment::Right);
    }
    if (ofxCategoryButton) {
        // The button's actions hold the cell weakly, because the cell holds the button and a
        // strong capture would keep both alive.
        std::weak_ptr<ImportedBalanceBillsTableViewCell> weakCell =
            self<ImportedBalanceBillsTableViewCell>();
        ofxCategoryButton->addAction(ui::ControlEvent::TouchDown, [weakCell] {
            if (auto cell = weakCell.lock()) {
                cell->ofxButtonDown();
            }
        });
        // Covers the presses that end without a click. A completed click restores the icon in
        // ofxCategoryButtonClick instead.
        ofxCategoryButton->addAction(ui::ControlEvent::TouchUpOutside | ui::ControlEvent::TouchCancel,
                                     [weakCell] {
                                         if (auto cell = weakCell.lock()) {
                                             cell->ofxButtonUnDown();
                                         }
                                     });
    }
}

void ImportedBalanceBillsTableViewCell::setShowRunnningBalance(bool show) {
    showRunnningBalance_ = show;
    // Changes visibility alone: configureForItem fills the label even while it is hidden, so
    // showing it again needs no new configuration.
    if (clearedAmountLabel) {
        clearedAmountLabel->setHidden(!show);
    }
}

void ImportedBalanceBillsTableViewCell::configureForItem(
    const std::shared_ptr<Transaction>& transaction, const std::shared_ptr<Balance>& balance,
    double sumLabelWidth) {
    transaction_ = transaction;
    setObject(transaction);
    if (transactionView) {
        transactionView->setBalance(balance);
    }
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::transactionTitleCellFont());
    }
    applySumWidth(sumLabelWidth, false);
    showContent();
    // A null transaction still gets the font, the amount width and showContent, but everything
    // below dereferences it.
    if (!transaction) {
        return;
    }
    reloadTitle();
    if (subtitleLabel) {
        subtitleLabel->setText(transactionSubtitleTitle(*transaction));
        subtitleLabel->setTextColor(subtitleColor(*transaction));
    }
    if (sumLabel) {
        sumLabel->setText(transactionAmountTitle(*transaction, balance));
        sumLabel->setTextColor(sumTextColor(*transaction));
    }
    if (transactionImageView) {
        transactionImageView->setImage(transactionImportedImage(*transaction));
        // Setting the opacity here also clears a press dimming left over from the row's previous
        // item.
        transactionImageView->setAlpha(transactionImportedImageAlpha(*transaction));
        transactionImageView->setTintColor(importedTint());
    }
    if (sumBackgroundView) {
        sumBackgroundView->setBackgroundColor(amountBackgroundColor(*transaction));
    }
    if (transactionTypeImageView) {
        transactionTypeImageView->setImage(nullptr);
    }
    configureButtonPanelsForItem(transaction);
    if (ownerLabel) {
        if (auto user = transaction->user()) {
            ownerLabel->setText(user->displayName());
            // Both branches set the hidden flag, since a reused row may carry the state of an item
            // with another owner or none.
            ownerLabel->setHidden(false);
        } else {
            if (!ownerLabel->text().empty()) {
                ownerLabel->setText(std::string());
            }
            ownerLabel->setHidden(true);
        }
    }
    if (clearedAmountLabel) {
        clearedAmountLabel->setText(
            runningBalanceText(*transaction, balance, alwaysDisplayDecimalFractionPart()));
    }
}

fnd::AttributedString ImportedBalanceBillsTableViewCell::transactionTitle(
    const Transaction& transaction) const {
    const auto& lines = transaction.splitArray();
    // The first split line decides the title, while the icon follows the largest one. With a first
    // line of 20 without a category and a second of 80 with one, the title is the payee but the
    // icon is the category's.
    const bool categorised = !lines.empty() && hasCategory(lines.front());
    if (!categorised && transaction.transactionTypeIdentifier() != Transaction::kTransfer) {
        auto payee = transaction.payee();
        std::string text;
        if (payee) {
            text = payee->name();
        } else if (!transaction.description().empty()) {
            text = transaction.description();
        }
        // The payee goes before the description; when the chosen text is empty, the base class
        // builds the title.
        if (!text.empty()) {
            return fnd::AttributedString(text, transactionTitleAttributes());
        }
    }
    return BalanceBillsTableViewCell::transactionTitle(transaction);
}

void ImportedBalanceBillsTableViewCell::reloadTitle() {
    auto title = titleLabel();
    if (!title || !transaction_) {
        return;
    }
    title->setAttributedText(transactionTitle(*transaction_));
}

void ImportedBalanceBillsTableViewCell::applyTheme() {
    BalanceBillsTableViewCell::applyTheme();
    // Runs after the base class so that the import tint is the colour that remains.
    if (auto title = titleLabel()) {
        title->setTextColor(importedTint());
    }
    if (transactionImageView) {
        transactionImageView->setTintColor(importedTint());
    }
    // The attributed title carries its own attributes, so it is built again rather than just
    // recoloured.
    reloadTitle();
}

cg::ImagePtr ImportedBalanceBillsTableViewCell::transactionImportedImage(
    const Transaction& transaction) const {
    if (transaction.transactionTypeIdentifier() == Transaction::kTransfer) {
        if (selectBalanceMode()) {
            return importedTemplate(UIImageOrvane::balanceImportedTransactionImage());
        }
        auto type = transaction.transactionType();
        return type ? type->arcImage() : nullptr;
    }
    auto line = largestLine(transaction);
    // A key without a loaded category object counts as not chosen and gets the generic import
    // image.
    if (!hasCategory(line) || !line->category()) {
        return importedTemplate(UIImageOrvane::balanceImportedTransactionImage());
    }
    const auto& category = line->category();
    // The category's own image is returned as it is; the named fallbacks are made templates and so
    // take the tint.
    if (auto image = category->arcImage()) {
        return image;
    }
    return importedTemplate(cg::Image::imageNamed(category->flowType() == Categories::kIncome ? "482"
                                                                                        : "455"));
}

// Gives 0.5 in exactly the cases where transactionImportedImage picks the generic import image,
// and 1 otherwise. A change to the conditions in one method has to be made in the other.
float ImportedBalanceBillsTableViewCell::transactionImportedImageAlpha(
    const Transaction& transaction) const {
    if (transaction.transactionTypeIdentifier() == Transaction::kTransfer) {
        return selectBalanceMode() ? 0.5f : 1.0f;
    }
    auto line = largestLine(transaction);
    return hasCategory(line) && line->category() ? 1.0f : 0.5f;
}

// Computed from the transaction rather than read from the view, so repeated presses don't add up:
// a resting 0.5 dims to 0.15 on each press, not to 0.045 on the second.
float ImportedBalanceBillsTableViewCell::restingAlpha() const {
    return transaction_ ? transactionImportedImageAlpha(*transaction_) : 1.0f;
}

void ImportedBalanceBillsTableViewCell::ofxButtonDown() {
    if (!categoryReturnHandler() || !transactionImageView) {
        return;
    }
    transactionImageView->setAlpha(restingAlpha() * 0.3);
}

void ImportedBalanceBillsTableViewCell::ofxButtonUnDown() {
    // No check for a handler here, so an icon dimmed earlier recovers even if the handler has been
    // removed meanwhile.
    if (transactionImageView) {
        transactionImageView->setAlpha(restingAlpha());
    }
}

void ImportedBalanceBillsTableViewCell::ofxCategoryButtonClick() {
    // The base class handles the click first; the opacity is worked out afterwards and so reflects
    // any category set during that call.
    BalanceBillsTableViewCell::ofxCategoryButtonClick();
    ofxButtonUnDown();
}

// The icon is shown by transactionImageView, so the drawing hook supplies none.
cg::ImagePtr ImportedBalanceBillsTableViewCell::transactionImage(const Transaction&) const {
    return nullptr;
}

cg::ImagePtr ImportedBalanceBillsTableViewCell::reconcileImage(const Transaction&) const {
    return nullptr;
}

std::string ImportedBalanceBillsTableViewCell::transactionClearedAmountTitle(
    const Transaction&) const {
    return std::string();
}

fnd::Rect ImportedBalanceBillsTableViewCell::transactionImageRect() const {
    fnd::Rect rect = BillsTableViewCell::transactionImageRect();
    // Widens the plain row's rect to the import icon; its origin and height stay as they were.
    rect.size.width = kImportedImageSide;
    return rect;
}

fnd::Rect ImportedBalanceBillsTableViewCell::importedImageRect() const {
    const fnd::Rect base = BillsTableViewCell::transactionImageRect();
    // Centres the square and rounds to whole points: in a row 61 points high, (61 - 32) / 2 = 14.5
    // becomes 15.
    return fnd::Rect(base.origin.x, std::round((bounds().height() - kImportedImageSide) / 2),
                     kImportedImageSide, kImportedImageSide);
}

fnd::Rect ImportedBalanceBillsTableViewCell::transactionAmountRect() const {
    fnd::Rect rect = BillsTableViewCell::transactionAmountRect();
    const double height = cellContentView ? cellContentView->bounds().height() : bounds().height();
    // Replaces just the vertical position: a rect 20 high in a content view of 60 starts at 30 -
    // 10 = 20.
    rect.origin.y = std::round(height / 2 - rect.height() / 2);
    return rect;
}

}  // namespace orv
