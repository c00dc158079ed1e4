#include "app/screens/settings/DetailSettingsViewController.h"

#include "app/screens/settings/SettingsListSupport.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

void DetailSettingsViewController::registerLayout() {
    // A plain table filling the screen, and the help view (held by the screen, shown as the
    // header of the help section) with its label.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = makeListTable(context, *root, ui::TableViewStyle::Plain, "settings.choices");
        auto help = makeListHelpView(context, root->bounds().size.width, kHelpSectionHeight, 15,
                                     "settings.choices.help");
        if (auto owner = context.ownerAs<DetailSettingsViewController>()) {
            owner->setTableView(table);
            owner->setFooterView(help.view);
            owner->setFooterLabel(help.label);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
}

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
    if (info_) {
        sections.push_back(TableSection{{}, kHelpSectionHeight, footerView_, {}});
    }
    setSections(std::move(sections));
    if (footerLabel_) {
        footerLabel_->setFont(UIFontOrvane::floatingLabelFont());
        footerLabel_->setText(info_.value_or(std::string()));
    }
    setFadesRows(true);
    SettingsListScreen::loadContent();
}

void DetailSettingsViewController::relabel() {
    setTitle(titleText_);
    SettingsListScreen::relabel();
}

void DetailSettingsViewController::recolour() {
    if (footerLabel_) {
        footerLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

}  // namespace orv
