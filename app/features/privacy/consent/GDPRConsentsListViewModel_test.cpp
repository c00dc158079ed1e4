/*
 * Checks the consent list model with a lambda as the source of purposes, so neither the consent
 * manager nor a screen is needed. A recorder takes both delegate roles, counting reloads and
 * collecting the selected types. The tests cover when the stored list is replaced, an empty first
 * result, and the way from a row to its texts and type. The last test is for the mail model: the
 * order of the parts in each request body, and the other fields of the mail.
 */
#include "app/features/privacy/consent/GDPRConsentsListViewModel.h"

#include <gtest/gtest.h>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/GDPRRequestActionMailModel.h"

namespace orv {
namespace {

// The model holds its delegates weakly, so a test has to keep the shared pointer to the recorder
// itself for calls to arrive.
class ListRecorder : public GDPRConsentsListViewModelDelegate,
                     public GDPRConsentsListViewModelUIDelegate {
public:
    void gdprConsentsListViewModelDidSelectPurposeWithType(int64_t type) override {
        selected.push_back(type);
    }
    void gdprConsentsListViewModelUIDelegateUpdateTableView() override { ++reloads; }

    std::vector<int64_t> selected;
    int reloads = 0;
};

TEST(GDPRConsentsListViewModelTest, TheListRefreshesOnlyWhenOneOfItsPurposesIsGone) {
    std::vector<int64_t> active = {0, 1, 2};
    // Captures the variable by reference, so that changing `active` between steps changes what the
    // model fetches next.
    GDPRConsentsListViewModel model([&active] { return active; });
    auto recorder = std::make_shared<ListRecorder>();
    model.setUiDelegate(recorder);
    EXPECT_FALSE(model.activePurposes().has_value());

    struct Step {
        std::vector<int64_t> active;
        std::vector<int64_t> shown;
        int reloads;
    };
    // The steps build on each other, as the model carries its list and the recorder its count from
    // one to the next. In the last, {1} replaces {0, 2}: both stored types are gone.
    const std::vector<Step> steps = {
        {{0, 1, 2}, {0, 1, 2}, 1},  // the first refresh fills it
        {{0, 1, 2}, {0, 1, 2}, 1},  // nothing changed
        {{0, 2}, {0, 2}, 2},        // cloud sync switched off
        {{0, 1, 2}, {0, 2}, 2},     // switched on again: only a purpose gone refreshes
        {{1}, {1}, 3},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        active = steps[i].active;
        model.updateActivePurposes();
        EXPECT_EQ(model.activePurposeTypes(), steps[i].shown) << i;
        EXPECT_EQ(model.purposesCount(), int64_t(steps[i].shown.size())) << i;
        EXPECT_EQ(recorder->reloads, steps[i].reloads) << i;
    }
}

// An empty stored list is told from an unfilled one: the count is 0 for both, but the stored one
// has a value and has caused a reload.
TEST(GDPRConsentsListViewModelTest, AFirstRefreshWithNothingActiveStillFillsTheList) {
    GDPRConsentsListViewModel model([] { return std::vector<int64_t>{}; });
    auto recorder = std::make_shared<ListRecorder>();
    model.setUiDelegate(recorder);
    model.updateActivePurposes();
    EXPECT_TRUE(model.activePurposes().has_value());
    EXPECT_EQ(model.purposesCount(), 0);
    EXPECT_EQ(recorder->reloads, 1);
}

TEST(GDPRConsentsListViewModelTest, RowsShowTheirPurposeAndTellTheDelegateItsType) {
    GDPRConsentsListViewModel model([] { return std::vector<int64_t>{1, 2}; });
    auto recorder = std::make_shared<ListRecorder>();
    model.setDelegate(recorder);
    model.updateActivePurposes();
    const auto first = model.purposeViewModelAtRowIndex(0);
    EXPECT_EQ(first.purposeTitle,
              InterfaceLanguage::localizedString("DataProtectionCloudSyncCellTitle"));
    EXPECT_EQ(first.purposeDescription,
              InterfaceLanguage::localizedString("DataProtectionCloudSyncCellDetails"));
    EXPECT_EQ(model.purposeViewModelAtRowIndex(1).purposeTitle,
              InterfaceLanguage::localizedString("DataProtectionOnlineBankingCellTitle"));
    // Two purposes give rows 0 and 1, so row 2 is the first past the end; likewise 3 is the first
    // type without texts.
    EXPECT_TRUE(model.purposeViewModelAtRowIndex(2).purposeTitle.empty());
    EXPECT_TRUE(GDPRConsentsListViewModel::purposeTexts(3).purposeTitle.empty());
    model.didSelectRowAtIndex(1);
    model.didSelectRowAtIndex(0);
    // Row 5 doesn't exist and leaves no entry. Rows 1 and 0 of {1, 2} give the types 2 and 1, in
    // the order of the calls.
    model.didSelectRowAtIndex(5);
    EXPECT_EQ(recorder->selected, (std::vector<int64_t>{2, 1}));
}

TEST(GDPRRequestActionMailModelTest, EachBodyStartsWithItsTextAndEndsWithTheData) {
    using Factory = std::shared_ptr<GDPRRequestActionMailModel> (*)(const std::string&);
    const std::pair<Factory, const char*> factories[] = {
        {&GDPRRequestActionMailModel::modelForGetCopyRequestWithData, "GDPREmailGetCopyText"},
        {&GDPRRequestActionMailModel::modelForDeletionRequestWithData, "GDPREmailDeletionRequest"},
        {&GDPRRequestActionMailModel::modelForRestrictionRequestWithData,
         "GDPREmailRestrictionRequestText"},
    };
    const std::string data = "Action: copy\nDeviceId: D-1";
    for (const auto& [factory, firstKey] : factories) {
        const auto mail = factory(data);
        const auto text = [](const char* key) { return InterfaceLanguage::localizedString(key); };
        EXPECT_EQ(mail->messageBody, text(firstKey) + "\n\n" + text("GDPREmailText") + "\n\n" +
                                         text("GDPREmailDataTitle") + "\n\n" + data)
            << firstKey;
        // Backs up the comparison above, which would hold as well if the lookup handed back the
        // bare key.
        EXPECT_NE(text(firstKey), firstKey) << "the text is in the table";
        EXPECT_EQ(mail->subject, text("GDPREmailSubject"));
        EXPECT_FALSE(mail->isHTML);
        EXPECT_FALSE(mail->successCompletionBlock);
    }
}

}  // namespace
}  // namespace orv
