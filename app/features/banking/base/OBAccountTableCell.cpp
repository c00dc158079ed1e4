/*
 * Draws one bank account as a table row: a name over a kind, an optional check mark at the leading
 * edge and an optional amount at the trailing one. The subviews are built once in didInit, and
 * configureForAccount then fills them from an account and must come after it. The measured amount
 * width and the debt flag are kept between calls, so that layout and theme changes can run without
 * the account. Layout mirrors by hand for right-to-left.
 */
#include "app/features/banking/base/OBAccountTableCell.h"

#include <cmath>
#include <limits>

#include "app/domain/banking/core/OBAccount.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

constexpr double kCellMargin = 15;
constexpr double kCheckMarkWidth = 16;
constexpr double kCheckMarkHeight = 12;

}  // namespace

OBAccountTableCell::OBAccountTableCell() : BaseTableCell(ui::TableViewCellStyle::Default) {}

void OBAccountTableCell::didInit() {
    BaseTableCell::didInit();
    setUseCustomSelection(true);
    auto& content = *contentView();
    auto title = ui::create<ui::Label>();
    title->setFont(UIFontOrvane::transactionTitleCellFont());
    content.addSubview(title);
    setTitleLabel(title);
    typeLabel_ = ui::create<ui::Label>();
    typeLabel_->setFont(fnd::Font::systemFontOfSize(13));
    content.addSubview(typeLabel_);
    balanceLabel_ = ui::create<ui::Label>();
    balanceLabel_->setFont(fnd::Font::monospacedDigitSystemFontOfSize(16));
    // The label is wider than its text by the padding, so aligning to the outer edge puts the
    // spare points on the side of the name.
    balanceLabel_->setTextAlignment(ui::Environment::current().isRightToLeft()
                                        ? fnd::TextAlignment::Left
                                        : fnd::TextAlignment::Right);
    content.addSubview(balanceLabel_);
    checkMarkImageView_ = ui::create<ui::ImageView>();
    if (const auto mark = cg::Image::imageNamed("checkMark-left")) {
        // Template rendering makes the image take the view's tint colour, which applyTheme sets.
        checkMarkImageView_->setImage(
            mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    checkMarkImageView_->setHidden(true);
    content.addSubview(checkMarkImageView_);
    activityIndicator_ = ui::create<ui::ActivityIndicatorView>();
    activityIndicator_->setHidden(true);
    content.addSubview(activityIndicator_);
    // The kind and the amount keep their own colours over the cell class's label tint.
    ui::Appearance::noteExplicitValue(*typeLabel_, "textColor");
    ui::Appearance::noteExplicitValue(*balanceLabel_, "textColor");
    // Runs last because it colours only the views that already exist.
    applyTheme();
}

// Overwrites the name, kind, mark, amount and amount colour on each call, so a reused row keeps
// none of them from its previous account. The activity indicator is left as it was.
void OBAccountTableCell::configureForAccount(const banking::OBAccount& account, bool showCheckMark,
                                             bool showAmount) {
    if (const auto title = titleLabel()) {
        title->setText(account.displayedName());
    }
    typeLabel_->setText(account.localizedType());
    checkMarkImageView_->setHidden(!showCheckMark);
    balanceLabel_->setText(showAmount ? account.balanceString() : std::string());
    // Cards and liabilities are owed: their balance reads as a debt.
    negative_ = account.balanceType() == 1 || account.balanceType() == 3;
    balanceLabel_->setTextColor(negative_ ? UIColorOrvane::negativeValueColor()
                                          : UIColorOrvane::positiveValueColor());
    updateBalanceWidth();
    setNeedsLayout();
}

void OBAccountTableCell::updateBalanceWidth() {
    if (!balanceLabel_) {
        return;
    }
    const double unbounded = std::numeric_limits<double>::max();
    const auto fitted = balanceLabel_->sizeThatFits({unbounded, unbounded});
    // Rounding may cut up to half a point, which the padding absorbs: a text 52.4 wide gives 52 +
    // 10 = 62.
    balanceLabelWidth_ = std::round(fitted.width) + kAmountPadding;
}

void OBAccountTableCell::applyTheme() {
    BaseTableCell::applyTheme();
    const auto tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (const auto title = titleLabel()) {
        title->setTextColor(tint);
    }
    if (typeLabel_) {
        typeLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    if (checkMarkImageView_) {
        checkMarkImageView_->setTintColor(tint);
    }
    if (balanceLabel_) {
        // Uses the flag stored by the last configureForAccount; before the first one it is false,
        // so the positive colour applies.
        balanceLabel_->setTextColor(negative_ ? UIColorOrvane::negativeValueColor()
                                              : UIColorOrvane::positiveValueColor());
    }
}

void OBAccountTableCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    // Measured again before any frame is set, since both the amount's position and the text width
    // depend on it.
    updateBalanceWidth();
    const auto bounds = contentView()->bounds();
    const bool rightToLeft = ui::Environment::current().isRightToLeft();
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    // The mark sits at the leading edge, the amount at the trailing one; the texts between.
    const double markX = rightToLeft ? width - kCellMargin - kCheckMarkWidth : kCellMargin;
    checkMarkImageView_->setFrame(
        {markX, (height - kCheckMarkHeight) / 2, kCheckMarkWidth, kCheckMarkHeight});
    const double amountX = rightToLeft ? kCellMargin : width - kCellMargin - balanceLabelWidth_;
    balanceLabel_->setFrame({amountX, 0, balanceLabelWidth_, height});
    activityIndicator_->setFrame({amountX, (height - 20) / 2, 20, 20});
    const double textStart = kCellMargin + kCheckMarkWidth + 10;
    // With a width of 320 and an amount of 70, the texts get 320 - 41 - 15 - 70 - 8 = 186. Left to
    // right they span 41 to 227, 8 short of the amount at 235; mirrored they span 93 to 279, 10
    // short of the mark at 289. A row too narrow gives 0 instead of a negative width.
    const double textWidth =
        std::max(0.0, width - textStart - kCellMargin - balanceLabelWidth_ - 8);
    const double textX = rightToLeft ? kCellMargin + balanceLabelWidth_ + 8 : textStart;
    if (const auto title = titleLabel()) {
        title->setFrame({textX, height / 2 - 22, textWidth, 24});
    }
    // Starts where the title ends, at height / 2 + 2: in a row 44 high the title covers 0 to 24
    // and the kind 24 to 42.
    typeLabel_->setFrame({textX, height / 2 + 2, textWidth, 18});
}

}  // namespace orv
