/*
 * Lists the carried interface languages as checkable rows and turns a tap into a language change
 * that closes the screen. Loading fills the language list and the current code; the row closures
 * read both whenever they run, so a mark moves once the code has changed and the row is reloaded.
 * A tap works in two stages: the mark moves at once, then a block on the main queue applies the
 * language and closes the screen, by dismissal on a tablet and by a pop elsewhere.
 */
#include "app/features/settings/LanguageViewController.h"

#include "app/kit/common/SettingsListSupport.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"

namespace orv {

void LanguageViewController::registerServices() {
    registerListScreen<LanguageViewController>(ui::TableViewStyle::Plain, "language.table",
                                               kSegueIdentifier);
    ControllerRegistry::add(kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(instantiateFromStoryboard());
    });
}

// `closeButton_` is filled in only here, so a screen pushed by the segue keeps it null.
std::shared_ptr<ui::NavigationController> LanguageViewController::instantiateFromStoryboard() {
    auto screen = ui::create<LanguageViewController>();
    screen->closeButton_ = screen->makeCloseButton("language.close");
    return ui::create<ui::NavigationController>(screen);
}

std::optional<size_t> LanguageViewController::rowOfLanguage(const fnd::Value::Array& languages,
                                                            const std::string& code) {
    std::optional<size_t> best;
    for (size_t row = 0; row < languages.size(); ++row) {
        const std::string& key = languages[row]["key"].stringOr({});
        // Equality ends the search even when a shorter key was noted before: for "pt-BR" among
        // "pt" and "pt-BR", row 0 is noted first, yet row 1 is returned.
        if (key == code) {
            return row;
        }
        // A carried language that the code only begins with ("zh" for "zh-Hant-HK") stands for it;
        // of several, the most specific one.
        if (InterfaceLanguage::isLanguagesEqual(key, code) &&
            (!best || key.size() > languages[*best]["key"].stringOr({}).size())) {
            best = row;
        }
    }
    return best;
}

void LanguageViewController::loadContent() {
    languageArray_ = InterfaceLanguage::allLocalizedArray();
    currentLanguageKey_ = InterfaceLanguage::currentLanguage();
    TableSection section;
    for (size_t row = 0; row < languageArray_.size(); ++row) {
        // The mark is worked out anew on each call. An empty result equals no row, so a code
        // without a match leaves the list unmarked.
        auto& described = section.rows.emplace_back(TableRow::choiceRow(
            {}, [this, row] { return rowOfLanguage(languageArray_, currentLanguageKey_) == row; },
            [this, row] { chooseRow(row); }));
        described.withCellClass<BaseTableCell>(kCellIdentifier).title =
            languageArray_[row]["name"].stringOr({});
        described.accessibilityIdentifier =
            std::string(kRowIdentifierPrefix) + languageArray_[row]["key"].stringOr({});
        described.titleColor = described.tintColor = &themeTint;
    }
    setSections({std::move(section)});
    setPerformsAfterDeselection(true);
    SettingsListScreen::loadContent();
    // This call and the next dereference the table, so it has to exist by the time the base
    // loadContent returns.
    waitForPopGesture(*tableView(), *this);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView());
}

void LanguageViewController::relabel() {
    // The rows name each language in its own words: only the title follows the language.
    setTitle(InterfaceLanguage::localizedString("LanguageTitle"));
}

void LanguageViewController::viewDidAppear(bool animated) {
    SettingsListScreen::viewDidAppear(animated);
    fadeUnderEdges();
}

void LanguageViewController::chooseRow(size_t row) {
    // The row marked so far; with none the chosen row stands for it.
    const size_t previous =
        rowOfLanguage(languageArray_, InterfaceLanguage::currentLanguage()).value_or(row);
    // Set before the reload, because the rows' mark closures compare against this member. The
    // language in force stays the old one until the queued block runs.
    currentLanguageKey_ = languageArray_[row]["key"].stringOr({});
    if (previous != row) {
        tableView()->reloadRowsAtIndexPaths({ui::IndexPath{0, static_cast<int64_t>(previous)},
                                             ui::IndexPath{0, static_cast<int64_t>(row)}},
                                            ui::TableViewRowAnimation::None);
        fadeUnderEdges();
    }
    ActivityManager::sharedInstance().showWaitView();
    // The block runs on a later turn, after the mark and the wait view were requested. Within it
    // setLanguage comes before the closing, so the screens below relabel while this one still
    // shows, and the wait view is released last.
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        InterfaceLanguage::setLanguage(currentLanguageKey_);
        tableView()->reloadData();
        if (ui::Environment::current().isPad()) {
            if (auto listener = delegate()) {
                listener->viewControllerDidDismiss(*this);
            }
            // The platform's dismissal: the delegate has just been told, and the kit's own
            // dismissal would tell it a second time.
            ui::ViewController::dismissViewControllerAnimated(true, nullptr);
        } else if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
        ActivityManager::sharedInstance().hideWaitView();
    }));
}

}  // namespace orv
