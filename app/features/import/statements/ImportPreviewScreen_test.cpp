// The preview screen both formats stand on, driven by a small format of its own whose lines live
// in memory: what its format's choices change (how a row's delete is asked, which row the answer
// deletes when the lines moved meanwhile, the tablet's amount column on the split screen).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Transaction.h"
#include "app/features/import/statements/ImportPreviewScreen.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Date.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {
namespace {

// A line of the format below: only its transaction.
class MemoryLine : public fnd::Object {
public:
    std::shared_ptr<Transaction> transaction;
};

// New lines (section 0) and imported ones (section 1) held in memory; a delete is recorded.
class MemoryPreview : public ImportPreviewScreen {
public:
    ImportPreviewFormat shape{.prefix = "memory"};
    std::vector<std::shared_ptr<MemoryLine>> fresh;
    std::vector<std::shared_ptr<MemoryLine>> stored;
    std::optional<double> widest;
    std::vector<ui::IndexPath> deleted;

    void deleteRowAtIndexPath(const ui::IndexPath& path, bool) override { deleted.push_back(path); }
    void show() {
        setIsParsing(true);
        loadMaxDisplayedSum();
        reloadTable();
    }

protected:
    const ImportPreviewFormat& format() const override { return shape; }
    void makeBarButtons() override {}
    int64_t lineCount(int64_t section) const override {
        return section == 0 ? static_cast<int64_t>(fresh.size())
                            : section == 1 ? static_cast<int64_t>(stored.size()) : 0;
    }
    fnd::ObjectPtr lineAt(const ui::IndexPath& path) const override {
        const auto& lines = path.section == 0 ? fresh : stored;
        return path.section <= 1 && path.row >= 0 &&
                       path.row < static_cast<int64_t>(lines.size())
                   ? lines[static_cast<size_t>(path.row)]
                   : nullptr;
    }
    std::shared_ptr<Transaction> transactionAt(const ui::IndexPath& path) const override {
        auto line = std::dynamic_pointer_cast<MemoryLine>(lineAt(path));
        return line ? line->transaction : nullptr;
    }
    std::string problemAt(const ui::IndexPath&) const override { return {}; }
    std::optional<double> longestAmountWidth() const override { return widest; }
    void categoryPicked(const fnd::ObjectPtr&, const fnd::ObjectPtr&) override {}
    void lineEdited(const ui::IndexPath&, const std::shared_ptr<Transaction>&) override {}
};

class ImportPreviewScreenTest : public UIKitTest {
protected:
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        preview.reset();
    }

    static void settle() { ui::testing::runUntilIdle(); }

    std::shared_ptr<MemoryLine> line(double sum, double date) {
        auto made = std::make_shared<MemoryLine>();
        made->transaction = Transaction::create();
        made->transaction->setTransactionTypeIdentifier(Transaction::kExpense);
        made->transaction->setSum(sum);
        made->transaction->setDate(fnd::Date(date));
        return made;
    }

    // The preview of `shape` with three new lines, pushed on a stack in the key window.
    void showPreview(const ImportPreviewFormat& shape) {
        preview = ui::create<MemoryPreview>();
        preview->shape = shape;
        preview->fresh = {line(10, 1.7e9), line(20, 1.7e9 - 86400), line(30, 1.7e9 - 172800)};
        const auto bounds = ui::Environment::current().screenBounds();
        table = ui::create<ui::TableView>(fnd::Rect(0, 0, bounds.width(), bounds.height()));
        preview->setTableView(table);
        window = ui::create<ui::Window>(bounds);
        auto stack = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        auto tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({stack}, false);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        stack->pushViewController(preview, false);
        settle();
        preview->view()->addSubview(table);
        preview->show();
        table->layoutIfNeeded();
        settle();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MemoryPreview> preview;
    std::shared_ptr<ui::TableView> table;
};

// A row's delete is asked in an alert or in an action sheet; the lines move while it is asked (a
// new line comes first), and the answer deletes the swiped line where it stands now, or the row
// that was swiped, as the format says.
TEST_F(ImportPreviewScreenTest, TheDeleteQuestionAndItsAnswerFollowTheFormat) {
    struct Case {
        const char* name;
        bool pad;
        bool sheet;
        bool findsAgain;
        ui::AlertControllerStyle style;
        ui::AlertActionStyle cancelStyle;
        int64_t deletedRow;
    };
    using Style = ui::AlertControllerStyle;
    using Action = ui::AlertActionStyle;
    const std::vector<Case> cases = {
        {"alert, line found again", false, false, true, Style::Alert, Action::Cancel, 2},
        {"alert on a tablet", true, false, true, Style::Alert, Action::Cancel, 2},
        {"sheet, swiped row", false, true, false, Style::ActionSheet, Action::Cancel, 1},
        {"sheet, line found again", false, true, true, Style::ActionSheet, Action::Cancel, 2},
        {"alert, swiped row", false, false, false, Style::Alert, Action::Cancel, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        showPreview({.prefix = "memory", .asksDeleteInSheet = c.sheet,
                     .deleteFindsLineAgain = c.findsAgain});
        ui::testing::swipeRow(table, {0, 1});
        settle();
        ASSERT_TRUE(ui::testing::findView("memory.delete.0.1"));
        ui::testing::tap("memory.delete.0.1");
        settle();
        auto question = ui::testing::presentedAlert();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->preferredStyle(), c.style);
        ASSERT_EQ(question->actions().size(), 2u);
        EXPECT_EQ(question->actions()[0]->style(), ui::AlertActionStyle::Destructive);
        EXPECT_EQ(question->actions()[1]->style(), c.cancelStyle);

        preview->fresh.insert(preview->fresh.begin(), line(40, 1.7e9 + 86400));
        ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
        settle();
        EXPECT_EQ(preview->deleted, (std::vector<ui::IndexPath>{{0, c.deletedRow}}));
        window->setRootViewController(nullptr);
    }
}

// A delete answered for a line that has gone meanwhile deletes nothing when the format finds the
// line again.
TEST_F(ImportPreviewScreenTest, ADeleteAnsweredForAGoneLineDeletesNothing) {
    showPreview({.prefix = "memory", .deleteFindsLineAgain = true});
    ui::testing::swipeRow(table, {0, 0});
    settle();
    ui::testing::tap("memory.delete.0.0");
    settle();
    ASSERT_TRUE(ui::testing::presentedAlert());
    preview->fresh.erase(preview->fresh.begin());
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    settle();
    EXPECT_TRUE(preview->deleted.empty());
}

// The amount column is as wide as the longest amount (plus one point), at least 100 on a tablet;
// on the split screen only a format that keeps the tablet's width there keeps the 100. Without
// lines to measure it takes no width.
TEST_F(ImportPreviewScreenTest, TheAmountColumnTakesTheTabletsWidthAsTheFormatSays) {
    struct Case {
        const char* name;
        bool pad;
        bool splitScreen;
        bool widthOnSplitScreen;
        double expected;
    };
    const std::vector<Case> cases = {
        {"phone", false, false, true, 61},
        {"tablet", true, false, false, 100},
        {"tablet, split screen", true, true, false, 61},
        {"tablet, split screen, kept", true, true, true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        shell().setShowOnSplitScreen(c.splitScreen);
        showPreview({.prefix = "memory", .padWidthOnSplitScreen = c.widthOnSplitScreen});
        preview->widest = 60;
        preview->show();
        table->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(preview->maxDisplyedSum(), 61);
        auto row = std::dynamic_pointer_cast<ImportedBalanceBillsTableViewCell>(
            table->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->sumWidthLayoutConstraint);
        EXPECT_DOUBLE_EQ(row->sumWidthLayoutConstraint->constant(), c.expected);
        window->setRootViewController(nullptr);
    }
    shell().setShowOnSplitScreen(false);
    preview->widest.reset();
    preview->show();
    EXPECT_DOUBLE_EQ(preview->maxDisplyedSum(), 0);
}

}  // namespace
}  // namespace orv::testing
