#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/reports/engine/ReportParameters.h"
#include "app/domain/reports/engine/ReportTransaction.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/ui/MailComposeViewController.h"

namespace ui {
class ActivityItemSource;
class PrintInteractionController;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;
class Categories;
class DatabaseProvider;
class DiagramReportItemLogic;
class ReportPrinting;
class SettingsHandler;
class Transaction;

// The deliveries of the transactions report's exports: CSV and QIF files (one per page of 1,000
// transactions) or the report PDF, handed to the share sheet, the documents folder or a mail.
// A screen makes one per action, keeps it at least until the mail composer it presents is
// dismissed, and calls it on the main thread; the work runs there behind the wait view.
//
// Files are stored whole or not at all: each is written to a temporary file and renamed over
// the name, and a delivery announces success only after every file is in place. When a file
// cannot be stored the files this export already wrote are removed, nothing is delivered and an
// error alert is shown.
class ExportLogic : public ui::MailComposeViewControllerDelegate,
                    public std::enable_shared_from_this<ExportLogic> {
public:
    // Export types.
    static constexpr int64_t kExportCSV = 0;
    static constexpr int64_t kExportQIF = 1;
    static constexpr int64_t kExportPDF = 3;
    // Delivery methods.
    static constexpr int64_t kDeliverToDocuments = 0;
    static constexpr int64_t kDeliverByMail = 1;
    static constexpr int64_t kDeliverToShareSheet = 3;

    using Paths = std::vector<std::filesystem::path>;
    using PathsHandler = std::function<void(const Paths& paths)>;
    using ShareItems = std::vector<std::shared_ptr<ui::ActivityItemSource>>;
    using ShareItemsHandler = std::function<void(const ShareItems& items)>;
    using Rows = std::vector<ReportTransactionPtr>;
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    using PdfHandler = std::function<void(const std::optional<std::filesystem::path>& file,
                                          const std::optional<fnd::Error>& error)>;

    explicit ExportLogic(std::shared_ptr<DiagramReportItemLogic> engine);
    ~ExportLogic() override;

    // The presenting screen: it presents the mail composer and is asked to dismiss it.
    std::shared_ptr<ui::ViewController> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ui::ViewController> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::vector<std::string>& sendPaths() const { return sendPaths_; }
    void setSendPaths(std::vector<std::string> paths) { sendPaths_ = std::move(paths); }

    // MARK: Deliveries

    // Share sheet: the PDF (the print file written in mode 1) or the CSV or QIF files as share
    // items, handed to the handler once written. Not called when the files could not be
    // written (the error is shown and the wait view hidden).
    void exportDataWithExportType(int64_t exportType, ShareItemsHandler handler);
    // Documents folder or mail under the report's filters (a snapshot: the stored export
    // filters are neither read nor written).
    void exportReportDataWithType(int64_t exportType, int64_t method, int64_t mode);
    // The same under the stored export filters.
    void exportDataWithType(int64_t exportType, int64_t method, int64_t mode);

    // The CSV (or QIF) files of the report's transactions, a page of 1,000 per file, written
    // on the main queue in page order and then delivered by the method; the handler gets their
    // paths (nothing when a file could not be stored).
    void loadDataCSVQif(bool qif, int64_t method, PathsHandler handler);
    // Stores the text as UTF-8 under the sanitised name in the documents folder, replacing a
    // file of that name only once the whole text is written. The path, or none (with the
    // reason in `error`) when it could not be stored.
    std::optional<std::filesystem::path> saveString(const std::string& text, int64_t exportType,
                                                    const std::string& fileName,
                                                    std::string* error = nullptr);
    // Hands stored files on: nothing for the share sheet, the success alert for the documents
    // folder, a mail with each file attached as "text/plain" otherwise.
    void saveFile(const Paths& paths, int64_t method);

    // MARK: Texts and selections

    std::string createCSV(const Rows& rows, const CategoryList& categoryArray,
                          const Accounts& cashflowArray);
    std::string createQIF(const Rows& rows, const CategoryList& categoryArray,
                          const Accounts& cashflowArray);
    // The HTML report of the transactions over the stored export period.
    std::string createHTML(const Transactions& transactions);
    // Registered transactions (system kinds included) of the stored export filters and period,
    // or of the given dates without filters.
    Transactions loadDataPDF(fnd::Date beginDate, fnd::Date endDate, bool otherFilters);
    // The engine's print of the rings-and-transactions document.
    std::shared_ptr<ui::PrintInteractionController> printReport();
    // "Orvane iOS - <transactions title> <short date and time>" with "csv", "qif" or "pdf", in
    // the documents folder.
    std::filesystem::path filePathForExportType(int64_t exportType) const;
    // Writes the transactions report PDF of the rows to filePathForExportType(3) on the calling
    // thread; the handler gets the file, or an error when it could not be written.
    void pdfExportTransations(const Transactions& rows, fnd::Date startDate, fnd::Date endDate,
                              const PdfHandler& handler);
    // The same of rows given as records at their dates (the planned report's occurrences).
    void pdfExportTransations(const std::vector<TransactionLogic::OccurrenceView>& rows,
                              fnd::Date startDate, fnd::Date endDate, const PdfHandler& handler);

    // The text before the page number and extension of the CSV and QIF files:
    // "<display name> - <transactions title> <short date and time>".
    std::string baseFileName() const;

    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result,
                                                  const std::optional<fnd::Error>& error) override;

private:
    std::shared_ptr<DatabaseProvider> provider() const;
    std::shared_ptr<SettingsHandler> settings() const;
    void deliverPdf(int64_t method, int64_t mode, const ReportParameters& filters,
                    const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod);
    // A composer with the subject and body of an export, the attachments and the tint, shown
    // by the delegate.
    void presentMail(std::vector<ui::MailAttachment> attachments, bool themeTint);
    static void showInfo(const std::string& key);
    static void showError(const std::string& reason);

    std::shared_ptr<DiagramReportItemLogic> engine_;
    std::unique_ptr<ReportPrinting> printing_;
    std::weak_ptr<ui::ViewController> delegate_;
    std::vector<std::string> sendPaths_;
};

}  // namespace orv
