/*
 * Builds and runs a table row whose content slides aside to uncover a panel of buttons. A layout
 * function creates the views and constraints and hands them to the cell, awakeFromNib does the
 * one-time styling, and configuring fills in a transaction, skipping the drawing when nothing
 * visible has changed. A selection toggles the row, while some button actions close it; both go
 * through one animation that moves a single constraint, lays out and then hides the views that
 * collide. The open flag, the colours taken from the row's theme and the record of what was last
 * drawn are kept in the cell between calls.
 */
#include "extensions/today/views/TodayTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayRightToLeft.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Screen.h"

namespace orv::today {
namespace today_row {

constexpr double kRowWidth = 320;
constexpr double kRowHeight = 49;
constexpr double kPictureSide = 30;
constexpr double kTypeIconSide = 12;
// Also the distance the row slides, since opening copies the constant of the panel's width
// constraint.
constexpr double kPanelWidth = 190;
constexpr double kSumHeight = 24;
constexpr double kSumRight = 12;
constexpr double kGap = 10;
constexpr const char* kOverdueImage = "transactionOverdue";
constexpr const char* kPlannedImage = "transactionPlanned";

double rightEdge(const fnd::Rect& rect) {
    return rect.origin.x + rect.size.width;
}

}  // namespace today_row

// Builds the view tree in code and stores it in the cell's fields. It sets no colours or texts:
// those come from awakeFromNib and configureForTable, which find the views through these fields.
struct TodayRowLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using namespace today_row;
        auto cell = context.make<TodayTableViewCell>(ui::TableViewCellStyle::Default,
                                                     TodayTableViewCell::kClassName);
        cell->setFrame(fnd::Rect(0, 0, kRowWidth, kRowHeight));
        const auto& content = cell->contentView();
        auto sliding = context.make<ui::View>();
        auto panel = context.make<TodayButtonsPanel>();
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{sliding, panel}) {
            // Turned off so that the view's initial frame is not translated into constraints that
            // would compete with the explicit ones below.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            content->addSubview(view);
        }
        auto picture = context.make<ui::ImageView>();
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto title = context.make<ui::Label>();
        auto subtitle = context.make<ui::Label>();
        auto typeIcon = context.make<ui::ImageView>();
        typeIcon->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto badge = context.make<ui::View>();
        auto sum = context.make<ui::Label>();
        sum->setTextAlignment(fnd::TextAlignment::Center);
        for (const auto& view :
             std::vector<std::shared_ptr<ui::View>>{picture, title, subtitle, typeIcon, badge}) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            sliding->addSubview(view);
        }
        sum->setTranslatesAutoresizingMaskIntoConstraints(false);
        badge->addSubview(sum);

        // This constraint moves the row. Its constant is how far the sliding view's trailing edge
        // lies inside the content's, and as both are equally wide the whole view shifts with it.
        // In a 320 wide row read left to right, 0 puts the sliding view at 0 to 320 and the panel
        // at 320 to 510; 190 puts them at -190 to 130 and 130 to 320.
        auto rightSpace =
            content->trailingAnchor().constraintEqualToAnchor(sliding->trailingAnchor());
        auto panelWidth = panel->widthAnchor().constraintEqualToConstant(kPanelWidth);
        auto contentLeft = picture->leadingAnchor().constraintEqualToAnchor(
            sliding->leadingAnchor(), TodayTableViewCell::kContentLeft);
        auto sumWidth =
            badge->widthAnchor().constraintEqualToConstant(TodayTableViewCell::kMinimumSumWidth);
        // The title ends before the badge by reserving the badge's width plus a fixed space. The
        // constant has to follow each change of the badge's width, which configureForTable takes
        // care of.
        auto titleRight = sliding->trailingAnchor().constraintEqualToAnchor(
            title->trailingAnchor(),
            TodayTableViewCell::kMinimumSumWidth + TodayTableViewCell::kTitleSpaceBesideSum);
        // Starts at 0 and gets the measured width of the date text later. The type icon hangs on
        // the subtitle's trailing edge, so this width also decides where the icon stands.
        auto subtitleWidth = subtitle->widthAnchor().constraintEqualToConstant(0);
        // Vertically the title takes 6 to 26 and the subtitle 26 to 43 of the 49 high row, while
        // the picture and the badge are centred. The panel has no position of its own: it hangs on
        // the sliding view's trailing edge and so comes in as that view moves out.
        ui::LayoutConstraint::activateConstraints({
            rightSpace,
            sliding->widthAnchor().constraintEqualToAnchor(content->widthAnchor()),
            sliding->topAnchor().constraintEqualToAnchor(content->topAnchor()),
            sliding->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
            panel->leadingAnchor().constraintEqualToAnchor(sliding->trailingAnchor()),
            panelWidth,
            panel->topAnchor().constraintEqualToAnchor(content->topAnchor()),
            panel->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
            contentLeft,
            picture->centerYAnchor().constraintEqualToAnchor(sliding->centerYAnchor()),
            picture->widthAnchor().constraintEqualToConstant(kPictureSide),
            picture->heightAnchor().constraintEqualToConstant(kPictureSide),
            title->leadingAnchor().constraintEqualToAnchor(picture->trailingAnchor(), kGap),
            title->topAnchor().constraintEqualToAnchor(sliding->topAnchor(), 6),
            title->heightAnchor().constraintEqualToConstant(20),
            titleRight,
            subtitle->leadingAnchor().constraintEqualToAnchor(title->leadingAnchor()),
            subtitle->topAnchor().constraintEqualToAnchor(title->bottomAnchor()),
            subtitle->heightAnchor().constraintEqualToConstant(17),
            subtitleWidth,
            typeIcon->leadingAnchor().constraintEqualToAnchor(subtitle->trailingAnchor(), 4),
            typeIcon->centerYAnchor().constraintEqualToAnchor(subtitle->centerYAnchor()),
            typeIcon->widthAnchor().constraintEqualToConstant(kTypeIconSide),
            typeIcon->heightAnchor().constraintEqualToConstant(kTypeIconSide),
            sliding->trailingAnchor().constraintEqualToAnchor(badge->trailingAnchor(), kSumRight),
            badge->centerYAnchor().constraintEqualToAnchor(sliding->centerYAnchor()),
            badge->heightAnchor().constraintEqualToConstant(kSumHeight),
            sumWidth,
            sum->leadingAnchor().constraintEqualToAnchor(badge->leadingAnchor()),
            sum->trailingAnchor().constraintEqualToAnchor(badge->trailingAnchor()),
            sum->topAnchor().constraintEqualToAnchor(badge->topAnchor()),
            sum->bottomAnchor().constraintEqualToAnchor(badge->bottomAnchor()),
        });
        cell->cellContentView_ = sliding;
        cell->transactionImageView_ = picture;
        cell->titleLabel_ = title;
        cell->subtitleLabel_ = subtitle;
        cell->sumBackgroundView_ = badge;
        cell->transactionTypeImageView_ = typeIcon;
        cell->sumLabel_ = sum;
        // The constraints stored in fields are those whose constants are read or changed after the
        // build; the others stay as they were activated.
        cell->titleRightSpaceLayoutConstraint_ = titleRight;
        cell->widthConstraint_ = panelWidth;
        cell->cellContentViewRightSpaceConstraint_ = rightSpace;
        cell->subtitleWidthLayoutConstraint_ = subtitleWidth;
        cell->sumWidthLayoutConstraint_ = sumWidth;
        cell->contentLeftConstraint_ = contentLeft;
        cell->rightButtonsPanel_ = panel;
        return {cell};
    }
};

// Has to run before a row is requested by this name. The builder gives the cell the same name, so
// the two must stay equal.
void TodayTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, TodayRowLayout::build);
}

// Reads the theme kept on the row, not the suite's current one. Since each configuration calls
// this again, a theme set on the row later shows at its next configuration. The sum's text colour
// is not taken here because it depends on the kind of transaction.
void TodayTableViewCell::takeColours() {
    const int64_t theme = attachedTheme(*this);
    overdueColor_ = todayColor(TodayColorRole::overdue, theme);
    mainColor_ = todayColor(TodayColorRole::main, theme);
    sumBackgroundIncomeColor_ = todayColor(TodayColorRole::incomeSumBackground, theme);
    sumBackgroundExpenseColor_ = todayColor(TodayColorRole::expenseSumBackground, theme);
    sumBackgroundDefaultColor_ = todayColor(TodayColorRole::defaultSumBackground, theme);
}

void TodayTableViewCell::awakeFromNib() {
    TodayBaseTableViewCell::awakeFromNib();
    // Comes before the styling because the picture's tint below uses mainColor_.
    takeColours();
    // A starting value; drawing a transaction replaces it with the text colour that fits its
    // badge.
    sumTextColor_ = todayColor(TodayColorRole::defaultSumText, attachedTheme(*this));
    if (auto badge = sumBackgroundView()) {
        badge->layer()->setCornerRadius(3);
        // The clipping makes the label inside the badge follow the rounded corners too.
        badge->layer()->setMasksToBounds(true);
        badge->layer()->setShouldRasterize(true);
        if (auto screen = largestScreen()) {
            // A rasterized layer is drawn from a bitmap made at this scale. Left at the default of
            // 1, the badge would look blurred on a screen with more pixels per point.
            badge->layer()->setRasterizationScale(screen->scale());
        }
    }
    if (auto picture = transactionImageView()) {
        picture->setTintColor(mainColor_);
    }
    if (auto panel = rightButtonsPanel()) {
        panel->setupButtons();
        // Makes the row the receiver of the panel's actions, which arrive in buttonsPanel.
        panel->setDelegate(self<TodayTableViewCell>());
    }
    if (auto sliding = cellContentView()) {
        fixRightToLeftConstraints(*sliding);
    }
    // Only the title needs this. Its label is usually wider than its text, while the subtitle is
    // made exactly as wide as its text, so alignment would not show there.
    if (effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft) {
        if (auto title = titleLabel()) {
            title->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
}

// Does the same as configureForTable and then lays out at once, for callers that need final frames
// straight away. Without a transaction the layout is left pending.
void TodayTableViewCell::configure(const std::shared_ptr<TodayTransaction>& transaction,
                                   double maxSumLength) {
    configureForTable(transaction, maxSumLength);
    if (transaction) {
        layoutIfNeeded();
    }
}

// Fills the row but only marks the layout as needed. The steps before the comparison with shown_
// run on each call, the drawing after it only when something visible differs. A NaN maxSumLength
// means that no width is given and the badge keeps the one it has.
void TodayTableViewCell::configureForTable(const std::shared_ptr<TodayTransaction>& transaction,
                                           double maxSumLength) {
    if (auto left = contentLeftConstraint()) {
        left->setConstant(kContentLeft);
    }
    takeColours();
    const int64_t theme = attachedTheme(*this);
    // NaN is sorted out first because its comparisons are all false, so it would pass through the
    // clamp and end up in the constraint.
    if (!std::isnan(maxSumLength)) {
        const double width = std::clamp(maxSumLength, kMinimumSumWidth, kMaximumSumWidth);
        auto sumWidth = sumWidthLayoutConstraint();
        // Avoids a new layout when the width stays the same. For example, a length below
        // kMinimumSumWidth is raised to it, which is the width the row was built with, so a fresh
        // row is left alone.
        if (sumWidth && sumWidth->constant() != width) {
            sumWidth->setConstant(width);
            if (auto titleRight = titleRightSpaceLayoutConstraint()) {
                // Moves the title's end together with the badge; otherwise a wider badge would
                // cover the end of the title.
                titleRight->setConstant(width + kTitleSpaceBesideSum);
            }
            setNeedsLayout();
        }
    }
    // Stored before the null check, so a row configured without a transaction lets go of the
    // previous one.
    item_ = transaction;
    auto title = titleLabel();
    auto subtitle = subtitleLabel();
    title->setHidden(false);
    // The subtitle may have been hidden by hideOverlappedViews while the row showed another
    // transaction.
    subtitle->setHidden(false);
    if (!transaction) {
        // Forgets what was drawn, so the next transaction is drawn in full even if it equals the
        // last one.
        shown_.reset();
        return;
    }
    auto picture = transactionImageView();
    if (picture) {
        picture->setAlpha(1);
    }
    // Compares with the present moment and not with the day, so the same transaction can become
    // overdue between two calls.
    const bool overdue = transaction->date < fnd::Date::now();
    // Gathers everything the drawing depends on. The picture's size is included because the image
    // is requested for that size, and the text measurer because the subtitle's width is measured.
    // A new input to the drawing below has to be added here, or a row that differs only in that
    // input would keep its old look.
    ShownContent content{transaction->name,
                         transaction->imageName,
                         fnd::DateFormatter::localizedStringFromDate(
                             transaction->date, fnd::DateFormatterStyle::Medium,
                             fnd::DateFormatterStyle::None),
                         transaction->amount,
                         transaction->isIncome,
                         transaction->isExpense,
                         overdue,
                         theme,
                         picture ? picture->frame().size : fnd::Size(),
                         fnd::TextMeasurer::shared()};
    // An empty shown_ equals no content, so the first configuration always draws.
    if (shown_ == content) {
        return;
    }
    if (picture) {
        picture->setImage(TodayWidgetLogic::image(transaction->imageName, picture->frame().size));
    }
    title->setFont(fnd::Font::boldSystemFontOfSize(15));
    title->setText(transaction->name);
    title->setTextColor(mainColor_);
    subtitle->setText(content.dateText);
    subtitle->setFont(fnd::Font::systemFontOfSize(13));
    // Measures with the text and the font, so both must be set before it. The resulting width goes
    // into the constraint, which also moves the type icon.
    subtitle->sizeToFit();
    if (auto width = subtitleWidthLayoutConstraint()) {
        width->setConstant(subtitle->frame().size.width);
    }
    auto sum = sumLabel();
    sum->setText(transaction->amount);
    auto badge = sumBackgroundView();
    // A transaction marked as both income and expense, or as neither, falls to the last branch and
    // gets the default colours.
    if (transaction->isIncome && !transaction->isExpense) {
        badge->setBackgroundColor(sumBackgroundIncomeColor_);
        sumTextColor_ = todayColor(TodayColorRole::incomeSumText, theme);
    } else if (!transaction->isIncome && transaction->isExpense) {
        badge->setBackgroundColor(sumBackgroundExpenseColor_);
        sumTextColor_ = todayColor(TodayColorRole::expenseSumText, theme);
    } else {
        badge->setBackgroundColor(sumBackgroundDefaultColor_);
        sumTextColor_ = todayColor(TodayColorRole::defaultSumText, theme);
    }
    sum->setTextColor(sumTextColor_);
    if (auto icon = transactionTypeImageView()) {
        auto picture =
            cg::Image::imageNamed(overdue ? today_row::kOverdueImage : today_row::kPlannedImage);
        // As a template the picture takes its colour from the tint set below and not from its own
        // pixels. A missing picture clears the icon, so a reused row does not show the previous
        // one.
        icon->setImage(picture ? picture->imageWithRenderingMode(
                                     cg::ImageRenderingMode::AlwaysTemplate)
                               : nullptr);
        icon->setTintColor(overdue ? overdueColor_ : mainColor_);
    }
    subtitle->setTextColor(overdue ? overdueColor_ : mainColor_);
    sum->setFont(fnd::Font::boldSystemFontOfSize(16));
    // Recorded last, once the row really shows this content; the content is moved from and must
    // not be used after this line.
    shown_ = std::move(content);
}

// Being deselected changes nothing, so an open row stays open when the table clears its selection.
// Each selection flips the state: the first opens the row, the second closes it.
void TodayTableViewCell::setSelected(bool selected, bool /*animated*/) {
    // The row shows no selection of its own: a selection only toggles the panel.
    if (!selected) {
        return;
    }
    isExpandedState_ = !isExpandedState_;
    slide(isExpandedState_);
    // The delegate hears only of openings, and by then the open flag is already set.
    if (isExpandedState_) {
        if (auto told = delegate()) {
            told->todayCellDidExpand(*this);
        }
    }
}

void TodayTableViewCell::slide(bool expanded) {
    // The animation holds the row weakly, so a pending block does not keep it alive and does
    // nothing once it is gone. The target state is captured by value and stays as it was when the
    // slide began.
    std::weak_ptr<TodayTableViewCell> weak = self<TodayTableViewCell>();
    ui::View::animateWithDuration(
        kSlideDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weak, expanded] {
            if (auto row = weak.lock()) {
                row->applyExpandedState(expanded);
            }
        },
        nullptr);
}

void TodayTableViewCell::applyExpandedState(bool expanded) {
    auto rightSpace = cellContentViewRightSpaceConstraint();
    auto width = widthConstraint();
    if (rightSpace) {
        // Opens by exactly the panel's width, and by 0 when closing or when there is no width
        // constraint to read.
        rightSpace->setConstant(expanded && width ? width->constant() : 0);
    }
    // The layout has to happen inside the animation block: it is the change of frames that gets
    // animated, not the new constant. It goes from the row inwards, and the overlap test after it
    // needs the final frames.
    layoutIfNeeded();
    contentView()->layoutIfNeeded();
    if (auto sliding = cellContentView()) {
        sliding->layoutIfNeeded();
    }
    hideOverlappedViews();
}

// Hides what the badge would cover, and the badge itself once it leaves the row. It works from
// current frames, so it must follow a layout. If one of the six views is missing, nothing is
// changed.
void TodayTableViewCell::hideOverlappedViews() {
    auto sliding = cellContentView();
    auto badge = sumBackgroundView();
    auto icon = transactionTypeImageView();
    auto subtitle = subtitleLabel();
    auto picture = transactionImageView();
    auto sum = sumLabel();
    if (!sliding || !badge || !icon || !subtitle || !picture || !sum) {
        return;
    }
    // Frames in the row's own coordinates, so that a slid badge can leave the row.
    const auto inRow = [this, &sliding](const std::shared_ptr<ui::View>& view) {
        // These views are children of the sliding view, so their frames are given in its
        // coordinates and have to be converted. The sum label lies inside the badge and simply
        // follows the badge's visibility.
        return sliding->convertRectToView(view->frame(), this);
    };
    const fnd::Rect badgeFrame = inRow(badge);
    const fnd::Rect iconFrame = inRow(icon);
    const fnd::Rect subtitleFrame = inRow(subtitle);
    const fnd::Rect pictureFrame = inRow(picture);
    using today_row::rightEdge;
    if (effectiveUserInterfaceLayoutDirection() != ui::UserInterfaceLayoutDirection::RightToLeft) {
        // Edges that only touch count as overlapping. The icon stands after the date, so it gives
        // way first: with a date ending at 100 the icon spans 104 to 116, and a badge starting at
        // 110 hides the icon but leaves the date.
        icon->setHidden(rightEdge(iconFrame) >= badgeFrame.origin.x);
        subtitle->setHidden(rightEdge(subtitleFrame) >= badgeFrame.origin.x);
        // With the row slid 190 to the left, a badge starting at 200 in the sliding view comes to
        // 10 and stays visible, while one starting at 180 comes to -10 and is hidden.
        badge->setHidden(badgeFrame.origin.x < 0);
        sum->setHidden(badge->isHidden());
        // The picture yields only to a visible badge, so this has to come after the badge's own
        // visibility is decided.
        picture->setHidden(!badge->isHidden() && badgeFrame.origin.x <= rightEdge(pictureFrame));
        return;
    }
    // The mirrored case: the badge lies to the left of the texts, so its right edge is compared
    // with their left edges.
    icon->setHidden(rightEdge(badgeFrame) >= iconFrame.origin.x);
    subtitle->setHidden(rightEdge(badgeFrame) >= subtitleFrame.origin.x);
    badge->setHidden(rightEdge(pictureFrame) < rightEdge(badgeFrame));
    sum->setHidden(badge->isHidden());
    picture->setHidden(!badge->isHidden() && pictureFrame.origin.x <= rightEdge(badgeFrame));
}

// Passes the action on first and then closes the row for "later" and "remove"; after other kinds
// the panel stays open.
void TodayTableViewCell::buttonsPanel(const TodayTransactionAction& action) {
    if (auto told = delegate()) {
        told->todayCell(*this, action);
    }
    if (action.kind != TodayTransactionAction::Kind::later &&
        action.kind != TodayTransactionAction::Kind::remove) {
        return;
    }
    // Set to false outright and not toggled, so the next selection opens the row again whatever
    // its state was.
    isExpandedState_ = false;
    slide(false);
}

}  // namespace orv::today
