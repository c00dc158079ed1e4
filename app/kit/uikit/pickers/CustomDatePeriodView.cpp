/*
 * Shows a begin and an end date in two disabled text fields and keeps texts, focus and clear
 * button in step with the stored state. A tap flips its field's focus, drops the other's, and
 * calls the host's show or hide handler; the host answers by setting a date, which rewrites the
 * field. The outlets are weak and checked before use, so a setter called before the layout is
 * connected stores its value without showing it.
 */
#include "app/kit/uikit/pickers/CustomDatePeriodView.h"

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "platform/graphics/Image.h"

namespace orv {

namespace {

std::string periodViewText(const char* key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

std::string periodViewDateText(const std::optional<fnd::Date>& date) {
    return date ? OVDateFormatters::dateFormatterMediumDate()->stringFromDate(*date)
                : std::string();
}

}  // namespace

void CustomDatePeriodView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    applyPlaceholders();
    if (auto button = clearButton()) {
        if (auto image = cg::Image::imageNamed("close-outline")) {
            // Template rendering ignores the image's own colours, so the tint set below decides
            // how it looks.
            button->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                             ui::ControlStates::Normal);
        }
        button->setTintColor(
            UIColorOrvane::tintColor().value_or(cg::Color::black()).colorWithAlphaComponent(0.5));
    }
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    // The fields may sit in containers of their own, so their superviews are handed over too; a
    // container shared by both is passed twice.
    for (const auto& field : {startField(), endField()}) {
        if (field && field->superview()) {
            UIViewConstraints::updateRTLConstraintsIsNeed(*field->superview());
        }
    }
    for (const auto& field : {startField(), endField()}) {
        if (field) {
            field->setTextAlignment(fnd::TextAlignment::Left);
            field->setEnabled(false);
        }
    }
    updateClearButtonStatus();
}

void CustomDatePeriodView::applyPlaceholders() {
    const auto color = UIColorOrvane::placeholderColor().value_or(cg::Color::white(0.5));
    const std::pair<std::shared_ptr<ui::FloatingLabelTextField>, const char*> fields[] = {
        {startField(), "BeginPeriodTitle"}, {endField(), "EndPeriodTitle"}};
    for (const auto& [field, key] : fields) {
        if (!field) {
            continue;
        }
        // The colour is part of the placeholder string itself, so a change of theme has to build
        // the string again; applyTheme() does so through this method.
        fnd::TextAttributes attributes;
        attributes.foregroundColor = color.rgba();
        field->setAttributedPlaceholder(fnd::AttributedString(periodViewText(key), attributes));
    }
}

void CustomDatePeriodView::setStartDate(std::optional<fnd::Date> date) {
    startDate_ = date;
    if (auto field = startField()) {
        field->setText(periodViewDateText(date));
    }
}

void CustomDatePeriodView::setEndDate(std::optional<fnd::Date> date) {
    endDate_ = date;
    if (auto field = endField()) {
        // A missing end has a text of its own, while a missing begin leaves its field empty.
        field->setText(date ? periodViewDateText(date) : periodViewText("PeriodicityItem_1"));
    }
    // Only the end date affects the button, which is why setStartDate() has no such call.
    updateClearButtonStatus();
}

void CustomDatePeriodView::setStartDateFocused(bool focused) {
    startDateFocused_ = focused;
    if (auto field = startField()) {
        field->setHighlighted(focused);
    }
}

void CustomDatePeriodView::setEndDateFocused(bool focused) {
    endDateFocused_ = focused;
    if (auto field = endField()) {
        field->setHighlighted(focused);
    }
}

void CustomDatePeriodView::setStartDateFocused(bool start, bool end) {
    setStartDateFocused(start);
    setEndDateFocused(end);
}

void CustomDatePeriodView::setShowClearEndButtonIfNeed(bool show) {
    showClearEndButtonIfNeed_ = show;
    updateClearButtonStatus();
}

void CustomDatePeriodView::updateClearButtonStatus() {
    if (auto button = clearButton()) {
        button->setHidden(!(showClearEndButtonIfNeed_ && endDate_));
    }
}

void CustomDatePeriodView::startFieldTap() {
    // Both flags change together, so at most one field is focused after a tap. Moving from one
    // field to the other calls the show handler again, with no hide in between.
    setStartDateFocused(!startDateFocused_, false);
    if (startDateFocused_) {
        showDatePickerWithDate(startDate_);
    } else {
        hideDatePicker();
    }
}

void CustomDatePeriodView::endFieldTap() {
    setStartDateFocused(false, !endDateFocused_);
    if (endDateFocused_) {
        showDatePickerWithDate(endDate_);
    } else {
        hideDatePicker();
    }
}

void CustomDatePeriodView::clearButtonTap() {
    // The date goes first, so both handlers already find the view without an end. The hide handler
    // runs before the clear handler, and setEndDate() alone reports nothing to the host.
    setEndDate(std::nullopt);
    if (endDateFocused_) {
        setEndDateFocused(false);
        hideDatePicker();
    }
    if (clearEndDate_) {
        clearEndDate_();
    }
}

void CustomDatePeriodView::showDatePickerWithDate(std::optional<fnd::Date> /*date*/) {
    if (showDatePickerAction_) {
        // The focus tells the host which date is meant, so it must be set before this call; with
        // neither field focused the end is reported.
        showDatePickerAction_(startDateFocused_);
    }
    updateClearButtonStatus();
}

void CustomDatePeriodView::hideDatePicker() {
    if (hideDatePickerAction_) {
        hideDatePickerAction_();
    }
}

void CustomDatePeriodView::applyTheme() {
    applyPlaceholders();
    if (auto button = clearButton()) {
        button->setTintColor(
            UIColorOrvane::tintColor().value_or(cg::Color::black()).colorWithAlphaComponent(0.5));
    }
    for (const auto& field : {startField(), endField()}) {
        // The cast gives null for a missing field as well as for one that takes no theme, so both
        // are skipped.
        if (auto themed = std::dynamic_pointer_cast<ThemeApplying>(field)) {
            themed->applyTheme();
        }
    }
}

}  // namespace orv
