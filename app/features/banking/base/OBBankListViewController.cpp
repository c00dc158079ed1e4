#include "app/features/banking/base/OBBankListViewController.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/features/banking/base/OBBankTableCell.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

constexpr const char* kStateCell = "OBBankListStateCell";

}  // namespace

std::shared_ptr<OBCommonProvidersLogic> OBBankListViewController::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

std::shared_ptr<UserAccount> OBBankListViewController::openProfile() const {
    if (openProfile_) {
        return openProfile_();
    }
    const auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
}

void OBBankListViewController::viewDidLoad() {
    auto root = view();
    const auto me = std::dynamic_pointer_cast<OBBankListViewController>(self<ui::Object>());
    searchBar_ = ui::create<ui::SearchBar>(fnd::Rect(0, 0, 320, ui::SearchBar::kBarHeight));
    searchBar_->setAccessibilityIdentifier("obbanks.search");
    searchBar_->setDelegate(me);
    tableView_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 480), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("obbanks.list");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setTableHeaderView(searchBar_);
    registerCells(*tableView_);
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    root->addSubview(tableView_);
    BaseScreen::viewDidLoad();
    updateCloseButton();
    loadBanks();
}

void OBBankListViewController::registerCells(ui::TableView& table) {
    OVReusableCell::registerCellWithTableView<OBBankTableCell>(table);
    table.registerCellClass<ui::TableViewCell>(kStateCell);
}

void OBBankListViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    updateCloseButton();
}

void OBBankListViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->setFrame(view()->bounds());
    }
    if (searchBar_ && tableView_) {
        auto frame = searchBar_->frame();
        if (frame.size.width != tableView_->bounds().size.width) {
            frame.size.width = tableView_->bounds().size.width;
            searchBar_->setFrame(frame);
            tableView_->setTableHeaderView(searchBar_);
        }
    }
}

void OBBankListViewController::updateCloseButton() {
    const auto navigation = navigationController();
    const bool first = navigation && !navigation->viewControllers().empty() &&
                       navigation->viewControllers().front().get() == this;
    if (first && !closeItem_) {
        closeItem_ = makeCloseButton("obbanks.close");
    }
}

void OBBankListViewController::loadBanks() {
    const auto logic = router();
    if (!logic || !logic->needsLoadBanksFor(bankSources())) {
        currentState_ = kStatePreferred;
        updateItems();
        return;
    }
    loadingBanks_ = true;
    loadError_.reset();
    currentState_ = kStateLoading;
    updateItems();
    std::weak_ptr<OBBankListViewController> weak =
        std::dynamic_pointer_cast<OBBankListViewController>(self<ui::Object>());
    logic->loadBanksWithCompletion([weak](const auto&, const std::optional<fnd::Error>& error) {
        fnd::DispatchQueue::main().async([weak, error] {
            const auto screen = weak.lock();
            if (!screen) {
                return;
            }
            screen->loadingBanks_ = false;
            screen->loadError_ = error;
            if (error) {
                OV_LOG_WARN("Bank list: the bank lists did not load: " +
                            error->localizedDescription());
            }
            if (screen->currentState_ == kStateLoading) {
                screen->currentState_ = kStatePreferred;
            }
            // A search typed while the lists loaded runs again over the loaded lists.
            if (screen->currentState_ == kStateSearch) {
                screen->search(screen->searchText_);
            } else {
                screen->updateItems();
            }
        });
    });
}

void OBBankListViewController::updateItems() {
    std::vector<fnd::ObjectPtr> next;
    switch (currentState_) {
        case kStateLoading:
            next.push_back(std::make_shared<OBBankListStateRow>(
                OBBankListStateRow::Kind::Loading, localizedText("WaitViewTypeSearchString")));
            break;
        case kStateSearch:
            if (searching_) {
                next.push_back(std::make_shared<OBBankListStateRow>(
                    OBBankListStateRow::Kind::Loading,
                    localizedText("WaitViewTypeSearchString")));
            } else if (searchResults_.empty()) {
                next.push_back(std::make_shared<OBBankListStateRow>(
                    OBBankListStateRow::Kind::Empty, localizedText("NotFoundMessage")));
            } else {
                next = searchResults_;
            }
            break;
        default: {
            const auto logic = router();
            if (logic) {
                for (const auto& bank : logic->preferredBanksForProfile(openProfile(), bankSources())) {
                    next.push_back(bank);
                }
            }
            if (next.empty() && loadError_) {
                next.push_back(std::make_shared<OBBankListStateRow>(
                    OBBankListStateRow::Kind::Error, loadError_->localizedDescription()));
            }
            break;
        }
    }
    // Banks are answered as new objects on every call: the same banks in the same order are
    // the same list.
    bool changed = next.size() != items_.size();
    for (size_t index = 0; !changed && index < next.size(); ++index) {
        const auto& left = next[index];
        const auto& right = items_[index];
        changed = !(left == right || (left && right && left->isEqual(*right)));
    }
    items_ = std::move(next);
    if (changed) {
        reloadTable();
    }
}

void OBBankListViewController::reloadTable() {
    if (tableView_) {
        tableView_->reloadData();
    }
}

void OBBankListViewController::localize() {
    const auto title = localizedText("OnlineBankingTitle");
    setTitle(title);
    navigationItem()->setTitle(title);
    localizeSearchBar();
}

void OBBankListViewController::localizeSearchBar() {
    if (searchBar_) {
        searchBar_->setPlaceholder(localizedText("SearchBankPlaceholder"));
    }
}

// MARK: Table

int64_t OBBankListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return section == 0 ? int64_t(items_.size()) : 0;
}

ui::TableViewCellPtr OBBankListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    const auto item = indexPath.row < int64_t(items_.size()) ? items_[indexPath.row] : nullptr;
    if (const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item)) {
        auto cell = table.dequeueReusableCellWithIdentifier(
            OVReusableCell::cellReuseIdentifier<OBBankTableCell>());
        if (const auto bankCell = std::dynamic_pointer_cast<OBBankTableCell>(cell)) {
            bankCell->setTitle(bank->name(), bank->sourceName(), bank->image());
            bankCell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            bankCell->setAccessibilityIdentifier("obbanks.bank." + bank->bankCode());
            UITableViewCellExtensions::addCenterBottomSeparator(*bankCell);
        }
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kStateCell);
    const auto state = std::dynamic_pointer_cast<OBBankListStateRow>(item);
    if (cell && state) {
        cell->setBackgroundColor(cg::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        if (const auto& label = cell->textLabel()) {
            label->setText(state->text());
            label->setTextAlignment(fnd::TextAlignment::Center);
            if (const auto tint = customTintColor()) {
                label->setTextColor(*tint);
            }
        }
        const char* names[] = {"loading", "empty", "error"};
        cell->setAccessibilityIdentifier(std::string("obbanks.state.") +
                                         names[static_cast<int>(state->kind())]);
    }
    return cell;
}

std::optional<double> OBBankListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    const auto item = indexPath.row < int64_t(items_.size()) ? items_[indexPath.row] : nullptr;
    if (std::dynamic_pointer_cast<banking::OBBank>(item)) {
        return OBBankTableCell::kRowHeight;
    }
    return 50;
}

void OBBankListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const auto item = indexPath.row < int64_t(items_.size()) ? items_[indexPath.row] : nullptr;
    const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item);
    const auto logic = router();
    // One connect at a time: a second tap while the first waits for its page does nothing.
    if (!bank || !logic || selectedBank_) {
        return;
    }
    if (searchBar_) {
        searchBar_->resignFirstResponder();
    }
    selectedBank_ = bank;
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
    logic->connectBankWithBank(
        bank, std::dynamic_pointer_cast<OBConnectionDelegate>(self<ui::Object>()));
}

// MARK: Search

void OBBankListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    search(text);
}

void OBBankListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
}

void OBBankListViewController::search(const std::string& text) {
    searchText_ = text;
    const uint64_t generation = ++searchGeneration_;
    if (text.empty()) {
        searching_ = false;
        searchResults_.clear();
        currentState_ = loadingBanks_ ? kStateLoading : kStatePreferred;
        updateItems();
        return;
    }
    currentState_ = kStateSearch;
    const auto logic = router();
    if (!logic || loadingBanks_) {
        // The lists still load: the search runs once they are in.
        searching_ = logic != nullptr;
        searchResults_.clear();
        updateItems();
        return;
    }
    searching_ = true;
    updateItems();
    std::weak_ptr<OBBankListViewController> weak =
        std::dynamic_pointer_cast<OBBankListViewController>(self<ui::Object>());
    logic->searchBanksWithName(
        text, bankSources(),
        [weak, generation](const OBBanksLogic::BankList& banks, const std::optional<fnd::Error>&) {
            fnd::DispatchQueue::main().async([weak, generation, banks] {
                const auto screen = weak.lock();
                if (!screen || screen->searchGeneration_ != generation) {
                    return;
                }
                screen->searching_ = false;
                screen->searchResults_.assign(banks.begin(), banks.end());
                screen->updateItems();
            });
        });
}

// MARK: OBConnectionDelegate

void OBBankListViewController::openUrlWithUrl(const std::string& url) {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    if (!selectedBank_) {
        return;
    }
    redirectUrl_ = url;
    performSegueWithIdentifier(kLoginSegue, self<ui::Object>());
    selectedBank_.reset();
}

void OBBankListViewController::successCreateConnectionWithConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>&) {
    // The connect flow answers through the Connect page, which takes the flow over once shown.
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    selectedBank_.reset();
}

void OBBankListViewController::failedCreateConnectionWithError(const fnd::Error& error) {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    selectedBank_.reset();
    auto alert = std::make_shared<OVAlertModel>(std::nullopt, error.localizedDescription(),
                                                OVAlertModel::Alert);
    alert->addAction(std::make_shared<OVAlertAction>("Ok", OVAlertAction::Default,
                                                     [](const OVAlertAction&) {}));
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

}  // namespace orv
