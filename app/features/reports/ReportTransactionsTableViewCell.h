#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace ui {
class Label;
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

// A transaction row of the transactions report, in two layouts: "Cell" (date, category, account
// and amount side by side) and "TransferCell" (the destination account and amount below the
// source ones). The report sets the four column widths; the category column may be 0 wide.
// Every label uses the monospaced-digit report cell font, in the theme's tint, or black or white
// on a row the report lays on the opaque band (UIColorOrvane::textBandColor).
class ReportTransactionsTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ReportTransactionsTableViewCell";
    static constexpr const char* kCellLayout = "ReportTransactionsTableViewCell";
    static constexpr const char* kTransferCellLayout = "ReportTransactionsTransferTableViewCell";
    // Leading and trailing margins, and the gap between two columns; P of the report's fitting
    // is leading + trailing + three gaps (20 on a phone, 44 on a tablet).
    static constexpr double kPhoneMargin = 4;
    static constexpr double kPhoneGap = 4;
    static constexpr double kPadMargin = 8;
    static constexpr double kPadGap = 28.0 / 3.0;
    static constexpr double kPadProMargin = 6;

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<ui::Label> amountLabel() const { return amountLabel_.lock(); }
    std::shared_ptr<ui::Label> secondAmountLabel() const { return secondAmountLabel_.lock(); }
    std::shared_ptr<ui::Label> categoryLabel() const { return categoryLabel_.lock(); }
    std::shared_ptr<ui::Label> accountLabel() const { return accountLabel_.lock(); }
    std::shared_ptr<ui::Label> secondAccountLabel() const { return secondAccountLabel_.lock(); }
    std::shared_ptr<ui::View> separator() const { return separator_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> dateColumnLayoutConstaraint() const {
        return dateColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> categoryColumnLayoutConstaraint() const {
        return categoryColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> accountColumnLayoutConstaraint() const {
        return accountColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> amountColumnConstraint() const {
        return amountColumn_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> dateLeadingConstraint() const {
        return dateLeading_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> amountTrainingConstraint() const {
        return amountTrailing_.lock();
    }
    bool isTransferLayout() const { return transfer_; }
    // Whether the row lies on the band: its texts then take UIColorOrvane::dateRangeTextColor().
    void setOnBand(bool onBand);

    void setDateColumnWidth(double date, double category, double account, double amount);

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

    // The gap between two columns on this device.
    static double columnGap();
    // The leading and trailing margin on this device.
    static double margin();

private:
    friend struct ReportTransactionsCellLayout;
    void applyLabelAppearance();

    std::weak_ptr<ui::Label> dateLabel_;
    std::weak_ptr<ui::Label> amountLabel_;
    std::weak_ptr<ui::Label> secondAmountLabel_;
    std::weak_ptr<ui::Label> categoryLabel_;
    std::weak_ptr<ui::Label> accountLabel_;
    std::weak_ptr<ui::Label> secondAccountLabel_;
    std::weak_ptr<ui::View> separator_;
    std::weak_ptr<ui::LayoutConstraint> dateColumn_;
    std::weak_ptr<ui::LayoutConstraint> categoryColumn_;
    std::weak_ptr<ui::LayoutConstraint> accountColumn_;
    std::weak_ptr<ui::LayoutConstraint> amountColumn_;
    std::weak_ptr<ui::LayoutConstraint> dateLeading_;
    std::weak_ptr<ui::LayoutConstraint> amountTrailing_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> keepConstraints_;
    bool transfer_ = false;
    bool onBand_ = false;
};

}  // namespace orv
