#include "app/screens/settings/SettingsViewController.h"

#include <algorithm>

#include "app/foundation/text/OVStringUtils.h"
#include "app/model/UserAccount.h"
#include "app/settings/AppWideSettings.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/screens/settings/DecimalSettingsViewController.h"
#include "app/screens/settings/ProfileEditingScreen.h"
#include "app/screens/settings/SettingsListSupport.h"
#include "app/screens/settings/SettingsScreenHooks.h"
#include "app/screens/settings/ViewModelScreen.h"
#include "app/shell/launch/NavigationScreens.h"
#include "app/shell/lock/PasscodeViewController.h"
#include "app/storage/AccountDataProvider.h"
#include "app/uikit/cells/SubtitleDetailsCell.h"
#include "app/uikit/cells/SwitchCell.h"
#include "app/uikit/cells/TitleTextCell.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/controllers/OVViewModel.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"

namespace orv {
namespace {

std::string settingsText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// A row made by the table from the interface file registered under `identifier`.
template <typename Cell>
std::shared_ptr<Cell> settingsRow(ui::TableView& table, const std::string& identifier,
                                  const std::string& accessibility) {
    auto cell =
        std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ui::create<Cell>(ui::TableViewCellStyle::Default, identifier);
    }
    cell->setAccessibilityIdentifier(accessibility);
    UITableViewCellExtentions::addCenterBottomSeparator(*cell);
    return cell;
}

// A row that opens something: the themed disclosure arrow and the cell's own selection.
template <typename Cell>
std::shared_ptr<Cell> disclosureRow(ui::TableView& table, const std::string& identifier,
                                    const std::string& accessibility) {
    auto cell = settingsRow<Cell>(table, identifier, accessibility);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setUseCustomSelection(true);
    return cell;
}

void setRowTitle(BaseTableCell* cell, const std::string& text) {
    if (!cell) {
        return;
    }
    if (auto title = rowTitleLabel(*cell)) {
        title->setText(text);
    }
}

}  // namespace

SettingsViewController::SettingsViewController() = default;

SettingsViewController::~SettingsViewController() {
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void SettingsViewController::registerServices() {
    registerSettingsScreenClassOnce<SettingsViewController>();
    registerSettingsScreenClassOnce<DetailSettingsViewController>();
    registerListLayout<SettingsViewController>(ui::TableViewStyle::Plain, "settings.table");
    DetailSettingsViewController::registerLayout();
    ControllerRegistry::add(kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<SettingsViewController>());
    });
    registerShowSegue<SettingsViewController>(kSettingsSegue);
    registerShowSegue<DetailSettingsViewController>(kNotifySegue);
    registerShowSegue<DetailSettingsViewController>(kRepeatTransactionSegue);
}

std::shared_ptr<AccountDataProvider> SettingsViewController::accountsProvider() const {
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

std::shared_ptr<UserAccount> SettingsViewController::openProfileAccount() const {
    auto accounts = accountsProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

// MARK: the lists and texts

std::vector<SettingsChoice> SettingsViewController::notificationChoices() {
    // Values as AppWideSettings::notificationSettings keeps them.
    static constexpr std::pair<const char*, int64_t> kChoices[] = {
        {"NotifiedSettingsNever", -1}, {"NotifiedSettingsSameDay", 4}, {"NotifiedSettings1Day", 3},
        {"NotifiedSettings3Day", 2},   {"NotifiedSettings5Day", 1},    {"NotifiedSettingsWeek", 0},
    };
    std::vector<SettingsChoice> choices;
    for (const auto& [key, value] : kChoices) {
        choices.push_back({settingsText(key), fnd::Value::integer(value)});
    }
    return choices;
}

std::vector<SettingsChoice> SettingsViewController::repeatTransactionChoices() {
    std::vector<SettingsChoice> choices;
    for (int64_t count = 0; count <= kMaxRepeatTransactionsCount; ++count) {
        choices.push_back(
            {settingsText("RepeatSettings" + std::to_string(count)), fnd::Value::integer(count)});
    }
    return choices;
}

std::string SettingsViewController::repeatTitle() {
    return OVStringUtils::stringByCapitalizedFirstLetter(
        fnd::UnicodeString::lowercase(settingsText("RepeatTitle")));
}

std::string SettingsViewController::decimalSummary() {
    // The decimals screen's rows, in its order: transactions, accounts, budget, reports.
    const auto settings = DecimalSettingsViewController::currentDecimalSettings();
    if (std::all_of(settings.begin(), settings.end(), [](bool on) { return on; })) {
        return settingsText("FiltrTypeAllTitle");
    }
    std::string summary;
    for (size_t row = 0; row < settings.size(); ++row) {
        if (!settings[row]) {
            continue;
        }
        if (!summary.empty()) {
            summary += ", ";
        }
        summary += settingsText(DecimalSettingsViewController::titleKeyOfRow(row));
    }
    return summary.empty() ? settingsText(kDecimalNoneKey) : summary;
}

// MARK: building

void SettingsViewController::didInit() {
    ViewController::didInit();
    // The tab bar stays on a tablet, where the screen shows beside the More menu.
    setHidesBottomBarWhenPushed(!ui::Environment::current().isPad());
}

void SettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto table = tableView();
    if (!table) {
        return;
    }
    table->setBackgroundColor(cg::Color::clear());
    auto screen = self<SettingsViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    waitForPopGesture(*table, *this);
    UITableViewOVReusableCell::ov_registerReusableCellClass<TitleTextCell>(*table, kCellIdentifier);
    UITableViewOVReusableCell::ov_registerReusableCellClass<SubtitleDetailsCell>(
        *table, kProfileCellIdentifier);
    UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(*table,
                                                                        kSwitchCellIdentifier);
    buildRows();
    applyColours();
    // Observers hear a theme switch in the order they registered: the rows re-theme themselves
    // first, then the screen gives the details their own colour again.
    UIViewControllerOrvane::addThemeTarget(*this);

    std::weak_ptr<SettingsViewController> weakSelf = screen;
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto settings = weakSelf.lock()) {
            settings->localizeTexts();
        }
    });

    cellArray_ = {profileCell_, notifyCell_, repeatTransactionsCell_, decimalSettingsCell_,
                  updateCurrencyCell_};
    // Decided once: these rows do not come and go while the screen is open.
    if (SettingsScreenHooks::shared().hasVerifiedUser()) {
        cellArray_.push_back(maillistCell_);
    }
    if (SettingsScreenHooks::shared().imagesNeedProcessing()) {
        cellArray_.push_back(imageProcessingCell_);
    }
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);

    auto navigation = navigationController();
    if (navigation && navigation->viewControllers().size() > 1) {
        navigationItem()->setLeftBarButtonItem(
            UIViewControllerOrvane::customBackNavigationItem(*this, [weakSelf] {
                if (auto settings = weakSelf.lock()) {
                    settings->cancelButtonClick();
                }
            }));
    }
}

void SettingsViewController::buildRows() {
    auto& table = *tableView();
    profileCell_ =
        disclosureRow<SubtitleDetailsCell>(table, kProfileCellIdentifier, "settings.profile");
    if (auto title = profileCell_->titleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    notifyCell_ = disclosureRow<TitleTextCell>(table, kCellIdentifier, "settings.notify");
    repeatTransactionsCell_ =
        disclosureRow<TitleTextCell>(table, kCellIdentifier, "settings.repeat");
    decimalSettingsCell_ = disclosureRow<TitleTextCell>(table, kCellIdentifier, "settings.decimal");

    updateCurrencyCell_ =
        settingsRow<SwitchCell>(table, kSwitchCellIdentifier, "settings.updateCurrency");
    updateCurrencyCell_->setUseCustomSelection(false);
    updateCurrencyCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (auto title = rowTitleLabel(*updateCurrencyCell_)) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    if (auto control = updateCurrencyCell_->switchControl()) {
        control->setAccessibilityIdentifier("settings.updateCurrency.switch");
    }
    updateCurrencyCell_->setReturnHandler(
        [](bool on) { AppWideSettings::setAutoUpdateCurrency(on); });

    maillistCell_ = disclosureRow<TitleTextCell>(table, kCellIdentifier, "settings.maillist");
    imageProcessingCell_ =
        disclosureRow<TitleTextCell>(table, kCellIdentifier, "settings.imageProcessing");
}

void SettingsViewController::applyColours() {
    const cg::Color light = UIColorOrvane::budgetLightTextColor();
    if (auto title = profileCell_->titleLabel()) {
        title->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
    if (profileCell_->detailLabel) {
        profileCell_->detailLabel->setTextColor(light);
    }
    for (const auto& cell : {notifyCell_, repeatTransactionsCell_}) {
        cell->setDetailTextColor(light);
        if (auto detail = cell->detailLabel()) {
            detail->setTextColor(light);
        }
    }
}

void SettingsViewController::localizeTexts() {
    setTitle(settingsText("AdvancedCellTitle"));
    setRowTitle(profileCell_.get(), settingsText("ProfileSettingsCellTitle"));
    setRowTitle(notifyCell_.get(), settingsText("TransactionReminders"));
    setRowTitle(repeatTransactionsCell_.get(), repeatTitle());
    setRowTitle(decimalSettingsCell_.get(), settingsText("DecimalSettingsTitle"));
    setRowTitle(updateCurrencyCell_.get(), settingsText("AutoUpdateCurrency"));
    setRowTitle(maillistCell_.get(), settingsText("NotificationTitle"));
    setRowTitle(imageProcessingCell_.get(), settingsText("CompressionTitle"));
    updateChoiceDetails();
    updateDecimalCell();
}

void SettingsViewController::updateChoiceDetails() {
    notifyCell_->setDetailText(AppWideSettings::currentNotificationSettingsName());
    repeatTransactionsCell_->setDetailText(AppWideSettings::repeatTransactionCountName());
}

void SettingsViewController::updateDecimalCell() {
    if (decimalSettingsCell_) {
        decimalSettingsCell_->setDetailText(decimalSummary());
    }
}

void SettingsViewController::updateProfileName() {
    auto profile = openProfileAccount();
    if (profileCell_ && profileCell_->detailLabel) {
        profileCell_->detailLabel->setText(profile ? profile->name() : std::string());
        profileCell_->setNeedsUpdateConstraints();
    }
}

// MARK: life cycle

void SettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!notifyCell_) {
        return;
    }
    updateChoiceDetails();
    if (auto control = updateCurrencyCell_->switchControl()) {
        control->setOn(AppWideSettings::autoUpdateCurrency(), false);
    }
    updateDecimalCell();
}

void SettingsViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    updateProfileName();
    // The label appearance of the cell classes has tinted every label that entered the
    // window; the details take their own colour again.
    if (profileCell_) {
        applyColours();
    }
}

void SettingsViewController::applyTheme() {
    ViewController::applyTheme();
    if (!profileCell_) {
        return;
    }
    // The cells re-theme themselves first; the details then take their own colour again.
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
    applyColours();
}

void SettingsViewController::cancelButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: transitions

void SettingsViewController::storeRepeatTransactionsCount(int64_t count) {
    AppWideSettings::setRepeatTransactionsCount(count);
    AppWideSettings::passRepeatTransactionsCountToOpenProfile();
}

void SettingsViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                             const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    const auto& destination = segue.destinationViewController();
    const std::string& identifier = segue.identifier();
    std::weak_ptr<SettingsViewController> weakSelf = self<SettingsViewController>();

    if (identifier == kNotifySegue || identifier == kRepeatTransactionSegue) {
        auto list = std::dynamic_pointer_cast<DetailSettingsViewController>(destination);
        if (!list) {
            return;
        }
        if (identifier == kNotifySegue) {
            list->setDataArray(notificationChoices());
            list->setSelectedObject(fnd::Value::integer(AppWideSettings::notificationSettings()));
            list->setTitleText(settingsText("TransactionReminders"));
            list->setSelectHandler([](const fnd::Value& object) {
                if (!object.isNull()) {
                    AppWideSettings::setNotificationSettings(object.integerValue());
                }
            });
            return;
        }
        list->setDataArray(repeatTransactionChoices());
        list->setSelectedObject(fnd::Value::integer(AppWideSettings::repeatTransactionsCount()));
        list->setInfo(settingsText("RepeatTransactionHelp"));
        list->setTitleText(repeatTitle());
        list->setSelectHandler([weakSelf](const fnd::Value& object) {
            auto settings = weakSelf.lock();
            if (settings && !object.isNull()) {
                settings->storeRepeatTransactionsCount(object.integerValue());
            }
        });
        return;
    }
    if (identifier == kProfileSegue) {
        if (auto profileScreen = std::dynamic_pointer_cast<ProfileEditingScreen>(destination)) {
            profileScreen->setProfile(openProfileAccount());
        }
        return;
    }
    if (identifier == kMaillistSegue || identifier == kAnalyticsSegue) {
        auto screen = std::dynamic_pointer_cast<ViewModelScreen>(destination);
        const auto& hooks = SettingsScreenHooks::shared();
        const auto& make = identifier == kMaillistSegue ? hooks.makeMaillistSettingsViewModel
                                                        : hooks.makeAnalyticsSettingsViewModel;
        auto model = make ? make() : nullptr;
        if (!screen || !model) {
            return;
        }
        model->setUiDelegate(std::dynamic_pointer_cast<BaseViewModelUIDelegate>(destination));
        screen->setViewModel(model);
    }
}

void SettingsViewController::openProfile() {
    auto profile = openProfileAccount();
    if (!profile || !profile->hasPassword()) {
        performSegueWithIdentifier(kProfileSegue, nullptr);
        return;
    }
    auto passcode = PasscodeViewController::instance();
    passcode->setUserAccountOrBackupFileInfo(profile);
    passcode->setIsSimple(profile->isSimplePassword());
    std::weak_ptr<SettingsViewController> weakSelf = self<SettingsViewController>();
    passcode->setSuccessHandler([weakSelf] {
        if (auto settings = weakSelf.lock()) {
            settings->performSegueWithIdentifier(kProfileSegue, nullptr);
        }
    });
    passcode->showForEditLoginInViewController(self<SettingsViewController>());
}

void SettingsViewController::pushImageProcessing() {
    auto navigation = navigationController();
    auto progress = ControllerRegistry::instantiate(kImageProcessingControllerID);
    if (navigation && progress) {
        navigation->pushViewController(progress, true);
    }
}

// MARK: table

int64_t SettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(cellArray_.size());
}

ui::TableViewCellPtr SettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    return cellArray_.at(static_cast<size_t>(path.row));
}

std::optional<double> SettingsViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

void SettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& path) {
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
    const auto row = static_cast<size_t>(path.row);
    if (row >= cellArray_.size()) {
        return;
    }
    const auto& cell = cellArray_[row];
    if (cell == decimalSettingsCell_) {
        performSegueWithIdentifier(kDecimalSegue, nullptr);
    } else if (cell == notifyCell_) {
        performSegueWithIdentifier(kNotifySegue, nullptr);
    } else if (cell == repeatTransactionsCell_) {
        performSegueWithIdentifier(kRepeatTransactionSegue, nullptr);
    } else if (cell == profileCell_) {
        openProfile();
    } else if (cell == maillistCell_) {
        performSegueWithIdentifier(kMaillistSegue, nullptr);
    } else if (cell == imageProcessingCell_) {
        pushImageProcessing();
    }
}

void SettingsViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void SettingsViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

}  // namespace orv
