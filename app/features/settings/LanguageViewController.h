#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/common/SettingsListScreen.h"
#include "platform/foundation/Value.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

namespace orv {

// The interface language among the carried ones. A chosen row applies it at once (setLanguage
// posts "changeLanguage": every open screen relabels itself) and closes the screen. The phone's
// More menu pushes it ("LanguageSegue"); the tablet's makes it alone in a navigation controller
// with the close button (identifier "LanguageViewController") and, as its delegate, hears
// viewControllerDidDismiss when a choice closes it. One row is marked: the language in force,
// else the longest carried code it begins with. Controls: "language.table", "language.close", and
// each language's row "language.row.<code>" ("language.row.de").
class LanguageViewController : public SettingsListScreen {
public:
    static constexpr const char* kClassName = "LanguageViewController";
    static constexpr const char* kStoryboardIdentifier = "LanguageViewController";
    static constexpr const char* kSegueIdentifier = "LanguageSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kRowIdentifierPrefix = "language.row.";

    using SettingsListScreen::SettingsListScreen;

    // The tablet's form: a new screen in a navigation controller, the close button on its left.
    static std::shared_ptr<ui::NavigationController> instantiateFromStoryboard();
    // Registers the class, its layout (the table), its segue and its identifier; safe to repeat.
    static void registerServices();
    // The row of `code` among `languages` (each with "key"): the row whose key equals it, else the
    // row of the longest key it begins with (isLanguagesEqual); none when no key matches.
    static std::optional<size_t> rowOfLanguage(const fnd::Value::Array& languages,
                                               const std::string& code);

    const std::shared_ptr<ui::BarButtonItem>& closeButton() const { return closeButton_; }
    const fnd::Value::Array& languageArray() const { return languageArray_; }
    const std::string& currentLanguageKey() const { return currentLanguageKey_; }

    void closeButtonClick() override { dismissNavigationController(); }
    void translateButtonClick() {}
    void viewDidAppear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView&) override { fadeUnderEdges(); }
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override { fadeUnderEdges(); }

protected:
    // The languages' rows are base cells made by their class (the title is the cell's own text
    // label), in the theme's tint.
    void loadContent() override;
    void relabel() override;

private:
    // A tapped row, once deselected: marks it, then on the next turn applies it and closes.
    void chooseRow(size_t row);

    std::shared_ptr<ui::BarButtonItem> closeButton_;
    fnd::Value::Array languageArray_;
    std::string currentLanguageKey_;
};

}  // namespace orv
