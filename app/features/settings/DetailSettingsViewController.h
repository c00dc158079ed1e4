#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/common/SettingsListScreen.h"
#include "platform/foundation/Value.h"

namespace orv {

// One choice of the list: the text shown and the value chosen (null: none).
struct SettingsChoice {
    std::string title;
    fnd::Value object;
};

// A single-choice list of one setting: one row per choice with a check mark on the current
// value, and an optional help text in a section of its own under the list. A tap on any row
// (the marked one included) calls the select handler with the row's value and closes the list.
// The caller fills dataArray, selectedObject, titleText, info and selectHandler before the
// view loads.
//
// Controls: "settings.choices" (the table), "settings.choices.help" (the help label).
class DetailSettingsViewController : public SettingsListScreen {
public:
    static constexpr const char* kClassName = "DetailSettingsViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kHelpSectionHeight = 120;

    using SelectHandler = std::function<void(const fnd::Value& object)>;

    using SettingsListScreen::SettingsListScreen;

    // MARK: configuration
    const std::vector<SettingsChoice>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<SettingsChoice> choices) { dataArray_ = std::move(choices); }
    const std::optional<std::string>& info() const { return info_; }
    void setInfo(std::optional<std::string> info) { info_ = std::move(info); }
    const std::string& titleText() const { return titleText_; }
    void setTitleText(std::string text) { titleText_ = std::move(text); }
    const fnd::Value& selectedObject() const { return selectedObject_; }
    void setSelectedObject(fnd::Value object) { selectedObject_ = std::move(object); }
    const SelectHandler& selectHandler() const { return selectHandler_; }
    void setSelectHandler(SelectHandler handler) { selectHandler_ = std::move(handler); }

    // MARK: the help text, made when the view loads
    const std::shared_ptr<ui::View>& footerView() const { return help_.headerView; }
    const std::shared_ptr<ui::Label>& footerLabel() const { return help_.headerLabel; }

    // Whether the choice at `row` carries the check mark.
    bool isSelectedChoice(size_t row) const;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    bool hidesTabBarOnPhone() const override { return true; }
    void loadContent() override;
    void relabel() override;
    // The help text's light colour.
    void recolour() override;

private:
    std::vector<SettingsChoice> dataArray_;
    std::optional<std::string> info_;
    std::string titleText_;
    fnd::Value selectedObject_;
    SelectHandler selectHandler_;
    // The section of the help text.
    TableSection help_;
};

}  // namespace orv
