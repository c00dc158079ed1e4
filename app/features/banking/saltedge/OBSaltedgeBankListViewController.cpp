/*
 * Shows the banks a user can connect in a list that stays black on white whatever the theme. The
 * base class supplies the items, the search and the states; this class adds its own bank row, the
 * header over the preferred banks and the white look, which is painted again after each base step
 * that could change it. Choosing a bank goes through openBank, which remembers it and starts the
 * connection. The segue to the login page then reads that remembered bank, so the selection has to
 * be set first.
 */
#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/features/banking/saltedge/OBSaltedgeBankTableCell.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

const cg::Color kBlack(0, 0, 0);
const cg::Color kWhite(1, 1, 1);
constexpr double kHeaderHeight = 30;

}  // namespace

// The call names ViewController explicitly, because this class's own setClassAppearanceView does
// nothing.
void OBSaltedgeBankListViewController::didInit() {
    OBBankListViewController::didInit();
    ViewController::setClassAppearanceView(AppearanceView::receiver<WhiteAppearanceView>());
}

// Ignores whatever appearance a caller passes in, so the white one set in didInit and viewDidLoad
// stays.
void OBSaltedgeBankListViewController::setClassAppearanceView(
    std::optional<AppearanceView::Receiver>) {}

ui::StatusBarStyle OBSaltedgeBankListViewController::preferredStatusBarStyle() const {
    return ui::StatusBarStyle::Default;
}

void OBSaltedgeBankListViewController::viewDidLoad() {
    // Whatever was given through the base class, the screen's container stays white.
    ViewController::setClassAppearanceView(AppearanceView::receiver<WhiteAppearanceView>());
    OBBankListViewController::viewDidLoad();
    if (const auto& bar = searchBar()) {
        bar->setAccessibilityIdentifier("saltedge.search");
    }
    applyWhiteLook();
    reloadTable();
}

// The base's cells are still needed: rows that hold no bank are drawn by the base class.
void OBSaltedgeBankListViewController::registerCells(ui::TableView& table) {
    OVReusableCell::registerCellWithTableView<OBSaltedgeBankTableCell>(table);
    OBBankListViewController::registerCells(table);
}

// The navigation bar is shared by the screens of the stack, so another one may have changed its
// look since this list was last shown.
void OBSaltedgeBankListViewController::viewWillAppear(bool animated) {
    OBBankListViewController::viewWillAppear(animated);
    applyWhiteLook();
}

void OBSaltedgeBankListViewController::viewDidLayoutSubviews() {
    OBBankListViewController::viewDidLayoutSubviews();
    applyWhiteLook();
}

void OBSaltedgeBankListViewController::applyTheme() {
    OBBankListViewController::applyTheme();
    applyWhiteLook();
}

// Can be repeated at any time, since it only sets fixed values. The overrides call it after their
// base version, so that white is painted last.
void OBSaltedgeBankListViewController::applyWhiteLook() {
    // A theme change can arrive before the view exists; viewDidLoad applies the look later in that
    // case.
    if (!isViewLoaded()) {
        return;
    }
    view()->setBackgroundColor(kWhite);
    if (const auto navigation = navigationController()) {
        if (const auto bar = navigation->navigationBar()) {
            AppearanceView::applyNavigationBarLook(*bar, WhiteAppearanceView::navigationBarAppearance(),
                                                   false);
            bar->setTintColor(kBlack);
        }
    }
    // Dereferenced without a check, so customTintColor has to hold a value whenever the view is
    // loaded.
    const auto tint = *customTintColor();
    if (const auto& table = tableView()) {
        table->setTintColor(tint);
    }
    if (const auto& bar = searchBar()) {
        bar->setBarTintColor(tint);
        bar->setTintColor(tint);
        bar->tintColorDidChange();
    }
}

void OBSaltedgeBankListViewController::localize() {
    OBBankListViewController::localize();
    const auto title = localizedText("SelectBankTitle");
    navigationItem()->setTitle(title);
    setTitle(title);
    updateItems();
    localizeSearchBar();
}

void OBSaltedgeBankListViewController::updateItems() {
    OBBankListViewController::updateItems();
    // The header is added once, the first time the preferred state has rows. With three preferred
    // banks headers_ goes from 0 to 1 entries, and later updates skip this block. Nothing here
    // empties headers_, so the header remains during searches and over an empty list.
    if (currentState() == kStatePreferred && rowCount() != 0 && headers_.empty()) {
        headers_ = {mostPopularHeaderViewModel_};
        // The base update ran while the header height was still 0, so the table has to ask again.
        reloadTable();
    }
}

void OBSaltedgeBankListViewController::reloadTable() {
    if (const auto& table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
}

void OBSaltedgeBankListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                       const std::shared_ptr<ui::Object>& sender) {
    OBBankListViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != kLoginSegue) {
        return;
    }
    const auto page =
        std::dynamic_pointer_cast<OBSaltedgeLoginViewController>(segue.destinationViewController());
    const auto bank = selectedBank();
    const auto logic = router();
    // Without a remembered bank the page gets no model, which is why openBank sets the selection
    // before it connects.
    if (!page || !bank) {
        return;
    }
    auto model = std::make_shared<OBSaltedgeLoginViewModel>(
        bank, redirectUrl(), obConfigurationManager(),
        logic ? logic->providerForBankSourceWithSource(bank->bankSource()) : nullptr, page);
    model->setBalance(balance());
    // The page's connection goes to the profile the list offered banks for.
    if (const auto& source = openProfileSource()) {
        std::static_pointer_cast<OBSaltedgeBaseLoginViewModel>(model)->setOpenProfileSource(source);
    }
    // Set before the page takes the model, so the model is complete when the page starts to use
    // it.
    model->setLoginViewModelUIDelegate(page);
    page->setViewModel(model);
}

// Starts the activity indicator and passes this controller as the connection delegate.
// successCreateConnectionWithConnection stops the indicator and forgets the bank.
void OBSaltedgeBankListViewController::openBank(const std::shared_ptr<banking::OBBank>& bank) {
    const auto logic = router();
    if (!bank || !logic) {
        return;
    }
    setSelectedBank(bank);
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
    logic->connectBankWithBank(bank,
                               std::dynamic_pointer_cast<OBConnectionDelegate>(self<ui::Object>()));
}

void OBSaltedgeBankListViewController::successCreateConnectionWithConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>&) {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    setSelectedBank(nullptr);
}

ui::TableViewCellPtr OBSaltedgeBankListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The sign is tested before the cast, because row -1 would turn into a huge size_t index. A
    // null bank means the row belongs to the base class.
    const auto* bank = indexPath.row >= 0 ? bankAt(size_t(indexPath.row)) : nullptr;
    if (!bank) {
        return OBBankListViewController::tableViewCellForRowAtIndexPath(table, indexPath);
    }
    auto cell = table.dequeueReusableCellWithIdentifier(
        OVReusableCell::cellReuseIdentifier<OBSaltedgeBankTableCell>());
    const auto bankCell = std::dynamic_pointer_cast<OBSaltedgeBankTableCell>(cell);
    if (!bankCell) {
        return cell;
    }
    bankCell->setUseCustomSelection(true);
    bankCell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    UITableViewCellExtensions::setCustomSeparatorColor(*bankCell, kBlack.colorWithAlphaComponent(0.4));
    // The image variant for white interfaces fits the row's background, which is white in the dark
    // theme too.
    bankCell->setTitle(bank->name(), bank->sourceName(), bank->imageForWhiteInterface());
    bankCell->applyCustomTintColor(kBlack);
    bankCell->setBackgroundColor(kWhite);
    bankCell->setAccessibilityIdentifier("saltedge.bank." + bank->bankCode());
    UITableViewCellExtensions::addCenterBottomSeparator(*bankCell);
    // The top line is drawn only under a header. With one header, row 0 of section 0 gets it (0 <
    // 1); before the header exists no row does.
    if (indexPath.row == 0 && indexPath.section < int64_t(headers_.size())) {
        UITableViewCellExtensions::addCenterTopSeparator(*bankCell);
    } else {
        // A reused row may carry the first row's line.
        UITableViewCellExtensions::removeCenterTopSeparator(*bankCell);
    }
    return cell;
}

// Gives 30 for section 0 once the header exists and 0 before. It uses the same test as
// tableViewViewForHeaderInSection, and the two must agree.
std::optional<double> OBSaltedgeBankListViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    return section < int64_t(headers_.size()) ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> OBSaltedgeBankListViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (section >= int64_t(headers_.size())) {
        return nullptr;
    }
    // headers_ only decides whether a header is shown; the text is looked up anew each time the
    // view is built.
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, kHeaderHeight));
    header->setBackgroundColor(kWhite);
    header->setAccessibilityIdentifier("saltedge.header.mostPopular");
    // Leaves 15 on each side: a table 320 wide gives a label of 290. The max keeps the width from
    // going negative in a table narrower than 30.
    auto label = ui::create<ui::Label>(
        fnd::Rect(15, 0, std::max(0.0, table.bounds().size.width - 30), kHeaderHeight));
    label->setFont(UIFontOrvane::sectionHeaderFont());
    label->setTextColor(kBlack.colorWithAlphaComponent(0.6));
    label->setText(localizedText("MostPopularBanksTitle"));
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    header->addSubview(label);
    return header;
}

}  // namespace orv
