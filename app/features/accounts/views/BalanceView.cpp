/*
 * Paints an account row by asking its cell for strings, images, rectangles and text attributes and
 * putting them on the context. The view holds the account itself but just a weak link to the cell,
 * which it locks for the length of a draw. setBalance() stores the account and marks the view for
 * redrawing; setCell() stores the link without doing so. A line whose text is missing or empty is
 * skipped, so a cell hides a line by returning nullopt.
 */
#include "app/features/accounts/views/BalanceView.h"

#include "app/core/model/Balance.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace orv {

namespace {

void drawLine(cg::Context& context, const std::optional<std::string>& text, const fnd::Rect& rect,
              const fnd::TextAttributes& attributes) {
    if (text && !text->empty()) {
        context.drawText(*text, rect, attributes, 1);
    }
}

// Template pictures (the application's own icons) take the tint; a picture of the user's keeps
// its colours.
std::optional<cg::Color> tintFor(const cg::Image& image, const cg::Color& tint) {
    if (image.renderingMode() == cg::ImageRenderingMode::AlwaysTemplate) {
        return tint;
    }
    return std::nullopt;
}

}  // namespace

void BalanceView::setBalance(std::shared_ptr<Balance> balance) {
    balance_ = std::move(balance);
    setNeedsDisplay();
}

void BalanceView::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::View::draw(context, rect);
    auto owner = cell();
    if (!balance_ || !owner) {
        return;
    }
    auto tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (owner->needShowCustomBackground()) {
        // The checkmark goes down first, so the icon and the texts that follow lie over it where
        // they overlap.
        if (auto checkmark = cg::Image::imageNamed("checkmark-25")) {
            context.drawImageInRect(*checkmark, owner->selectedImageRect(), tint);
        }
    }
    if (auto icon = owner->balanceImage()) {
        context.drawImageInRect(*icon, owner->balanceImageRect(), tintFor(*icon, tint));
    }
    drawLine(context, owner->balanceTitle(), owner->balanceTitleRect(),
             owner->balanceTitleAttributes());
    // The loading status is drawn in the amount's rectangle, so one replaces the other: an empty
    // or missing status leaves the place to the amount.
    const auto& loading = balance_->onlineBankingLoadingStatus();
    if (loading && !loading->empty()) {
        drawLine(context, loading, owner->balanceAmountRect(),
                 owner->onlineBankingStatusAttributes());
    } else {
        drawLine(context, owner->balanceAmountTitle(), owner->balanceAmountRect(),
                 owner->balanceAmountAttributes());
    }
    drawLine(context, owner->balanceString(), owner->balanceStringRect(),
             owner->balanceStringAttributes());
    drawLine(context, owner->balanceClearedString(), owner->balanceClearedStringRect(),
             owner->balanceClearedStringAttributes());
    drawLine(context, owner->balanceClearedAmountTitle(), owner->balanceClearedAmountRect(),
             owner->balanceClearedAmountAttributes());
    if (auto status = owner->statusImage()) {
        context.drawImageInRect(*status, owner->statusImageRect(), owner->statusImageColor());
    }
    // The available lines borrow the attributes of the balance caption and amount, so a cell that
    // overrides those restyles both pairs.
    drawLine(context, owner->avaliableBalanceString(), owner->avaliableBalanceStringRect(),
             owner->balanceStringAttributes());
    drawLine(context, owner->avaliableAmountTitle(), owner->avaliableBalanceAmountRect(),
             owner->balanceAmountAttributes());
}

}  // namespace orv
