/*
 * Turns the configured choices into table rows and closes the list after a tap. loadContent builds
 * the sections once from the configuration, so that has to be set before the view loads. The check
 * mark is asked for through a callback and follows the current selected value.
 */
#include "app/features/settings/DetailSettingsViewController.h"

#include "app/kit/common/SettingsListSupport.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Label.h"

namespace orv {

bool DetailSettingsViewController::isSelectedChoice(size_t row) const {
    // No current value marks nothing, not even a choice without a value.
    return row < dataArray_.size() && !selectedObject_.isNull() &&
           dataArray_[row].object == selectedObject_;
}

void DetailSettingsViewController::loadContent() {
    std::vector<TableSection> sections{TableSection{{}, 0, {}, {}}};
    for (size_t index = 0; index < dataArray_.size(); ++index) {
        // The handler may replace this list's configuration; it gets its own copy of the value.
        auto row = TableRow::choiceRow(
            {}, [this, index] { return isSelectedChoice(index); },
            [this, chosen = dataArray_[index].object] {
                if (selectHandler_) {
                    selectHandler_(chosen);
                }
                backButtonClick();  // Closes the list.
            });
        row.title = dataArray_[index].title;
        row.accessibilityIdentifier = "settings.choice." + std::to_string(index);
        sections[0].rows.push_back(std::move(row));
    }
    // Built even without a help text, so the label exists for the font and the accessors; it joins
    // the table only when info is set. The pushed copy shares the label, so a later recolour
    // reaches the one shown.
    help_ = TableSection::textSection(info_.value_or(std::string()), kHelpSectionHeight, 15,
                                      "settings.choices.help");
    help_.headerLabel->setFont(UIFontOrvane::floatingLabelFont());
    if (info_) {
        sections.push_back(help_);
    }
    setSections(std::move(sections));
    setFadesRows(true);
    SettingsListScreen::loadContent();
}

void DetailSettingsViewController::relabel() {
    setTitle(titleText_);
    SettingsListScreen::relabel();
}

void DetailSettingsViewController::recolour() {
    // There is no label until loadContent has run.
    if (help_.headerLabel) {
        help_.headerLabel->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

}  // namespace orv
