/*
 * Turns an edited transaction into a date row. A fill works out one state with statusFor, has
 * dateRowLookOf map it to a text key, an image and a colour, and writes these into the labels and
 * the badge button. The labels and the trailing constraint are held weakly and locked at each use,
 * while the badge is owned by the cell, which makes and drops it as the state requires. A tap on
 * the badge runs through accessoryButtonTapped to the table's delegate. A fill sets the colours
 * afresh, so setTypeEnabled(false) has to follow it for the dimming to show.
 */
#include "app/kit/ledger/editing/DatePeriodicityCell.h"

#include <cmath>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/VisualFormat.h"

namespace orv {
namespace {

// A theme without a tint gives black, so callers get a colour in either case.
cg::Color dateRowThemeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

struct StatusLook {
    // Null only for System, whose badge is dropped, so the key must not be looked up in that
    // state.
    const char* textKey;
    cg::ImagePtr image;
    cg::Color colour;
};

// `pending` matters only for Template; the other states already carry that distinction in
// `status`.
StatusLook dateRowLookOf(DatePeriodicityCell::Status status, bool pending) {
    using Status = DatePeriodicityCell::Status;
    switch (status) {
        case Status::Paid:
            return {"PaidTransactionTitle", UIImageOrvane::largeRegisteredTransactionImage(),
                    UIColorOrvane::transactionStateRegisteredColor()};
        case Status::Pending:
            // Same image as Paid. The fill draws it as a template in the state's colour, so colour
            // and text tell the two apart.
            return {"OBPendingTransactionTitle", UIImageOrvane::largeRegisteredTransactionImage(),
                    UIColorOrvane::transactionStatePlannedColor()};
        case Status::Overdue:
            return {"OverdueTransactionTitle", UIImageOrvane::largeOverdueTransactionImage(),
                    UIColorOrvane::transactionStateOverdueColor()};
        case Status::Planned:
            return {"PlannedTransactionTitle", UIImageOrvane::largePlannedTransactionImage(),
                    UIColorOrvane::transactionStatePlannedColor()};
        case Status::Template:
            return {pending ? "OBPendingTransactionTitle" : "PaidTransactionTitle",
                    UIImageOrvane::largeRegisteredTransactionImage(), dateRowThemeTint()};
        // A state added to the enum needs a case of its own here, or it ends at the return below
        // with a null key.
        case Status::System:
            break;
    }
    // The colour still counts without a badge: the date and time labels are drawn in it.
    return {nullptr, nullptr, dateRowThemeTint()};
}

// A transaction without a type counts as not being a system one.
bool dateRowIsSystem(const Transaction& transaction) {
    auto type = transaction.transactionType();
    return type && type->isSystemTransactionType();
}

}  // namespace

// The row's labels: the date at the leading edge, the time under it, the status text before
// the badge's place at the trailing edge.
struct DatePeriodicityCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<DatePeriodicityCell>();
        cell->setFrame({0, 0, 320, 50});
        cell->contentView()->setFrame(cell->bounds());
        auto& content = *cell->contentView();
        auto date = context.make<ui::Label>();
        CellLayouts::addConstrained(content, date);
        CellLayouts::activate(date->leadingAnchor().constraintEqualToAnchor(
            content.leadingAnchor(), CellLayouts::kTitleLeading));
        CellLayouts::activate(date->topAnchor().constraintEqualToAnchor(content.topAnchor(), 6));
        auto time = context.make<ui::Label>();
        CellLayouts::addConstrained(content, time);
        CellLayouts::activate(time->leadingAnchor().constraintEqualToAnchor(date->leadingAnchor()));
        CellLayouts::activate(time->topAnchor().constraintEqualToAnchor(date->bottomAnchor()));
        auto type = context.make<ui::Label>();
        type->setTextAlignment(fnd::TextAlignment::Right);
        CellLayouts::addConstrained(content, type);
        CellLayouts::activate(
            type->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        // The content's trailing edge equals the label's plus the constant, so a larger constant
        // moves the label inwards. The 15 holds only until the first fill, which sets
        // kStatusTrailing: in a row 375 wide the label then ends at 324 instead of 360.
        auto right = CellLayouts::activate(
            content.trailingAnchor().constraintEqualToAnchor(type->trailingAnchor(), 15));
        // The cell keeps weak pointers only, so the labels and the constraint must be held
        // elsewhere, as by the view tree, or the accessors return null.
        cell->dateLabel_ = date;
        cell->timeLabel_ = time;
        cell->typeLabel_ = type;
        cell->typeRightConstraint_ = right;
        return {cell};
    }
};

// Class and layout are checked separately, so a repeated call, or one made when only one of them
// is registered, adds just what is absent.
void DatePeriodicityCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<DatePeriodicityCell, ItemCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, &DatePeriodicityCellLayout::build);
    }
}

// The fonts have to be in place before the first fill, because makeBadgeButton measures the state
// text in the type label's font.
void DatePeriodicityCell::awakeFromNib() {
    ItemCell::awakeFromNib();
    // The condensed face is shipped as DejaVu Sans Condensed Bold (see the drawing layer).
    const fnd::Font large(UIFontOrvane::kCondensedFamily, kDateFontSize);
    if (auto date = dateLabel()) {
        date->setFont(large);
    }
    if (auto type = typeLabel()) {
        type->setFont(large);
    }
    if (auto time = timeLabel()) {
        time->setFont(fnd::Font(UIFontOrvane::kCondensedFamily, kTimeFontSize));
    }
}

DatePeriodicityCell::Status DatePeriodicityCell::statusFor(const Transaction& edited,
                                                           const Transaction* stored,
                                                           fnd::Date now) {
    // Only the stored transaction's type is asked, and before anything else. A new opening balance
    // has no stored one, so it goes on to the switch and reads as Paid or Pending like other
    // registered transactions.
    if (stored && dateRowIsSystem(*stored)) {
        return Status::System;
    }
    switch (edited.transactionClassType()) {
        case Transaction::kClassRegistered:
        case Transaction::kClassImported:
            return edited.isPending() ? Status::Pending : Status::Paid;
        case Transaction::kClassPlanned: {
            const auto date = edited.date();
            // The comparison is strict: a date equal to `now` is still Planned, and so is a
            // planned transaction without a date.
            return date && *date < now ? Status::Overdue : Status::Planned;
        }
        case Transaction::kClassAutomatic:
            return Status::Planned;
        // Class values not listed above all count as templates.
        default:
            return Status::Template;
    }
}

void DatePeriodicityCell::setTransactionEditing(const std::shared_ptr<Transaction>& edited,
                                                const std::shared_ptr<Transaction>& stored) {
    // Without an edited copy the row keeps what it showed before.
    if (!edited) {
        return;
    }
    // A missing date is shown as a default-constructed one, while statusFor still sees it as
    // missing.
    const fnd::Date date = edited->date().value_or(fnd::Date());
    if (auto label = dateLabel()) {
        label->setText(OVDateFormatters::dateFormatterShortDate()->stringFromDate(date));
    }
    if (auto label = timeLabel()) {
        label->setText(OVDateFormatters::dateFormatterShortTime()->stringFromDate(date));
    }
    // The clock is read once per fill, so a planned row turns overdue only when it is filled again
    // after its date has passed.
    const Status status = statusFor(*edited, stored.get(), fnd::Date::now());
    const StatusLook look = dateRowLookOf(status, edited->isPending());
    auto type = typeLabel();
    if (status == Status::System) {
        setAccessoryView(nullptr);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        if (accessoryButton_) {
            accessoryButton_->removeFromSuperview();
            // Dropping the pointer makes the next fill with another state build a new badge,
            // measured on that state's text.
            accessoryButton_.reset();
        }
        if (type) {
            type->setText("");
        }
    } else {
        // Upper-cased before it is measured, since the width must suit the text as drawn. The key
        // is not null here, as System was handled above.
        const std::string text = fnd::UnicodeString::uppercase(
            LocalizationServiceFacade::localizedStringForKey(look.textKey));
        // A badge that already exists is reused with its width and its touch setting. After
        // setTypeEnabled(false) a fill therefore restores the colours, but the badge still takes
        // no taps.
        if (!accessoryButton_) {
            makeBadgeButton(text);
        }
        accessoryButton_->setTintColor(look.colour);
        accessoryButton_->setImageEdgeInsets(cg::EdgeInsets{0, 0, 0, 0.5});
        // Template rendering makes the image take the tint colour set above instead of its own
        // colours.
        accessoryButton_->setImage(
            look.image ? look.image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                       : nullptr,
            ui::ControlStates::Normal);
        if (type) {
            type->setText(text);
        }
    }
    for (const auto& label : {dateLabel(), timeLabel(), type}) {
        if (label) {
            label->setTextColor(look.colour);
        }
    }
    if (auto right = typeRightConstraint()) {
        right->setConstant(kStatusTrailing);
    }
    // The label is built right-aligned; in a mirrored row its trailing edge is the left one, so
    // the text is aligned to that side to stay next to the badge.
    if (type && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        type->setTextAlignment(fnd::TextAlignment::Left);
    }
}

// Creates the badge, pins it to the trailing edge and stores it in accessoryButton_. Image and
// tint are left to the caller, which sets them on every fill that shows a badge.
void DatePeriodicityCell::makeBadgeButton(const std::string& text) {
    auto type = typeLabel();
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*this);
    accessoryButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    accessoryButton_->setAccessibilityIdentifier("date.status");
    accessoryButton_->setContentEdgeInsets(cg::EdgeInsets{0, 0, 0, kBadgeContentInset});
    // The cell owns the button and the button owns this closure, so a strong pointer here would
    // form a cycle and keep the cell alive for good.
    std::weak_ptr<DatePeriodicityCell> weakSelf = self<DatePeriodicityCell>();
    accessoryButton_->addAction(ui::ControlEvent::TouchUpInside, [weakSelf](ui::Control& sender) {
        auto cell = weakSelf.lock();
        auto button = dynamic_cast<ui::Button*>(&sender);
        if (cell && button) {
            cell->accessoryButtonTapped(*button);
        }
    });
    accessoryButton_->setContentHorizontalAlignment(
        rightToLeft ? ui::ContentHorizontalAlignment::Left : ui::ContentHorizontalAlignment::Right);
    auto& content = *contentView();
    CellLayouts::addConstrained(content, accessoryButton_);
    // The width is the state text's at creation: it stays when the state changes later.
    const fnd::Font font =
        type ? type->font() : fnd::Font(UIFontOrvane::kCondensedFamily, kDateFontSize);
    // The 60 and 5 add up to kBadgeTextAllowance, and the sum is cut to whole points: a text 38.7
    // wide gives 103.7, so 103.
    const double width = std::trunc(BaseTableCell::measuredTextWidth(text, font) + 60 + 5);
    CellLayouts::activate(accessoryButton_->widthAnchor().constraintEqualToConstant(width));
    // Multiplier 1 and constant 1: in a content view 50 high the badge is 51 high.
    CellLayouts::activate(
        accessoryButton_->heightAnchor().constraintEqualToAnchor(content.heightAnchor(), 1, 1));
    CellLayouts::activate(
        accessoryButton_->topAnchor().constraintEqualToAnchor(content.topAnchor()));
    // Right to left, the badge stands 13 points off the left edge. Left to right it touches the
    // right edge, and kBadgeContentInset keeps the same 13 points inside the button instead.
    const auto direction = rightToLeft ? ui::VisualFormat::Direction::LeadingToTrailing
                                       : ui::VisualFormat::Direction::LeftToRight;
    for (const auto& constraint : ui::VisualFormat::constraintsWithVisualFormat(
             rightToLeft ? "[button]-13-|" : "[button]-0-|", direction, {},
             {{"button", accessoryButton_}})) {
        CellLayouts::activate(constraint);
    }
}

// The badge is not touched here; its taps are stopped by setTypeEnabled(false).
void DatePeriodicityCell::setEnabled(bool enabled) {
    for (const auto& label : {dateLabel(), timeLabel(), typeLabel()}) {
        if (label) {
            label->setEnabled(enabled);
        }
    }
}

void DatePeriodicityCell::setTypeEnabled(bool enabled) {
    if (enabled) {
        return;
    }
    // Half of the theme tint whatever the state, so a dimmed overdue row loses its overdue colour.
    const cg::Color dimmed = dateRowThemeTint().colorWithAlphaComponent(0.5);
    if (auto type = typeLabel()) {
        type->setTextColor(dimmed);
    }
    // There is no badge before the first fill or for a system transaction.
    if (accessoryButton_) {
        accessoryButton_->setTintColor(dimmed);
        accessoryButton_->setUserInteractionEnabled(false);
    }
}

// Finds the row by position: the point is converted to the table's coordinates and the table is
// asked what lies there. No index path is stored in the cell, so none can go stale when rows are
// inserted or moved.
void DatePeriodicityCell::accessoryButtonTapped(ui::Button& button,
                                                std::optional<fnd::Point> location) {
    auto table = currentTableView();
    if (!table) {
        return;
    }
    // The button's action passes no location, so its taps use the centre: (52, 25.5) for a badge
    // of 104 by 51.
    const fnd::Point inButton =
        location.value_or(fnd::Point{button.bounds().width() / 2, button.bounds().height() / 2});
    const fnd::Point point = button.convertPointToView(inButton, table.get());
    auto row = table->indexPathForRowAtPoint(point);
    // A point that falls on no row is dropped without telling the delegate.
    if (!row) {
        return;
    }
    if (auto delegate = table->delegate()) {
        delegate->tableViewAccessoryButtonTappedForRowWithIndexPath(*table, *row);
    }
}

}  // namespace orv
