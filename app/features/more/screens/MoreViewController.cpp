/*
 * Runs the More menu: it decides which rows stand in which section, keeps one lasting cell per
 * row, and refreshes those cells from settings, profile, badge, account and backup state. rowsFor
 * yields cellArray_, which the table's data source reads together with cells_. initialViewLoad
 * runs at each profile opening but registers its observers once, while applyTheme ends in relabel,
 * which sets titles and tints anew. The badge check and the backup lookup run off the main thread
 * and come back through weak references. The footer's height and its buttons' frames are computed
 * by hand.
 */
#include "app/features/more/screens/MoreViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/backup/Backuper.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/UserAccount.h"
#include "app/features/more/screens/HelpGuideCoordinator.h"
#include "app/features/more/screens/MoreFooterView.h"
#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/core/services/AppInfo.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

namespace orv {
namespace {

std::string moreText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// A theme may have no tint of its own; the standard button colour then stands in, so callers need
// not test for a missing one.
cg::Color moreTint() {
    return UIColorOrvane::tintColor().value_or(UIColorOrvane::standartButtonTintColor());
}

bool moreOnPad() {
    return ui::Environment::current().isPad();
}

// "%@" replaced once by `argument`.
std::string formatted(std::string format, const std::string& argument) {
    // Text without the marker comes back unchanged. A second marker survives and needs a second
    // call, as in rateDetailText.
    if (auto at = format.find("%@"); at != std::string::npos) {
        format.replace(at, 2, argument);
    }
    return format;
}

struct RowInfo {
    MoreViewController::Row row;
    const char* identifier;
};

// Drives createCells, which makes one cell for each entry, and identifierOf. A row missing here
// would have no cell, and the table would show a blank one in its place, so a new Row needs an
// entry. The order here does not set the order on screen; rowsFor does that.
constexpr RowInfo kRowInfo[] = {
    {MoreViewController::Row::Account, "account"},
    {MoreViewController::Row::Profile, "profile"},
    {MoreViewController::Row::Sync, "sync"},
    {MoreViewController::Row::Backup, "backup"},
    {MoreViewController::Row::Transfer, "transfer"},
    {MoreViewController::Row::Language, "language"},
    {MoreViewController::Row::Currency, "currency"},
    {MoreViewController::Row::Theme, "theme"},
    {MoreViewController::Row::Settings, "settings"},
    {MoreViewController::Row::LocalHelp, "localHelp"},
    {MoreViewController::Row::HelpGuide, "helpGuide"},
    {MoreViewController::Row::Support, "support"},
    {MoreViewController::Row::Desktop, "desktop"},
    {MoreViewController::Row::Rate, "rate"},
    {MoreViewController::Row::TellFriend, "tellFriend"},
    {MoreViewController::Row::Facebook, "facebook"},
    {MoreViewController::Row::Twitter, "twitter"},
    {MoreViewController::Row::Instagram, "instagram"},
    {MoreViewController::Row::About, "about"},
};

constexpr const char* kSectionHeaderIdentifier = "SectionHeader";
constexpr const char* kBoundsKey = "bounds";

// The menu's table, whose bounds can be observed under "bounds": every change of its size or
// origin (scrolling included) is announced after it happened.
class MoreTableView : public ui::TableView, public fnd::KeyValueObservable {
public:
    using ui::TableView::TableView;
    // Bounds, not frames, are compared before and after, so a move that leaves the bounds as they
    // were announces nothing.
    void setFrame(const fnd::Rect& frame) override {
        const fnd::Rect old = bounds();
        ui::TableView::setFrame(frame);
        announce(old);
    }
    void setBounds(const fnd::Rect& bounds) override {
        const fnd::Rect old = this->bounds();
        ui::TableView::setBounds(bounds);
        announce(old);
    }

private:
    // The old and new values are passed empty, so an observer has to read the table itself, as the
    // one in observeTableBounds does. It is called from within the setter, after the base class
    // has stored the change.
    void announce(const fnd::Rect& old) {
        if (bounds() != old && hasObservers(kBoundsKey)) {
            didChangeValueForKey(kBoundsKey, fnd::PropertyValue(), fnd::PropertyValue());
        }
    }
};
// The 21 and the 10 are the figures updateButtons uses for the height of the rights notice and the
// gap under the links, so they have to change together.
constexpr double kFooterButtonsBlock = 7 + 21 + 10;
constexpr double kSmallPhoneFooter = 66;

}  // namespace

// ---- Pure rules.

MoreViewController::Sections MoreViewController::rowsFor(const std::string& region,
                                                         bool olderEditionInstalled) {
    // The position of a section is its meaning: headerTitleOf chooses the headings by index.
    // Optional rows therefore join an existing section and no section is inserted or dropped. With
    // an empty region and no older edition this gives 1 + 3 + 4 + 3 + 7 = 18 rows.
    Sections sections;
    sections.push_back({Row::Account});
    std::vector<Row> data{Row::Profile, Row::Sync, Row::Backup};
    if (olderEditionInstalled) {
        data.push_back(Row::Transfer);
    }
    sections.push_back(std::move(data));
    sections.push_back({Row::Language, Row::Currency, Row::Theme, Row::Settings});
    sections.push_back({Row::LocalHelp, Row::HelpGuide, Row::Support});
    // The region is compared in upper case, so "ru" and "RU" are the same. That list leaves out
    // the three social rows and has 4 entries instead of 7; any other region, an empty one
    // included, takes the longer list.
    if (fnd::UnicodeString::uppercase(region) == "RU") {
        sections.push_back({Row::Desktop, Row::Rate, Row::TellFriend, Row::About});
    } else {
        sections.push_back({Row::Desktop, Row::Rate, Row::TellFriend, Row::Facebook, Row::Twitter,
                            Row::Instagram, Row::About});
    }
    return sections;
}

// Gives for example "more.about" for Row::About, and an empty string for a row without an entry in
// kRowInfo.
std::string MoreViewController::identifierOf(Row row) {
    for (const auto& info : kRowInfo) {
        if (info.row == row) {
            return std::string("more.") + info.identifier;
        }
    }
    return {};
}

// The indexes must match the order in which rowsFor pushes its sections. Section 0, the account
// row, has no title, which goes with its header height of zero in
// tableViewHeightForHeaderInSection.
std::optional<std::string> MoreViewController::headerTitleOf(int64_t section) {
    switch (section) {
    case 1:
        return fnd::UnicodeString::uppercase(moreText("DataAndSyncTitle"));
    case 2:
        return fnd::UnicodeString::uppercase(moreText("SettingsButtonTitle"));
    case 3:
        return fnd::UnicodeString::uppercase(moreText("HelpMenuItem"));
    case 4:
        // The product's name, never translated.
        return fnd::UnicodeString::uppercase("Orvane");
    default:
        return std::nullopt;
    }
}

// Starts from the space that the view's height leaves under the estimated rows and sections. The
// links' height and the button block are added on top of that space, not taken out of it.
double MoreViewController::footerHeightFor(int64_t rows, int64_t sections, double viewHeight,
                                           bool pad, double termsHeight) {
    // The sections' allowance is a single-precision product, as the layout always computed it.
    const float sectionAllowance = static_cast<float>(sections) * static_cast<float>(kSectionAllowance);
    const double content = static_cast<double>(rows) * UITableViewOVReusableCell::defaultRowHeight() +
                           static_cast<double>(sectionAllowance);
    double space = viewHeight - content;
    // The reduction comes before the threshold test below, so it counts towards a tablet falling
    // under 50.
    if (pad) {
        space -= kPadSpaceReduction;
    }
    // Space of 49, or a negative one when the rows overflow the view, gives way to
    // kSmallSpaceFooter, while 50 is used as it is. With 50 points of space and links 32 high the
    // footer is 50 + 32 + 38 = 120.
    const double s = space < 50 ? kSmallSpaceFooter : space;
    return s + termsHeight + kFooterButtonsBlock;
}

double MoreViewController::buttonMarginFor(bool pad, double viewWidth, double termsWidth,
                                           double privacyWidth) {
    if (!pad) {
        return kButtonMargin;
    }
    // Centres the pair of links with 40 points to spare: a view 768 wide with links of 100 and 120
    // gives (768 - 100 - 120 - 40) / 2 = 254 on each side. In a narrow view the result can drop
    // below zero; fittedButtonMargins raises a margin that is too small.
    return (viewWidth - termsWidth - privacyWidth - 40) * 0.5;
}

std::pair<double, double> MoreViewController::fittedButtonMargins(double margin, double termsWidth,
                                                                  double termsFit,
                                                                  double privacyWidth,
                                                                  double privacyFit) {
    // Both links end with the same margin whichever branch runs, and the two shortfalls add up.
    // With a margin of 60, terms 12 points short and privacy 5 points short, terms becomes 48,
    // privacy follows to 48 and drops to 43, and terms follows to 43. The minimum is applied last,
    // so a long text cannot push a link past it.
    double terms = margin;
    double privacy = margin;
    if (termsFit > termsWidth) {
        terms -= termsFit - termsWidth;
        privacy = terms;
    }
    if (privacyFit > privacyWidth) {
        privacy -= privacyFit - privacyWidth;
        terms = privacy;
    }
    if (terms <= kMinimumButtonMargin) {
        terms = privacy = kMinimumButtonMargin;
    }
    return {terms, privacy};
}

std::string MoreViewController::rateDetailText() {
    // The text may hold up to two markers, and both are removed: the first call takes one and the
    // test below takes the other. "A%@B%@" becomes "AB".
    std::string detail = formatted(moreText("RateDetail"), "");
    if (detail.find("%@") != std::string::npos) {
        detail = formatted(detail, "");
    }
    return detail;
}

std::string MoreViewController::backupDateText(fnd::Date date, fnd::Date now) {
    // The calendar year decides, not the age: a backup of 31 December seen on 1 January already
    // takes the medium date, though it is one day old. Without a formatter the text is empty.
    const bool thisYear = OVDateBounds::startOfYear(date) == OVDateBounds::startOfYear(now);
    const auto formatter = thisYear ? OVDateFormatters::systemDateFormatterWithFormat("LLL d")
                                    : OVDateFormatters::dateFormatterMediumDate();
    return formatter ? formatter->stringFromDate(date) : std::string();
}

// ---- Creation.

MoreViewController::MoreViewController() = default;

// The table and the two logic objects can outlive this screen, so the observer and the targets are
// taken off them here. The logic objects are held weakly, and one that is already gone is skipped.
MoreViewController::~MoreViewController() {
    if (auto table = std::dynamic_pointer_cast<MoreTableView>(tableView_); table && boundsObservation_) {
        table->removeObserver(boundsObservation_);
    }
    if (auto logic = std::dynamic_pointer_cast<BaseLogic>(currencyLogic_.lock())) {
        logic->removeTarget(currencyTarget_);
    }
    if (auto logic = std::dynamic_pointer_cast<BaseLogic>(accountLogic_.lock())) {
        logic->removeTarget(accountTarget_);
    }
    // The queue exists only once loadContent has run. A lookup that is already under way is left
    // to finish; its step on the main queue then finds weakSelf expired and does nothing.
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

std::shared_ptr<MoreFooterView> MoreViewController::footterView() const {
    return footterView_;
}

std::shared_ptr<BadgeManager> MoreViewController::badgeManager() const {
    // A manager set on this screen goes before the shared one. The refresh steps still test the
    // result for null and then leave the badges as they are.
    return badgeManager_ ? badgeManager_ : BadgeManager::sharedManager();
}

std::shared_ptr<BaseTableCell> MoreViewController::cellFor(Row row) const {
    // Returns null before createCells has run. The refresh steps rely on this: they skip a row
    // without a cell, so they may be called at any time before that.
    const auto found = cells_.find(row);
    return found == cells_.end() ? nullptr : found->second;
}

std::optional<ui::IndexPath> MoreViewController::indexPathOf(Row row) const {
    // Searches the rows now listed, not the cells made. Row::About is section 4, row 6 in the
    // longer list and row 3 in the shorter one; Row::Transfer has a cell but no path while it is
    // not listed.
    for (size_t section = 0; section < cellArray_.size(); ++section) {
        const auto& rows = cellArray_[section];
        for (size_t index = 0; index < rows.size(); ++index) {
            if (rows[index] == row) {
                return ui::IndexPath{static_cast<int64_t>(section), static_cast<int64_t>(index)};
            }
        }
    }
    return std::nullopt;
}

std::shared_ptr<UserAccount> MoreViewController::openProfile() const {
    // Null stands for three cases alike: no account provider, no last account, or an account of
    // another type.
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

void MoreViewController::loadContent() {
    // Makes the views that later steps use without a null test, such as macVersionButton_ in
    // updateThemeCell. That is why code that can run before the view exists asks isViewLoaded
    // first.
    auto root = view();
    loadDataQueue_ = fnd::OperationQueue::make("MoreViewController.load");
    // One lookup at a time: a new backup lookup waits until the running one has ended.
    loadDataQueue_->setMaxConcurrentOperationCount(1);
    // It has to be a MoreTableView. observeTableBounds and the destructor cast to that type, and
    // with a plain table the cast would give null and the bounds would quietly go unobserved.
    tableView_ = ui::create<MoreTableView>(root->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setAccessibilityIdentifier("more.table");
    tableView_->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceLeftToRight);
    tableView_->registerHeaderFooterLayout(BalanceSectionHeader::kClassName,
                                           kSectionHeaderIdentifier);
    auto self = this->self<MoreViewController>();
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    root->addSubview(tableView_);

    // The footer block is a clear header-footer view; its one button, beside the logo, shares
    // the desktop edition.
    footterView_ = MoreFooterView::loadFromNib();
    // The 200 points are a starting height. updateFootterHeight replaces it with the computed one,
    // and initialViewLoad sets a lower one on a very short phone.
    footterView_->setFrame(fnd::Rect(0, 0, root->bounds().size.width, 200));
    copyrightLabel_ = ui::create<ui::Label>();
    copyrightLabel_->setTextAlignment(fnd::TextAlignment::Center);
    copyrightLabel_->setAdjustsFontSizeToFitWidth(true);
    copyrightLabel_->setMinimumScaleFactor(0.5);
    termsButton_ = ui::create<ui::Button>();
    termsButton_->setAccessibilityIdentifier("more.terms");
    privacyButton_ = ui::create<ui::Button>();
    privacyButton_->setAccessibilityIdentifier("more.privacy");
    appLogoImageView_ = ui::create<ui::ImageView>(fnd::Rect(0, 0, 40, 40));
    appLogoImageView_->setImage(cg::Image::imageNamed("appLogo"));
    appLogoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Two buttons lead to macButtonClick. Both start hidden, and viewWillAppear then shows
    // macButton_ and keeps this one hidden.
    macVersionButton_ = ui::create<ui::Button>();
    macVersionButton_->setHidden(true);
    macButton_ = footterView_->moreButton();
    macButton_->setHidden(true);
    auto content = footterView_->contentView();
    // macButton_ is not in this list because MoreFooterView::awakeFromNib has already put it into
    // the content view.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             copyrightLabel_, termsButton_, privacyButton_, appLogoImageView_, macVersionButton_}) {
        content->addSubview(view);
    }
    connections().onAction(*termsButton_, ui::ControlEvent::TouchUpInside,
                           [this] { termsButtonClick(); });
    connections().onAction(*privacyButton_, ui::ControlEvent::TouchUpInside,
                           [this] { privacyButtonClick(); });
    connections().onAction(*macVersionButton_, ui::ControlEvent::TouchUpInside,
                           [this] { macButtonClick(); });
    connections().onAction(*macButton_, ui::ControlEvent::TouchUpInside,
                           [this] { macButtonClick(); });
    tableView_->setTableFooterView(footterView_);

    helpItem_ = ui::BarButtonItem::itemWithImage(cg::Image::imageNamed("ofxHelp"),
                                                 ui::BarButtonItemStyle::Plain);
    helpItem_->setAccessibilityIdentifier("more.help");
    helpItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { helpButtonClick(); }));
    navigationItem()->setRightBarButtonItem(helpItem_);
}

void MoreViewController::awakeFromNib() {
    BaseScreen::awakeFromNib();
    // Tells viewDidLoad that the badge observer below is in place. Without the flag both would
    // register one, and each badge notice would be handled twice.
    awoken_ = true;
    // The tab's item stands in the bar from the first start on, whether or not the menu was
    // ever opened.
    UIViewControllerOrvane::setTabbarLocalizeHandler(
        *this, connections().guarded([this] { updateTabbarImages(); }));
    connections().observe(BadgeManager::kBadgeManagerDidChangedNotification,
                          [this](const fnd::Notification&) {
                              updateTabbarThemeBadge();
                              // The tab's badge needs no view, but updateThemeCell uses
                              // macVersionButton_, which loadContent makes. A menu that was not
                              // opened yet therefore stops at the tab's badge.
                              if (isViewLoaded()) {
                                  updateThemeCell();
                              }
                          });
}

void MoreViewController::didMoveToParentViewController(ui::ViewController* parent) {
    BaseScreen::didMoveToParentViewController(parent);
    // Inside a navigation controller the tab shows that controller's item instead of this screen's
    // own. The picture, title and badge are therefore set again as soon as the screen has such a
    // parent.
    if (navigationController()) {
        updateTabbarThemeBadge();
    }
}

void MoreViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    needSendUserAction_ = true;
    UIViewControllerOrvane::addThemeTarget(*this);
    if (auto delegate = std::dynamic_pointer_cast<AppDelegate>(CommonAppDelegate::shared())) {
        delegate->setMoreViewController(self<ui::ViewController>());
    }
    auto& c = connections();
    // Posted when a profile has been opened. This can happen more than once in the life of the
    // screen, and initialViewLoad is written to be repeated.
    c.observe(DatabaseProvider::kDidLoadDataProviderNotification, [this](const fnd::Notification&) {
        initialViewLoad();
        updateTabbarImages();
    });
    if (!awoken_) {
        // Made without its interface file: the badge store is followed from here.
        c.observe(BadgeManager::kBadgeManagerDidChangedNotification,
                  [this](const fnd::Notification&) {
                      updateTabbarThemeBadge();
                      updateThemeCell();
                  });
    }
    for (const char* name :
         {notifications::kOVCAuthChangedNotification, notifications::kOVCUserChangedNotification,
          notifications::kOVCAPIClientDeprecatedApiNotification,
          notifications::kOVCAuthNeedsReloginNotification}) {
        c.observe(name, [this](const fnd::Notification&) { authenticationChanged(); });
    }
    c.observe(notifications::kOVCloudSyncManagerServiceTypeChangedNotification,
              [this](const fnd::Notification&) { syncServiceChanged(); });
    updateTabbarImages();
    updateTabbarThemeBadge();
    // With an open profile the full load runs at once. Otherwise the menu gets just its cells and
    // row list, so that it can be shown, and the remaining observers wait for the notice that a
    // profile was loaded.
    if (AccountDataProvider::sharedProvider() && openProfile()) {
        initialViewLoad();
    } else {
        createCells();
        updateTableCells();
    }
}

void MoreViewController::createCells() {
    // viewDidLoad, initialViewLoad and relabel may each come first, so the work is done once and
    // later calls return here. The cells last as long as the screen, and the update steps write
    // into them directly.
    if (!cells_.empty()) {
        return;
    }
    for (const auto& info : kRowInfo) {
        std::shared_ptr<BaseTableCell> cell;
        // These two rows need a detail label and side pictures. The update steps cast each cell to
        // the class chosen here, so a row moved to the other class would still show, but the steps
        // that cast to the old class would skip it without a word.
        if (info.row == Row::Account || info.row == Row::Rate) {
            auto image = ui::Layouts::firstOfClass<ImageTitleDetailCell>(ImageTitleDetailCell::kClassName);
            if (!image) {
                image = ui::create<ImageTitleDetailCell>();
            }
            image->hideLeftImage(true);
            cell = image;
        } else {
            auto title = ui::Layouts::firstOfClass<TitleTextCell>(TitleTextCell::kClassName);
            // Without a cell from the layout a bare one is made, so that each listed row still has
            // a cell to show.
            if (!title) {
                title = ui::create<TitleTextCell>();
            }
            cell = title;
        }
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setUseCustomSelection(true);
        UITableViewCellExtensions::addCenterBottomSeparator(*cell);
        cell->setAccessibilityIdentifier(identifierOf(info.row));
        cells_[info.row] = cell;
    }
    // The support row's info button leads to the user's contact details for support.
    cells_[Row::Support]->setInfoClick(connections().guarded([this] { openFeedbackSettings(); }));
    updateSupportCell();
}

void MoreViewController::updateSupportCell() {
    // Called at each appearance of the menu as well as when the cells are made, so contact details
    // saved on another screen change the accessory once the menu is back.
    auto cell = cellFor(Row::Support);
    if (!cell) {
        return;
    }
    if (FeedbackSupportManager::sharedInstance()->areUserFieldsConfigured()) {
        cell->setShowInfoAccessory(true);
    } else {
        cell->setShowInfoAccessory(false);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
}

void MoreViewController::observeTableBounds() {
    auto table = std::dynamic_pointer_cast<MoreTableView>(tableView_);
    // One observation is enough for the life of the table; a second call leaves the first in
    // place. It ends in the destructor.
    if (!table || boundsObservation_) {
        return;
    }
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    // The callback holds the screen weakly, so the table's observer list does not keep it alive.
    // It runs inside the table's setFrame or setBounds, which is why the rows fade at once,
    // without waiting for a layout pass.
    boundsObservation_ = table->addObserver(
        kBoundsKey, 0, nullptr, [weakSelf](const std::string&, const fnd::KeyValueChange&, void*) {
            if (auto strong = weakSelf.lock(); strong && strong->tableView_) {
                UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*strong->tableView_);
            }
        });
}

// Has two parts: the binding to the open profile and the refresh at the end run at each opening,
// while the block under registered_ runs once. It needs the table and the footer from loadContent,
// so it is called from viewDidLoad or later.
void MoreViewController::initialViewLoad() {
    ++initialLoads_;
    updateTabbarThemeBadge();
    // Every opening of a profile re-binds its currency logic; what is registered once (the
    // observers, the cells, the coordinators) stays, so a notice runs once whatever the number
    // of openings.
    if (auto old = std::dynamic_pointer_cast<BaseLogic>(currencyLogic_.lock())) {
        // Without this the currency logic of the profile opened before, if still alive, would go
        // on calling updateCurrency on this screen.
        old->removeTarget(currencyTarget_);
    }
    // Cleared first, so that when no profile provider is open the screen does not keep pointing at
    // the former profile's logic.
    currencyLogic_.reset();
    if (auto provider = ModelEnvironment::shared() ? ModelEnvironment::shared()->openProfileProvider()
                                                   : nullptr) {
        if (auto logic = provider->getLogic<CurrencyLogic>()) {
            // One target object serves all openings. The next opening and the destructor can thus
            // take off the registration with the same handle.
            if (!currencyTarget_) {
                currencyTarget_ = std::make_shared<fnd::Object>();
            }
            logic->addTarget(currencyTarget_, connections().guarded([this] { updateCurrency(); }));
            currencyLogic_ = logic;
        }
    }
    if (!registered_) {
        registered_ = true;
        if (auto accounts = AccountDataProvider::sharedProvider()) {
            if (auto logic = std::dynamic_pointer_cast<BaseLogic>(accounts->accountLogic())) {
                accountTarget_ = std::make_shared<fnd::Object>();
                logic->addTarget(accountTarget_,
                                 connections().guarded([this] { updateAccountInfo(); }));
                accountLogic_ = logic;
            }
        }
        auto& c = connections();
        c.observe(AccountDataProvider::kLastUserAccountLoadedNotification,
                  [this](const fnd::Notification&) {
                      updateCurrency();
                      updateAccountInfo();
                  });
        c.observe(Backuper::kBackupListChangedNotification,
                  [this](const fnd::Notification&) { updateLastBackupDate(); });
        c.observe(notifications::kRestoreBackupNotification,
                  [this](const fnd::Notification&) { updateAccountInfo(); });
        c.observe(HelpViewModel::kChangeUseriCloudNotification,
                  [this](const fnd::Notification&) { tableView_->reloadData(); });
        // A phone whose view is 480 high gets the 66-point footer, while one of 500 or more keeps
        // the height it had.
        if (!moreOnPad() && view()->bounds().size.height < 500) {
            auto frame = footterView_->frame();
            frame.size.height = kSmallPhoneFooter;
            footterView_->setFrame(frame);
        }
        tableView_->setScrollEnabled(true);
        // Has to come before the updates at the end of this method, which pass over a row that has
        // no cell.
        createCells();
        helpGuideCoordinator_ = std::make_shared<HelpGuideCoordinator>();
        if (moreOnPad()) {
            // On a tablet the rows' fading follows every change of the table's bounds
            // (rotation, split view, scrolling).
            observeTableBounds();
        }
    }
    updateCurrency();
    updateAccountInfo();
    updateLastBackupDate();
    // The row list is settled before reloadData, because the data source answers from cellArray_.
    updateTableCells();
    tableView_->reloadData();
}

// Texts depend on the language and tints on the theme, so both are written again here, whichever
// of them changed. The titles are set for unlisted rows too, so a row that joins the list later is
// already labelled.
void MoreViewController::relabel() {
    navigationItem()->setTitle(moreText("MoreControllerTitle"));
    createCells();
    auto setTitle = [this](Row row, const std::string& title) {
        if (auto cell = cellFor(row); cell && cell->titleLabel()) {
            cell->titleLabel()->setText(title);
        }
    };
    // Serves the rows made as TitleTextCell. For the account and rate rows the cast gives null,
    // and their details are set separately.
    auto setDetail = [this](Row row, const std::string& detail) {
        if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(row))) {
            cell->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
            cell->setDetailText(detail);
        }
    };
    setTitle(Row::Profile, moreText("AccountTitle"));
    setTitle(Row::Sync, moreText("SyncControllerTitle"));
    setDetail(Row::Sync, MoreHooks::syncServiceName());
    setTitle(Row::Backup, moreText("BackupDialogTitle"));
    // The last backup's date in the new language's words.
    updateCashedBackupDate();
    setTitle(Row::Transfer, formatted(moreText("TransferFromVarnelButtonTitle"), "Orvane"));
    setTitle(Row::Language, moreText("LanguageTitle"));
    setDetail(Row::Language, InterfaceLanguage::currentLanguageName());
    setTitle(Row::Currency, moreText("OneCurrency"));
    setTitle(Row::Theme, moreText("ThemeTitle"));
    setTitle(Row::Settings, moreText("AdvancedCellTitle"));
    setTitle(Row::LocalHelp, moreText("LocalHelpCellTitle"));
    setTitle(Row::HelpGuide, moreText("HelpGuideButtonTitle"));
    setTitle(Row::Support, moreText("UserVoiceButtonTitle"));
    setTitle(Row::Desktop, moreText("GetOrvaneForDesktop"));
    setTitle(Row::Rate, moreText("RateTitle"));
    setTitle(Row::TellFriend, moreText("TellFriendsCellTitle"));
    setTitle(Row::Facebook, moreText("Facebook"));
    setTitle(Row::Twitter, moreText("Twitter"));
    setTitle(Row::Instagram, moreText("Instagram"));
    setTitle(Row::About, moreText("AboutButtonTitle"));
    setDetail(Row::About, AppInfo::appVersion());
    // The rate row keeps its detail in a label of its own, held weakly by the cell, so the label
    // is locked before use and skipped if it is gone.
    if (auto rate = std::dynamic_pointer_cast<ImageTitleDetailCell>(cellFor(Row::Rate))) {
        rate->titleLabel()->setFont(UIFontOrvane::titleCellFont());
        if (auto detail = rate->detailLabel.lock()) {
            detail->setFont(UIFontOrvane::detailCellFont());
            detail->setText(rateDetailText());
        }
        // Drawn as a template, so that the half-strength tint set with the social pictures'
        // reaches it.
        auto star = cg::Image::imageNamed("starMore");
        rate->setRightImage(
            star ? star->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr);
        rate->hideRightImage(false);
        rate->hideLeftImage(true);
    }
    for (const auto& [row, name] : {std::pair{Row::Facebook, "facebookMore"},
                                    std::pair{Row::Twitter, "twitterMore"},
                                    std::pair{Row::Instagram, "instagram"}}) {
        if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(row))) {
            // The detail text is emptied so that the picture alone stands for the detail. As a
            // template the picture loses its own colours and takes the tint that updateSocialTints
            // sets further down.
            cell->setDetailText("");
            auto image = cg::Image::imageNamed(name);
            cell->addCustomImage(
                image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr);
        }
    }
    copyrightLabel_->setText(moreText("CopyrightText"));
    // Set before the links, which copy this label's font into their attributes.
    copyrightLabel_->setFont(fnd::Font::systemFontOfSize(12));
    for (const auto& [button, key] : {std::pair{termsButton_, "TermsTitle"},
                                      std::pair{privacyButton_, "PrivacyTitle"}}) {
        fnd::TextAttributes attributes;
        // The colour is part of the attributed title, so a new theme does not reach the links
        // until their titles are built again here.
        attributes.foregroundColor = moreTint().rgba();
        attributes.font = copyrightLabel_->font();
        attributes.underlineStyle = 1;
        fnd::ParagraphStyle style;
        style.alignment = fnd::TextAlignment::Center;
        style.lineBreakMode = fnd::LineBreakMode::WordWrapping;
        attributes.paragraphStyle = style;
        button->setAttributedTitle(fnd::AttributedString(moreText(key), attributes),
                                   ui::ControlStates::Normal);
        button->titleLabel()->setNumberOfLines(3);
    }
    footterView_->updateTitle();
    macButton_->titleLabel()->setFont(UIFontOrvane::detailCellFont());
    macButton_->setTitleColor(moreTint(), ui::ControlStates::Normal);
    macVersionButton_->setTitle(moreText("GetOrvaneForDesktop"), ui::ControlStates::Normal);
    macVersionButton_->titleLabel()->setFont(UIFontOrvane::detailCellFont());
    // From here on the order matters: the row list is renewed before the table reloads in the last
    // step, and the tints follow after the pictures they colour have been put into the cells.
    updateTableCells();
    updateThemeCell();
    updateAWSCell();
    updateTabbarImages();
    updateTabbarThemeBadge();
    updateSocialTints();
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
}

// ---- Refresh steps.

void MoreViewController::updateTableCells() {
    // Replaces the row list alone; a table already on screen keeps its old rows until it is
    // reloaded. The transfer row is listed when an older edition's URI type is present.
    cellArray_ = rowsFor(currentLocation_, AppWideSettings::installedOldOrvaneURIType().has_value());
}

void MoreViewController::updateAWSCell() {
    auto cell = std::dynamic_pointer_cast<ImageTitleDetailCell>(cellFor(Row::Account));
    if (!cell) {
        return;
    }
    // Picture and warning are cleared before anything else, so that the early return for a
    // signed-out account leaves nothing behind from the last sign-in.
    cell->hideRightImage(true);
    cell->setWarningMode(false);
    const auto& session = MoreHooks::shared().accountSession;
    // A missing session hook is treated like a signed-out account: the row shows the general title
    // and hides the detail.
    if (!session || !session->isLoggedIn()) {
        cell->titleLabel()->setText(moreText("OrvaneAccountTitle"));
        cell->hideDetailLabel(true);
        return;
    }
    cell->titleLabel()->setText(session->userName());
    std::string detail = session->email();
    bool warning = false;
    auto delegate = CommonAppDelegate::shared();
    auto settings = delegate ? delegate->appSessionSettings() : nullptr;
    // A needed sign-in goes before an outdated app version: when both hold, the row shows the
    // sign-in hint. With neither, the detail is the account's e-mail address and there is no
    // warning.
    if (session->needsReLogIn()) {
        detail = moreText("SignInReqiredHint");
        warning = true;
    } else if (settings && settings->isAPIDeprecated()) {
        detail = moreText("AppVersionIsOutOfDateLabel");
        warning = true;
    }
    if (auto label = cell->detailLabel.lock()) {
        label->setText(detail);
    }
    cell->setWarningMode(warning);
    cell->hideDetailLabel(false);
    // Independent of the warning above, so the attention picture can stand beside the address as
    // well as beside a hint. Being a template, it is drawn in the warning colour set below.
    if (!session->isEmailVerified()) {
        auto attention = cg::Image::imageNamed("attention");
        cell->setRightImage(attention ? attention->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                                      : nullptr);
        if (auto right = cell->rightImageView.lock()) {
            right->setTintColor(UIColorOrvane::warningTextColor());
        }
        cell->hideRightImage(false);
    }
}

void MoreViewController::updateThemeCell() {
    // Refreshes more than the theme row: the badges of the profile and sync rows are set here too,
    // which is why sign-in and sync changes call this method. Without a manager the badges stay as
    // they are, but the theme's name is still updated.
    auto manager = badgeManager();
    if (auto theme = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Theme))) {
        theme->titleLabel()->setText(moreText("ThemeTitle"));
        theme->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
        theme->setDetailText(moreText(ThemeManager::defaultManager().currentTheme()));
        if (manager) {
            theme->showBadge(manager->showBadgeThemesNow(), manager->countOfNewPackages().value_or(""));
        }
    }
    if (auto profile = cellFor(Row::Profile); profile && manager) {
        // Two separate reasons can show the profile badge, and one is enough. The text is the
        // count over both, or empty when the manager has none.
        const bool show = manager->showBadgeProfileNow() || manager->showBadgeNewProfile();
        profile->showBadge(show, manager->countAllProfileString().value_or(""));
    }
    if (auto sync = cellFor(Row::Sync); sync && manager) {
        sync->showBadge(manager->showSyncCellBadge(), manager->syncCellBadgeString());
    }
    macVersionButton_->setTintColor(UIColorOrvane::budgetLightTextColor());
}

void MoreViewController::updateCurrency() {
    auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Currency));
    if (!cell) {
        return;
    }
    // Stays empty without an environment or a default currency. The empty text is still written,
    // which clears the key of the profile shown before.
    std::string key;
    if (auto environment = ModelEnvironment::shared()) {
        if (auto currency = std::dynamic_pointer_cast<CurrencyRecord>(environment->defaultCurrency())) {
            key = currency->key();
        }
    }
    cell->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
    cell->setDetailText(key);
}

void MoreViewController::updateAccountInfo() {
    if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Profile))) {
        // Without an open profile the name is emptied. The backup date belongs to the profile as
        // well, so it is renewed along with the name.
        auto profile = openProfile();
        cell->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
        cell->setDetailText(profile ? profile->name() : std::string());
    }
    updateLastBackupDate();
}

void MoreViewController::updateCashedBackupDate() {
    // Cells may be touched on the main thread alone. A call from elsewhere sends itself there and
    // returns, so its caller cannot count on the date being set yet.
    if (!fnd::isMainThread()) {
        std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto strong = weakSelf.lock()) {
                strong->updateCashedBackupDate();
            }
        });
        return;
    }
    auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Backup));
    auto profile = openProfile();
    if (!cell || !profile) {
        return;
    }
    // Uses the date kept in the settings under the profile's key, which needs no search through
    // the backups. If none is kept, the detail stays as it is.
    if (auto date = AppWideSettings::lastBackupDate(profile->primaryKey())) {
        cell->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
        cell->setDetailText(backupDateText(*date, fnd::Date::now()));
    }
}

void MoreViewController::updateLastBackupDate() {
    // Works in two steps: the kept date appears at once, and the text from the background lookup
    // replaces it when it arrives.
    updateCashedBackupDate();
    auto profile = openProfile();
    if (!profile || !loadDataQueue_) {
        return;
    }
    // The newest request wins. Earlier lookups are cancelled, and one that still finishes drops
    // its result on the main queue.
    loadDataQueue_->cancelAllOperations();
    // The operation checks itself for cancellation through a slot filled once it exists.
    auto slot = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    // The block owns the slot and the slot holds the operation weakly, so the two do not keep each
    // other alive. The profile is held strongly until the lookup is over.
    auto operation = fnd::BlockOperation::make([slot, weakSelf, profile] {
        std::weak_ptr<fnd::BlockOperation> weakOperation = *slot;
        auto text = Backuper::sharedBackuper().getLastBackupDateStringForProfile(profile);
        fnd::DispatchQueue::main().async([weakOperation, weakSelf, text] {
            auto running = weakOperation.lock();
            auto strong = weakSelf.lock();
            // The operation may have ended and been released by now, which makes running null.
            // That does not count as cancelled: the result is dropped when the screen is gone, or
            // when the operation still exists and is marked as cancelled.
            if (!strong || (running && running->isCancelled())) {
                return;
            }
            if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(strong->cellFor(Row::Backup))) {
                // No text from the lookup empties the detail, and with it a kept date that was
                // shown in the first step.
                cell->setDetailText(text.value_or(""));
            }
        });
    });
    *slot = operation;
    // Queued after the slot has been filled. The other way round, the operation could start while
    // the slot is empty and would then not notice its own cancellation.
    loadDataQueue_->addOperation(operation);
}

void MoreViewController::updateTabbarImages() {
    auto navigation = navigationController();
    // In a tab bar the item of the navigation controller is the one on show; the screen's own item
    // serves while there is no such parent.
    auto item = navigation ? navigation->tabBarItem() : tabBarItem();
    if (!item) {
        return;
    }
    auto image = UIImageOrvane::tabBarMoreImage();
    auto active = UIImageOrvane::tabBarMoreActiveImage();
    // Drawn with its own colours, so the tab bar's tint does not recolour the picture.
    item->setImage(image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr);
    item->setSelectedImage(active ? active->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal)
                                  : nullptr);
    item->setTitle(moreText("MoreControllerTitle"));
}

void MoreViewController::updateTabbarThemeBadge() {
    updateTabbarImages();
    auto manager = badgeManager();
    if (!manager) {
        return;
    }
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    // The question whether a badge is due is answered on a background queue, so the main thread
    // does not wait for it. The manager is held by the block, the screen only weakly.
    fnd::DispatchQueue::global().async([manager, weakSelf] {
        const bool due = manager->showAnyBadgeNow();
        fnd::DispatchQueue::main().async([manager, weakSelf, due] {
            auto strong = weakSelf.lock();
            if (!strong) {
                return;
            }
            // The item is looked up now and not before the check, because the screen may have been
            // put into its navigation controller in the meantime.
            auto navigation = strong->navigationController();
            auto item = navigation ? navigation->tabBarItem() : strong->tabBarItem();
            if (item) {
                // An empty optional takes the badge off the tab. The count is read here, when the
                // badge is set, and not during the check.
                item->setBadgeValue(due ? manager->countOverallString() : std::nullopt);
            }
        });
    });
}

void MoreViewController::updateSocialTints() {
    // Works because relabel makes these pictures templates. Pictures put into the cells later
    // would need this step again.
    const cg::Color faded = moreTint().colorWithAlphaComponent(0.5);
    for (Row row : {Row::Facebook, Row::Twitter, Row::Instagram}) {
        if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(row))) {
            if (auto image = cell->detailImageView()) {
                image->setTintColor(faded);
            }
        }
    }
    if (auto rate = std::dynamic_pointer_cast<ImageTitleDetailCell>(cellFor(Row::Rate))) {
        if (auto image = rate->rightImageView.lock()) {
            image->setTintColor(faded);
        }
    }
}

void MoreViewController::updateFootterHeight() {
    // A size change can reach the tab before its view was ever loaded: nothing to fit yet.
    if (!isViewLoaded() || !macVersionButton_ || !termsButton_ || !footterView_ || !tableView_) {
        return;
    }
    // Counts the rows now listed, so the list has to be current before the height is worked out.
    int64_t rows = 0;
    for (const auto& section : cellArray_) {
        rows += static_cast<int64_t>(section.size());
    }
    const bool pad = moreOnPad();
    // With the desktop button hidden the result is 27 on a phone and -27 on a tablet. With it
    // shown, it is 11 + 27 = 38 and -20 - 27 = -47.
    buttonVerticalCenter_ = macVersionButton_->isHidden() ? 0 : (pad ? -20 : 11);
    buttonVerticalCenter_ += pad ? -27 : 27;
    const double height =
        footerHeightFor(rows, static_cast<int64_t>(cellArray_.size()), view()->bounds().size.height,
                        pad, termsButton_->frame().size.height);
    footterView_->setFrame(fnd::Rect(0, 0, tableView_->bounds().size.width, height));
    // The table takes the footer's height when the footer is assigned. Taking it off and setting
    // it again makes the rows' total height follow the new frame.
    tableView_->setTableFooterView(nullptr);
    tableView_->setTableFooterView(footterView_);
    // Comes last because the buttons are placed from the footer's new height.
    updateButtons();
}

void MoreViewController::updateButtons() {
    const double width = view()->bounds().size.width;
    // So large that it sets no limit: sizeThatFits then gives the width the text would like to
    // have.
    const fnd::Size unbounded(1e6, 1e6);
    const fnd::Size termsFit = termsButton_->sizeThatFits(unbounded);
    const fnd::Size privacyFit = privacyButton_->sizeThatFits(unbounded);
    // Each link is held to its half of the view less the minimum margin. The held widths serve to
    // work out the margin; the full ones go to fittedButtonMargins, which has to know how much
    // room is lacking.
    const double termsWidth = std::min(termsFit.width, width / 2 - kMinimumButtonMargin);
    const double privacyWidth = std::min(privacyFit.width, width / 2 - kMinimumButtonMargin);
    const double margin = buttonMarginFor(moreOnPad(), width, termsWidth, privacyWidth);
    // The buttons take the room between their margins, split evenly.
    const double available = std::max(0.0, (width - 2 * margin) / 2);
    // On a tablet 768 wide with links of 100 and 120 the margin is 254 and each link has (768 -
    // 508) / 2 = 130 points, so both fit. If the minimum margin is lower than 254, terms then runs
    // from 254 to 384 and privacy from 384 to 514.
    const auto [terms, privacy] = fittedButtonMargins(margin, available, termsFit.width, available,
                                                      privacyFit.width);
    termsLeft_ = terms;
    privacyRight_ = privacy;
    // The footer: the logo, the rights notice, and the two links on one line near the bottom.
    const double footerHeight = footterView_->bounds().size.height;
    const double buttonHeight = 32;
    // The footer is filled from the bottom up. At a height of 170 the links start at 170 - 32 - 10
    // = 128, the rights notice at 107 and a 40-point logo at 57. The lower limit of zero keeps the
    // links' top inside a footer that is too low.
    const double buttonsY = std::max(0.0, footerHeight - buttonHeight - 10);
    const double half = width / 2;
    termsButton_->setFrame(fnd::Rect(termsLeft_, buttonsY, std::max(0.0, half - termsLeft_), buttonHeight));
    privacyButton_->setFrame(fnd::Rect(half, buttonsY, std::max(0.0, half - privacyRight_), buttonHeight));
    copyrightLabel_->setFrame(fnd::Rect(16, buttonsY - 21, width - 32, 21));
    // The side is read back from the view, and the frame set below keeps it, so repeated calls do
    // not change the logo's size.
    const double logoSide = appLogoImageView_->bounds().size.height;
    appLogoImageView_->setFrame(
        fnd::Rect(half - logoSide / 2, std::max(0.0, buttonsY - 21 - logoSide - 10), logoSide, logoSide));
    // The "more" button sits beside the logo: its centre is buttonCenterConstraint away from the
    // middle (right of the logo on a phone, left of it on a tablet), kept inside the footer.
    const fnd::Size moreFit = macButton_->sizeThatFits(unbounded);
    const double moreWidth = std::min(moreFit.width + 16, width);
    const double moreHeight = 32;
    // The offset comes from viewWillAppear. In a view 375 wide, an offset of 70 and a button 60
    // wide give 187.5 + 70 - 30 = 227.5. The upper limit is kept at zero or more because
    // std::clamp needs a lower bound that is not above the upper one.
    const double moreX = std::clamp(half + buttonCenter_ - moreWidth / 2, 0.0, std::max(0.0, width - moreWidth));
    macButton_->setFrame(fnd::Rect(moreX, appLogoImageView_->frame().origin.y + logoSide / 2 - moreHeight / 2,
                                   moreWidth, moreHeight));
}

// ---- Life cycle.

void MoreViewController::viewWillDisappear(bool animated) {
    BaseScreen::viewWillDisappear(animated);
    // The tab bar selects the new tab before the screens hear of the change, so the check in
    // viewWillAppear never sees another tab selected: the tab is marked here as it is left.
    auto tabs = tabBarController();
    // A screen pushed from one of the menu's rows stays in the same navigation controller, which
    // remains the selected tab, so such a change does not set the mark.
    if (tabs && tabs->selectedViewController() != navigationController()) {
        needSendUserAction_ = true;
    }
}

void MoreViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    auto tabs = tabBarController();
    if (tabs && tabs->selectedViewController() != navigationController()) {
        needSendUserAction_ = true;
    }
    // Ends the hiding begun in loadContent: the button beside the logo is the one on show, and the
    // other stays hidden.
    macButton_->setHidden(false);
    macVersionButton_->setHidden(true);
    // With the 40-point logo this is 20 + 20 = 40, so the button's centre lies 70 points right of
    // the middle on a phone and 70 left of it on a tablet. It has to be set before updateButtons
    // reads it.
    const double logoHalf = appLogoImageView_->bounds().size.height * 0.5 + 20;
    buttonCenter_ = moreOnPad() ? -30 - logoHalf : 30 + logoHalf;
    updateButtons();
    // State may have changed while another screen was in front, so the cells and the tab are
    // refreshed here without waiting for a notice.
    updateThemeCell();
    updateTabbarThemeBadge();
    updateAWSCell();
    updateSupportCell();
    if (const auto& getLocation = MoreHooks::shared().getLocation) {
        std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
        // The answer may come late and on any thread, so it is applied on the main queue, and only
        // if the screen still exists. Until then the menu keeps the row list it has; the new
        // region can then add or drop the social rows.
        getLocation([weakSelf](const std::string& region) {
            fnd::DispatchQueue::main().async([weakSelf, region] {
                if (auto strong = weakSelf.lock()) {
                    strong->currentLocation_ = fnd::UnicodeString::uppercase(region);
                    strong->updateTableCells();
                    strong->tableView_->reloadData();
                }
            });
        });
    }
}

void MoreViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    // The footer's views have hand-set frames, so each layout pass has to place them again for the
    // width of the moment. The rows' fading is renewed for the same reason.
    updateButtons();
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
}

void MoreViewController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    BaseScreen::viewWillTransitionToSize(size, coordinator);
    // A phone's footer height is not worked out again here.
    if (moreOnPad()) {
        updateFootterHeight();
    }
}

void MoreViewController::applicationDidBecomeActive() {
    // Badges and the backup date can go out of date while the app is in the background, so both
    // are asked for again. When a badge is due, the visible cells are refreshed as well, from the
    // main queue.
    auto manager = badgeManager();
    if (manager) {
        std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
        fnd::DispatchQueue::global().async([manager, weakSelf] {
            if (!manager->showAnyBadgeNow()) {
                return;
            }
            fnd::DispatchQueue::main().async([weakSelf] {
                if (auto strong = weakSelf.lock()) {
                    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*strong->tableView_);
                }
            });
        });
    }
    updateTabbarThemeBadge();
    updateLastBackupDate();
}

void MoreViewController::applyTheme() {
    BaseScreen::applyTheme();
    // A theme can arrive before the view is loaded, when there is nothing to colour yet.
    if (!isViewLoaded() || !tableView_) {
        return;
    }
    view()->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    updateThemeCell();
    UITableViewOVReusableCell::applyTheme(*tableView_);
    footterView_->setTintColor(moreTint());
    copyrightLabel_->setTextColor(moreTint());
    if (helpItem_) {
        helpItem_->setTintColor(moreTint());
    }
    updateTabbarImages();
    // Comes last: it builds the link titles again in the new tint, renews the cells' colours and
    // reloads the table.
    relabel();
}

void MoreViewController::authenticationChanged() {
    // The account row changes its texts, and the sync row and the tab change their badges, since a
    // needed sign-in counts in both. The notices for sign-in, user, outdated interface and
    // repeated sign-in all end here.
    updateAWSCell();
    updateThemeCell();
    updateTabbarThemeBadge();
    tableView_->reloadData();
}

void MoreViewController::syncServiceChanged() {
    // The service's name is written directly into the cell; the badges are renewed after it
    // because they depend on the chosen service too.
    if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Sync))) {
        cell->setDetailText(MoreHooks::syncServiceName());
    }
    updateThemeCell();
    updateTabbarThemeBadge();
    tableView_->reloadData();
}

// ---- Table.

int64_t MoreViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int64_t>(cellArray_.size());
}

int64_t MoreViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // An index outside the list counts as an empty section, which keeps the array access below
    // within range.
    if (section < 0 || section >= static_cast<int64_t>(cellArray_.size())) {
        return 0;
    }
    return static_cast<int64_t>(cellArray_[section].size());
}

ui::TableViewCellPtr MoreViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath& path) {
    // The table needs some cell in return, so a path outside the list gets a blank one instead of
    // reading past the arrays.
    if (path.section < 0 || path.section >= static_cast<int64_t>(cellArray_.size()) ||
        path.row < 0 || path.row >= static_cast<int64_t>(cellArray_[path.section].size())) {
        return ui::create<ui::TableViewCell>();
    }
    const auto& rows = cellArray_[path.section];
    // Hands out the lasting cell instead of taking one from the table's reuse pool. A cell can
    // stand in one place at a time, so a Row may occur just once in cellArray_.
    auto cell = cellFor(rows[path.row]);
    if (!cell) {
        return ui::create<ui::TableViewCell>();
    }
    // The same cell can be last in one list and not in another, so the separator is both removed
    // and put back here. The backup row, for example, closes its section until the transfer row is
    // listed below it.
    if (path.row == static_cast<int64_t>(rows.size()) - 1) {
        UITableViewCellExtensions::removeBottomSeparator(*cell);
    } else if (!UITableViewCellExtensions::bottomSeparator(*cell)) {
        UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    }
    cell->setNeedsLayout();
    return cell;
}

std::optional<double> MoreViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                          const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> MoreViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                           int64_t section) {
    // The first section has no title, so it gets no room for a header either.
    return section == 0 ? 0.0 : kHeaderHeight;
}

std::shared_ptr<ui::View> MoreViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                             int64_t section) {
    const auto title = headerTitleOf(section);
    if (!title) {
        return nullptr;
    }
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kSectionHeaderIdentifier));
    if (!header) {
        return nullptr;
    }
    if (auto label = header->titleLabel()) {
        // A header from the reuse pool may still carry the text of another section, so the title
        // is set again each time, and the sum, which this menu does not use, is emptied.
        label->setFont(UIFontOrvane::sectionHeaderBoldFont());
        label->setText(*title);
    }
    if (auto sum = header->sumLabel()) {
        sum->setText("");
    }
    return header;
}

std::optional<double> MoreViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                           int64_t) {
    return kFooterHeight;
}

std::shared_ptr<ui::View> MoreViewController::tableViewViewForFooterInSection(ui::TableView&,
                                                                             int64_t) {
    // A clear view of our own fills the gap under a section, so the page's background shows
    // through there.
    auto footer = ui::create<ui::View>();
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

void MoreViewController::scrollViewDidScroll(ui::ScrollView&) {
    // Each scroll step moves other rows to the table's edges, so their fading is worked out again.
    // The test covers a scroll reported before the table has been made.
    if (tableView_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

}  // namespace orv
