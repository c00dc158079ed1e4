/*
 * Prepares the texts and icon of one row and holds its selection flag. The amount is formatted on
 * construction, while the icon, title and date wait until one of their getters calls
 * prepareIfNeeded, so rows that are never shown skip that work. Nothing computed is refreshed
 * later: a changed transaction needs a new view model.
 */
#include "app/features/excess/ExcessAutoTransactionCellViewModel.h"

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/DateFormatter.h"

namespace orv {

ExcessAutoTransactionCellViewModel::ExcessAutoTransactionCellViewModel(
    std::shared_ptr<Transaction> transaction)
    : transaction_(std::move(transaction)) {
    if (transaction_) {
        sumString_ = transaction_->sumString(
            AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    }
}

cg::ImagePtr ExcessAutoTransactionCellViewModel::image() {
    prepareIfNeeded();
    return image_;
}

const std::string& ExcessAutoTransactionCellViewModel::titleString() {
    prepareIfNeeded();
    return titleString_;
}

const std::string& ExcessAutoTransactionCellViewModel::dateString() {
    prepareIfNeeded();
    return dateString_;
}

void ExcessAutoTransactionCellViewModel::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    // Stored before the delegate is told, because the cell reads isSelected back while handling
    // the call.
    selected_ = selected;
    if (auto listener = delegate()) {
        listener->selectedDidChanged(*this);
    }
}

// Without a transaction nothing is prepared and the getters return a null image and empty strings.
void ExcessAutoTransactionCellViewModel::prepareIfNeeded() {
    if (prepared_ || !transaction_) {
        return;
    }
    prepared_ = true;
    image_ = transaction_->transactionImage();
    titleString_ = transaction_->titleString();
    const std::string description = transaction_->descriptionStringForTitle();
    // A title "Rent" with the description "May" becomes "Rent (May)"; with no description the
    // brackets are left out.
    if (!description.empty()) {
        titleString_ += " (" + description + ")";
    }
    if (const auto date = transaction_->date()) {
        const auto year = OVDateFormatters::dateFormatterWithFormat("yyyy");
        // Calendar years are compared, not elapsed time: on 2 January 2025, a date of 30 December
        // 2024 gets the medium style although it is three days old.
        const bool thisYear = year->stringFromDate(*date) == year->stringFromDate(fnd::Date::now());
        dateString_ =
            thisYear
                ? OVDateFormatters::systemDateFormatterWithFormat("LLL d")->stringFromDate(*date)
                : OVDateFormatters::dateFormatterMediumDate()->stringFromDate(*date);
    }
}

}  // namespace orv
