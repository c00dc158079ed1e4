/*
 * Runs the selection model through tables of cases and short sequences, comparing the paths left
 * in it with the expected ones. For changes that are reported, a log also notes what the model
 * held during each call-back, which pins down the order of change and report. The batch update
 * cases go through a real, resolved update, so they cover the index mapping together with the
 * selection.
 */
#include "platform/ui/SelectionModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/BatchUpdate.h"

namespace ui {
namespace selection_model_test {

// What the view was told, in order: "+[0, 1]" selected, "-[0, 1]" deselected,
// each with the selection as the model held it at that moment.
struct ShownLog {
    const SelectionModel* model = nullptr;
    std::vector<std::string> calls;

    // The returned function keeps a pointer to this log, and the log one to the model, so both
    // must stay in place while it is used.
    SelectionModel::Shown recorder() {
        return [this](const IndexPath& path, bool selected) {
            calls.push_back((selected ? "+" : "-") + path.description() + " while {" +
                            model->description() + "}");
        };
    }
};

// Several paths may be selected while the model is filled, as each select would otherwise drop the
// one before. Setting the wanted switch afterwards leaves the paths alone, which is how a
// single-selection model can start with two of them.
SelectionModel modelWith(bool multiple, const std::vector<IndexPath>& paths) {
    SelectionModel model;
    model.setAllowsMultipleSelection(true);
    for (const IndexPath& path : paths) {
        model.select(path, [](const IndexPath&, bool) {});
    }
    model.setAllowsMultipleSelection(multiple);
    return model;
}

TEST(SelectionModelTest, SelectingWithAndWithoutMultipleSelection) {
    struct Case {
        const char* name;
        bool allows;
        bool multiple;
        std::vector<IndexPath> before;
        IndexPath chosen;
        bool selects;
        std::vector<IndexPath> after;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"single, none before",
         true,
         false,
         {},
         {0, 2},
         true,
         {{0, 2}},
         {"+[0, 2] while {[0, 2]}"}},
        {"single replaces the others, one by one",
         true,
         false,
         {{0, 1}, {1, 0}},
         {0, 3},
         true,
         {{0, 3}},
         {"-[0, 1] while {[1, 0]}", "-[1, 0] while {}", "+[0, 3] while {[0, 3]}"}},
        {"single, the path itself stays and is shown again",
         true,
         false,
         {{0, 3}},
         {0, 3},
         true,
         {{0, 3}},
         {"+[0, 3] while {[0, 3]}"}},
        {"multiple adds",
         true,
         true,
         {{0, 1}, {1, 0}},
         {0, 3},
         true,
         {{0, 1}, {0, 3}, {1, 0}},
         {"+[0, 3] while {[0, 1] [0, 3] [1, 0]}"}},
        {"selection off changes nothing", false, true, {{0, 1}}, {0, 3}, false, {{0, 1}}, {}},
        {"selection off, single, changes nothing",
         false,
         false,
         {{0, 1}},
         {0, 3},
         false,
         {{0, 1}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionModel model = modelWith(c.multiple, c.before);
        model.setAllowsSelection(c.allows);
        // The log starts only now, so the calls that filled the model are not in it.
        ShownLog log{&model, {}};
        EXPECT_EQ(model.select(c.chosen, log.recorder()), c.selects);
        EXPECT_EQ(model.paths(), c.after);
        EXPECT_EQ(log.calls, c.told);
    }
}

TEST(SelectionModelTest, DeselectingOnePathOrAll) {
    SelectionModel model = modelWith(true, {{0, 1}, {0, 4}, {2, 0}});
    // A path that is not selected: nothing changes, and the caller learns so.
    EXPECT_FALSE(model.deselect({0, 2}));
    // A path far outside the others is refused in the same way, as the model knows nothing of the
    // data's size.
    EXPECT_FALSE(model.deselect({7, 7}));
    EXPECT_EQ(model.paths(), (std::vector<IndexPath>{{0, 1}, {0, 4}, {2, 0}}));

    EXPECT_TRUE(model.deselect({0, 4}));
    EXPECT_FALSE(model.deselect({0, 4}));
    EXPECT_EQ(model.paths(), (std::vector<IndexPath>{{0, 1}, {2, 0}}));
    EXPECT_TRUE(model.isSelected({2, 0}));
    EXPECT_FALSE(model.isSelected({0, 4}));

    ShownLog log{&model, {}};
    model.deselectAll(log.recorder());
    // Each path has left the set by the time it is reported: while [0, 1] is told only [2, 0]
    // remains, and then nothing does.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"-[0, 1] while {[2, 0]}", "-[2, 0] while {}"}));
    EXPECT_TRUE(model.empty());
    // On an empty selection nobody is told, so the log keeps its two entries.
    model.deselectAll(log.recorder());
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(SelectionModelTest, TheFirstPathCountAndDumpText) {
    SelectionModel model;
    EXPECT_EQ(model.first(), std::nullopt);
    EXPECT_EQ(model.description(), "");
    EXPECT_EQ(model.count(), 0u);
    // Added out of order on purpose. Rows compare as numbers, so [0, 3] comes before [0, 12],
    // which an ordering by text would turn round.
    model = modelWith(true, {{1, 0}, {0, 12}, {0, 3}});
    EXPECT_EQ(model.first(), (IndexPath{0, 3}));
    EXPECT_EQ(model.count(), 3u);
    EXPECT_EQ(model.description(), "[0, 3] [0, 12] [1, 0]");
}

// A reload keeps what is still in the data (a collection view) unless the
// view clears it (a table view); nothing is told either way, as the view
// sets its cells up again.
TEST(SelectionModelTest, AfterNewDataOnlyValidPathsStayOrAllGo) {
    const std::vector<int64_t> rows = {3, 0, 1};
    const auto valid = [&rows](const IndexPath& path) {
        // The section is checked before it is used as an index into `rows`; the row test relies on
        // that.
        return path.section >= 0 && path.section < static_cast<int64_t>(rows.size()) &&
               path.row >= 0 && path.row < rows[static_cast<size_t>(path.section)];
    };
    SelectionModel model =
        modelWith(true, {{-1, 0}, {0, 0}, {0, 2}, {0, 3}, {1, 0}, {2, 0}, {3, 0}});
    // Section -1 and section 3 do not exist, [0, 3] is one past the three rows of section 0, and
    // section 1 has no rows. Three of the seven paths remain.
    model.keepValid(valid);
    EXPECT_EQ(model.paths(), (std::vector<IndexPath>{{0, 0}, {0, 2}, {2, 0}}));
    model.clear();
    EXPECT_TRUE(model.empty());
    EXPECT_FALSE(model.isSelected({0, 0}));
}

TEST(SelectionModelTest, FollowsABatchUpdate) {
    struct Case {
        const char* name;
        std::vector<int64_t> before;
        std::vector<int64_t> after;
        std::function<void(BatchUpdate&)> change;
        std::vector<IndexPath> selected;
        std::vector<IndexPath> expected;
    };
    const std::vector<Case> cases = {
        {"rows below a deletion move up; deleted and reloaded rows go",
         {5, 2},
         {4, 2},
         [](BatchUpdate& u) {
             // Old row 4 moves to place 1, and old row 1 slides up to 0 because row 0 is deleted.
             // Row 3 stays in the data but loses its selection through the reload, so [0, 0] and
             // [0, 1] remain in this section.
             u.deleteRows({{0, 0}});
             u.reloadRows({{0, 3}});
             u.moveRow({0, 4}, {0, 1});
         },
         {{0, 0}, {0, 1}, {0, 3}, {0, 4}, {1, 1}},
         {{0, 0}, {0, 1}, {1, 1}}},
        {"an inserted section pushes the later ones down",
         {2, 2},
         {2, 0, 2},
         [](BatchUpdate& u) { u.insertSections({1}); },
         {{0, 1}, {1, 0}},
         {{0, 1}, {2, 0}}},
        {"a deleted or reloaded section takes its rows with it",
         {1, 2, 1},
         {2, 1},
         [](BatchUpdate& u) {
             // Both calls use section numbers from before the update. Old section 1 becomes 0, so
             // [1, 1] turns into [0, 1], while [2, 0] goes with its reloaded section.
             u.deleteSections({0});
             u.reloadSections({2});
         },
         {{0, 0}, {1, 1}, {2, 0}},
         {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchUpdate update;
        c.change(update);
        // The changes are recorded first and then resolved against the row counts before and
        // after; follow() needs the resolved mapping.
        update.resolve(c.before, c.after, {"table view", "row"});
        SelectionModel model = modelWith(true, c.selected);
        model.follow(update);
        EXPECT_EQ(model.paths(), c.expected);
    }
}

}  // namespace selection_model_test
}  // namespace ui
