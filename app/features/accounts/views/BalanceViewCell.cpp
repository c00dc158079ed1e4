/*
 * Decides which lines an account's summary row shows and where they lie. Two questions about the
 * account, whether it is a credit card and whether it is reconciled, pick the strings, the row's
 * height and the vertical positions. The rectangles build on one another: the status icon places
 * the balance caption, the caption places its amount, and the available line follows the cleared
 * line. BalanceView reads these answers while drawing; they are worked out anew on each call, so
 * nothing has to be refreshed when the account changes.
 */
#include "app/features/accounts/views/BalanceViewCell.h"

#include <cmath>

#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/TextMeasurer.h"

namespace orv {

void BalanceViewCell::awakeFromNib() {
    BalanceCell::awakeFromNib();
    setIsSelected(true);
}

bool BalanceViewCell::isCreditCard() const {
    // False without an account, so a caller past this check may use balance() unchecked;
    // usesReconcile() gives the same guarantee.
    return balance() && balance()->balanceType() == 1;
}

bool BalanceViewCell::usesReconcile() const {
    return balance() && balance()->useReconcile();
}

double BalanceViewCell::textWidth(const std::optional<std::string>& text) const {
    if (!text) {
        return 0;
    }
    auto font = balanceStringAttributes().font.value_or(fnd::TextMeasurer::defaultFont());
    // Rounded up so the rectangle is not narrower than the text: 41.2 becomes 42.
    return std::ceil(fnd::TextMeasurer::shared()->sizeOfString(*text, font).width);
}

std::optional<std::string> BalanceViewCell::balanceString() const {
    if (isCreditCard()) {
        return InterfaceLanguage::localizedString("CreditCardSumCellTitle");
    }
    if (usesReconcile()) {
        return InterfaceLanguage::localizedString("BalancePageTitle");
    }
    return std::nullopt;
}

std::optional<std::string> BalanceViewCell::balanceClearedString() const {
    if (!usesReconcile()) {
        return std::nullopt;
    }
    return InterfaceLanguage::localizedString("IsClearedCellTitle");
}

std::optional<std::string> BalanceViewCell::balanceClearedAmountTitle() const {
    if (!usesReconcile()) {
        return std::nullopt;
    }
    return balance()->displayedClearedSumString();
}

std::optional<std::string> BalanceViewCell::avaliableBalanceString() const {
    if (!isCreditCard()) {
        return std::nullopt;
    }
    return InterfaceLanguage::localizedString("AvailableBalanceCellTitle");
}

std::optional<std::string> BalanceViewCell::avaliableAmountTitle() const {
    if (!isCreditCard()) {
        return std::nullopt;
    }
    return balance()->displayedAvaliableBalanceString();
}

fnd::TextAttributes BalanceViewCell::balanceAmountAttributes() const {
    auto attributes = BalanceCell::balanceAmountAttributes();
    fnd::ParagraphStyle style = attributes.paragraphStyle.value_or(fnd::ParagraphStyle{});
    // The amount is pushed to the edge away from its caption: right normally, left when the
    // caption stands on the right.
    style.alignment = isRightToLeft() ? fnd::TextAlignment::Left : fnd::TextAlignment::Right;
    attributes.paragraphStyle = style;
    attributes.foregroundColor = (UIColorOrvane::tintColor().value_or(cg::Color::black())).rgba();
    return attributes;
}

std::optional<std::string> BalanceViewCell::statusImageName() const {
    // A link that refreshes by itself needs no status here: the register has its own button.
    if (auto* bound = boundAccount(); bound && bound->canUpdateOnlineTransactions()) {
        return std::nullopt;
    }
    return BalanceCell::statusImageName();
}

double BalanceViewCell::cellHeight() const {
    if (!balance()) {
        return 3;
    }
    // A third line adds 20: a reconciled card has balance, cleared and available lines, hence 76
    // in place of 56. An account that is neither a card nor reconciled gets 0.
    if (isCreditCard()) {
        return usesReconcile() ? 76 : 56;
    }
    return usesReconcile() ? 56 : 0;
}

fnd::Rect BalanceViewCell::statusImageRect() const {
    auto base = BalanceCell::statusImageRect();
    double y = (cellHeight() - base.size.height) / 2;
    double x = isRightToLeft() ? contentWidth() - 19 - 3 - base.size.width : 22;
    return {x, y, base.size.width, base.size.height};
}

fnd::Rect BalanceViewCell::balanceStringRect() const {
    auto status = statusImageRect();
    bool hasStatus = statusImageName().has_value();
    double width = textWidth(balanceString());
    // Centres the block of 20-high lines: three lines in 76 give (76 - 60) / 2 = 8, two in 56 give
    // (56 - 40) / 2 = 8.
    double y = isCreditCard() && usesReconcile() ? std::round((cellHeight() - 60) / 2)
                                                 : std::round((cellHeight() - 40) / 2);
    double x;
    // The icon's rectangle exists even without an icon, hence the check of its name. With a
    // content width of 375 and an icon 20 wide, the caption begins 54 from the leading side with
    // an icon and 17 without, in both directions.
    if (isRightToLeft()) {
        x = hasStatus ? status.origin.x - 15 + 3 - width
                      : status.origin.x + status.size.width + 5 - width;
    } else {
        x = hasStatus ? status.origin.x + status.size.width + 15 - 3 : status.origin.x - 5;
    }
    return {x, y, width, 20};
}

fnd::Rect BalanceViewCell::balanceAmountRect() const {
    auto caption = balanceStringRect();
    if (isRightToLeft()) {
        // Fills what the caption leaves, with a margin of 16 and a gap of 5: a caption starting at
        // 221 gives an amount from 16 to 216.
        return {16, caption.origin.y, caption.origin.x - 16 - 5, caption.size.height};
    }
    double x = caption.origin.x + caption.size.width + 5;
    return {x, caption.origin.y, contentWidth() - x - 16, caption.size.height};
}

fnd::Rect BalanceViewCell::balanceClearedAmountRect() const {
    auto cleared = balanceClearedStringRect();
    if (isRightToLeft()) {
        return {16, cleared.origin.y, cleared.origin.x - 16 - 5, cleared.size.height};
    }
    double right = cleared.origin.x + cleared.size.width;
    return {right + 5, cleared.origin.y, contentWidth() - right - 5 - 16, cleared.size.height};
}

fnd::Rect BalanceViewCell::avaliableBalanceStringRect() const {
    auto cleared = balanceClearedStringRect();
    double width = textWidth(avaliableBalanceString());
    // Without a cleared line the available line moves up into its place.
    double y = usesReconcile() ? cleared.origin.y + cleared.size.height : cleared.origin.y;
    double x = cleared.origin.x;
    if (isRightToLeft()) {
        // The captions differ in width, so right-to-left rows align their right edges, not their
        // left ones.
        x = cleared.origin.x + cleared.size.width - width;
    }
    return {x, y, width, cleared.size.height};
}

fnd::Rect BalanceViewCell::avaliableBalanceAmountRect() const {
    auto caption = avaliableBalanceStringRect();
    if (isRightToLeft()) {
        return {16, caption.origin.y, caption.origin.x - 16 - 5, caption.size.height};
    }
    double x = caption.origin.x + caption.size.width + 5;
    return {x, caption.origin.y, contentWidth() - x - 16, caption.size.height};
}

}  // namespace orv
