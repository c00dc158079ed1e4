/*
 * Fills a transaction's row, builds its swipe buttons and supplies the geometry, texts and colours
 * for drawing the same row. The configureForItem overloads funnel into one that stores the
 * transaction, sets the sum column's width and then fills icon, title, amount, state icon, buttons
 * and owner; the account and category variants afterwards overwrite what differs. The account the
 * row is seen from is kept in transactionView and must be there before the colours are computed.
 * Layout passes rebuild the title when its label changes size, and swiping hides whatever no
 * longer has room.
 */
#include "app/kit/ledger/rows/BillsTableViewCell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/text/OVStringFitting.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

namespace orv {

namespace {

cg::Color rowTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Template mode makes an image take the view's tint instead of its own colours; a missing image
// stays missing.
cg::ImagePtr rowTemplate(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                 : nullptr;
}

// Looks at the first split line alone and decides the icon in category selection, while
// anyLineHasCategory below scans all the lines for the amount's colour.
bool firstLineHasCategory(const Transaction& transaction) {
    const auto& lines = transaction.splitArray();
    return !lines.empty() && lines.front() && lines.front()->categoryPrimaryKey() &&
           !lines.front()->categoryPrimaryKey()->empty();
}

bool anyLineHasCategory(const Transaction& transaction) {
    const auto& lines = transaction.splitArray();
    return std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line && line->categoryPrimaryKey() && !line->categoryPrimaryKey()->empty();
    });
}

// Accounts are compared by key, so two separate objects for one account match. A missing account
// matches nothing, not even another missing one.
bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

// A planned transaction is in the future only when dated strictly after now.
bool plannedInFuture(const Transaction& transaction) {
    // A transaction without a date does not count as future, so an unregistered one is shown as
    // overdue unless it is frequent.
    return transaction.date() && *transaction.date() > fnd::Date::now();
}

bool hasImageAttachments(const Transaction& transaction) {
    const auto& images = transaction.imageArray();
    return images && !images->empty();
}

// Characters, not bytes: a currency sign may take several bytes.
size_t characterCount(const std::string& text) {
    // In UTF-8 the continuation bytes have the form 10xxxxxx and are skipped. "€7" takes four
    // bytes, three of them for the sign, and counts as 2.
    return size_t(std::count_if(text.begin(), text.end(),
                                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Measures just the text with the most characters, the first one on a tie, so a long list costs a
// single text measurement. An empty list gives 0.
float widthOfLongest(const std::vector<std::string>& texts) {
    const std::string* longest = nullptr;
    size_t longestCount = 0;
    for (const auto& text : texts) {
        const size_t count = characterCount(text);
        if (!longest || count > longestCount) {
            longest = &text;
            longestCount = count;
        }
    }
    if (!longest || longest->empty()) {
        return 0;
    }
    return float(fnd::TextMeasurer::shared()->widthOfString(
        *longest, BillsTableViewCell::transactionAmountFont()));
}

}  // namespace

BillsTableViewCell::~BillsTableViewCell() = default;

// MARK: Preparing

void BillsTableViewCell::awakeFromNib() {
    NewSwipeTableViewCell::awakeFromNib();
    setSeparatorInset(cg::EdgeInsets{0, 15, 0, 15});
    setUseCustomSelection(true);
    applySurfaceColor();
    if (transactionView) {
        transactionView->setCell(self<BillsTableViewCell>());
    }
    // The drawing geometry follows the column the layout starts with until a width is applied.
    if (sumWidthLayoutConstraint) {
        maxSum_ = float(sumWidthLayoutConstraint->constant());
    }
    if (sumBackgroundView) {
        auto& layer = *sumBackgroundView->layer();
        layer.setCornerRadius(3);
        sumBackgroundView->setClipsToBounds(true);
        layer.setShouldRasterize(true);
        // A rasterized layer is cached as a bitmap; without the screen's scale the rounded plate
        // would look blurred on a dense display.
        if (auto screen = UIScreenExtension::customMainScreen()) {
            layer.setRasterizationScale(screen->scale());
        }
    }
    if (subtitleLabel) {
        subtitleLabel->setFont(fnd::Font::systemFontOfSize(13));
    }
    if (sumLabel) {
        sumLabel->setFont(transactionAmountFont());
        sumLabel->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::transactionTitleCellFont());
        title->setLineBreakMode(fnd::LineBreakMode::TruncatingTail);
    }
    if (ownerLabel) {
        ownerLabel->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // The row colours its labels by the transaction's state: the labels' colour of the cell
    // class (the theme's tint, applied when a row first joins a window) must not replace them.
    for (const auto& label : {titleLabel(), subtitleLabel, sumLabel, ownerLabel}) {
        if (label) {
            ui::Appearance::noteExplicitValue(*label, "textColor");
        }
    }
    if (ofxCategoryButton) {
        // The cell holds the button and the button holds this action, so a strong pointer would
        // keep the cell alive for good.
        std::weak_ptr<BillsTableViewCell> weakCell = self<BillsTableViewCell>();
        ofxCategoryButton->addAction(ui::ControlEvent::TouchUpInside, [weakCell] {
            if (auto cell = weakCell.lock()) {
                cell->ofxCategoryButtonClick();
            }
        });
    }
}

// The title follows the title label's size: a layout pass that changes it rebuilds the title
// for the new width.
void BillsTableViewCell::layoutSubviews() {
    NewSwipeTableViewCell::layoutSubviews();
    // The title label takes its size in the content's own pass.
    if (cellContentView) {
        cellContentView->layoutIfNeeded();
    }
    auto title = titleLabel();
    // reloadTitle records the size it built for, so the next pass finds the sizes equal and the
    // rebuilding stops.
    if (title && transaction_ && title->bounds().size != titleSize_) {
        reloadTitle();
    }
}

// MARK: Configuration

void BillsTableViewCell::configureForItem(const std::shared_ptr<Transaction>& transaction) {
    // NaN stands for "no width given" and leaves the sum column as it is.
    configureForItem(transaction, std::numeric_limits<double>::quiet_NaN());
}

// Returns true just when the column's width really changed. With recordMaxSum false the constraint
// moves but maxSum_, which the drawing rectangles use, keeps its value.
bool BillsTableViewCell::applySumWidth(double sumLabelWidth, bool recordMaxSum) {
    // NaN has to be turned away before the clamp, which cannot bound it.
    if (std::isnan(sumLabelWidth) || !sumWidthLayoutConstraint) {
        return false;
    }
    const double width = std::clamp(sumLabelWidth, kMinimumSumWidth, kMaximumSumWidth);
    // Rows of one list usually share a width, so this saves a layout pass for each reused row.
    if (width == sumWidthLayoutConstraint->constant()) {
        return false;
    }
    sumWidthLayoutConstraint->setConstant(width);
    if (recordMaxSum) {
        maxSum_ = float(width);
    }
    if (cellContentView) {
        cellContentView->setNeedsLayout();
    }
    setNeedsLayout();
    return true;
}

// Undoes the hiding done by updateVisibilityForRoom, since a reused row may have been left partly
// slid. The sum label is absent because sliding does not hide it.
void BillsTableViewCell::showContent() {
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel(), subtitleLabel, ownerLabel, transactionImageView,
             transactionTypeImageView}) {
        if (view) {
            view->setHidden(false);
        }
    }
}

// The common path of the other overloads. A null transaction is still stored and the width still
// applied, but filling stops there and labels and images are not touched.
void BillsTableViewCell::configureForItem(const std::shared_ptr<Transaction>& transaction,
                                          double sumLabelWidth) {
    transaction_ = transaction;
    setObject(transaction);
    applySumWidth(sumLabelWidth, true);
    showContent();
    if (!transaction) {
        return;
    }
    if (transactionImageView) {
        transactionImageView->setImage(transactionImage(*transaction));
        transactionImageView->setTintColor(rowTint());
        // This is the condition under which this class's transactionImage returns the
        // imported-transaction picture, so picture and dimming must be changed together.
        const bool dimmed = selectBalanceMode_ ||
                            (selectCategoryMode_ && !firstLineHasCategory(*transaction));
        transactionImageView->setAlpha(dimmed ? 0.5 : 1);
    }
    // The colour must be set before reloadTitle, which copies the label's colour into the
    // attributed title.
    if (auto title = titleLabel()) {
        title->setTextColor(rowTint());
    }
    reloadTitle();
    if (subtitleLabel) {
        subtitleLabel->setText(transactionSubtitleTitle(*transaction));
    }
    if (sumLabel) {
        sumLabel->setText(transactionAmountTitle(*transaction));
        sumLabel->setTextColor(sumTextColor(*transaction));
    }
    if (sumBackgroundView) {
        sumBackgroundView->setBackgroundColor(amountBackgroundColor(*transaction));
    }
    applyStateIcon(*transaction);
    configureButtonPanelsForItem(transaction);
    applyOwner(*transaction);
}

void BillsTableViewCell::configureForItem(const std::shared_ptr<Transaction>& transaction,
                                          const std::shared_ptr<Balance>& balance,
                                          double sumLabelWidth) {
    // The account goes in first because sumTextColor and amountBackgroundColor read it from
    // transactionView during the call below. Set later, the row would be coloured for the account
    // of its previous use.
    if (transactionView) {
        transactionView->setBalance(balance);
    }
    configureForItem(transaction, sumLabelWidth);
    // The shared path wrote the amount without regard to the account, so it is replaced by the
    // amount as seen from that account.
    if (transaction && sumLabel) {
        sumLabel->setText(transactionAmountTitle(*transaction, balance));
    }
}

// Runs the normal configuration, then replaces the amount with the category's share and, for a
// plain expense or income, the icon with the category's own.
void BillsTableViewCell::configureForItemForCategory(
    const std::shared_ptr<Transaction>& transaction, const std::shared_ptr<Categories>& category,
    double sumLabelWidth) {
    configureForItem(transaction, sumLabelWidth);
    if (!transaction) {
        return;
    }
    if (sumLabel) {
        sumLabel->setText(
            transaction->sumStringFromCategory(category, alwaysDisplayDecimalFractionPart_));
    }
    const int32_t type = transaction->transactionTypeIdentifier();
    // Other transaction kinds, and transactions with no split line in this category, keep the icon
    // set by the normal configuration.
    if (!category || !transactionImageView || !transaction->containsSplitCategory(category) ||
        (type != Transaction::kExpense && type != Transaction::kIncome)) {
        return;
    }
    cg::ImagePtr image;
    // A category without an image name gets a default by its flow. Standard images are tinted as
    // templates, while other images are rendered at 28 by 28, the icon's size in
    // transactionImageRect, and keep their colours.
    if (category->imageName().empty()) {
        image = rowTemplate(cg::Image::imageNamed(category->flowType() == Categories::kIncome
                                                     ? "482"
                                                     : "455"));
    } else if (category->isStandartImage()) {
        image = rowTemplate(category->image());
    } else {
        image = category->arcImageForSize(fnd::Size(28, 28), false);
    }
    transactionImageView->setImage(image);
}

void BillsTableViewCell::configureForViewModel(const OVBillsTableCellViewModel& viewModel) {
    // Without a column width the one-argument overload is used, so the current column stays.
    if (viewModel.sumColumnWidth) {
        configureForItem(viewModel.transaction, *viewModel.sumColumnWidth);
    } else {
        configureForItem(viewModel.transaction);
    }
}

// Chooses the small state icon and its tint, then lets the date line grow when there is no icon.
// The order of the tests matters: a registered transaction is never planned or overdue, whatever
// its date, and a frequent one is not judged by date either.
void BillsTableViewCell::applyStateIcon(const Transaction& transaction) {
    cg::ImagePtr image;
    cg::Color iconTint = rowTint();
    if (transaction.isRegistered()) {
        // Among registered transactions just those with images show an icon; for the others the
        // image stays null and the tint alone is set.
        if (hasImageAttachments(transaction)) {
            image = UIImageOrvane::transactionWithAttachmentsImage();
        } else {
            iconTint = UIColorOrvane::transactionStateRegisteredColor();
        }
    } else if (transaction.isFrequent()) {
        // Tint only.
    } else if (plannedInFuture(transaction)) {
        image = UIImageOrvane::plannedTransactionImage();
        iconTint = UIColorOrvane::transactionStatePlannedColor();
    } else {
        image = rowTemplate(UIImageOrvane::overdueTransactionImage());
        iconTint = UIColorOrvane::transactionStateOverdueColor();
    }
    if (subtitleLabel) {
        subtitleLabel->setTextColor(subtitleColor(transaction));
    }
    if (transactionTypeImageView) {
        transactionTypeImageView->setImage(image);
        transactionTypeImageView->setTintColor(iconTint);
    }
    // The icon's frame is read just below, so pending layout has to be settled first or the width
    // could be that of an earlier state.
    layoutIfNeeded();
    if (subtitleTrailingLayoutConstraint && transactionTypeImageView) {
        // Without an icon the date line takes the icon's place.
        subtitleTrailingLayoutConstraint->setConstant(
            image ? 4 : -transactionTypeImageView->frame().width());
        if (cellContentView) {
            cellContentView->setNeedsLayout();
        }
        setNeedsLayout();
    }
}

cg::Color BillsTableViewCell::subtitleColor(const Transaction& transaction) {
    if (transaction.isRegistered()) {
        // Registered but still pending: the planned colour at half strength sets it apart from a
        // settled transaction.
        return transaction.isPending()
                   ? UIColorOrvane::transactionStatePlannedColor().colorWithAlphaComponent(0.5)
                   : UIColorOrvane::transactionStateRegisteredColor();
    }
    if (transaction.isFrequent()) {
        return rowTint();
    }
    return plannedInFuture(transaction) ? UIColorOrvane::transactionStatePlannedColor()
                                        : UIColorOrvane::transactionStateOverdueColor();
}

void BillsTableViewCell::applyOwner(const Transaction& transaction) {
    if (!ownerLabel) {
        return;
    }
    if (auto user = transaction.user()) {
        ownerLabel->setText(user->displayName());
    } else if (!ownerLabel->text().empty()) {
        // Clears the name left by the row's previous transaction, and skips the write when there
        // is nothing to clear.
        ownerLabel->setText(std::string());
    }
}

// MARK: Title

fnd::TextAttributes BillsTableViewCell::titleAttributDictionary() const {
    fnd::TextAttributes attributes;
    auto title = titleLabel();
    if (!title) {
        return attributes;
    }
    fnd::ParagraphStyle style;
    style.alignment = title->textAlignment();
    style.lineBreakMode = title->lineBreakMode();
    attributes.paragraphStyle = style;
    attributes.font = title->font();
    attributes.foregroundColor = title->textColor().rgba();
    return attributes;
}

void BillsTableViewCell::reloadTitle() {
    auto title = titleLabel();
    if (!title || !transaction_) {
        return;
    }
    // Recorded for layoutSubviews, which compares it with the label's size to decide whether this
    // title still fits.
    titleSize_ = title->bounds().size;
    title->setAttributedText(
        transaction_->titleStringForWidth(title->bounds().width(), titleAttributDictionary()));
}

// MARK: Theme

void BillsTableViewCell::setShowLightTextColor(bool on) {
    // applyTheme recolours the row and rebuilds the title, so an unchanged value returns early.
    if (showLightTextColor_ == on) {
        return;
    }
    showLightTextColor_ = on;
    applyTheme();
}

void BillsTableViewCell::applyTheme() {
    // The base class goes first so that the row's own colours below have the last word.
    NewSwipeTableViewCell::applyTheme();
    applySurfaceColor();
    const cg::Color color = showLightTextColor_ ? cg::Color::white() : rowTint();
    if (auto title = titleLabel()) {
        title->setTextColor(color);
    }
    if (transactionImageView) {
        transactionImageView->setTintColor(color);
    }
    if (ownerLabel) {
        ownerLabel->setTextColor(showLightTextColor_ ? cg::Color::white()
                                                     : UIColorOrvane::budgetLightTextColor());
    }
    // The attributed title carries its own colour, so changing the label's colour is not enough
    // and the text has to be rebuilt.
    reloadTitle();
}

// MARK: Swipe panel

std::vector<int32_t> BillsTableViewCell::buttonTypesForItem(const Transaction& transaction) {
    std::vector<int32_t> types;
    const int32_t kind = transaction.transactionTypeIdentifier();
    const bool registered = transaction.isRegistered();
    if (transaction.isOnlineBankingAdjustment()) {
        types = {ButtonsPanelButtonTypeInfo};
    } else if (kind == Transaction::kOpeningBalance) {
        auto account = transaction.cashFlow();
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr;
        // Delete is offered just when the account, the open profile's logic and its check all
        // agree; with no open profile the button is absent.
        if (account && logic && logic->checkForNumberOpenTransactions(account->primaryKey())) {
            types.push_back(ButtonsPanelButtonTypeDelete);
        }
        types.push_back(ButtonsPanelButtonTypeInfo);
        if (!registered) {
            types.push_back(ButtonsPanelButtonTypePaid);
            types.push_back(ButtonsPanelButtonTypeLater);
        }
    } else if (transaction.isOnlineBankingTransaction()) {
        // This assignment replaces the whole list, so Copy has to be added after it: an
        // unregistered transaction gets Paid, Later and Copy, a registered one Copy alone.
        if (!registered) {
            types = {ButtonsPanelButtonTypePaid, ButtonsPanelButtonTypeLater};
        }
        types.push_back(ButtonsPanelButtonTypeCopy);
    } else if (transaction.isFrequent()) {
        types = {ButtonsPanelButtonTypePaid, ButtonsPanelButtonTypeDelete,
                 ButtonsPanelButtonTypeHelp};
    } else if (!registered) {
        types = {ButtonsPanelButtonTypePaid, ButtonsPanelButtonTypeLater,
                 ButtonsPanelButtonTypeCopy};
        if (!transaction.isPending()) {
            types.push_back(ButtonsPanelButtonTypeDelete);
        }
    } else {
        types = {ButtonsPanelButtonTypeCopy};
        if (!transaction.isPending()) {
            types.push_back(ButtonsPanelButtonTypeDelete);
        }
    }
    // The buttons are ordered by their numeric type and not by the order of the cases above, so a
    // type keeps its relative place from row to row.
    std::sort(types.begin(), types.end());
    return types;
}

// Brings the panel to the given set of types: buttons no longer wanted are removed before the
// wanted ones are requested. An empty list removes them all.
void BillsTableViewCell::setPanelButtons(const std::vector<int32_t>& types) {
    auto& panel = rightButtonsPanel;
    if (!panel) {
        return;
    }
    // The tags are copied first because removing buttons changes the panel's list, which must not
    // happen while that list is being walked.
    std::vector<int32_t> present;
    for (const auto& button : panel->buttons()) {
        present.push_back(int32_t(button->tag()));
    }
    for (const int32_t type : present) {
        if (std::find(types.begin(), types.end(), type) == types.end()) {
            panel->removeImageButtonWithType(type);
        }
    }
    for (const int32_t type : types) {
        panel->addImageButtonWithType(type);
    }
    panel->applyTheme();
    panel->updateButtonsConstraints();
}

void BillsTableViewCell::configureButtonPanelsForItem(
    const std::shared_ptr<Transaction>& transaction) {
    // Without a transaction the panel is emptied, so a reused row does not offer the actions of
    // its previous one.
    if (!transaction) {
        setPanelButtons({});
        return;
    }
    setPanelButtons(buttonTypesForItem(*transaction));
    // Has to follow setPanelButtons, which may create the Paid button and applies the panel's
    // theme; a tint set earlier could be lost.
    if (transaction->fromOnlineBankingAccount() && transaction->isPlanned() && rightButtonsPanel) {
        for (const auto& button : rightButtonsPanel->buttons()) {
            if (button->tag() == ButtonsPanelButtonTypePaid) {
                button->setTintColor(rowTint());
            }
        }
    }
}

// MARK: Sliding

void BillsTableViewCell::swipeInProgress() {
    NewSwipeTableViewCell::swipeInProgress();
    // The icon and the texts keep their place in the row while the content slides under them.
    if (transactionImageLeadingConstraint && cellContentViewRightSpaceConstraint) {
        // The leading distance grows by as much as the content has moved, which cancels the
        // movement for the icon and for what is laid out from it.
        transactionImageLeadingConstraint->setConstant(
            kImageLeading + cellContentViewRightSpaceConstraint->constant());
        if (cellContentView) {
            cellContentView->setNeedsLayout();
        }
    }
    // updateVisibilityForRoom measures frames, so the new constants must be laid out before it
    // runs.
    layoutIfNeeded();
    updateVisibilityForRoom();
}

// Hides whatever the slide has squeezed too far, and shows it again once there is room, so it can
// run on each step in either direction.
void BillsTableViewCell::updateVisibilityForRoom() {
    const auto hideWhenNarrow = [](const std::shared_ptr<ui::Label>& label, double fallback) {
        if (!label) {
            return;
        }
        const double ellipsis = UIFontOrvane::ellipsisWith(label->font());
        const double room = ellipsis > 0 ? ellipsis : fallback;
        // A label must be wider than its own ellipsis, in whole points. With an ellipsis of 12.4,
        // a width of 12.9 floors to 12 and is hidden, while 13.2 floors to 13 and is shown.
        label->setHidden(std::floor(std::max(0.0, label->frame().width())) <= room);
    };
    hideWhenNarrow(titleLabel(), 20);
    hideWhenNarrow(ownerLabel, 15);
    if (hidesSubtitleWhileSliding()) {
        if (subtitleLabel) {
            subtitleLabel->setHidden(true);
        }
    } else {
        hideWhenNarrow(subtitleLabel, 15);
    }
    if (!sumBackgroundView || !transactionImageView) {
        return;
    }
    const fnd::Rect plate = sumBackgroundView->frame();
    const fnd::Rect icon = transactionImageView->frame();
    // The icon goes as soon as the amount's plate touches it: with the icon ending at 46, a plate
    // starting at 46 hides it and one at 47 does not. Right-to-left rows compare the opposite
    // edges.
    const bool covered = UIViewLayer::isRightToLeftLayoutDirection(*this)
                             ? cg::maxX(plate) >= cg::minX(icon)
                             : cg::maxX(icon) >= cg::minX(plate);
    transactionImageView->setHidden(covered);
    if (transactionTypeImageView) {
        transactionTypeImageView->setHidden(covered);
    }
}

void BillsTableViewCell::ofxCategoryButtonClick() {
    // Calling an empty std::function throws, so without a handler the click does nothing.
    if (categoryReturnHandler_) {
        categoryReturnHandler_(*this);
    }
}

// MARK: Measuring

fnd::Font BillsTableViewCell::transactionAmountFont() {
    return UIFontOrvane::transactionAmountFont();
}

// Gives the text width that a sum column needs for the whole list, skipping null entries. It is
// the bare text width; applySumWidth brings it within the allowed limits when it is passed on to a
// row.
float BillsTableViewCell::maxDisplayedSumForArray(
    const std::vector<std::shared_ptr<Transaction>>& list, bool alwaysDisplayDecimalFractionPart) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const auto& transaction : list) {
        if (transaction) {
            texts.push_back(transaction->sumString(alwaysDisplayDecimalFractionPart));
        }
    }
    return widthOfLongest(texts);
}

// Measures each transaction's share in the category, the same text that
// configureForItemForCategory puts in the row.
float BillsTableViewCell::maxDisplayedSumForArray(
    const std::vector<std::shared_ptr<Transaction>>& list,
    const std::shared_ptr<Categories>& category, bool alwaysDisplayDecimalFractionPart) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const auto& transaction : list) {
        if (transaction) {
            texts.push_back(
                transaction->sumStringFromCategory(category, alwaysDisplayDecimalFractionPart));
        }
    }
    return widthOfLongest(texts);
}

// MARK: Colours

BillsTableViewCell::AmountColors BillsTableViewCell::amountColors(
    const Transaction& transaction, const std::shared_ptr<Balance>& balance) {
    const AmountColors neutral{UIColorOrvane::neutralSumTextColor(),
                               UIColorOrvane::neutralValueColor()};
    if (transaction.isPendingBalanceTransaction()) {
        return {rowTint(), rowTint().colorWithAlphaComponent(0.3)};
    }
    const int32_t kind = transaction.transactionTypeIdentifier();
    if (kind == Transaction::kTransfer || kind == Transaction::kOpeningBalance ||
        kind == Transaction::kBalanceAdjustment) {
        return neutral;
    }
    // The range test relies on the asset and liability kinds having consecutive values with the
    // asset kinds first; the split at kAssetOut below relies on it too. A new kind placed among
    // them would be caught here.
    if (kind >= Transaction::kAssetIn && kind <= Transaction::kLiabilityPayment) {
        // Without a category on any line such a transaction counts as a mere movement between
        // accounts and stays neutral.
        if (!anyLineHasCategory(transaction)) {
            return neutral;
        }
        const auto own = kind <= Transaction::kAssetOut ? transaction.assets()
                                                        : transaction.liabilities();
        // Seen from the asset or liability itself the amount is neutral; seen from another
        // account, or from none, it falls through to the income and expense colours.
        if (balance && sameAccount(balance, own)) {
            return neutral;
        }
    }
    if (transaction.isIncome()) {
        return {UIColorOrvane::positiveSumTextColor(), UIColorOrvane::positiveValueColor()};
    }
    return {UIColorOrvane::negativeSumTextColor(), UIColorOrvane::negativeValueColor()};
}

cg::Color BillsTableViewCell::sumTextColor(const Transaction& transaction) const {
    // The account comes from transactionView; without that view the colours are those of a row
    // seen from no account.
    return amountColors(transaction, transactionView ? transactionView->balance() : nullptr).text;
}

cg::Color BillsTableViewCell::amountBackgroundColor(const Transaction& transaction) const {
    return amountColors(transaction, transactionView ? transactionView->balance() : nullptr)
        .background;
}

// True when an account that matters for this kind uses reconciling. The second account counts just
// for transfers and the liability just for the two liability kinds, so a reconciled account in
// another role does not bring up the icon.
bool BillsTableViewCell::usesReconcile(const Transaction& transaction) {
    const auto reconciled = [](const std::shared_ptr<Balance>& account) {
        return account && account->useReconcile();
    };
    const int32_t kind = transaction.transactionTypeIdentifier();
    if (reconciled(transaction.cashFlow())) {
        return true;
    }
    if (kind == Transaction::kTransfer && reconciled(transaction.secondCashFlow())) {
        return true;
    }
    return (kind == Transaction::kLiabilityGrows || kind == Transaction::kLiabilityPayment) &&
           reconciled(transaction.liabilities());
}

// MARK: Drawing hooks

cg::ImagePtr BillsTableViewCell::transactionImage(const Transaction& transaction) const {
    // While an account is being selected the placeholder picture replaces the icon in all rows;
    // while a category is being selected, just in rows whose first line has none.
    if (selectBalanceMode_ || (selectCategoryMode_ && !firstLineHasCategory(transaction))) {
        return rowTemplate(UIImageOrvane::balanceImportedTransactionImage());
    }
    return transaction.transactionImage();
}

fnd::Rect BillsTableViewCell::transactionImageRect() const {
    // The other rectangles derive from this one: its right edge is 18 + 28 = 46, so texts start at
    // 54 and the amount no further left than 60.
    return fnd::Rect(18, 16, 28, 28);
}

cg::ImagePtr BillsTableViewCell::reconcileImage(const Transaction& transaction) const {
    // Unregistered transactions and those outside reconciled accounts have no icon at all, which
    // differs from the not-cleared icon below.
    if (!transaction.isRegistered() || !usesReconcile(transaction)) {
        return nullptr;
    }
    // An opening balance counts as cleared without being marked so.
    if (transaction.isCleared() ||
        transaction.transactionTypeIdentifier() == Transaction::kOpeningBalance) {
        return UIImageOrvane::registeredTransactionImageTemplate();
    }
    return UIImageOrvane::notClearedTransactionImage();
}

fnd::Rect BillsTableViewCell::reconcileImageRect() const {
    return fnd::Rect(25, 50, 14, 14);
}

fnd::AttributedString BillsTableViewCell::transactionTitle(const Transaction& transaction) const {
    // The title is built for the drawn rectangle's width, not for the label's as in reloadTitle.
    return transaction.titleStringForWidth(transactionTitleRect().width(),
                                           transactionTitleAttributes());
}

fnd::TextAttributes BillsTableViewCell::transactionTitleAttributes() const {
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::transactionTitleCellFont();
    attributes.foregroundColor = rowTint().rgba();
    fnd::ParagraphStyle style;
    style.lineBreakMode = fnd::LineBreakMode::TruncatingTail;
    attributes.paragraphStyle = style;
    return attributes;
}

// Fits the date line between the icon and the amount's plate. With a plate at x 210 whose bottom
// is 46, the line starts at 54, 32 and is 210 - 4 - 54 = 152 wide. The lower bound of 0 prevents a
// negative width when the plate reaches the text's start.
fnd::Rect BillsTableViewCell::transactionSubtitleRect() const {
    const fnd::Rect icon = transactionImageRect();
    const fnd::Rect plate = amountBackgroundRect();
    const double x = cg::maxX(icon) + 8;
    return fnd::Rect(x, cg::maxY(plate) - 14, std::max(0.0, cg::minX(plate) - 4 - x), 16);
}

fnd::Rect BillsTableViewCell::transactionTitleRect() const {
    const fnd::Rect subtitle = transactionSubtitleRect();
    // Shares the date line's left edge and width, so both texts end at the same distance from the
    // plate. With the plate's top at 14 the title spans 12 to 30, just above a date line starting
    // at 32.
    return fnd::Rect(cg::minX(subtitle), cg::minY(amountBackgroundRect()) - 2, subtitle.width(), 18);
}

std::string BillsTableViewCell::transactionSubtitleTitle(const Transaction& transaction) const {
    return transaction.date() ? OVDateTexts::dateStringForTransactionsList(*transaction.date())
                              : std::string();
}

fnd::TextAttributes BillsTableViewCell::transactionSubtitleAttributes(
    const Transaction& transaction) const {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(13);
    // Simpler than subtitleColor: pending transactions have no shade of their own here, and an
    // unregistered frequent one is coloured by its date.
    if (transaction.isRegistered()) {
        attributes.foregroundColor = UIColorOrvane::transactionStateRegisteredColor().rgba();
    } else if (plannedInFuture(transaction)) {
        attributes.foregroundColor = UIColorOrvane::transactionStatePlannedColor().rgba();
    } else {
        attributes.foregroundColor = UIColorOrvane::transactionStateOverdueColor().rgba();
    }
    return attributes;
}

std::string BillsTableViewCell::transactionAmountTitle(const Transaction& transaction) const {
    return transaction.sumString(alwaysDisplayDecimalFractionPart_);
}

std::string BillsTableViewCell::transactionAmountTitle(
    const Transaction& transaction, const std::shared_ptr<Balance>& balance) const {
    // The account is passed on because the amount may read differently from each side of a
    // transaction.
    return transaction.sumStringFromBalance(balance, alwaysDisplayDecimalFractionPart_);
}

// Places the amount at the right, vertically centred, without letting it run over the icon. With a
// content width of 320 and a sum of 80, x is 320 - 24 - 80 = 216, and the 98 points of room leave
// the width at 80.
fnd::Rect BillsTableViewCell::transactionAmountRect() const {
    const double c = maxSum_;
    const double width = cellContentView ? cellContentView->frame().width() : frame().width();
    const double least = cg::maxX(transactionImageRect()) + 14;
    const double x = std::max(width - 24 - c, least);
    const double room = width - x - 6;
    // Matters in narrow rows: with a content width of 100 and a sum of 80, x is held at 60 and the
    // amount is cut to the 34 points that remain.
    const double w = c < room ? c : room;
    return fnd::Rect(x, bounds().height() / 2 - 10, w, 20);
}

fnd::Rect BillsTableViewCell::amountBackgroundRect() const {
    // Negative insets enlarge the rectangle by 6 points on each side: an amount at 216 that is 80
    // wide gets a plate from 210 to 302.
    return cg::insetBy(transactionAmountRect(), -6, -6);
}

fnd::TextAttributes BillsTableViewCell::transactionAmountAttributes() const {
    fnd::TextAttributes attributes;
    // The text must be chosen as it will be shown, with the account when there is one, because the
    // font is fitted to its length. Without a transaction it is empty and no colour is set.
    const std::string text =
        transactionView && transactionView->object()
            ? (transactionView->balance()
                   ? transactionAmountTitle(*transactionView->object(), transactionView->balance())
                   : transactionAmountTitle(*transactionView->object()))
            : std::string();
    attributes.font = OVStringFitting::getFontToFitInRect(text, transactionAmountRect(),
                                                          transactionAmountFont(), 9, true);
    fnd::ParagraphStyle style;
    style.alignment = fnd::TextAlignment::Center;
    attributes.paragraphStyle = style;
    if (transactionView && transactionView->object()) {
        attributes.foregroundColor = sumTextColor(*transactionView->object()).rgba();
    }
    return attributes;
}

}  // namespace orv
