#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/DescribedTableScreen.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

constexpr const char* kKitNotice = "ScreenKitTestNotice";

// Counts what reaches a screen through its connections.
struct Reached {
    int notices = 0;
    int guardedCalls = 0;
    int actions = 0;
    int relabels = 0;
};

class ConnectedScreen : public BaseScreen {
public:
    explicit ConnectedScreen(std::shared_ptr<Reached> reached) : reached_(std::move(reached)) {}

    std::shared_ptr<ui::Button> button = ui::create<ui::Button>();
    std::string language = "first";

protected:
    void loadContent() override {
        connections().observe(kKitNotice,
                              [this](const fnd::Notification&) { ++reached_->notices; });
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { ++reached_->actions; });
    }
    void relabel() override {
        ++reached_->relabels;
        setTitle("title in " + language);
    }

private:
    std::shared_ptr<Reached> reached_;
};

class ScreenKitTest : public testing::UIKitTest {
protected:
    ScreenKitTest() { window_->makeKeyAndVisible(); }

    // `screen` pushed onto a navigation controller in the window, above a plain first screen.
    void showPushed(const std::shared_ptr<ui::ViewController>& screen) {
        navigation_ = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window_->setRootViewController(navigation_);
        ui::testing::runUntilIdle();
        navigation_->pushViewController(screen, false);
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
    }

    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation_;
};

// While the screen lives, its observer, its control action and a guarded callback handed out
// all reach it; once it is gone none does, and the control no longer carries the action.
TEST_F(ScreenKitTest, ConnectionsEndWithTheScreen) {
    auto reached = std::make_shared<Reached>();
    auto screen = ui::create<ConnectedScreen>(reached);
    showPushed(screen);
    auto button = screen->button;
    std::function<void()> handedOut =
        screen->connections().guarded([reached] { ++reached->guardedCalls; });

    fnd::NotificationCenter::defaultCenter().post(kKitNotice);
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    handedOut();
    EXPECT_EQ(reached->notices, 1);
    EXPECT_EQ(reached->actions, 1);
    EXPECT_EQ(reached->guardedCalls, 1);

    std::weak_ptr<ConnectedScreen> weakScreen = screen;
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    screen.reset();
    ASSERT_TRUE(weakScreen.expired());

    fnd::NotificationCenter::defaultCenter().post(kKitNotice);
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    handedOut();
    EXPECT_EQ(reached->notices, 1);
    EXPECT_EQ(reached->actions, 1);
    EXPECT_EQ(reached->guardedCalls, 1);
}

// disconnect() ends what was made so far; what is made afterwards holds.
TEST_F(ScreenKitTest, ConnectionsMadeAfterADisconnectHold) {
    ScreenConnections connections;
    int before = 0;
    int after = 0;
    connections.observe(kKitNotice, [&before](const fnd::Notification&) { ++before; });
    auto early = connections.guarded([&before] { ++before; });
    connections.disconnect();
    connections.observe(kKitNotice, [&after](const fnd::Notification&) { ++after; });
    auto late = connections.guarded([&after](int step) { after += step; });

    fnd::NotificationCenter::defaultCenter().post(kKitNotice);
    early();
    late(10);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 11);
}

// A language change sets the texts again; the back button made for a pushed screen leads back.
TEST_F(ScreenKitTest, ALanguageChangeRelabelsAndTheBackButtonPops) {
    auto reached = std::make_shared<Reached>();
    auto screen = ui::create<ConnectedScreen>(reached);
    showPushed(screen);
    EXPECT_EQ(reached->relabels, 1);
    EXPECT_EQ(screen->title(), "title in first");

    screen->language = "second";
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    EXPECT_EQ(reached->relabels, 2);
    EXPECT_EQ(screen->title(), "title in second");

    ASSERT_TRUE(screen->backButton());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), screen->backButton());
    ui::testing::tap(screen->backButton());
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

// The first screen of its stack gets no back button.
TEST_F(ScreenKitTest, TheFirstScreenOfAStackHasNoBackButton) {
    auto reached = std::make_shared<Reached>();
    auto screen = ui::create<ConnectedScreen>(reached);
    window_->setRootViewController(ui::create<ui::NavigationController>(screen));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_FALSE(screen->backButton());
}

// Counts its close button's taps instead of closing.
class ClosingScreen : public BaseScreen {
public:
    explicit ClosingScreen(std::shared_ptr<int> closes) : closes_(std::move(closes)) {}
    void closeButtonClick() override { ++*closes_; }

private:
    std::shared_ptr<int> closes_;
};

// The close button a screen makes for its tablet form sits on the left of its bar, titled in the
// interface language and relabelled with the screen, and calls the screen's closeButtonClick;
// once the screen has gone it does nothing.
TEST_F(ScreenKitTest, TheCloseButtonIsRelabelledAndCallsTheScreenWhileItLives) {
    setEnvironment(ui::Environment::pad());
    std::string language = "first";
    struct ProviderReset {
        ~ProviderReset() { setLocalizedTextProvider(nullptr); }
    } providerReset;
    setLocalizedTextProvider([&language](const std::string& key, bool& found) {
        found = true;
        return key + " in " + language;
    });
    auto closes = std::make_shared<int>(0);
    auto screen = ui::create<ClosingScreen>(closes);
    auto close = screen->makeCloseButton("kit.close");
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), close);
    EXPECT_EQ(close->accessibilityIdentifier(), "kit.close");
    EXPECT_EQ(close->title(), "CloseButtonTitle in first");
    window_->setRootViewController(ui::create<ui::NavigationController>(screen));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->backButton());

    language = "second";
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    EXPECT_EQ(close->title(), "CloseButtonTitle in second");
    ASSERT_TRUE(ui::testing::tap("kit.close"));
    EXPECT_EQ(*closes, 1);

    std::weak_ptr<ClosingScreen> weakScreen = screen;
    window_->setRootViewController(nullptr);
    ui::testing::runUntilIdle();
    screen.reset();
    ASSERT_TRUE(weakScreen.expired());
    close->sendAction();
    EXPECT_EQ(*closes, 1);
}

// Two flags: one takes whatever it is given, one refuses to be turned on. Row 2 is a choice
// between them, row 3 an action.
class FlagsScreen : public DescribedTableScreen {
public:
    bool free = false;
    bool locked = false;
    int performed = 0;
    int chosen = 0;

protected:
    void loadContent() override {
        TableSection section;
        section.rows = {
            TableRow::switchRow(
                "free",
                makeValueSource<bool>([this] { return free; }, [this](bool on) { free = on; }),
                "kit.free"),
            TableRow::switchRow(
                "locked",
                makeValueSource<bool>([this] { return locked; }, [this](bool) { locked = false; }),
                "kit.locked"),
            TableRow::choiceRow(
                "first", [this] { return chosen == 0; }, [this] { chosen = 0; }),
            TableRow::choiceRow(
                "second", [this] { return chosen == 1; }, [this] { chosen = 1; }),
            TableRow::actionRow("act", [this] { ++performed; }),
        };
        setSections({std::move(section)});
        DescribedTableScreen::loadContent();
    }
};

// A flipped switch writes its flag and shows what the flag then holds; each switch writes its
// own row's flag, also after the table reloaded and its cells were reused.
TEST_F(ScreenKitTest, ABoundSwitchWritesItsFlagAndShowsItAgain) {
    auto screen = ui::create<FlagsScreen>();
    showPushed(screen);
    auto freeSwitch = [] {
        return std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView("kit.free"));
    };
    auto lockedSwitch = [] {
        return std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView("kit.locked"));
    };
    ASSERT_TRUE(freeSwitch());
    ASSERT_TRUE(lockedSwitch());
    EXPECT_FALSE(freeSwitch()->isOn());

    ASSERT_TRUE(ui::testing::tap("kit.free"));
    EXPECT_TRUE(screen->free);
    EXPECT_TRUE(freeSwitch()->isOn());
    EXPECT_FALSE(screen->locked);

    ASSERT_TRUE(ui::testing::tap("kit.locked"));
    EXPECT_FALSE(screen->locked);
    EXPECT_FALSE(lockedSwitch()->isOn());
    EXPECT_TRUE(screen->free);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        screen->tableView()->reloadData();
        window_->layoutIfNeeded();
        ASSERT_TRUE(ui::testing::tap("kit.free"));
        EXPECT_EQ(screen->free, round == 1);
        EXPECT_EQ(freeSwitch()->isOn(), round == 1);
        EXPECT_FALSE(screen->locked);
    }
}

// A tap on a choice chooses it and the check mark follows on the next draw; an action row runs
// its action once per tap.
TEST_F(ScreenKitTest, ChoiceAndActionRows) {
    auto screen = ui::create<FlagsScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    auto checked = [&](int64_t row) {
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark;
    };
    EXPECT_TRUE(checked(2));
    EXPECT_FALSE(checked(3));
    ui::testing::tapRow(table, ui::IndexPath{0, 3});
    EXPECT_EQ(screen->chosen, 1);
    table->reloadData();
    window_->layoutIfNeeded();
    EXPECT_FALSE(checked(2));
    EXPECT_TRUE(checked(3));

    ui::testing::tapRow(table, ui::IndexPath{0, 4});
    ui::testing::tapRow(table, ui::IndexPath{0, 4});
    EXPECT_EQ(screen->performed, 2);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

// A header of the table's own reuse queue, counting how often it was dressed.
class BandHeader : public ui::HeaderFooterView {
public:
    using ui::HeaderFooterView::HeaderFooterView;
    int dressed = 0;
};

// Two sections whose headers come from the reuse queue "Band", dressed with their section's
// place and row count, and a third with a fixed header view.
class BandedScreen : public DescribedTableScreen {
public:
    std::shared_ptr<ui::View> fixedHeader = ui::create<ui::View>(fnd::Rect(0, 0, 320, 12));

protected:
    void loadContent() override {
        std::vector<TableSection> sections(3);
        for (size_t index = 0; index < sections.size(); ++index) {
            for (size_t row = 0; row <= index; ++row) {
                sections[index].rows.push_back(TableRow::actionRow("row", {}));
            }
            sections[index].headerHeight = 30;
            sections[index].headerIdentifier = index < 2 ? "Band" : "";
        }
        sections[2].headerView = fixedHeader;
        setSections(std::move(sections));
        DescribedTableScreen::loadContent();
    }
    void registerCells(ui::TableView& table) override {
        table.registerHeaderFooterClass<BandHeader>("Band");
    }
    void configureHeader(ui::HeaderFooterView& header, const TableSection& section,
                         int64_t index) override {
        ++static_cast<BandHeader&>(header).dressed;
        header.textLabel()->setText("band " + std::to_string(index) + " of " +
                                    std::to_string(section.rows.size()));
    }
};

// A section with a header identifier gets a header of the registered class from the table's
// queue, dressed for that section on every draw; a section without one keeps its own view.
TEST_F(ScreenKitTest, SectionHeadersComeFromTheirQueueDressedForTheirSection) {
    auto screen = ui::create<BandedScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int64_t section = 0; section < 2; ++section) {
            auto header =
                std::dynamic_pointer_cast<BandHeader>(table->headerViewForSection(section));
            ASSERT_TRUE(header) << section;
            EXPECT_EQ(header->reuseIdentifier(), "Band");
            EXPECT_EQ(header->textLabel()->text(),
                      "band " + std::to_string(section) + " of " + std::to_string(section + 1));
            EXPECT_GE(header->dressed, 1);
            EXPECT_EQ(table->rectForHeaderInSection(section).height(), 30);
        }
        EXPECT_EQ(table->headerViewForSection(2), screen->fixedHeader);
        table->reloadData();
        window_->layoutIfNeeded();
    }
}

// Holds the action of the last tap until the test runs it, as a screen whose deselection takes
// its time does; the action counts into a counter that outlives the screen.
class DeferringScreen : public DescribedTableScreen {
public:
    DeferringScreen(std::shared_ptr<int> performed, std::shared_ptr<std::function<void()>> pending)
        : performed_(std::move(performed)), pending_(std::move(pending)) {}

protected:
    void loadContent() override {
        TableSection section;
        section.rows = {TableRow::actionRow("act", [performed = performed_] { ++*performed; }),
                        TableRow::actionRow("none", {})};
        setSections({std::move(section)});
        DescribedTableScreen::loadContent();
    }
    void deselectRowThen(ui::TableView& table, const ui::IndexPath& path,
                         std::function<void()> perform) override {
        deselectRow(table, path);
        *pending_ = std::move(perform);
    }

private:
    std::shared_ptr<int> performed_;
    std::shared_ptr<std::function<void()>> pending_;
};

// A row's action runs when the screen's deselection lets it, not at the tap; a row without one
// hands over no action; an action still held when the screen has gone does nothing.
TEST_F(ScreenKitTest, ARowsActionWaitsForTheDeselectionAndEndsWithTheScreen) {
    auto performed = std::make_shared<int>(0);
    auto pending = std::make_shared<std::function<void()>>();
    auto screen = ui::create<DeferringScreen>(performed, pending);
    showPushed(screen);
    auto table = screen->tableView();

    ui::testing::tapRow(table, ui::IndexPath{0, 0});
    EXPECT_EQ(*performed, 0);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    ASSERT_TRUE(*pending);
    (*pending)();
    EXPECT_EQ(*performed, 1);

    ui::testing::tapRow(table, ui::IndexPath{0, 1});
    EXPECT_FALSE(*pending);

    ui::testing::tapRow(table, ui::IndexPath{0, 0});
    ASSERT_TRUE(*pending);
    std::weak_ptr<DeferringScreen> weakScreen = screen;
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    screen.reset();
    table.reset();
    ASSERT_TRUE(weakScreen.expired());
    (*pending)();
    EXPECT_EQ(*performed, 1);
}

// Rows that open other screens and rows that show a value: a segue row and an action link, both
// with the disclosure indicator; a row drawn by a cell of its own, whose value and title are
// read at each draw.
class LinksScreen : public DescribedTableScreen {
public:
    static constexpr const char* kSegue = "ScreenKitTestSegue";

    int opened = 0;
    std::string value = "one";
    std::string heading = "first heading";
    std::shared_ptr<ui::TableViewCell> ownCell =
        ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Own");
    std::vector<std::string> prepared;

    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override {
        DescribedTableScreen::prepareForSegue(segue, sender);
        prepared.push_back(segue.identifier());
    }

protected:
    void loadContent() override {
        auto valued = TableRow::actionRow({}, nullptr);
        valued.makeTitle = [this] { return heading; };
        valued.detail = [this] { return value; };
        valued.cell = ownCell;
        valued.accessibilityIdentifier = "kit.valued";
        auto opens = TableRow::linkRow("opens", [this] { ++opened; });
        opens.accessibilityIdentifier = "kit.opens";
        auto segue = TableRow::segueRow("segue", kSegue);
        segue.accessibilityIdentifier = "kit.segue";
        setSections({TableSection{{valued, opens, segue}}});
        DescribedTableScreen::loadContent();
    }
};

TEST_F(ScreenKitTest, LinkRowsOpenWhatTheyName) {
    ui::Segues::add(LinksScreen::kSegue, [](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(LinksScreen::kSegue, source,
                                                     ui::create<ui::ViewController>());
    });
    auto screen = ui::create<LinksScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    auto accessory = [&](int64_t row) {
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell ? cell->accessoryType() : ui::TableViewCellAccessoryType::Checkmark;
    };
    EXPECT_EQ(accessory(0), ui::TableViewCellAccessoryType::None);
    EXPECT_EQ(accessory(1), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(accessory(2), ui::TableViewCellAccessoryType::DisclosureIndicator);

    // A row without an action or a segue does nothing; the link runs its action only.
    ui::testing::tapRow(table, ui::IndexPath{0, 0});
    ui::testing::tapRow(table, ui::IndexPath{0, 1});
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->opened, 1);
    EXPECT_TRUE(screen->prepared.empty());
    EXPECT_EQ(navigation_->topViewController(), screen);

    ui::testing::tapRow(table, ui::IndexPath{0, 2});
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->opened, 1);
    EXPECT_EQ(screen->prepared, std::vector<std::string>{LinksScreen::kSegue});
    EXPECT_NE(navigation_->topViewController(), screen);
    ui::Segues::remove(LinksScreen::kSegue);
}

// A row's own cell is the one drawn, also after a reload; its title and value are read at each
// draw, and refreshRows shows new ones without reloading.
TEST_F(ScreenKitTest, AValueRowShowsItsValueAgainOnRefresh) {
    auto screen = ui::create<LinksScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    const ui::IndexPath first{0, 0};
    ASSERT_EQ(table->cellForRowAtIndexPath(first), screen->ownCell);
    EXPECT_EQ(screen->cellAt<ui::TableViewCell>(first), screen->ownCell);
    EXPECT_FALSE(screen->cellAt<ui::Switch>(first));
    ASSERT_TRUE(screen->ownCell->detailTextLabel());
    EXPECT_EQ(screen->ownCell->detailTextLabel()->text(), "one");
    EXPECT_EQ(screen->ownCell->textLabel()->text(), "first heading");
    EXPECT_EQ(screen->ownCell->accessibilityIdentifier(), "kit.valued");

    screen->value = "two";
    screen->heading = "second heading";
    auto shownLink = table->cellForRowAtIndexPath(ui::IndexPath{0, 1});
    screen->refreshRows();
    EXPECT_EQ(screen->ownCell->detailTextLabel()->text(), "two");
    EXPECT_EQ(screen->ownCell->textLabel()->text(), "second heading");
    // Nothing was reloaded: the link's cell is still the one shown, dressed for its own row.
    ASSERT_EQ(table->cellForRowAtIndexPath(ui::IndexPath{0, 1}), shownLink);
    EXPECT_EQ(shownLink->accessibilityIdentifier(), "kit.opens");
    EXPECT_EQ(shownLink->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_NE(shownLink->textLabel()->text(), "second heading");

    screen->value = "three";
    table->reloadData();
    window_->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath(first), screen->ownCell);
    EXPECT_EQ(screen->ownCell->detailTextLabel()->text(), "three");
}

// A cell class of the kit tests' own, told apart from the table's plain cells.
class MarkedCell : public ui::TableViewCell {
public:
    MarkedCell() : ui::TableViewCell(ui::TableViewCellStyle::Value1) {}
};

// Rows drawn by cells of a class they name: "kit.kept" keeps its cell, "kit.shared" does not,
// the switch row names its cell "kit.switchRow"; the look of the first row follows `look`.
class MadeCellsScreen : public DescribedTableScreen {
public:
    struct Look {
        fnd::Font font = fnd::Font::systemFontOfSize(11);
        cg::Color title = cg::Color(0.1, 0.2, 0.3, 1);
        cg::Color detail = cg::Color(0.4, 0.5, 0.6, 1);
        cg::Color tint = cg::Color(0.7, 0.8, 0.9, 1);
    } look;
    bool on = false;

protected:
    void loadContent() override {
        auto kept = TableRow::actionRow("kept", {});
        kept.withCellClass<MarkedCell>("Marked").accessibilityIdentifier = "kit.kept";
        kept.keepsCell = true;
        kept.detail = [] { return std::string("value"); };
        kept.titleFont = [this] { return look.font; };
        kept.titleColor = [this] { return look.title; };
        kept.detailColor = [this] { return look.detail; };
        kept.tintColor = [this] { return look.tint; };
        auto shared = TableRow::actionRow("shared", {});
        shared.withCellClass<MarkedCell>("Marked").accessibilityIdentifier = "kit.shared";
        auto flag = TableRow::switchRow(
            "flag",
            makeValueSource<bool>([this] { return on; }, [this](bool value) { on = value; }),
            "kit.switch");
        flag.cellAccessibilityIdentifier = "kit.switchRow";
        setSections({TableSection{{kept, shared, flag}}});
        DescribedTableScreen::loadContent();
    }
};

// The table makes a row's cells of the class the row names; a row that keeps its cell gets the
// same one back after reloads, and a row is found by its own or its cell's identifier.
TEST_F(ScreenKitTest, RowsAreDrawnByTheirCellClassAndKeepTheirCellWhenTheySaySo) {
    auto screen = ui::create<MadeCellsScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    auto kept = screen->cellOfRow<MarkedCell>("kit.kept");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->reuseIdentifier(), "Marked");
    EXPECT_EQ(kept->accessibilityIdentifier(), "kit.kept");
    ASSERT_TRUE(screen->cellOfRow<MarkedCell>("kit.shared"));
    EXPECT_FALSE(screen->cellOfRow<MarkedCell>("kit.switchRow"));
    struct Case {
        std::string identifier;
        std::optional<ui::IndexPath> path;
    };
    const Case cases[] = {{"kit.kept", ui::IndexPath{0, 0}},
                          {"kit.shared", ui::IndexPath{0, 1}},
                          {"kit.switch", ui::IndexPath{0, 2}},
                          {"kit.switchRow", ui::IndexPath{0, 2}},
                          {"kit.none", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(screen->pathOfRow(c.identifier), c.path) << c.identifier;
    }
    auto switchCell = screen->cellOfRow<ui::TableViewCell>("kit.switchRow");
    ASSERT_TRUE(switchCell);
    EXPECT_EQ(switchCell->accessibilityIdentifier(), "kit.switchRow");
    EXPECT_FALSE(screen->cellOfRow<ui::TableViewCell>("kit.none"));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        table->reloadData();
        window_->layoutIfNeeded();
        EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath{0, 0}), kept);
        EXPECT_EQ(screen->sections()[0].rows[0].cell, kept);
        EXPECT_NE(table->cellForRowAtIndexPath(ui::IndexPath{0, 1}), kept);
        EXPECT_FALSE(screen->sections()[0].rows[1].cell);
    }
}

// A row's look is given at each draw and again by restyleRows, over what else coloured the
// labels; a row without a look keeps what its cell shows.
TEST_F(ScreenKitTest, ARowsLookIsGivenAtEachDrawAndOnRestyle) {
    auto screen = ui::create<MadeCellsScreen>();
    showPushed(screen);
    auto kept = screen->cellOfRow<MarkedCell>("kit.kept");
    auto shared = screen->cellOfRow<MarkedCell>("kit.shared");
    ASSERT_TRUE(kept && shared && kept->detailTextLabel());
    const cg::Color own = shared->textLabel()->textColor();
    auto expectLook = [&](const MadeCellsScreen::Look& look) {
        EXPECT_EQ(kept->textLabel()->font(), look.font);
        EXPECT_EQ(kept->textLabel()->textColor(), look.title);
        EXPECT_EQ(kept->detailTextLabel()->textColor(), look.detail);
        EXPECT_EQ(kept->tintColor(), look.tint);
        EXPECT_EQ(shared->textLabel()->textColor(), own);
    };
    expectLook(screen->look);

    const cg::Color other(0.9, 0.1, 0.1, 1);
    kept->textLabel()->setTextColor(other);
    kept->detailTextLabel()->setTextColor(other);
    screen->look = {fnd::Font::systemFontOfSize(21), cg::Color(0.3, 0.3, 0.3, 1),
                    cg::Color(0.6, 0.6, 0.6, 1), cg::Color(0.2, 0.9, 0.2, 1)};
    screen->restyleRows();
    expectLook(screen->look);

    kept->textLabel()->setTextColor(other);
    screen->tableView()->reloadData();
    window_->layoutIfNeeded();
    expectLook(screen->look);
}

// A push row pushes a new screen of the identifier it names, once one is registered.
constexpr const char* kPushed = "ScreenKitTestPushed";

TEST_F(ScreenKitTest, APushRowPushesTheScreenRegisteredUnderItsIdentifier) {
    class PushScreen : public DescribedTableScreen {
    protected:
        void loadContent() override {
            setSections({TableSection{{TableRow::pushRow("push", kPushed)}}});
            DescribedTableScreen::loadContent();
        }
    };
    auto screen = ui::create<PushScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    ui::testing::tapRow(table, ui::IndexPath{0, 0});
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation_->topViewController(), screen);

    int made = 0;
    std::shared_ptr<ui::ViewController> pushed;
    ControllerRegistry::add(kPushed, [&] {
        ++made;
        pushed = ui::create<ui::ViewController>();
        return pushed;
    });
    ui::testing::tapRow(table, ui::IndexPath{0, 0});
    ui::testing::runUntilIdle();
    ControllerRegistry::remove(kPushed);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(navigation_->topViewController(), pushed);
}

// A text section shows its text on any number of lines in its header, inset on every side and
// as wide as the table.
TEST_F(ScreenKitTest, ATextSectionShowsItsTextInItsHeader) {
    class HelpedScreen : public DescribedTableScreen {
    public:
        TableSection help = TableSection::textSection("Some help", 80, 12, "kit.help");

    protected:
        void loadContent() override {
            setSections({TableSection{{TableRow::actionRow("row", {})}}, help});
            DescribedTableScreen::loadContent();
        }
    };
    auto screen = ui::create<HelpedScreen>();
    showPushed(screen);
    auto table = screen->tableView();
    ASSERT_TRUE(screen->help.headerView && screen->help.headerLabel);
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    EXPECT_EQ(table->headerViewForSection(1), screen->help.headerView);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 80);
    const auto& label = *screen->help.headerLabel;
    EXPECT_EQ(label.superview().get(), screen->help.headerView.get());
    EXPECT_EQ(label.text(), "Some help");
    EXPECT_EQ(label.numberOfLines(), 0);
    EXPECT_EQ(label.accessibilityIdentifier(), "kit.help");
    const double width = table->bounds().width();
    EXPECT_EQ(screen->help.headerView->frame().width(), width);
    EXPECT_EQ(label.frame(), fnd::Rect(12, 12, width - 24, 80 - 24));
}

}  // namespace
}  // namespace orv
