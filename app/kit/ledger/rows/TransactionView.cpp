/*
 * Paints a transaction row by asking the owning cell for each image, text, colour and rectangle
 * and drawing them in a fixed order. The cell decides what is shown and where, while the view
 * decides the order and the fallbacks. A new object or a layout pass marks the view for redrawing,
 * and draw then reads the cell, object and balance afresh.
 */
#include "app/kit/ledger/rows/TransactionView.h"

#include "app/core/model/Transaction.h"
#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace orv {

void TransactionView::setObject(std::shared_ptr<Transaction> object) {
    object_ = std::move(object);
    setNeedsDisplay();
}

void TransactionView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The rectangles come from the cell and may move with the layout, so the old picture can't be
    // kept.
    setNeedsDisplay();
}

void TransactionView::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::View::draw(context, rect);
    // Locking the weak cell once keeps the row alive until drawing ends.
    auto row = cell();
    if (!row || !object_) {
        return;
    }
    const Transaction& transaction = *object_;
    // Black stands in when there is no tint colour.
    const cg::Color rowTint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    context.setFillColor(rowTint);
    const auto drawIcon = [&](const cg::ImagePtr& image, const fnd::Rect& frame) {
        if (image) {
            context.drawImageInRect(*image, frame, rowTint);
        }
    };
    drawIcon(row->transactionImage(transaction), row->transactionImageRect());
    drawIcon(row->reconcileImage(transaction), row->reconcileImageRect());
    context.drawText(row->transactionTitle(transaction), row->transactionTitleRect(), 1);
    context.drawText(row->transactionSubtitleTitle(transaction), row->transactionSubtitleRect(),
                     row->transactionSubtitleAttributes(transaction), 1);
    context.setFillColor(row->amountBackgroundColor(transaction));
    // The plate is filled before the amount is drawn, so that the text lies on top of it.
    context.fill(cg::Path::roundedRect(row->amountBackgroundRect(), 3));
    // With a balance set, the cell words the amount as seen from that account.
    const std::string amount = balance_ ? row->transactionAmountTitle(transaction, balance_)
                                        : row->transactionAmountTitle(transaction);
    context.drawText(amount, row->transactionAmountRect(), row->transactionAmountAttributes(), 1);
    if (auto registerRow = std::dynamic_pointer_cast<BalanceBillsTableViewCell>(row)) {
        context.drawText(registerRow->transactionClearedAmountTitle(transaction),
                         registerRow->transactionClearedAmountRect(),
                         registerRow->transactionClearedAmountAttributes(transaction), 1);
    }
    if (auto imported = std::dynamic_pointer_cast<ImportedBalanceBillsTableViewCell>(row)) {
        // The fill colour is still that of the amount plate, so the tint is set again.
        context.setFillColor(rowTint);
        cg::ImagePtr image = imported->transactionImportedImage(transaction);
        if (!image) {
            image = UIImageOrvane::balanceImportedTransactionImage();
        }
        // The fallback picture can be null too, hence the second check.
        if (image) {
            image->drawInRect(imported->importedImageRect(), cg::BlendMode::Normal,
                              imported->transactionImportedImageAlpha(transaction));
        }
    }
}

}  // namespace orv
