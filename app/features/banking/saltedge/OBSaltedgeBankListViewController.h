#pragma once

#include <memory>
#include <vector>

#include "app/features/banking/base/OBBankListViewController.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"

namespace orv {

// The bank list of the two Salt Edge sources (1 and 2), always black on white: whatever tint
// or appearance class it is given, its bar, search bar, rows and separators keep that look.
// With an empty search field it lists the profile's preferred banks; a tapped bank is
// connected at once through its Connect page, pushed onto the list's stack.
// The "most popular" header comes over the list the first time a non-empty preferred list is
// shown and stays from then on, with a top separator on the first row. Its search bar is
// "saltedge.search", a bank's row "saltedge.bank.<code>". The login segue gets a Connect page
// view model for the chosen bank with the page address, the configuration, the provider of the
// bank's source and the list's account. Made by "OnlineBanking/SaltedgeBankListViewControllerId".
class OBSaltedgeBankListViewController : public OBBankListViewController {
public:
    static constexpr const char* kClassName = "OBSaltedgeBankListViewController";
    static constexpr const char* kStoryboardIdentifier =
        "OnlineBanking/SaltedgeBankListViewControllerId";

    using OBBankListViewController::OBBankListViewController;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVSectionHeaderCellViewModel>& mostPopularHeaderViewModel() const {
        return mostPopularHeaderViewModel_;
    }
    const std::vector<std::shared_ptr<OVSectionHeaderCellViewModel>>& headers() const {
        return headers_;
    }

    std::optional<cg::Color> customTintColor() const override { return cg::Color(0, 0, 0); }
    void setCustomTintColor(std::optional<cg::Color>) override {}
    // Always the white appearance: another class given is ignored.
    void setClassAppearanceView(std::optional<AppearanceView::Receiver> receiver);
    ui::StatusBarStyle preferredStatusBarStyle() const override;
    std::vector<OBBankSource> bankSources() const override { return {1, 2}; }
    // The bank is connected through the router with the list as the connect's delegate: the
    // page address the provider hands back opens the Connect page on this stack
    // ("PartnersSaltedgeLoginSegue"), which takes the connect over from there.
    void openBank(const std::shared_ptr<banking::OBBank>& bank) override;
    // The Connect page answers the connect; the list only lets the bank go.
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void localize() override;
    void updateItems() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;

protected:
    // An empty search field lists the profile's preferred banks.
    int64_t idleState() const override { return kStatePreferred; }
    void didInit() override;
    void reloadTable() override;
    void registerCells(ui::TableView& table) override;

private:
    void applyWhiteLook();

    std::shared_ptr<OVSectionHeaderCellViewModel> mostPopularHeaderViewModel_ =
        std::make_shared<OVSectionHeaderCellViewModel>();
    std::vector<std::shared_ptr<OVSectionHeaderCellViewModel>> headers_;
};

}  // namespace orv
