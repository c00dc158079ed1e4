/*
 * Lists the carried languages and takes a tapped row through to the applied language. A tap passes
 * through three stages: the deselection animation, chooseRow, which records the key and moves the
 * check mark, and applyLanguageAndClose on a later turn of the main queue. The cells draw from
 * languageArray_ and currentLanguageKey_, so the key has to change before rows are reloaded. How
 * the screen closes depends on the device: a dismissal on the tablet, a pop elsewhere.
 */
#include "app/screens/settings/LanguageViewController.h"

#include "app/settings/InterfaceLanguage.h"
#include "app/screens/settings/SettingsListSupport.h"
#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/controllers/ActivityManager.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// The theme's tint is optional; black stands in when there is none, so the cells get a definite
// colour.
cg::Color languageTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

LanguageViewController::~LanguageViewController() {
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void LanguageViewController::registerServices() {
    registerSettingsScreenClassOnce<LanguageViewController>();
    registerListLayout<LanguageViewController>(ui::TableViewStyle::Plain, "language.table");
    // The factory returns the navigation controller around the screen, not the screen itself, so a
    // caller looking for a LanguageViewController has to go through its stack.
    ControllerRegistry::add(kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(instantiateFromStoryboard());
    });
    registerShowSegue<LanguageViewController>(kSegueIdentifier);
}

std::shared_ptr<ui::NavigationController> LanguageViewController::instantiateFromStoryboard() {
    auto screen = ui::create<LanguageViewController>();
    auto close = ui::BarButtonItem::itemWithTitle(
        InterfaceLanguage::localizedString("CloseButtonTitle"), ui::BarButtonItemStyle::Plain);
    close->setAccessibilityIdentifier("language.close");
    close->setTarget(screen, &LanguageViewController::closeButtonClick);
    // The screen keeps its own pointer to the item besides the one in the bar, because
    // localizeTexts retitles it when the language changes.
    screen->setCloseButton(close);
    screen->navigationItem()->setLeftBarButtonItem(close);
    return ui::create<ui::NavigationController>(screen);
}

// An equal key ends the search at once, even after a shorter match was noted. With keys "pt",
// "pt-BR" and the code "pt-BR", row 0 is noted with length 2, then row 1 is equal and is returned.
// With "zh", "zh-Hant" and the code "zh-Hant-HK" no key is equal; row 0 is noted with length 2 and
// row 1 replaces it, as 7 > 2. Of matches with the same length the earlier row stays.
std::optional<size_t> LanguageViewController::rowOfLanguage(const fnd::Value::Array& languages,
                                                            const std::string& code) {
    std::optional<size_t> best;
    size_t bestLength = 0;
    for (size_t row = 0; row < languages.size(); ++row) {
        const std::string& key = languages[row]["key"].stringOr({});
        if (key == code) {
            return row;
        }
        // A carried language that the code only begins with ("zh" for "zh-Hant-HK") stands for
        // it; of several, the most specific one.
        if (InterfaceLanguage::isLanguagesEqual(key, code) && (!best || key.size() > bestLength)) {
            best = row;
            bestLength = key.size();
        }
    }
    return best;
}

// Worked out anew on each call, so changing currentLanguageKey_ is enough to move the mark once
// the affected rows are reloaded.
std::optional<size_t> LanguageViewController::markedRow() const {
    return rowOfLanguage(languageArray_, currentLanguageKey_);
}

std::string LanguageViewController::keyOfRow(size_t row) const {
    return row < languageArray_.size() ? languageArray_[row]["key"].stringOr({}) : std::string();
}

// MARK: life cycle

void LanguageViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!tableView_) {
        tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    auto screen = self<LanguageViewController>();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    waitForPopGesture(*tableView_, *this);
    UIViewControllerOrvane::addThemeTarget(*this);

    // Until this assignment the data source reports zero rows. Both values must be in place before
    // the reload below, which asks for the cells.
    languageArray_ = InterfaceLanguage::allLocalizedArray();
    currentLanguageKey_ = InterfaceLanguage::currentLanguage();

    // The cell method dereferences what it dequeues without a check, so the class has to be
    // registered before the table loads rows.
    tableView_->registerCellClass<BaseTableCell>(kCellIdentifier);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);

    std::weak_ptr<LanguageViewController> weakSelf = screen;
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->localizeTexts();
        }
    });

    // More than one controller on the stack means the screen was pushed and needs a way back. As
    // the only one, it keeps the close button set by instantiateFromStoryboard.
    auto navigation = navigationController();
    if (navigation && navigation->viewControllers().size() > 1) {
        navigationItem()->setLeftBarButtonItem(
            UIViewControllerOrvane::customBackNavigationItem(*this, [weakSelf] {
                if (auto strong = weakSelf.lock()) {
                    strong->backButtonClick();
                }
            }));
    }
}

void LanguageViewController::localizeTexts() {
    setTitle(InterfaceLanguage::localizedString("LanguageTitle"));
    // closeButton_ is null when the screen was not made by instantiateFromStoryboard and nobody
    // set one.
    if (ui::Environment::current().isPad() && closeButton_) {
        closeButton_->setTitle(InterfaceLanguage::localizedString("CloseButtonTitle"));
    }
}

void LanguageViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The same call follows each scroll step and the end of a drag. SettingsListScreen uses it in
    // fadeUnderEdges to fade rows at the table's edges. The table can be dereferenced because
    // viewDidLoad made sure of one.
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
}

void LanguageViewController::applyTheme() {
    ViewController::applyTheme();
    if (isViewLoaded() && tableView_) {
        UITableViewOVReusableCell::applyTheme(*tableView_);
    }
}

// MARK: actions

void LanguageViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void LanguageViewController::closeButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

// MARK: table

int64_t LanguageViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int64_t LanguageViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(languageArray_.size());
}

std::optional<double> LanguageViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

ui::TableViewCellPtr LanguageViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    const auto row = static_cast<size_t>(path.row);
    const cg::Color tint = languageTint();
    if (auto label = cell->textLabel()) {
        label->setText(row < languageArray_.size() ? languageArray_[row]["name"].stringOr({})
                                                   : std::string());
        label->setTextColor(tint);
    }
    // An empty optional equals no row, so nothing is marked when no key matches the current code.
    if (markedRow() == row) {
        cell->setAccessoryView(ui::create<ui::ImageView>(cg::Image::imageNamed(kCheckMarkImage)));
    } else {
        // Cells are reused, so the accessory has to be cleared; otherwise a cell that once showed
        // the mark could carry it to another row.
        cell->setAccessoryView(nullptr);
    }
    cell->setTintColor(tint);
    if (auto base = std::dynamic_pointer_cast<BaseTableCell>(cell)) {
        base->setUseCustomSelection(true);
    }
    UITableViewCellExtentions::addCenterBottomSeparator(*cell);
    return cell;
}

// The choice waits for the animation, by which time the screen may be gone; the weak pointer then
// drops it. Only the row number is kept, and chooseRow checks its range again.
void LanguageViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& path) {
    std::weak_ptr<LanguageViewController> weakSelf = self<LanguageViewController>();
    const auto row = static_cast<size_t>(path.row);
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [weakSelf, row] {
        if (auto strong = weakSelf.lock()) {
            strong->chooseRow(row);
        }
    });
}

void LanguageViewController::chooseRow(size_t row) {
    if (row >= languageArray_.size()) {
        return;
    }
    // The row marked so far; with none the chosen row stands for it.
    const size_t previous =
        rowOfLanguage(languageArray_, InterfaceLanguage::currentLanguage()).value_or(row);
    // Set before the reload, since the cells find the mark through this key. The previous row was
    // taken from InterfaceLanguage, which still holds the old language here. Going from row 0 to
    // row 2, rows 0 and 2 are reloaded: the first loses the mark and the second gains it.
    currentLanguageKey_ = keyOfRow(row);
    // Equal when the marked row is tapped again or when no row was marked. The reload is then
    // skipped, but the language is still applied and the screen closes.
    if (previous != row) {
        tableView_->reloadRowsAtIndexPaths({ui::IndexPath{0, static_cast<int64_t>(previous)},
                                            ui::IndexPath{0, static_cast<int64_t>(row)}},
                                           ui::TableViewRowAnimation::None);
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
    ActivityManager::sharedInstance().showWaitView();
    std::weak_ptr<LanguageViewController> weakSelf = self<LanguageViewController>();
    // Deferring the work gives the wait view and the moved mark a chance to be drawn before the
    // language change occupies the main thread.
    fnd::DispatchQueue::main().async([weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->applyLanguageAndClose();
        }
    });
}

// The language is set first, so whatever the reload and the listener look up is already in the new
// one. The full reload also brings the mark to a row that chooseRow did not reload.
void LanguageViewController::applyLanguageAndClose() {
    InterfaceLanguage::setLanguage(currentLanguageKey_);
    tableView_->reloadData();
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
    // Stands outside the branches, so the wait view shown by chooseRow is hidden even when there
    // is no navigation controller to pop.
    ActivityManager::sharedInstance().hideWaitView();
}

// MARK: scrolling

void LanguageViewController::scrollViewDidScroll(ui::ScrollView&) {
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
}

void LanguageViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
}

}  // namespace orv
