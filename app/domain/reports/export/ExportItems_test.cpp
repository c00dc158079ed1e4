/*
 * Tests the export's user-facing parts: the format list in the report filter, the menu of export
 * actions and the items given to the share sheet. The format list is driven through the filter
 * factory and checked against the profile's settings, the menu through its table callbacks, and
 * the share items through a sheet that performs one activity after another. The fixture first
 * makes sure that the default settings handler is the one the tests read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/reports/export/ExportFormatDataSource.h"
#include "app/domain/reports/export/ExportMenuViewController.h"
#include "app/domain/reports/export/OVReportTransactionActivityItem.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"

namespace orv {
namespace {

using testing::ExportTest;

class ExportItemsTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // A failed ASSERT in the base's SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(BaseSettingsHandler::defaultBaseSettingHandler(), settings());
    }
    // Gives -1 for a null item or one that isn't a number. No format has that code, so the
    // comparison fails instead of the test crashing.
    static int64_t codeOf(const fnd::ObjectPtr& item) {
        auto number = std::dynamic_pointer_cast<fnd::Number>(item);
        return number ? number->value().integerValue() : -1;
    }
};

TEST_F(ExportItemsTest, FormatListShowsPdfFirstAndStoresEachChoice) {
    const auto source = std::dynamic_pointer_cast<ExportFormatDataSource>(
        FilterItemsFactory::makeSource(FilterFieldType::ExportFormat, ReportType::Transactions));
    ASSERT_TRUE(source) << "the factory makes the export format field";
    EXPECT_EQ(source->fieldType(), FilterFieldType::ExportFormat);
    EXPECT_TRUE(source->isSingleSelect());
    EXPECT_EQ(source->numberOfSelectedItems(), 1);
    EXPECT_EQ(source->numberOfItems(), 3);
    EXPECT_FALSE(source->isFilterSetted() || source->needsShowReset() || source->showAllCell() ||
                 source->isAllItemsSelected());
    EXPECT_EQ(source->title(), "Export format");
    EXPECT_EQ(source->imageForItemAtIndex(0), nullptr);

    // A profile that never chose shows PDF.
    EXPECT_EQ(source->selectedExportType(), 3);
    EXPECT_EQ(source->detailTitle(), "PDF");
    EXPECT_EQ(source->selectedItemIndex(), 0);

    // Rows follow the display order, not the codes: row 1 is CSV with code 0. Rows 7 and -1 lie
    // outside the list and fall back to PDF.
    const struct {
        int64_t index;
        int64_t code;
        const char* title;
    } rows[] = {{0, 3, "PDF"}, {1, 0, "CSV"}, {2, 1, "QIF"}, {7, 3, "PDF"}, {-1, 3, "PDF"}};
    for (const auto& r : rows) {
        EXPECT_EQ(codeOf(source->itemAtIndex(r.index)), r.code) << r.index;
        EXPECT_EQ(source->titleForItemAtIndex(r.index), r.title) << r.index;
    }

    int notices = 0;
    // The observer captures the local counter by reference, so it is removed right after the one
    // selection it watches.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        BaseSettingsHandler::kReportFilterUpdateNotification, nullptr, nullptr,
        [&](const fnd::Notification&) { ++notices; });
    source->selectItemAtIndex(2);
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(settings()->exportType(), 1);
    // Reads the raw key as well as the accessor above, to show that the choice reached the stored
    // value.
    EXPECT_EQ(settings()->valueForKey("ExportType").integerValue(), 1) << "stored at once";
    // At least one notice is required; how many a single store posts is left open.
    EXPECT_GE(notices, 1);
    EXPECT_TRUE(source->isItemAtIndexSelected(2));
    EXPECT_FALSE(source->isItemAtIndexSelected(0));
    EXPECT_EQ(source->detailTitle(), "QIF");

    // A new list (the filter opened again) starts from the stored choice; reset and select-all
    // change nothing.
    const auto again = ExportFormatDataSource::initWithReportType(ReportType::Transactions);
    again->reset();
    again->selectAllItems();
    EXPECT_EQ(again->selectedExportType(), 1);
    // Code 1 sits in row 2, since PDF and CSV come before QIF.
    EXPECT_EQ(again->selectedItemIndex(), 2);
    EXPECT_EQ(settings()->exportType(), 1);
}

TEST_F(ExportItemsTest, MenuRowsReportTheirNumber) {
    auto menu = ui::create<ExportMenuViewController>();
    std::vector<int64_t> chosen;
    menu->view();  // loads it
    auto table = menu->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(menu->tableViewNumberOfRowsInSection(*table, 0), 3);
    const char* keys[] = {"PrintPieChartReportTitle", "EmailButtonClick", "iTunesButtonTitle"};
    for (int64_t row = 0; row < 3; ++row) {
        auto cell = menu->tableViewCellForRowAtIndexPath(*table, ui::IndexPath{0, row});
        ASSERT_TRUE(cell);
        ASSERT_TRUE(cell->textLabel());
        EXPECT_EQ(cell->textLabel()->text(), localizedText(keys[row]));
        auto separator = UITableViewCellExtensions::topSeparator(*cell);
        // The first row may have no separator or a hidden one; rows 1 and 2 must show theirs.
        EXPECT_EQ(separator && !separator->isHidden(), row > 0) << row;
    }
    // Without a handler a tap does nothing; with one it gets the row.
    menu->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath{0, 1});
    menu->setReturnHandler([&](int64_t row) { chosen.push_back(row); });
    // Tapped out of order, so a handler given a running count instead of the row would not pass.
    for (int64_t row : {2, 0, 1}) {
        menu->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath{0, row});
    }
    // Exactly three entries also show that the tap made before the handler was set isn't delivered
    // later.
    EXPECT_EQ(chosen, (std::vector<int64_t>{2, 0, 1}));

    // Let go, the menu is freed with its table: the table's source, its rows and the theme's
    // targets hold it weakly.
    std::weak_ptr<ExportMenuViewController> gone = menu;
    std::weak_ptr<ui::TableView> goneTable = table;
    menu.reset();
    table.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(goneTable.expired());
}

TEST_F(ExportItemsTest, ShareSheetActivitiesGetTheFile) {
    const auto csvPath = written("date,amount\n", "export.csv");
    const auto pdfPath = written("%PDF-1.4 bytes", "export.pdf");
    // Code 2 names no format and 7 is beyond the codes; both give no item rather than a default
    // one.
    EXPECT_EQ(OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(2),
              nullptr);
    EXPECT_EQ(OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(7),
              nullptr);
    for (int64_t type : {0, 1}) {
        auto item =
            OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(type);
        ASSERT_TRUE(item) << type;
        // CSV and QIF must not get the PDF class, because that class answers a print with the
        // file's bytes.
        EXPECT_FALSE(std::dynamic_pointer_cast<OVPDFReportTransactionActivityItem>(item));
    }
    auto csv = OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(0);
    csv->setFilePath(csvPath.string());
    auto pdf = std::dynamic_pointer_cast<OVPDFReportTransactionActivityItem>(
        OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(3));
    ASSERT_TRUE(pdf);
    pdf->setFilePath(pdfPath.string());

    const std::string name =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName").stringOr("");
    // The expected subject is built from the same localized text and bundle name, so the test
    // holds no wording of its own.
    const std::string subject = OVStringFormat::stringWithFormat(
        InterfaceLanguage::localizedString("EMailReportText"), {name});
    const auto csvURL = ui::ActivityItem::fileURL(csvPath);
    const auto pdfURL = ui::ActivityItem::fileURL(pdfPath);
    // The same text that was written to the PDF file above, so equality means that the item
    // returned the file's content.
    const auto pdfBytes = ui::ActivityItem::bytes(fnd::Data::fromString("%PDF-1.4 bytes"));
    EXPECT_EQ(csvURL.value, "file://" + csvPath.string());

    auto sheet = ui::create<ui::ActivityViewController>(
        std::vector<std::shared_ptr<ui::ActivityItemSource>>{csv, pdf});
    // Before an activity is chosen the CSV item offers an empty text and the PDF item already its
    // bytes.
    EXPECT_EQ(sheet->placeholderItems(),
              (std::vector<ui::ActivityItem>{ui::ActivityItem::text(""), pdfBytes}));
    // Two cases stand out: mail alone has a subject, and print alone gets the PDF as bytes instead
    // of a file URL. The CSV is a file URL throughout.
    const struct {
        const char* activity;
        std::vector<ui::ActivityItem> items;
        std::optional<std::string> subject;
    } cases[] = {
        {ui::kActivityTypeMail, {csvURL, pdfURL}, subject},
        {ui::kActivityTypePrint, {csvURL, pdfBytes}, std::nullopt},
        {ui::kActivityTypeCopyToPasteboard, {csvURL, pdfURL}, std::nullopt},
        {ui::kActivityTypeMessage, {csvURL, pdfURL}, std::nullopt},
        {ui::kActivityTypeSaveToFiles, {csvURL, pdfURL}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = sheet->performActivity(c.activity);
        ASSERT_TRUE(got) << c.activity;
        EXPECT_EQ(got->items, c.items) << c.activity;
        EXPECT_EQ(got->subject, c.subject) << c.activity;
    }
    // Guards the mail case: with a missing text both subjects could be empty and still compare
    // equal.
    EXPECT_FALSE(subject.empty());

    // The items read the file when asked: a file gone leaves the PDF's bytes empty.
    ASSERT_TRUE(fnd::FileManager::defaultManager().removeItem(pdfPath).ok());
    // Print is used because it is the activity that delivers bytes, and item 1 is the PDF. The
    // same sheet printed it with content before, so an empty result shows that nothing was kept
    // from then.
    EXPECT_EQ(sheet->performActivity(ui::kActivityTypePrint)->items[1],
              ui::ActivityItem::bytes(fnd::Data()));
}

}  // namespace
}  // namespace orv
