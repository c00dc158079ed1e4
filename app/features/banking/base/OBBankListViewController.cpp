/*
 * Shows a searchable list of banks and leads from a tapped bank to its accounts. viewDidLoad
 * builds the bar and the table and asks the router for the lists; keystrokes, load answers and
 * search answers set a state, which updateItems turns into rows, reloading the table only when
 * they differ. A tap goes through openBank, the requirement check and didCheckBank to the account
 * list segue, with selectedBank_ carrying the bank all the way. Screen state belongs to the main
 * queue: background work holds the screen weakly and returns there, and a generation number drops
 * search answers that come too late.
 */
#include "app/features/banking/base/OBBankListViewController.h"

#include <mutex>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/features/banking/base/OBBankTableCell.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"
#include "app/kit/uikit/tablekit/AttributedTextViewModel.h"
#include "app/kit/uikit/tablekit/ErrorRecoveryOptionProtocol.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "app/kit/uikit/tablekit/UIKitTableKit.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StackView.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

// Reuse identifier of the fallback cell, used for a row whose own cell cannot be had.
constexpr const char* kPlainCell = "OBBankListPlainCell";

// The retry button of the error row.
class BankListRecoveryOption : public ErrorRecoveryOptionProtocol {
public:
    BankListRecoveryOption(std::string title, std::function<void()> recovery)
        : title_(std::move(title)), recovery_(std::move(recovery)) {}
    uint64_t type() const override { return kOrdinaryType; }
    std::string title() const override { return title_; }
    void recovery() override {
        // Calling an empty std::function throws, so an option made without an action does nothing
        // instead.
        if (recovery_) {
            recovery_();
        }
    }

private:
    std::string title_;
    std::function<void()> recovery_;
};

// Guards coordinatorSource. A static inside a function is made at its first use, and by one thread
// only, so it is ready however early the source is set.
std::mutex& coordinatorSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

// One source shared by all bank lists. It is handed out by reference, so a caller has to hold
// coordinatorSourceMutex for as long as it reads, calls or replaces it.
std::function<std::shared_ptr<OBConnectionDelegate>()>& coordinatorSource() {
    static std::function<std::shared_ptr<OBConnectionDelegate>()> source;
    return source;
}

// The bar's own parts and theirs, where its text field lives.
std::vector<std::shared_ptr<ui::View>> searchBarParts(ui::SearchBar& bar) {
    std::vector<std::shared_ptr<ui::View>> parts;
    for (const auto& child : bar.subviews()) {
        parts.push_back(child);
        for (const auto& grandchild : child->subviews()) {
            parts.push_back(grandchild);
        }
    }
    // The field may already be among the children or grandchildren and then appears twice. Callers
    // have to bear that: setting the same look a second time changes nothing.
    if (const auto& field = bar.searchTextField()) {
        parts.push_back(field);
    }
    return parts;
}

// A template image is drawn in the tint colour of the view that shows it, not in its own colours.
// Null when there is no image of that name, and callers then keep the bar's own icon.
std::shared_ptr<const cg::Image> templateImage(const char* name) {
    const auto image = cg::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

// Two nulls are the same row, a null and an object are not. The pointer comparison comes first and
// spares isEqual for the common case of an unchanged object.
bool sameRow(const fnd::Object* a, const fnd::Object* b) {
    return a == b || (a && b && a->isEqual(*b));
}

// Order counts: the same rows in another order are a change, since the table shows them by
// position.
bool sameRows(const std::vector<fnd::ObjectPtr>& left, const std::vector<fnd::ObjectPtr>& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t index = 0; index < left.size(); ++index) {
        if (!sameRow(left[index].get(), right[index].get())) {
            return false;
        }
    }
    return true;
}

// A reloaded list answers new objects for the same banks: equal banks are the same row.
bool sameBanks(const OBFoundBanks& left, const OBFoundBanks& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t index = 0; index < left.size(); ++index) {
        if (!sameRow(left.get(index), right.get(index))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Has to run before the screen is made by its identifier or the account list segue is performed.
// The segue builds a new account list at each use, so nothing of an earlier bank is left in it.
void OBBankListViewController::registerScene() {
    UIKitTableKit::registerServices();
    OBBankTableCell::registerLayout<OBBankTableCell>();
    ControllerRegistry::add(kStoryboardIdentifier,
                            [] { return ui::create<OBBankListViewController>(); });
    ui::Segues::add(kAccountListSegue, [](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(kAccountListSegue, source,
                                                     ui::create<OBAccountListViewController>(),
                                                     ui::StoryboardSegue::Kind::Show);
    });
}

// Replaces the source for all bank lists at once. With an empty function needUpdateBankConnection
// finds no coordinator and does nothing.
void OBBankListViewController::setConnectionsCoordinatorSource(
    std::function<std::shared_ptr<OBConnectionDelegate>()> source) {
    std::lock_guard lock(coordinatorSourceMutex());
    coordinatorSource() = std::move(source);
}

OBBankListViewController::~OBBankListViewController() = default;

std::shared_ptr<OBBankListViewController> OBBankListViewController::me() {
    return std::dynamic_pointer_cast<OBBankListViewController>(self<ui::Object>());
}

// Null until a configuration manager is set, or when that manager has no router. The callers in
// this class check for it and go without a load, search or preferred banks.
std::shared_ptr<OBCommonProvidersLogic> OBBankListViewController::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

// A source that was set has the last word: if it answers null there is no falling back to the
// stored accounts. Without a source, the last account counts only if it is a UserAccount.
std::shared_ptr<UserAccount> OBBankListViewController::openProfile() const {
    if (openProfile_) {
        return openProfile_();
    }
    const auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
}

// MARK: Set-up

void OBBankListViewController::viewDidLoad() {
    // Set before the base's viewDidLoad, because the relabel it brings runs localize and with it
    // updateItems, which picks the rows by this state.
    currentState_ = idleState();
    const auto tint = customTintColor();
    viewData_.setTintColor(tint);
    auto root = view();
    const auto screen = me();
    // The sizes here are only starting values; viewDidLayoutSubviews fits the table to the view
    // and the bar to the table's width.
    searchBar_ = ui::create<ui::SearchBar>(fnd::Rect(0, 0, 320, ui::SearchBar::kBarHeight));
    searchBar_->setAccessibilityIdentifier("banklist.search");
    searchBar_->setDelegate(screen);
    setUpSearchBar();
    tableView_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 480), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("banklist.list");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setLayoutMargins({0, 15, 0, 15});
    // A keystroke's rows are handed the cells that showed before it, configured again in place.
    tableView_->setKeepsCellsAcrossReload(true);
    if (tint) {
        tableView_->setTintColor(*tint);
    }
    tableView_->setTableHeaderView(searchBar_);
    // The layouts are registered before the data source is set, so that the first cell asked for
    // can already be dequeued.
    registerCells(*tableView_);
    tableView_->setDataSource(screen);
    tableView_->setDelegate(screen);
    root->addSubview(tableView_);
    // The texts (localize) come with the base's relabel, now and on every language change.
    BaseScreen::viewDidLoad();
    updateLeftItem();
    connections().observe(ui::kKeyboardDidShowNotification,
                          [this](const fnd::Notification& note) { keyboardDidShow(note); });
    connections().observe(ui::kKeyboardDidHideNotification,
                          [this](const fnd::Notification&) { keyboardDidHide(); });
    if (const auto& checker = obAvailabilityChecker()) {
        checker->setActivityManager(&ActivityManager::sharedInstance());
        checker->setPresentingController(navigationController());
    }
    // Comes last: the load may search at once for text in the bar and reload the table, so both
    // have to exist and be wired up.
    loadBankListIfNeeded();
}

void OBBankListViewController::setUpSearchBar() {
    if (const auto clear = templateImage("CloseIcon")) {
        searchBar_->setImage(clear, ui::SearchBarIcon::Clear, ui::ControlStates::Normal);
        searchBar_->setImage(clear, ui::SearchBarIcon::Clear, ui::ControlStates::Highlighted);
    }
    if (const auto glass = templateImage("search_tr")) {
        searchBar_->setImage(glass, ui::SearchBarIcon::Search, ui::ControlStates::Normal);
    }
    searchBar_->setSearchBarStyle(ui::SearchBarStyle::Minimal);
    searchBar_->setBackgroundImage(nullptr, ui::BarPosition::Any, ui::BarMetrics::Default);
    if (const auto tint = customTintColor()) {
        searchBar_->setTintColor(*tint);
    }
    // Minimal bars keep their text field inside, so the alignment for right-to-left languages is
    // set on the fields found among the bar's parts.
    if (UIViewLayer::isRightToLeftLayoutDirection(*view())) {
        for (const auto& part : searchBarParts(*searchBar_)) {
            if (const auto field = std::dynamic_pointer_cast<ui::TextField>(part)) {
                field->setTextAlignment(fnd::TextAlignment::Right);
            }
        }
    }
}

// The three state cells are registered under the identifier of their view model's class.
// tableViewCellForRowAtIndexPath dequeues by the model's reuseIdentifier, so a new kind of row
// needs its pair here, or it falls back to the plain cell.
void OBBankListViewController::registerCells(ui::TableView& table) {
    OVReusableCell::registerCellWithTableView<OBBankTableCell>(table);
    table.registerCellLayout(classNib<ErrorTableCellView>(), classReuseIdentifier<ErrorViewModel>());
    table.registerCellLayout(classNib<LoadingIndicatorTableCellView>(),
                             classReuseIdentifier<LoadingIndicatorViewModel>());
    table.registerCellLayout(classNib<AttributedTextTableCellView>(),
                             classReuseIdentifier<AttributedTextViewModel>());
    table.registerCellClass<ui::TableViewCell>(kPlainCell);
}

// Runs at load and again at each appearance, since the screen may join its navigation stack only
// after its view has loaded. closeItem_ doubles as the mark that the button is made, so it is made
// once.
void OBBankListViewController::updateLeftItem() {
    const auto navigation = navigationController();
    const bool root = navigation && !navigation->viewControllers().empty() &&
                      navigation->viewControllers().front().get() == this;
    if (!root || closeItem_) {
        return;
    }
    // The first screen of its stack: a plain Cancel that closes the stack. Pushed, the base's
    // back item calls cancelButtonClick.
    closeItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                  ui::BarButtonItemStyle::Plain);
    closeItem_->setAccessibilityIdentifier("banklist.close");
    closeItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
    navigationItem()->setLeftBarButtonItem(closeItem_);
}

void OBBankListViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    updateLeftItem();
    // Catches up when there was no navigation controller yet at load. A controller that was
    // already set is left in place.
    if (const auto& checker = obAvailabilityChecker(); checker && !checker->presentingController()) {
        checker->setPresentingController(navigationController());
    }
    if (const auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
    if (searchBar_) {
        searchBar_->becomeFirstResponder();
    }
}

void OBBankListViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Asks for the keyboard once more, a turn of the main queue after the screen has appeared. The
    // pointer is weak because the screen may be closed before that turn comes.
    std::weak_ptr<OBBankListViewController> weak = me();
    fnd::DispatchQueue::main().async([weak] {
        if (const auto screen = weak.lock(); screen && screen->searchBar_) {
            screen->searchBar_->becomeFirstResponder();
        }
    });
}

void OBBankListViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->setFrame(view()->bounds());
    }
    if (searchBar_ && tableView_) {
        auto frame = searchBar_->frame();
        // The table takes up the header's new size when the header is set again. Doing it only
        // when the width differs keeps a layout pass from causing the next one without end.
        if (frame.size.width != tableView_->bounds().size.width) {
            frame.size.width = tableView_->bounds().size.width;
            searchBar_->setFrame(frame);
            tableView_->setTableHeaderView(searchBar_);
        }
    }
    applySearchBarLook();
}

// On pad the bar wears the popover colour; elsewhere it follows the view's background, or clear
// when there is none. It runs after each layout, so a changed background is picked up there.
void OBBankListViewController::applySearchBarLook() {
    if (!searchBar_) {
        return;
    }
    if (ui::Environment::current().isPad()) {
        searchBar_->setBarTintColor(UIColorOrvane::popoverColor());
        searchBar_->setBackgroundImage(nullptr, ui::BarPosition::Any, ui::BarMetrics::Default);
    } else {
        // The bar takes the look of the screen behind it.
        searchBar_->setBarTintColor(view()->backgroundColor().value_or(cg::Color::clear()));
    }
}

// MARK: Texts

void OBBankListViewController::localize() {
    // Runs at load and on a language change. The row models keep the text they were made with, so
    // they are built anew here, and the rows are worked out again at the end.
    const auto title = localizedText("BankListTitle");
    setTitle(title);
    navigationItem()->setTitle(title);
    if (closeItem_) {
        closeItem_->setTitle(localizedText("CancelButtonTitle"));
    }
    const auto text = localizedText("WaitViewTypeSearchString");
    loadingIndicatorViewModel_ = LoadingIndicatorViewModel::initWithIndicatorText(text);
    loadingRow_ = std::make_shared<OBBankListStateRow>(OBBankListStateRow::Kind::Loading, text,
                                                       loadingIndicatorViewModel_);
    // Needs the tint that viewDidLoad handed to viewData_ before the first relabel.
    const auto notFound = viewData_.notFoundAttributedText();
    emptyResultViewModel_ = AttributedTextViewModel::textLinkViewModelWithAttributedText(notFound, nullptr);
    emptyRow_ = std::make_shared<OBBankListStateRow>(OBBankListStateRow::Kind::Empty,
                                                     notFound.string(), emptyResultViewModel_);
    supportLinkViewModel_ = AttributedTextViewModel::textLinkViewModelWithAttributedText(
        viewData_.getSupportAttributedText(),
        connections().guarded([this](const std::string& url) { performActionForUrl(url); }));
    localizeSearchBar();
    // After the new models are in place: the fresh row objects are compared with those on screen,
    // and the table is reloaded if the one now showing is no longer equal.
    updateItems();
}

void OBBankListViewController::localizeSearchBar() {
    if (!searchBar_) {
        return;
    }
    const auto custom = customTintColor();
    // The screen's own tint wins over the theme's, the same order as in rowTint, so that bar and
    // rows match.
    const auto tint = custom ? *custom : viewData_.tintColor();
    // Called at every keystroke: a field that shows these already is left alone, and the bar
    // is laid out again only when one changed.
    bool changed = false;
    for (const auto& part : searchBarParts(*searchBar_)) {
        const auto field = std::dynamic_pointer_cast<ui::TextField>(part);
        if (!field) {
            continue;
        }
        fnd::TextAttributes attributes;
        // The placeholder is the text colour at half strength, in the field's own font, so typed
        // text keeps its place and stands out from the hint.
        attributes.foregroundColor = tint.colorWithAlphaComponent(0.5).rgba();
        attributes.font = field->font();
        fnd::AttributedString placeholder(localizedText("SearchType"), attributes);
        // All three have to match. Comparing the whole placeholder catches a change of language,
        // font or colour alike.
        if (field->textColor() == tint && field->ownTintColor() == tint &&
            field->attributedPlaceholder() == placeholder) {
            continue;
        }
        field->setTextColor(tint);
        field->setTintColor(tint);
        field->setAttributedPlaceholder(std::move(placeholder));
        changed = true;
    }
    if (changed) {
        searchBar_->setNeedsLayout();
        searchBar_->layoutIfNeeded();
    }
}

// MARK: Loading the lists

void OBBankListViewController::loadBankListIfNeeded() {
    // The old error goes first, whether this is the first load or a retry: the next search state
    // is then drawn without its row unless this load fails too.
    errorViewModel_.reset();
    errorRow_.reset();
    const auto logic = router();
    // Nothing to load when there is no router or it holds these sources already; the search then
    // works on what is there.
    if (!logic || !logic->needsLoadBanksFor(bankSources())) {
        return;
    }
    // Raised before the work is queued. While it is up, a keystroke shows the loading row instead
    // of starting a search.
    loadBanksStarted_ = true;
    // What is cached already is searched meanwhile.
    if (searchBar_ && !searchBar_->text().empty()) {
        searchBanksWithName(searchBar_->text());
    }
    // The screen may be closed during the load, so it is held weakly; the router is held strongly,
    // so that it lives at least until the queued call is made.
    std::weak_ptr<OBBankListViewController> weak = me();
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated).async([weak, logic] {
        logic->loadBanksWithCompletion([weak](const auto&, const std::optional<fnd::Error>& error) {
            // The router answers on the main queue.
            const auto screen = weak.lock();
            if (!screen) {
                return;
            }
            // Lowered on success and on failure alike, or later keystrokes would show the loading
            // row for good.
            screen->loadBanksStarted_ = false;
            // A failure only adds the error row. The search below still runs, so banks that are
            // known can stand under the error.
            if (error) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    "loadBankListIfNeeded()", __LINE__, "BankListViewController: Can't load banks!");
                auto row = ErrorViewModel::errorViewModelWithTitle(localizedText("ErrorDialogTitle"),
                                                                   localizedText("ErrorDirectConnectHeader"));
                // The retry holds a raw pointer on purpose. The screen owns the row and the row
                // owns this option, so a strong pointer back to the screen would close a ring and
                // none of the three would ever be freed.
                row->addRecoveryOption(std::make_shared<BankListRecoveryOption>(
                    localizedText("TryAgainButtonTitle"),
                    screen->connections().guarded([raw = screen.get()] { raw->loadBankListIfNeeded(); })));
                screen->errorViewModel_ = row;
                screen->errorRow_ = std::make_shared<OBBankListStateRow>(
                    OBBankListStateRow::Kind::Error, row->message(), row);
            }
            // The rows follow one turn of the main queue later, and the screen is looked up again
            // because it may have gone in between.
            fnd::DispatchQueue::main().async([weak] {
                const auto again = weak.lock();
                if (!again) {
                    return;
                }
                // The text is read now, not when the load began: if "Ha" was typed then and "Harb"
                // is there now, "Harb" is searched.
                if (again->searchBar_ && !again->searchBar_->text().empty()) {
                    again->searchBanksWithName(again->searchBar_->text());
                } else {
                    again->showState(again->idleState());
                }
            });
        });
    });
}

// MARK: Searching

void OBBankListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    // The look is checked before any of the ways out below, so it holds for typed and for cleared
    // text alike.
    localizeSearchBar();
    // Text with no load under way is searched at once. Otherwise the state tells the rest: an
    // empty bar goes back to the idle state, text typed during a load shows the loading row, and
    // the end of the load searches for it.
    if (!text.empty() && !loadBanksStarted_) {
        searchBanksWithName(text);
        return;
    }
    // A search asked before is answered for nothing now.
    ++searchGeneration_;
    showState(text.empty() ? idleState() : kStateLoading);
}

// Only puts the keyboard away: the search has already followed the typing.
void OBBankListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
}

void OBBankListViewController::searchBanksWithName(const std::string& text) {
    if (!text.empty()) {
        // Stays set for the life of the screen; sendEndAnalytic uses it to tell a search without a
        // choice from a plain way back.
        searchPerformed_ = true;
    }
    const auto logic = router();
    if (!logic) {
        return;
    }
    // Each search takes the next number and its answer has to bring it back. Say "Ha" took 5 and
    // "Har" took 6: the answer with 5, arriving late, finds 6 here and is dropped, so older rows
    // never replace newer ones.
    const uint64_t generation = ++searchGeneration_;
    // Cached lists whose index is made answer at once: the keystroke's rows are rebuilt before
    // it returns, with no turn of the search queue and the main queue in between.
    if (auto found = logic->findBanksInPlace(text, bankSources())) {
        applySearchAnswer(generation, std::move(*found));
        return;
    }
    std::weak_ptr<OBBankListViewController> weak = me();
    logic->findBanksWithName(
        text, bankSources(),
        [weak, generation](OBFoundBanks banks, const std::optional<fnd::Error>&) {
            // The rows may be touched on the main queue only, whatever queue the answer comes on.
            // The lambda is mutable so that the banks can be moved on rather than copied.
            fnd::DispatchQueue::main().async([weak, generation, banks = std::move(banks)]() mutable {
                if (const auto screen = weak.lock()) {
                    screen->applySearchAnswer(generation, std::move(banks));
                }
            });
        });
}

// Takes the answers of both the direct and the queued search. The counter goes up before the
// check, so it counts late answers as well as those shown.
void OBBankListViewController::applySearchAnswer(uint64_t generation, OBFoundBanks banks) {
    ++searchAnswersReceived_;
    // An answer counts only while its search is the latest and there is still text in the bar;
    // with the bar emptied, the idle rows have to stay.
    if (searchGeneration_ != generation || !searchBar_ || searchBar_->text().empty()) {
        return;
    }
    // A bank list handed over whole may hold empty places: no row shows them.
    banks.removeEmpty();
    bankArray_ = std::move(banks);
    showState(kStateSearch);
}

// State and rows change together. Setting currentState_ alone would leave the old rows on screen
// until something else called updateItems.
void OBBankListViewController::showState(int64_t state) {
    currentState_ = state;
    updateItems();
}

// MARK: Rows

void OBBankListViewController::updateItems() {
    // The rows that are no bank come first, then the banks.
    std::vector<fnd::ObjectPtr> states;
    OBFoundBanks banks;
    switch (currentState_) {
        case kStatePreferred:
            if (const auto logic = router()) {
                // Preferred banks are asked for anew each time the idle rows are worked out, so a
                // changed profile or list is seen at the next call.
                banks = OBFoundBanks::holding(logic->preferredBanksForProfile(openProfile(), bankSources()));
                banks.removeEmpty();
            }
            break;
        case kStateLoading:
            if (loadingRow_) {
                states.push_back(loadingRow_);
            }
            break;
        case kStateSearch:
            // The error has a row in the search state only. After a failed load that found three
            // banks the table has 4 rows: 0 is the error, 1 to 3 are the banks. With no bank
            // found, the "nothing found" row takes their place below it.
            if (errorRow_) {
                states.push_back(errorRow_);
            }
            if (bankArray_.empty()) {
                if (emptyRow_) {
                    states.push_back(emptyRow_);
                }
            } else {
                banks = bankArray_;
            }
            break;
        // A state not named here leaves both lists empty, and so the table blank.
        default:
            break;
    }
    // Typing often leads to the same rows again. Stopping here spares the reload and leaves the
    // cells on screen untouched.
    if (sameRows(states, stateRows_) && sameBanks(banks, bankRows_)) {
        return;
    }
    stateRows_ = std::move(states);
    bankRows_ = std::move(banks);
    // Marks the joined list as out of date without building it; the table reads the two parts
    // directly, so the work is done only if items is called.
    itemsStale_ = true;
    reloadTable();
}

// Joins state rows and banks at the first call after a change and keeps the result. The reference
// shows the rows as they were then: call again after a change, and on the main queue, since this
// const method writes its cache.
const std::vector<fnd::ObjectPtr>& OBBankListViewController::items() const {
    if (itemsStale_) {
        items_.assign(stateRows_.begin(), stateRows_.end());
        items_.reserve(rowCount());
        for (size_t index = 0; index < bankRows_.size(); ++index) {
            items_.push_back(bankRows_.bank(index));
        }
        itemsStale_ = false;
    }
    return items_;
}

// State rows come first, so a bank's index is the row less their number. Null past the end.
fnd::ObjectPtr OBBankListViewController::itemAt(size_t row) const {
    if (row < stateRows_.size()) {
        return stateRows_[row];
    }
    row -= stateRows_.size();
    return row < bankRows_.size() ? fnd::ObjectPtr(bankRows_.bank(row)) : nullptr;
}

// With one state row and three banks, row 0 answers null, row 1 the first bank, row 3 the last,
// and row 4 null again. The plain pointer is borrowed from bankRows_ and must not be kept beyond
// the next updateItems.
banking::OBBank* OBBankListViewController::bankAt(size_t row) const {
    if (row < stateRows_.size()) {
        return nullptr;
    }
    row -= stateRows_.size();
    return row < bankRows_.size() ? bankRows_.get(row) : nullptr;
}

void OBBankListViewController::reloadTable() {
    if (tableView_) {
        // The kept tint is dropped with each reload, so that the next row asked for picks up a
        // changed theme.
        rowTint_.reset();
        tableView_->reloadData();
    }
}

cg::Color OBBankListViewController::rowTint() {
    // The theme's tint is looked up once a reload (and only when the screen has no tint of its
    // own), not once a row.
    if (!rowTint_) {
        const auto custom = customTintColor();
        rowTint_ = custom ? *custom : viewData_.tintColor();
    }
    return *rowTint_;
}

int64_t OBBankListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // The list has a single section; any other index has no rows.
    return section == 0 ? int64_t(rowCount()) : 0;
}

ui::TableViewCellPtr OBBankListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // A negative row becomes the row count, one past the last row. The lookups below then answer
    // nothing, and the request ends in the plain cell instead of an index out of range.
    const auto row = indexPath.row >= 0 ? size_t(indexPath.row) : rowCount();
    const auto tint = rowTint();
    if (const auto* bank = bankAt(row)) {
        auto cell = table.dequeueReusableCellWithIdentifier(
            OVReusableCell::cellReuseIdentifier<OBBankTableCell>());
        if (const auto bankCell = std::dynamic_pointer_cast<OBBankTableCell>(cell)) {
            // Most often the cell showed a bank of this list before: what stays the same is
            // left as it is.
            bankCell->setUseCustomSelection(true);
            // Checks the accessory view too, not just the type: a cell that has the type but lost
            // its view gets it again, before its colour is set on the next line.
            if (bankCell->accessoryType() != ui::TableViewCellAccessoryType::DisclosureIndicator ||
                !bankCell->accessoryView()) {
                bankCell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            }
            bankCell->setAccessoryViewColor(tint.colorWithAlphaComponent(0.3));
            bankCell->setTitle(bank->name(), bank->sourceName(), bank->image());
            if (const auto& logo = bankCell->customImageView()) {
                logo->setTintColor(tint);
            }
            // The identifier follows the bank, not the cell, so it has to be set again on each
            // reuse.
            bankCell->setAccessibilityIdentifier("banklist.bank." + bank->bankCode());
            UITableViewCellExtensions::addCenterBottomSeparator(*bankCell);
            return cell;
        }
    }
    // Null for a row beyond the state rows. The model and the cell are then null as well, each
    // cast below fails in turn, and the plain cell is reached.
    const auto state =
        row < stateRows_.size() ? std::dynamic_pointer_cast<OBBankListStateRow>(stateRows_[row]) : nullptr;
    const auto model = state ? state->viewModel() : nullptr;
    auto cell = model ? table.dequeueReusableCellWithIdentifier(model->reuseIdentifier()) : nullptr;
    if (const auto loading = std::dynamic_pointer_cast<LoadingIndicatorTableCellView>(cell)) {
        loading->setBackgroundColor(cg::Color::clear());
        if (const auto label = loading->activityIndicatorLabel()) {
            label->setFont(UIFontOrvane::emptyLabelFont());
            label->setTextColor(tint);
        }
        if (const auto indicator = loading->activityIndicatorView()) {
            indicator->setColor(tint);
        }
        loading->configureWith(std::dynamic_pointer_cast<LoadingIndicatorViewModel>(model));
        loading->setAccessibilityIdentifier("banklist.loading");
        return cell;
    }
    if (const auto error = std::dynamic_pointer_cast<ErrorTableCellView>(cell)) {
        error->setBackgroundColor(cg::Color::clear());
        error->configureWith(std::dynamic_pointer_cast<ErrorViewModel>(model));
        if (const auto container = error->contentContainer()) {
            container->setBackgroundColor(UIColorOrvane::placeholderColor().value_or(cg::Color::clear()));
        }
        if (const auto label = error->errorLabel()) {
            label->setFont(UIFontOrvane::detailCellFont());
            label->setTextColor(tint);
        }
        if (const auto image = error->errorImageView()) {
            image->setTintColor(UIColorOrvane::badgeBackgroundColor());
            auto& layer = *image->layer();
            // With no offset and a radius of 1 the shadow lies evenly around the icon as a thin
            // halo, in the tint at a quarter of its strength.
            layer.setShadowColor(tint.colorWithAlphaComponent(0.25));
            layer.setShadowOffset({0, 0});
            layer.setShadowOpacity(1);
            layer.setShadowRadius(1);
        }
        if (const auto buttons = error->buttonsContainer()) {
            buttons->setTintColor(tint);
            for (const auto& button : buttons->arrangedSubviews()) {
                button->setAccessibilityIdentifier("banklist.error.retry");
            }
        }
        error->setAccessibilityIdentifier("banklist.error");
        return cell;
    }
    if (const auto text = std::dynamic_pointer_cast<AttributedTextTableCellView>(cell)) {
        text->setBackgroundColor(cg::Color::clear());
        text->configureWith(std::dynamic_pointer_cast<AttributedTextViewModel>(model));
        if (const auto view = text->textView()) {
            view->setTintColor(tint);
        }
        // Empty and support rows share this cell class; the row's kind tells which one a test or a
        // screen reader is looking at.
        text->setAccessibilityIdentifier(state->kind() == OBBankListStateRow::Kind::Empty
                                             ? "banklist.notFound"
                                             : "banklist.support");
        return cell;
    }
    // The table kit's rows are not registered, or the row is of no known kind.
    cell = table.dequeueReusableCellWithIdentifier(kPlainCell);
    if (cell) {
        cell->setBackgroundColor(cg::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // Without a state row there is no text to show, and the cell stays as it was dequeued.
        if (const auto& label = cell->textLabel(); label && state) {
            label->setText(state->text());
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setTextColor(tint);
        }
    }
    return cell;
}

std::optional<double> OBBankListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // The order of the checks matters: a negative row turns into a huge number here and is ruled
    // out by its sign, and the subtraction is done only once the row is known to be no smaller
    // than the count, or it would wrap around. Bank rows have one fixed height, the others are
    // measured from their content.
    const auto row = size_t(indexPath.row);
    if (indexPath.row >= 0 && row >= stateRows_.size() && row - stateRows_.size() < bankRows_.size()) {
        return OBBankTableCell::kRowHeight;
    }
    return ui::TableView::kAutomaticDimension;
}

void OBBankListViewController::tableViewWillDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                        const ui::IndexPath&) {
    // Cells that want to know when they come and go implement DisplayCustomizing; others are
    // passed over.
    if (auto* customizing = dynamic_cast<DisplayCustomizing*>(&cell)) {
        customizing->willDisplay();
    }
}

void OBBankListViewController::tableViewDidEndDisplayingCell(ui::TableView&,
                                                             ui::TableViewCell& cell,
                                                             const ui::IndexPath&) {
    if (auto* customizing = dynamic_cast<DisplayCustomizing*>(&cell)) {
        customizing->didEndDisplaying();
    }
}

void OBBankListViewController::refreshTransparentCells() {
    if (tableView_) {
        // The table hears of a scroll after us: its rows are laid out at the new offset first,
        // so that the cells faded are those that show there, where they stand.
        tableView_->setNeedsLayout();
        tableView_->layoutIfNeeded();
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

void OBBankListViewController::scrollViewDidScroll(ui::ScrollView&) {
    refreshTransparentCells();
}

void OBBankListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // When the list glides on after the finger lifts, scrollViewDidEndDecelerating does the last
    // refresh instead.
    if (!willDecelerate) {
        refreshTransparentCells();
    }
}

void OBBankListViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    refreshTransparentCells();
}

// MARK: Choosing a bank

void OBBankListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& indexPath) {
    const auto row = indexPath.row >= 0 ? size_t(indexPath.row) : rowCount();
    // Takes shared ownership now: the rows may change while the deselection is animated, and the
    // bank tapped has to outlive that.
    const auto bank = bankAt(row) ? bankRows_.bank(row - stateRows_.size()) : nullptr;
    if (!bank) {
        // Error, loading and text rows are no choice: the highlight is taken back and nothing else
        // happens.
        table.deselectRowAtIndexPath(indexPath, false);
        return;
    }
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, indexPath, connections().guarded([this, bank] {
            if (selectedBank_) {
                // A bank is being opened already: the second tap closes the list.
                closeList();
                return;
            }
            if (searchBar_) {
                searchBar_->resignFirstResponder();
            }
            openBank(bank);
        }));
}

// On pad the whole stack is dismissed, elsewhere only this screen is popped. Out of a navigation
// stack there is nothing to close.
void OBBankListViewController::closeList() {
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    if (ui::Environment::current().isPad()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else {
        navigation->popViewControllerAnimated(true);
    }
}

void OBBankListViewController::openBank(const std::shared_ptr<banking::OBBank>& bank) {
    if (!bank) {
        return;
    }
    // Set before the check starts: until it is cleared by a failure or by the segue, another tap
    // counts as the second one and closes the list.
    selectedBank_ = bank;
    OVLogServiceFacade::obLogInfoWithMethodName(
        "openBank(_:)", __LINE__,
        "BankListViewController: Did select bank with code: " + bank->bankCode());
    // Never taken back, even if the check fails later: sendEndAnalytic then reports no second
    // result for the search.
    bankWasSelected_ = true;
    if (const auto analytics = analyticsConnectBankingDataSource()) {
        analytics->searchBankCompleteWithResult(kSearchResultContinueWithBank);
    }
    const auto& checker = obAvailabilityChecker();
    if (!checker) {
        // No connect flow to check with: nothing can follow.
        OVLogServiceFacade::obLogErrorWithMethodName(
            "openBank(_:)", __LINE__, "BankListViewController: No requirement check to open the bank");
        // Cleared so that the next tap is a first tap again and does not close the list.
        selectedBank_.reset();
        return;
    }
    // The checker is shared by all taps, so bank, balance and the rest are written afresh before
    // the check begins; otherwise it would run with those of the tap before.
    checker->setBank(bank);
    checker->setBalance(balance_);
    checker->setNeedsRenewConnectionOnError(true);
    checker->setAnalyticsConnectBankingDataSource(analytics_);
    checker->setActivityManager(&ActivityManager::sharedInstance());
    if (!checker->presentingController()) {
        checker->setPresentingController(navigationController());
    }
    checker->checkAllRequirementsWithCompletionBlock(connections().guarded(
        [this](bool result, bool reselect, const std::optional<fnd::Error>& error,
               const std::optional<std::string>& code) { didCheckBank(result, reselect, error, code); }));
}

void OBBankListViewController::didCheckBank(bool result, bool needsReselectAccounts,
                                            const std::optional<fnd::Error>& error,
                                            const std::optional<std::string>& selectedBankCode) {
    // A check may end without success and without an error; the list then simply stays, ready for
    // another tap.
    if (!result) {
        selectedBank_.reset();
        if (error) {
            showErrorAlert(*error);
        }
        return;
    }
    // The check can come back with another bank than the one tapped. If the router knows that
    // code, its bank goes on from here; if not, the tapped one is kept.
    if (selectedBankCode && selectedBank_ && *selectedBankCode != selectedBank_->bankCode()) {
        if (const auto logic = router()) {
            if (const auto found = logic->searchBankWithBankCode(*selectedBankCode)) {
                selectedBank_ = found;
            }
        }
    }
    // Renewing comes before binding: with a balance set and accounts to choose again, the mode is
    // the renewing one. With neither, the mode given to this screen is passed on as it is.
    if (needsReselectAccounts) {
        mode_ = OBAccountListViewController::kModeRenewAccounts;
    } else if (balance_) {
        mode_ = OBAccountListViewController::kModeBindAccount;
    }
    continueWithBank(selectedBank_);
}

void OBBankListViewController::continueWithBank(const std::shared_ptr<banking::OBBank>&) {
    // The bank travels in selectedBank_, which prepareForSegue reads when the queued block runs;
    // it has to stay set until then.
    std::weak_ptr<OBBankListViewController> weak = me();
    fnd::DispatchQueue::main().async([weak] {
        const auto screen = weak.lock();
        if (!screen) {
            return;
        }
        ActivityManager::sharedInstance().hideWaitView();
        screen->performSegueClearingSelection(kAccountListSegue);
    });
}

void OBBankListViewController::performSegueClearingSelection(const std::string& identifier) {
    // The order is the point here: performing the segue runs prepareForSegue, which hands
    // selectedBank_ to the account list. Cleared before it, the account list would get no bank;
    // not cleared after it, the first tap on coming back would close the list.
    performSegueWithIdentifier(identifier, self<ui::Object>());
    selectedBank_.reset();
}

void OBBankListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                               const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    // Other segues get what the base gives them and nothing more.
    if (segue.identifier() != kAccountListSegue) {
        return;
    }
    const auto accounts =
        std::dynamic_pointer_cast<OBAccountListViewController>(segue.destinationViewController());
    if (!accounts) {
        return;
    }
    // All that the account list needs is set here, before it is shown. As its delegate this screen
    // hears through needUpdateBankConnection and needReconnectBank when a connection has to be
    // made again.
    accounts->setBank(selectedBank_);
    accounts->setBalance(balance_);
    accounts->setMode(mode_);
    accounts->setObConfigurationManager(obConfigurationManager_);
    accounts->setAnalyticsConnectBankingDataSource(analytics_);
    accounts->setDelegate(me());
}

void OBBankListViewController::showErrorAlert(const fnd::Error& error) {
    // The alert has no title, only the error's own text, and its one button does nothing but close
    // it.
    auto alert = std::make_shared<OVAlertModel>(std::string(), error.localizedDescription(),
                                                OVAlertModel::Alert);
    alert->addAction(std::make_shared<OVAlertAction>(localizedText("OkButtonTitle"),
                                                     OVAlertAction::Default,
                                                     [](const OVAlertAction&) {}));
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

// MARK: Leaving

void OBBankListViewController::sendEndAnalytic() {
    // A chosen bank was reported in openBank already, so only the data source is removed.
    // Otherwise the result depends on searchPerformed_: someone who typed and left did not find
    // the bank, someone who typed nothing just went back.
    if (bankWasSelected_) {
        AnalyticsManager::sharedManager()->removeDataSourceWithType(5);
        return;
    }
    const auto analytics = analyticsConnectBankingDataSource();
    if (!analytics) {
        return;
    }
    analytics->setNeedsDeallocate(true);
    analytics->searchBankCompleteWithResult(searchPerformed_ ? kSearchResultBankNotFound
                                                             : kSearchResultBack);
}

// The way back for a pushed screen: the result is sent first, then this screen alone is popped.
void OBBankListViewController::cancelButtonClick() {
    sendEndAnalytic();
    if (const auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// The way out for the first screen of a stack, where there is nothing to pop to: the same result
// is sent, then the stack is dismissed.
void OBBankListViewController::closeButtonClick() {
    sendEndAnalytic();
    dismiss();
}

void OBBankListViewController::performActionForUrl(const std::string& url) {
    // The support link is the one address acted on; any other is ignored.
    if (url == viewData_.supportLink()) {
        showFeedbackSupport();
    }
}

// MARK: Keyboard

void OBBankListViewController::keyboardDidShow(const fnd::Notification& notification) {
    if (!tableView_) {
        return;
    }
    const auto frame = ui::keyboardFrameFromValue(notification.userInfo[ui::kKeyboardFrameEndUserInfoKey]);
    // An empty footer as tall as the keyboard lets the last banks scroll clear of it: a keyboard
    // 300 high adds 300 below the last row. Without a frame in the notification the footer has no
    // height. Each notification replaces the footer, so a keyboard that changes size is followed.
    const double height = frame ? frame->size.height : 0;
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, tableView_->bounds().size.width, height));
    footer->setBackgroundColor(cg::Color::clear());
    tableView_->setTableFooterView(footer);
}

void OBBankListViewController::keyboardDidHide() {
    if (tableView_) {
        tableView_->setTableFooterView(nullptr);
    }
}

// MARK: OBConnectionDelegate

void OBBankListViewController::successCreateConnectionWithConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>&) {
    ActivityManager::sharedInstance().hideWaitView();
    // Goes straight to the accounts with the bank still in selectedBank_, with no further check.
    performSegueClearingSelection(kAccountListSegue);
}

// Ends both kinds of waiting before the alert comes up, and clears the bank so that the list can
// be tapped again.
void OBBankListViewController::failedCreateConnectionWithError(const fnd::Error& error) {
    ActivityManager::sharedInstance().hideWaitView();
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    selectedBank_.reset();
    showErrorAlert(error);
}

void OBBankListViewController::openUrlWithUrl(const std::string& url) {
    ActivityManager::sharedInstance().hideWaitView();
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    // Set only for the length of the segue: whoever needs the address has to read it while the
    // segue is being prepared, since it is emptied on return. The bank is cleared by the same
    // call.
    redirectUrl_ = url;
    performSegueClearingSelection(kLoginSegue);
    redirectUrl_.clear();
}

// MARK: OBAccountListViewControllerDelegate

void OBBankListViewController::needUpdateBankConnection(const std::shared_ptr<banking::OBBank>& bank) {
    std::shared_ptr<OBConnectionDelegate> coordinator;
    {
        // The lock covers reading and calling the source, but not the reconnect below. The source
        // runs with the mutex held, and a std::mutex cannot be locked twice by one thread, so a
        // source must not set a new source from within.
        std::lock_guard lock(coordinatorSourceMutex());
        if (coordinatorSource()) {
            coordinator = coordinatorSource()();
        }
    }
    const auto logic = router();
    // Reconnecting takes a router, a bank and a coordinator; if one is missing the request is
    // dropped.
    if (logic && bank && coordinator) {
        logic->reconnectBankWithBank(bank, coordinator);
    }
}

void OBBankListViewController::needReconnectBank(const std::shared_ptr<banking::OBBank>& bank) {
    // Takes the same road as a tap on the bank, requirement check included; a null bank is turned
    // away there.
    openBank(bank);
}

}  // namespace orv
