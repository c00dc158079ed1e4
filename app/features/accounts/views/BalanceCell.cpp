/*
 * Works out on demand what an account row shows and where, from the account, its status bits, its
 * bank link and the row's flags. setBalance() stores the account, asks for its status and requests
 * layout and redraw. Rectangles are computed left to right and then pass through mirrored(). The
 * button, indicator and badge are real subviews placed in layoutSubviews(), which ends by
 * requesting a redraw of the drawn parts. statusImageName() picks the status icon, and its answer
 * also affects the title's width and whether the button shows.
 */
#include "app/features/accounts/views/BalanceCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/foundation/text/OVStringFitting.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceView.h"
#include "app/kit/uikit/cells/OVBalanceCellViewModel.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Label.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

cg::Color themedTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

fnd::ParagraphStyle alignedStyle(bool rightToLeft) {
    fnd::ParagraphStyle style;
    style.alignment = rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Left;
    return style;
}

}  // namespace

BalanceCell::~BalanceCell() = default;

// MARK: The account and its states

void BalanceCell::setBalance(const std::shared_ptr<Balance>& balance) {
    if (auto view = balanceView()) {
        view->setBalance(balance);
    }
    contentView()->setBackgroundColor(cg::Color::clear());
    // Must be stored before checkStatus() and updateActivityIndicator(): the status callback
    // compares against balance_, and the indicator finds the bank link through it.
    balance_ = balance;
    if (!balance) {
        image_.reset();
        status_ = 0;
        updateActivityIndicator();
        setNeedsDisplayAll();
        return;
    }
    // The application's own icons are drawn in the tint, as the title is.
    image_ = balance->tintableArcImageForSize({kIconSide, kIconSide});
    checkStatus(balance);
    updateActivityIndicator();
    setNeedsLayout();
    setNeedsDisplayAll();
}

void BalanceCell::configureForViewModel(const OVBalanceCellViewModel& viewModel) {
    setBalance(viewModel.balance());
}

void BalanceCell::checkStatus(const std::shared_ptr<Balance>& balance) {
    if (!balance) {
        return;
    }
    // Weak pointers keep a pending status request from holding the row or the account alive.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<Balance> weakAccount = balance;
    status_ = balance->status([weakSelf, weakAccount](uint32_t status) {
        auto self = std::dynamic_pointer_cast<BalanceCell>(weakSelf.lock());
        auto account = weakAccount.lock();
        // A reused row shows another account by now: the late status is not its own.
        if (!self || !account || self->balance_ != account) {
            return;
        }
        self->status_ = status;
        self->setNeedsLayout();
        self->setNeedsDisplayAll();
    });
}

// Decides the indicator afresh from the bank link, hideStatus_ and the screen hooks; a row without
// a linked account hides it.
void BalanceCell::updateActivityIndicator() {
    auto indicator = activityIndicator();
    if (!indicator) {
        return;
    }
    auto* bound = boundAccount();
    bool show =
        bound && !hideStatus_ && AccountsScreenHooks::shared()->needShowActivityIndicator(*bound);
    if (show) {
        if (!indicator->isAnimating()) {
            indicator->startAnimating();
        }
        indicator->setHidden(false);
    } else {
        if (indicator->isAnimating()) {
            indicator->stopAnimating();
        }
        indicator->setHidden(true);
    }
}

// The indicator is not re-evaluated here; updateActivityIndicator() reads the flag at the next
// setBalance(), so set the flag before the account.
void BalanceCell::setHideStatus(bool hide) {
    hideStatus_ = hide;
    setNeedsLayout();
    setNeedsDisplayAll();
}

// No layout is needed: the check mark and the title it narrows are drawn from rectangles computed
// on demand, and no subview's frame depends on the flag.
void BalanceCell::setIsSelected(bool selected) {
    isSelected_ = selected;
    setNeedsDisplayAll();
}

// Asking for layout is enough, since layoutSubviews() updates the button and then requests the
// redraw.
void BalanceCell::setOnlineBankingError(std::optional<fnd::Error> error) {
    onlineBankingError_ = std::move(error);
    setNeedsLayout();
}

void BalanceCell::setOnlineBankingLoadingStatus(std::optional<std::string> status) {
    onlineBankingLoadingStatus_ = std::move(status);
    setNeedsLayout();
}

// Switches the indicator directly, without consulting hideStatus_ or the hooks; the next
// setBalance() decides it again.
void BalanceCell::onlineBankingIsLoading(bool loading) {
    auto indicator = activityIndicator();
    if (!indicator) {
        return;
    }
    if (loading) {
        indicator->startAnimating();
        indicator->setHidden(false);
    } else {
        indicator->stopAnimating();
        indicator->setHidden(true);
    }
}

void BalanceCell::statusImageClick() {
    if (statusHanler_) {
        statusHanler_(balance_);
    }
}

void BalanceCell::statusButtonClick() {
    if (statusHanler_) {
        statusHanler_(balance_);
    }
}

// MARK: Parts

void BalanceCell::setBalanceView(const std::shared_ptr<BalanceView>& view) {
    balanceView_ = view;
    if (view) {
        // Links view and row in both directions. shared_from_this() needs the row to be owned by a
        // shared_ptr already, so this cannot be done from a constructor.
        view->setCell(std::dynamic_pointer_cast<BalanceCell>(shared_from_this()));
    }
}

void BalanceCell::setStatusImageButton(const std::shared_ptr<ui::Button>& button) {
    statusImageButton_ = button;
    if (!button) {
        return;
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto self = std::dynamic_pointer_cast<BalanceCell>(weakSelf.lock())) {
            self->statusButtonClick();
        }
    });
}

// MARK: Geometry

double BalanceCell::contentWidth() const {
    // The drawing view's width wins, because the rectangles are drawn in it; the content view
    // serves while none is connected.
    auto view = balanceView();
    return view ? view->bounds().size.width : contentView()->bounds().size.width;
}

double BalanceCell::contentHeight() const {
    return contentView()->bounds().size.height;
}

bool BalanceCell::isRightToLeft() const {
    return ui::Environment::current().isRightToLeft();
}

// Only x changes. With a width of 375, a status icon at x 339 and 20 wide moves to 375 - 339 - 20
// = 16.
fnd::Rect BalanceCell::mirrored(const fnd::Rect& rect) const {
    if (!isRightToLeft()) {
        return rect;
    }
    return {contentWidth() - rect.origin.x - rect.size.width, rect.origin.y, rect.size.width,
            rect.size.height};
}

OBAccount* BalanceCell::boundAccount() const {
    return balance_ ? balance_->onlineBankAccount() : nullptr;
}

fnd::Rect BalanceCell::iconRectLTR() const {
    return {18, (contentHeight() - kIconSide) / 2, kIconSide, kIconSide};
}

double BalanceCell::statusMargin() const {
    if (hideStatus_ && ui::Environment::current().isPad() &&
        accessoryType() == ui::TableViewCellAccessoryType::DisclosureIndicator) {
        return 5;
    }
    return 16;
}

// A hidden status still yields a position, with zero size, because the check mark and the title
// measure from its x.
fnd::Rect BalanceCell::statusRectLTR() const {
    double side = hideStatus_ ? 0 : kStatusSide;
    auto icon = iconRectLTR();
    return {contentWidth() - side - statusMargin(), icon.origin.y + (icon.size.height - side) / 2,
            side, side};
}

fnd::Rect BalanceCell::checkmarkRectLTR() const {
    if (!isSelected_ || !ui::Environment::current().isPad()) {
        return {};
    }
    auto status = statusRectLTR();
    double right = status.origin.x;
    if (statusImageName() && !hideStatus_) {
        right -= 5;
    }
    return {right - kCheckmarkSide, (contentHeight() - kCheckmarkSide) / 2, kCheckmarkSide,
            kCheckmarkSide};
}

// The title takes what is left between the icon and the status side. At width 375 it starts at 18
// + 28 + 8 = 54; with a status icon its width is 339 - 54 - 5 = 280, without one 375 - 54 - 16 =
// 305. The indicator, check mark and badge then take their share off that width.
fnd::Rect BalanceCell::titleRectLTR() const {
    auto icon = iconRectLTR();
    double x = icon.origin.x + icon.size.width + 8;
    bool hasStatus = statusImageName().has_value();
    double end = hasStatus ? statusRectLTR().origin.x : contentWidth();
    double width = end - x - (hasStatus ? 5 : 16);
    if (auto* bound = boundAccount();
        bound && AccountsScreenHooks::shared()->needShowActivityIndicator(*bound)) {
        if (auto indicator = activityIndicator()) {
            width -= indicator->frame().size.width;
        }
    }
    auto checkmark = checkmarkRectLTR();
    if (checkmark.size.width > 0) {
        width -= checkmark.size.width + 5;
    }
    if (const auto& badge = badgeView()) {
        width -= badge->width();
    }
    return {x, icon.origin.y - 6, width, kTitleHeight};
}

fnd::Rect BalanceCell::balanceImageRect() const {
    return mirrored(iconRectLTR());
}

fnd::Rect BalanceCell::balanceTitleRect() const {
    return mirrored(titleRectLTR());
}

// Starts from the title's rectangle, already mirrored, so it must not be mirrored again. Only y is
// new: the bottom edge lies 6 below the icon's, as the title's top lies 6 above it.
fnd::Rect BalanceCell::balanceAmountRect() const {
    auto title = balanceTitleRect();
    auto icon = iconRectLTR();
    title.origin.y = icon.origin.y + icon.size.height - title.size.height + 6;
    return title;
}

fnd::Rect BalanceCell::statusImageRect() const {
    return mirrored(statusRectLTR());
}

fnd::Rect BalanceCell::selectedImageRect() const {
    return mirrored(checkmarkRectLTR());
}

fnd::Rect BalanceCell::statusImageRectForPopover() const {
    auto rect = statusImageRect();
    rect.origin.x -= 1;
    bool unlinkedWarning = (status_ & kWarningStatusBits) != 0 && !boundAccount();
    if (!unlinkedWarning) {
        rect.origin.y -= 1;
    }
    return rect;
}

fnd::Rect BalanceCell::balanceStringRect() const {
    auto title = balanceTitleRect();
    auto amount = balanceAmountRect();
    return {title.origin.x, amount.origin.y, 0, amount.size.height};
}

fnd::Rect BalanceCell::balanceClearedStringRect() const {
    auto line = balanceStringRect();
    auto text = balanceClearedString();
    double width = 0;
    if (text) {
        auto font =
            balanceClearedStringAttributes().font.value_or(fnd::TextMeasurer::defaultFont());
        width = std::ceil(fnd::TextMeasurer::shared()->sizeOfString(*text, font).width);
    }
    // balanceStringRect() has zero width, so it only gives an anchor: right-to-left text is
    // shifted by its measured width to end there.
    double x = isRightToLeft() ? line.origin.x - width : line.origin.x;
    return {x, line.origin.y + line.size.height, width, line.size.height};
}

fnd::Rect BalanceCell::balanceClearedAmountRect() const {
    auto cleared = balanceClearedStringRect();
    double x = cleared.origin.x + cleared.size.width + 5;
    // Keeps 16 + 7 free at the right edge; a long label could push the result below zero, hence
    // the clamp.
    double width = std::max(0.0, contentWidth() - 16 - 7 - x);
    return {x, cleared.origin.y, width, cleared.size.height};
}

// MARK: Texts and styles

cg::ImagePtr BalanceCell::balanceImage() const {
    if (image_) {
        return image_;
    }
    if (!balance_) {
        return nullptr;
    }
    // The kind's default icon, a template picture.
    auto name = balance_->defaultImageName();
    auto fallback = name ? cg::Image::imageNamed(*name) : nullptr;
    return fallback ? fallback->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                    : nullptr;
}

std::optional<std::string> BalanceCell::balanceTitle() const {
    if (!balance_) {
        return std::nullopt;
    }
    // The text is fitted to the current title width, so whatever narrows the title, such as a
    // status icon or a badge, can change the text too; a cached result would go stale.
    auto font = balanceTitleAttributes().font.value_or(fnd::TextMeasurer::defaultFont());
    std::optional<std::string> description;
    if (!balance_->description().empty()) {
        description = balance_->description();
    }
    return OVStringFitting::stringWithDescription(
        balance_->name(), description, font, static_cast<float>(balanceTitleRect().size.width));
}

fnd::TextAttributes BalanceCell::balanceTitleAttributes() const {
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::transactionTitleCellFont();
    attributes.foregroundColor = (themedTint()).rgba();
    attributes.paragraphStyle = alignedStyle(isRightToLeft());
    return attributes;
}

std::optional<std::string> BalanceCell::balanceAmountTitle() const {
    if (!balance_) {
        return std::nullopt;
    }
    return balance_->displayedCacheSumString();
}

// A blank row gets the negative colour, since the positive one needs an account; an asset without
// a sum number counts as 0 and is positive.
fnd::TextAttributes BalanceCell::balanceAmountAttributes() const {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::monospacedDigitSystemFontOfSize(16);
    // A liability is owed whatever the sign of its balance: always the negative colour; an
    // asset below zero ("($30.00)") is overdrawn and takes it too.
    const bool positive = balance_ && balance_->isAsset() &&
                          balance_->displayedSumNumber().value_or(0) >= 0;
    attributes.foregroundColor =
        (positive ? UIColorOrvane::positiveValueColor() : UIColorOrvane::negativeValueColor())
            .rgba();
    attributes.paragraphStyle = alignedStyle(isRightToLeft());
    return attributes;
}

fnd::TextAttributes BalanceCell::onlineBankingStatusAttributes() const {
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::transactionTitleCellFont();
    // A detail line: the theme's detail colour, which reads on every screen of the themes (the
    // tint at the placeholder alpha did not).
    attributes.foregroundColor = UIColorOrvane::budgetLightTextColor().rgba();
    attributes.paragraphStyle = alignedStyle(isRightToLeft());
    return attributes;
}

fnd::TextAttributes BalanceCell::balanceStringAttributes() const {
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::titleCellFont();
    attributes.foregroundColor = (themedTint()).rgba();
    attributes.paragraphStyle = alignedStyle(isRightToLeft());
    return attributes;
}

fnd::TextAttributes BalanceCell::balanceClearedStringAttributes() const {
    return balanceStringAttributes();
}

fnd::TextAttributes BalanceCell::balanceClearedAmountAttributes() const {
    return balanceAmountAttributes();
}

// The order is a priority. Loading hides the icon even over an error; an error beats the bank
// link; a link that can update, or that the hooks offer a button for, shows "update" also while
// editing; the status bits come last and count only for unlinked accounts outside editing.
std::optional<std::string> BalanceCell::statusImageName() const {
    if (!balance_ || balance_->onlineBankingIsLoading()) {
        return std::nullopt;
    }
    if (onlineBankingError_) {
        return "ofxWarningTemplate";
    }
    auto* bound = boundAccount();
    auto hooks = AccountsScreenHooks::shared();
    if (bound && (bound->canUpdateOnlineTransactions() || hooks->needShowUpdateButton(*bound))) {
        return "update";
    }
    if (isEditing() || status_ == 0 || bound) {
        return std::nullopt;
    }
    // The warning mask is 2 | 8 = 10: status 9 (8 | 1) keeps bit 8 and warns, status 1 leaves 0
    // and is informational.
    return (status_ & kWarningStatusBits) != 0 ? "ofxWarningTemplate" : "ofxInfoTemplate";
}

cg::ImagePtr BalanceCell::statusImage() const {
    auto name = statusImageName();
    return name ? cg::Image::imageNamed(*name) : nullptr;
}

// The half-transparent tint marks an update button shown only because of the hooks, while the
// account cannot update yet.
cg::Color BalanceCell::statusImageColor() const {
    auto color = themedTint();
    auto* bound = boundAccount();
    if (bound && !bound->canUpdateOnlineTransactions() &&
        AccountsScreenHooks::shared()->needShowUpdateButton(*bound)) {
        color = color.colorWithAlphaComponent(0.5);
    }
    return color;
}

// MARK: Overrides

void BalanceCell::setEditing(bool editing, bool animated) {
    // Read before the base call takes the new editing state; afterwards a start could not be told
    // from a repeated call.
    bool starts = editing && !isEditing();
    BaseTableCell::setEditing(editing, animated);
    if (starts) {
        replaceReorderControl();
    }
    setNeedsLayout();
    setNeedsDisplayAll();
}

void BalanceCell::setUpAppearance() {
    // The setter ignores the font handed to it and asks again, so labels take the font in force at
    // that moment and not the one from class set-up.
    ui::Appearance::whenContainedInInstancesOfClass<ui::Label, BalanceCell>().set(
        "font", UIFontOrvane::titleCellFont(),
        [](ui::Label& label, const fnd::Font&) { label.setFont(UIFontOrvane::titleCellFont()); });
}

void BalanceCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setUseCustomSelection(true);
    setShowsReorderControl(true);
    if (auto indicator = activityIndicator()) {
        indicator->setColor(themedTint());
    }
    replaceReorderControl();
}

// Runs on waking from the interface file and at each start of editing, so a tint changed in
// between reaches the control when editing next starts.
void BalanceCell::replaceReorderControl() {
    // The "reorder" picture as a template in the theme's tint; without the picture the control
    // keeps its grip lines, drawn in the tint too.
    setReorderControlImage(cg::Image::imageNamed("reorder"));
    setReorderControlTintColor(themedTint());
}

// The drawn parts read their colours when drawn, so a redraw suffices for them; the indicator is a
// subview with its own colour and has to be told.
void BalanceCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto indicator = activityIndicator()) {
        indicator->setColor(themedTint());
    }
    setNeedsDisplayAll();
}

void BalanceCell::prepareForReuse() {
    BaseTableCell::prepareForReuse();
    onlineBankingLoadingStatusObserver_.reset();
    onlineBankingIsLoadingObserver_.reset();
}

void BalanceCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    auto status = statusImageRect();
    if (auto button = statusImageButton()) {
        bool hidden;
        // An error keeps the button in reach even when statusImageName() is empty because of
        // loading, or when the status is hidden.
        if (onlineBankingError_) {
            hidden = false;
        } else if (!statusImageName() || hideStatus_) {
            hidden = true;
        } else {
            // The base statusImageName() is already empty while loading, so this test matters for
            // a subclass that answers it differently.
            hidden = balance_ && balance_->onlineBankingIsLoading();
        }
        button->setHidden(hidden);
        // The outset makes the 20-point icon a 50-point target: (339, 15, 20, 20) becomes (324, 0,
        // 50, 50), the full height of a 50-point row.
        button->setFrame({status.origin.x - kStatusButtonOutset,
                          status.origin.y - kStatusButtonOutset,
                          status.size.width + 2 * kStatusButtonOutset,
                          status.size.height + 2 * kStatusButtonOutset});
    }
    if (auto indicator = activityIndicator()) {
        indicator->setCenter(
            {status.origin.x + status.size.width / 2, status.origin.y + status.size.height / 2});
    }
    if (const auto& badge = badgeView(); badge && !badge->isHidden()) {
        auto view = balanceView();
        double width = view ? view->bounds().size.width : contentWidth();
        double x = isRightToLeft() ? 5 : width - badge->width() - 5;
        double y = contentHeight() / 2 + (ui::Environment::current().screenScale > 1 ? 1.5 : 1);
        badge->setFrame({x, y, 0, 0});
    }
    setNeedsDisplayAll();
}

void BalanceCell::setNeedsDisplayAll() {
    setNeedsDisplay();
    if (auto view = balanceView()) {
        view->setNeedsDisplay();
    }
}

}  // namespace orv
