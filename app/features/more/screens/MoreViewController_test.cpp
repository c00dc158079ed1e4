#include "app/features/more/screens/MoreViewController.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/features/more/screens/testing/MoreScreensTestFixture.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/TabBarController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace more_tab_test {

using Row = MoreViewController::Row;

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// An installed older edition answers its transfer link.
class OlderEditionEnvironment : public SettingsEnvironment {
public:
    bool canOpenURL(const std::string& url) override {
        return installed && url.rfind("orvane-classic", 0) == 0;
    }
    bool installed = false;
};

// Counts how often the menu asks for the open profile's default currency.
class CountingModelEnvironment : public ModelEnvironment {
public:
    std::shared_ptr<BaseObject> defaultCurrency() override {
        ++asked;
        return nullptr;
    }
    int asked = 0;
};

class MoreTabTest : public testing::MoreScreensTest {
protected:
    explicit MoreTabTest(const ui::Environment& environment = ui::Environment::phone())
        : MoreScreensTest(environment) {
        previousSettings_ = SettingsEnvironment::shared();
        SettingsEnvironment::setShared(settings);
        MoreHooks::shared().accountSession = session;
        MoreHooks::shared().getLocation = [this](std::function<void(const std::string&)> answer) {
            if (region) {
                answer(*region);
            }
        };
    }
    ~MoreTabTest() override {
        more.reset();
        navigation.reset();
        SettingsEnvironment::setShared(previousSettings_);
    }

    void show() {
        more = std::dynamic_pointer_cast<MoreViewController>(
            ControllerRegistry::instantiate(MoreViewController::kClassName));
        ASSERT_TRUE(more);
        navigation = ui::create<ui::NavigationController>(more);
        // The bar and the background under it as the shell's stacks draw them.
        testing::setShellRoot(*window, navigation);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    std::vector<std::vector<std::string>> shownIdentifiers() {
        std::vector<std::vector<std::string>> sections;
        auto& table = *more->tableView();
        for (int64_t section = 0; section < more->numberOfSectionsInTableView(table); ++section) {
            auto& rows = sections.emplace_back();
            for (int64_t row = 0; row < more->tableViewNumberOfRowsInSection(table, section); ++row) {
                rows.push_back(more->tableViewCellForRowAtIndexPath(table, {section, row})
                                   ->accessibilityIdentifier());
            }
        }
        return sections;
    }

    std::shared_ptr<OlderEditionEnvironment> settings = std::make_shared<OlderEditionEnvironment>();
    std::shared_ptr<testing::FakeAccountSession> session = std::make_shared<testing::FakeAccountSession>();
    std::optional<std::string> region;
    std::shared_ptr<MoreViewController> more;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    std::shared_ptr<SettingsEnvironment> previousSettings_;
};

class MoreTabPadTest : public MoreTabTest {
protected:
    MoreTabPadTest() : MoreTabTest(ui::Environment::pad()) {}
};

// A tablet's window resized (its split screen, a desktop window) while the More tab was never
// opened: the tab hears of the new size before its view exists and fits nothing yet; opened
// afterwards, it lays out at the new width.
TEST_F(MoreTabPadTest, ASizeChangeBeforeTheTabWasOpenedFitsNothingUntilItShows) {
    more = std::dynamic_pointer_cast<MoreViewController>(
        ControllerRegistry::instantiate(MoreViewController::kClassName));
    ASSERT_TRUE(more);
    navigation = ui::create<ui::NavigationController>(more);
    auto tabs = ui::create<ui::TabBarController>();
    tabs->setViewControllers({ui::create<ui::ViewController>(), navigation});
    window->setRootViewController(tabs);
    ui::testing::runUntilIdle();
    ASSERT_FALSE(more->isViewLoaded());
    ui::Application::sharedApplication()->changeEnvironment(
        ui::Environment::current().resized({600, 1000}));
    EXPECT_FALSE(more->isViewLoaded());
    tabs->setSelectedIndex(1);
    ui::testing::runUntilIdle();
    window->layoutIfNeeded();
    EXPECT_EQ(more->view()->bounds().size.width, 600);
}

// The menu by region and older edition, as the screen shows it: the social rows hide only for
// the region "RU" in any case, the transfer row comes last in its section when an older
// edition is installed.
TEST_F(MoreTabTest, TheRowsFollowTheRegionAndTheOlderEdition) {
    const std::vector<std::string> social = {"more.facebook", "more.twitter", "more.instagram"};
    struct Case {
        std::optional<std::string> region;
        bool older;
        bool socialShown;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, false, true},
                                           {std::string("US"), true, true},
                                           {std::string("RU"), false, false},
                                           {std::string("ru"), true, false},
                                           {std::string("RUS"), false, true},
                                           {std::string("BY"), false, true}}) {
        SCOPED_TRACE(c.region.value_or("<none>") + (c.older ? " older" : ""));
        region = c.region;
        settings->installed = c.older;
        show();
        const auto sections = shownIdentifiers();
        ASSERT_EQ(sections.size(), 5u);
        EXPECT_EQ(sections[0], std::vector<std::string>{"more.account"});
        std::vector<std::string> data = {"more.profile", "more.sync", "more.backup"};
        if (c.older) {
            data.push_back("more.transfer");
        }
        EXPECT_EQ(sections[1], data);
        EXPECT_EQ(sections[2], (std::vector<std::string>{"more.language", "more.currency",
                                                          "more.theme", "more.settings"}));
        EXPECT_EQ(sections[3], (std::vector<std::string>{"more.localHelp", "more.helpGuide",
                                                          "more.support"}));
        std::vector<std::string> last = {"more.desktop", "more.rate", "more.tellFriend"};
        if (c.socialShown) {
            last.insert(last.end(), social.begin(), social.end());
        }
        last.push_back("more.about");
        EXPECT_EQ(sections[4], last);
        // Headers: none for the first section, the literal product name for the last.
        auto& table = *more->tableView();
        EXPECT_EQ(more->tableViewHeightForHeaderInSection(table, 0), 0.0);
        EXPECT_EQ(more->tableViewHeightForHeaderInSection(table, 4), 25.0);
        EXPECT_EQ(MoreViewController::headerTitleOf(4), std::string("ORVANE"));
        EXPECT_EQ(MoreViewController::headerTitleOf(1),
                  fnd::UnicodeString::uppercase(localized("DataAndSyncTitle")));
        EXPECT_EQ(more->tableViewHeightForRowAtIndexPath(table, {2, 1}), 50.0);
        EXPECT_EQ(more->tableViewHeightForFooterInSection(table, 3), 5.0);
    }
}

// The last row of each section has no bottom separator; the others keep theirs, also after the
// menu changed shape.
TEST_F(MoreTabTest, OnlyTheLastRowOfASectionLosesItsSeparator) {
    region = "RU";
    show();
    for (int pass = 0; pass < 2; ++pass) {
        auto& table = *more->tableView();
        for (int64_t section = 0; section < more->numberOfSectionsInTableView(table); ++section) {
            const int64_t rows = more->tableViewNumberOfRowsInSection(table, section);
            for (int64_t row = 0; row < rows; ++row) {
                auto cell = more->tableViewCellForRowAtIndexPath(table, {section, row});
                SCOPED_TRACE(cell->accessibilityIdentifier());
                EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell) == nullptr, row == rows - 1);
            }
        }
        // The about row is last with the region "RU"; with another it is again.
        region = "DE";
        more->viewWillAppear(false);
        ui::testing::runUntilIdle();
    }
    // A row outside the menu is a fresh empty cell.
    auto stray = more->tableViewCellForRowAtIndexPath(*more->tableView(), {7, 0});
    ASSERT_TRUE(stray);
    EXPECT_TRUE(stray->accessibilityIdentifier().empty());
}

// The cloud row by sign-in state: the re-login hint wins over an out-of-date application, and
// the attention mark shows only for a signed-in user with an unverified address.
TEST_F(MoreTabTest, TheCloudRowDescribesTheAccount) {
    struct Case {
        bool loggedIn;
        bool relogin;
        bool deprecated;
        bool verified;
        std::string title;
        std::optional<std::string> detail;  // none: hidden
        bool warning;
        bool attention;
    };
    const std::vector<Case> cases = {
        {false, false, false, false, localized("OrvaneAccountTitle"), std::nullopt, false, false},
        {false, true, true, true, localized("OrvaneAccountTitle"), std::nullopt, false, false},
        {true, false, false, true, "Ann", std::string("ann@example.test"), false, false},
        {true, false, false, false, "Ann", std::string("ann@example.test"), false, true},
        {true, true, true, true, "Ann", localized("SignInReqiredHint"), true, false},
        {true, false, true, true, "Ann", localized("AppVersionIsOutOfDateLabel"), true, false},
    };
    show();
    auto cell = std::dynamic_pointer_cast<ImageTitleDetailCell>(more->cellFor(Row::Account));
    ASSERT_TRUE(cell);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + (c.detail ? " / " + *c.detail : ""));
        session->loggedIn = c.loggedIn;
        session->relogin = c.relogin;
        session->verified = c.verified;
        delegate->appSessionSettings()->setApiDeprecated(c.deprecated);
        fnd::NotificationCenter::defaultCenter().post("OVCAuthChangedNotification");
        ui::testing::runUntilIdle();
        EXPECT_EQ(cell->titleLabel()->text(), c.title);
        auto detail = cell->detailLabel.lock();
        ASSERT_TRUE(detail);
        if (c.detail) {
            EXPECT_FALSE(detail->isHidden());
            EXPECT_EQ(detail->text(), *c.detail);
        } else {
            EXPECT_TRUE(detail->isHidden());
        }
        EXPECT_EQ(cell->isWarningMode(), c.warning);
        auto right = cell->rightImageView.lock();
        ASSERT_TRUE(right);
        EXPECT_EQ(!right->isHidden(), c.attention);
    }
}

TEST(MoreFooterTest, TheFooterKeepsItsBlockBelowTheRows) {
    struct Case {
        int64_t rows;
        int64_t sections;
        double height;
        bool pad;
        double expected;
    };
    // 17 rows and 5 sections take 17 × 50 + 150 = 1000 points.
    for (const Case& c : std::vector<Case>{{17, 5, 1200, false, 200 + 44 + 38},
                                           {17, 5, 1200, true, 94 + 44 + 38},
                                           {17, 5, 1049, false, 100 + 44 + 38},
                                           {17, 5, 1050, false, 50 + 44 + 38},
                                           {17, 5, 600, false, 100 + 44 + 38},
                                           {17, 5, 1155, true, 100 + 44 + 38}}) {
        SCOPED_TRACE(std::to_string(c.height) + (c.pad ? " pad" : ""));
        EXPECT_DOUBLE_EQ(MoreViewController::footerHeightFor(c.rows, c.sections, c.height, c.pad, 44),
                         c.expected);
    }
}

TEST(MoreFooterTest, TheLinkMarginsStaySymmetricAndNeverBelowTen) {
    EXPECT_EQ(MoreViewController::buttonMarginFor(false, 375, 100, 100), 60);
    EXPECT_EQ(MoreViewController::buttonMarginFor(true, 700, 100, 120), 220);
    EXPECT_EQ(MoreViewController::buttonMarginFor(true, 300, 120, 120), 10);
    struct Case {
        double margin, termsWidth, termsFit, privacyWidth, privacyFit, terms, privacy;
    };
    for (const Case& c : std::vector<Case>{{60, 100, 90, 100, 95, 60, 60},
                                           {60, 100, 130, 100, 95, 30, 30},
                                           {60, 100, 90, 100, 140, 20, 20},
                                           {60, 100, 180, 100, 95, 10, 10},
                                           {12, 100, 103, 100, 100, 10, 10}}) {
        SCOPED_TRACE(c.termsFit);
        const auto [terms, privacy] = MoreViewController::fittedButtonMargins(
            c.margin, c.termsWidth, c.termsFit, c.privacyWidth, c.privacyFit);
        EXPECT_EQ(terms, c.terms);
        EXPECT_EQ(privacy, c.privacy);
    }
}

TEST(MoreTextsTest, BackupDatesAndTheRateDetail) {
    fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
    // 2026-06-15 12:00 UTC; the same year, then the year before.
    const fnd::Date now(1781524800);
    EXPECT_EQ(MoreViewController::backupDateText(fnd::Date(1774267200), now), "Mar 23");
    const std::string lastYear = MoreViewController::backupDateText(fnd::Date(1742731200), now);
    EXPECT_NE(lastYear.find("2025"), std::string::npos) << lastYear;
    // "%@" is filled with nothing, twice when the text holds it twice.
    EXPECT_EQ(MoreViewController::rateDetailText().find("%@"), std::string::npos);
    EXPECT_EQ(MoreViewController::rateDetailText(),
              "Your rating helps us");
    fnd::Locale::resetCurrentLocale();
}

// Each opening of a profile runs the first load again: the notices it observes still run once
// each, and the rows keep their cells.
// The rate row's star takes the tint at half strength, as the social rows' pictures do: it is
// drawn as a template, so the theme's colour reaches it (drawn as it is, it stays black and is
// lost on a dark theme).
TEST_F(MoreTabTest, TheRateRowsStarTakesTheTintAsTheSocialPicturesDo) {
    show();
    ui::testing::runUntilIdle();
    auto rate = std::dynamic_pointer_cast<ImageTitleDetailCell>(more->cellFor(Row::Rate));
    auto facebook = std::dynamic_pointer_cast<TitleTextCell>(more->cellFor(Row::Facebook));
    ASSERT_TRUE(rate && facebook);
    auto star = rate->rightImageView.lock();
    auto social = facebook->detailImageView();
    ASSERT_TRUE(star && social && star->image() && social->image());
    EXPECT_EQ(star->image()->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(social->image()->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(star->tintColor(), social->tintColor());
    EXPECT_DOUBLE_EQ(star->tintColor().alpha(), 0.5);
}

TEST_F(MoreTabTest, ReopeningProfilesDoesNotRegisterTwice) {
    auto model = std::make_shared<CountingModelEnvironment>();
    auto previous = ModelEnvironment::shared();
    ModelEnvironment::setShared(model);
    show();
    const auto languageCell = more->cellFor(Row::Language);
    for (int opening = 0; opening < 3; ++opening) {
        fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kDidLoadDataProviderNotification);
        ui::testing::runUntilIdle();
    }
    EXPECT_EQ(more->initialLoads(), 3);
    EXPECT_EQ(more->cellFor(Row::Language), languageCell);
    model->asked = 0;
    fnd::NotificationCenter::defaultCenter().post(AccountDataProvider::kLastUserAccountLoadedNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(model->asked, 1);
    ModelEnvironment::setShared(previous);
}

// The More tab as a person sees it (phone, en_US, light theme, signed out).
TEST_F(MoreTabTest, TheMenuAsItLooks) {
    show();
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/MoreTabPhone.png")));
}

}  // namespace more_tab_test
}  // namespace orv

namespace orv::more_tab_test {

// The same menu in a dark theme: headers, rows and details keep their contrast.
TEST_F(MoreTabTest, TheMenuInADarkTheme) {
    auto dark = testing::lookTheme(testing::LookTheme::Dark);
    dark.colors["budgetLightTextColor"] = cg::Color(0.62, 0.66, 0.72);
    dark.colors["badgeBackgroundColor"] = cg::Color(0.9, 0.3, 0.28);
    theme().setTheme("dark", dark);
    theme().switchToTheme("dark");
    show();
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/MoreTabPhoneDark.png")));
}

// The menu on a tablet, in the light and the dark look: the rows' values
// keep their gap before the arrows at the tablet's width, and the dark
// headers and rows keep their contrast there too.
TEST_F(MoreTabPadTest, TheMenuAsItLooksOnATabletLightAndDark) {
    auto dark = testing::lookTheme(testing::LookTheme::Dark);
    dark.colors["budgetLightTextColor"] = cg::Color(0.62, 0.66, 0.72);
    dark.colors["badgeBackgroundColor"] = cg::Color(0.9, 0.3, 0.28);
    theme().setTheme("dark", dark);
    const std::pair<const char*, const char*> looks[] = {{"look", "MoreTabPad.png"},
                                                         {"dark", "MoreTabPadDark.png"}};
    for (const auto& [look, golden] : looks) {
        SCOPED_TRACE(look);
        theme().switchToTheme(look);
        show();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        auto image = ui::Renderer::imageOfView(*window, 2);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image,
            cg::testing::sourcePath(std::string("app/features/more/screens/testing/goldens/") +
                                    golden)));
        more.reset();
        navigation.reset();
    }
}

}  // namespace orv::more_tab_test
