#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/uikit/controllers/ViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class NavigationController;
}  // namespace ui

namespace orv {

// The choice of the interface language among the languages the application carries. A chosen
// row applies the language at once (InterfaceLanguage::setLanguage, which posts
// "changeLanguage", so every open screen relabels itself) and closes the screen.
//
// The phone's More menu pushes it through "LanguageSegue" (a back item then leads back); the
// tablet's shows it by the identifier "LanguageViewController": the screen alone in a navigation
// controller, with the close button on the left and the menu as its delegate, which hears
// viewControllerDidDismiss once a choice closes it.
//
// Exactly one row carries the check mark: the language in force, or, for a language code that
// no row equals, the row of the longest carried code it begins with ("pt-BR" marks "pt-BR", not
// "pt" as well). Controls: "language.table", "language.close".
class LanguageViewController : public ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "LanguageViewController";
    static constexpr const char* kStoryboardIdentifier = "LanguageViewController";
    static constexpr const char* kSegueIdentifier = "LanguageSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kCheckMarkImage = "checkMark-left";

    ~LanguageViewController() override;

    // The tablet's form: a navigation controller around a new screen, whose left item is the
    // close button.
    static std::shared_ptr<ui::NavigationController> instantiateFromStoryboard();
    // Registers the class, its layout (the table, named after the class) and its segue (and
    // identifier); safe to run again.
    static void registerServices();

    // The row of `code` among `languages` (each with "key"): the row whose key equals it, else
    // the row of the longest key it begins with (isLanguagesEqual); none when no key matches.
    static std::optional<size_t> rowOfLanguage(const fnd::Value::Array& languages,
                                               const std::string& code);

    // MARK: outlets
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    const std::shared_ptr<ui::BarButtonItem>& closeButton() const { return closeButton_; }
    void setCloseButton(std::shared_ptr<ui::BarButtonItem> button) {
        closeButton_ = std::move(button);
    }

    // MARK: state
    const fnd::Value::Array& languageArray() const { return languageArray_; }
    const std::string& currentLanguageKey() const { return currentLanguageKey_; }
    // The row that carries the check mark.
    std::optional<size_t> markedRow() const;

    // MARK: actions
    void backButtonClick();
    void closeButtonClick() override;
    void translateButtonClick() {}

    // MARK: life cycle
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void applyTheme() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    void localizeTexts();
    // The choice, once the row's deselection has finished.
    void chooseRow(size_t row);
    // Applies the chosen language and closes the screen.
    void applyLanguageAndClose();
    std::string keyOfRow(size_t row) const;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> closeButton_;
    fnd::Value::Array languageArray_;
    std::string currentLanguageKey_;
};

}  // namespace orv
