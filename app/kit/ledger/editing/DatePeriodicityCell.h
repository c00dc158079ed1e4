#pragma once

#include <memory>
#include <optional>

#include "app/kit/common/ItemCell.h"
#include "platform/foundation/Geometry.h"

namespace orv {

class Transaction;

// The editor's date row ("dateCell"): the edited transaction's date and time, and at the
// trailing edge a status badge (paid, pending, overdue or planned) drawn as a button, whose tap
// reaches the table as its accessory-button tap. The state follows the edited copy's class and
// date: a planned transaction dated before now is overdue, a planned automatic one never is;
// templates show the paid or pending text in the tint. A stored opening balance or balance
// adjustment shows no badge.
//
// The badge is made the first time a non-system transaction shows; its width is the state
// text's at that moment plus 65 points, and is not measured again.
class DatePeriodicityCell : public ItemCell {
public:
    static constexpr const char* kClassName = "DatePeriodicityCell";
    static constexpr double kStatusTrailing = 51;
    static constexpr double kBadgeTextAllowance = 65;
    static constexpr double kBadgeContentInset = 13;
    static constexpr double kDateFontSize = 17;
    static constexpr double kTimeFontSize = 12;

    enum class Status { Paid, Pending, Overdue, Planned, Template, System };

    using ItemCell::ItemCell;

    static void registerLayout();
    // The state of the edited copy `edited` beside the stored transaction (none when adding),
    // at `now`.
    static Status statusFor(const Transaction& edited, const Transaction* stored, fnd::Date now);

    // Fills the row from the edited copy and the stored transaction (none when adding).
    void setTransactionEditing(const std::shared_ptr<Transaction>& edited,
                               const std::shared_ptr<Transaction>& stored);
    // The labels' enabled state.
    void setEnabled(bool enabled);
    // NO dims the status and stops the badge taking touches; YES changes nothing.
    void setTypeEnabled(bool enabled);
    // A badge tap: the table's delegate hears of the row's accessory button. `location` is
    // where the touch landed in the badge (its centre when none is given).
    void accessoryButtonTapped(ui::Button& button, std::optional<fnd::Point> location = {});

    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_.lock(); }
    std::shared_ptr<ui::Label> typeLabel() const { return typeLabel_.lock(); }
    ui::LayoutConstraintPtr typeRightConstraint() const { return typeRightConstraint_.lock(); }
    const std::shared_ptr<ui::Button>& badgeButton() const { return accessoryButton_; }

    void awakeFromNib() override;

private:
    friend struct DatePeriodicityCellLayout;

    void makeBadgeButton(const std::string& text);

    std::weak_ptr<ui::Label> dateLabel_;
    std::weak_ptr<ui::Label> timeLabel_;
    std::weak_ptr<ui::Label> typeLabel_;
    std::weak_ptr<ui::LayoutConstraint> typeRightConstraint_;
    std::shared_ptr<ui::Button> accessoryButton_;
};

}  // namespace orv
