/*
 * Turns the report's transactions into CSV, QIF or PDF files and hands them to the documents
 * folder, the mail composer or a share-sheet handler. CSV and QIF go through loadDataCSVQif: the
 * transaction logic yields pages, each page is posted to the main queue as one block, and the
 * block of the last page either delivers the stored files or removes them. PDFs are drawn by a
 * ReportPrinting over the same engine and then moved or attached by deliverPdf. Settings and
 * formatters are reached through the engine's provider at each call, so a null engine leads to
 * early returns or defaults. The deliveries hide the wait view on their way out, except for a PDF
 * handed to the share sheet.
 */
#include "app/domain/reports/export/ExportLogic.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/HtmlText.h"
#include "app/domain/reports/export/OVReportTransactionActivityItem.h"
#include "app/domain/reports/export/ReportPrinting.h"
#include "app/domain/reports/export/ReportTransactionsPdf.h"
#include "app/domain/reports/export/ReportWriters.h"
#include "app/core/services/AppInfo.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orv {

namespace export_logic {

// Domain of the error, with code 1, that pdfExportTransations hands over when its PDF could not be
// written.
constexpr const char* kErrorDomain = "ExportLogic";
constexpr const char* kPlainTextType = "text/plain";
constexpr const char* kPdfType = "application/pdf";
// The registered classes: entered by hand and entered by an import.
const std::vector<int32_t> kRegisteredClasses = {0, 3};

std::string text(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Begins the CSV and QIF names and fills in the mail subject. filePathForExportType takes
// AppInfo::appName() instead, so the two kinds of name can begin differently.
std::string displayName() {
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName").stringOr("");
}

// Gives the extension without its dot, which the callers add. A type outside the three gets none,
// and filePathForExportType then leaves out the dot as well.
std::string extensionOf(int64_t exportType) {
    switch (exportType) {
        case ExportLogic::kExportCSV:
            return "csv";
        case ExportLogic::kExportQIF:
            return "qif";
        case ExportLogic::kExportPDF:
            return "pdf";
        default:
            return "";
    }
}

// Loads the whole file into memory, in binary mode so that the attachment holds the bytes as
// stored. A file that opens but holds nothing gives empty data, which is not the same as nullopt:
// an empty CSV can still be attached.
std::optional<fnd::Data> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return fnd::Data(std::move(bytes));
}

// Cleans up after an export that has already failed. The error_code overload does not throw on a
// file system error, so the first failure stays the one that is reported.
void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void hideWaitView() {
    ActivityManager::sharedInstance().hideWaitView();
}

// The pages of one CSV or QIF export, shared by the posted writes.
struct PageRun {
    // Counts the file names given out, not the files stored: it grows while the pages are read,
    // before any posted write has run.
    int names = 0;
    // The files stored so far, in page order; emptied when the run fails.
    ExportLogic::Paths paths;
    // Set by the first page that cannot be stored. The later blocks then skip their writes, and
    // the last one cleans up.
    bool failed = false;
    // Kept for the last block to show, so that a failed export raises one alert however many pages
    // it had.
    std::string error;
};

}  // namespace export_logic

// engine_ is declared before printing_ and so is initialised first; the ReportPrinting is given
// the member, not the parameter that has been moved from. Swapping the two declarations would pass
// it a null engine.
ExportLogic::ExportLogic(std::shared_ptr<DiagramReportItemLogic> engine)
    : engine_(std::move(engine)), printing_(std::make_unique<ReportPrinting>(engine_)) {}

// Defined here because the unique_ptr needs the complete ReportPrinting to delete it, and the
// header only declares that class.
ExportLogic::~ExportLogic() = default;

// Null when there is no engine or when its provider is not a DatabaseProvider, so each caller has
// to test the result.
std::shared_ptr<DatabaseProvider> ExportLogic::provider() const {
    return engine_ ? std::dynamic_pointer_cast<DatabaseProvider>(engine_->provider()) : nullptr;
}

// Null under the same conditions as provider(), and also when the handler is of another class.
std::shared_ptr<SettingsHandler> ExportLogic::settings() const {
    auto owner = provider();
    return owner ? std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()) : nullptr;
}

// Takes a localisation key and shows its text as the title alone, while showError takes text that
// is shown as it stands.
void ExportLogic::showInfo(const std::string& key) {
    if (auto userInterface = DatabaseUserInterface::shared()) {
        userInterface->presentInfoAlert(export_logic::text(key), std::nullopt);
    }
}

// The reason becomes the message under a fixed localised title. It is logged first, so it is
// recorded even when there is no user interface to show it.
void ExportLogic::showError(const std::string& reason) {
    OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Export failed: " + reason);
    if (auto userInterface = DatabaseUserInterface::shared()) {
        userInterface->presentInfoAlert(export_logic::text("ErrorDialogTitle"), reason);
    }
}

// MARK: - Names

std::string ExportLogic::baseFileName() const {
    // The clock is read at each call, so two calls can give different names; loadDataCSVQif calls
    // once and builds the names of all its pages on that result. The text is not yet fit for a
    // file name, because the short date can hold slashes; saveString sanitises it.
    auto owner = provider();
    auto formatters = owner ? std::dynamic_pointer_cast<Formatters>(owner->formatters()) : nullptr;
    // A name can still be built without a provider, from a newly made Formatters.
    if (!formatters) {
        formatters = std::make_shared<Formatters>();
    }
    return export_logic::displayName() + " - " + export_logic::text("TransactionsPageTitle") + " " +
           formatters->shortDateTimeString(fnd::Date::now());
}

std::filesystem::path ExportLogic::filePathForExportType(int64_t exportType) const {
    auto owner = provider();
    auto formatters = owner ? std::dynamic_pointer_cast<Formatters>(owner->formatters()) : nullptr;
    if (!formatters) {
        formatters = std::make_shared<Formatters>();
    }
    std::string name = AppInfo::appName() + " - " + export_logic::text("TransactionsPageTitle") +
                       " " + formatters->shortDateTimeString(fnd::Date::now());
    const std::string extension = export_logic::extensionOf(exportType);
    if (!extension.empty()) {
        name += "." + extension;
    }
    // The name alone is sanitised, before it is joined to the folder: a date such as 2/15/24 would
    // otherwise add path levels, and it comes out as 2-15-24.
    return DatabaseProvider::documentsPath() / OVStringUtils::sanitizeFileNameString(name);
}

// MARK: - Share sheet

void ExportLogic::exportDataWithExportType(int64_t exportType, ShareItemsHandler handler) {
    // The PDF is drawn here and handed over before this method returns, while CSV and QIF items
    // reach the handler later, from the main queue.
    if (exportType == kExportPDF) {
        if (!printing_->createPdf(ReportPrinting::kTransactionsReport)) {
            showError(export_logic::text("TransactionsPageTitle") + ".pdf");
            export_logic::hideWaitView();
            return;
        }
        auto item = OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(
            kExportPDF);
        // The item carries the path of the print file and not its bytes, so the file is left in
        // place for whoever reads the item.
        item->setFilePath(printing_->pdfPrintFileName().string());
        if (handler) {
            handler({item});
        }
        return;
    }
    // A type with no writer, such as 2, ends here without a call to the handler.
    if (exportType != kExportCSV && exportType != kExportQIF) {
        export_logic::hideWaitView();
        return;
    }
    // With the share sheet as method, saveFile does nothing and the stored paths come back through
    // this lambda. It runs after this method has returned, so it holds copies of the type and the
    // handler.
    loadDataCSVQif(
        exportType == kExportQIF, kDeliverToShareSheet, [exportType, handler](const Paths& paths) {
            ShareItems items;
            for (const auto& path : paths) {
                auto item =
                    OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(
                        exportType);
                item->setFilePath(path.string());
                items.push_back(item);
            }
            if (handler) {
                handler(items);
            }
        });
}

// MARK: - Documents folder and mail

void ExportLogic::exportReportDataWithType(int64_t exportType, int64_t method, int64_t mode) {
    auto handler = settings();
    if (!handler) {
        export_logic::hideWaitView();
        return;
    }
    // The mode concerns the PDF alone; a text export ignores it.
    if (exportType == kExportCSV || exportType == kExportQIF) {
        loadDataCSVQif(exportType == kExportQIF, method, nullptr);
        return;
    }
    if (exportType != kExportPDF) {
        export_logic::hideWaitView();
        return;
    }
    // The report's own filters and period, handed down as they are now; the export filters
    // stay untouched.
    const ReportParameters filters = ReportParameters::fromSettings(*handler);
    // Set only when the report has both dates. With one bound missing the PDF is made without a
    // charts period.
    std::optional<std::pair<fnd::Date, fnd::Date>> period;
    if (filters.beginDate && filters.endDate) {
        period = std::make_pair(*filters.beginDate, *filters.endDate);
    }
    deliverPdf(method, mode, filters, period);
}

void ExportLogic::exportDataWithType(int64_t exportType, int64_t method, int64_t mode) {
    auto handler = settings();
    if (!handler) {
        export_logic::hideWaitView();
        return;
    }
    // Text exports take the report's filters here too, since loadDataCSVQif reads them itself. The
    // stored export filters apply to the PDF branch below.
    if (exportType == kExportCSV || exportType == kExportQIF) {
        loadDataCSVQif(exportType == kExportQIF, method, nullptr);
        return;
    }
    if (exportType != kExportPDF) {
        export_logic::hideWaitView();
        return;
    }
    deliverPdf(method, mode, ReportParameters::exportFromSettings(*handler), std::nullopt);
}

// Draws the PDF into the print file first and delivers it second, so nothing reaches the user
// unless the drawing succeeded. A method other than the documents folder or mail leaves the print
// file where it is and just hides the wait view.
void ExportLogic::deliverPdf(int64_t method, int64_t mode, const ReportParameters& filters,
                             const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod) {
    const auto file = printing_->fileNameExportPdf(mode, filters, chartsPeriod);
    if (!file) {
        showError(printing_->pdfPrintFileName().filename().string());
        export_logic::hideWaitView();
        return;
    }
    // The print file's own name is kept as the name in the documents folder and as the
    // attachment's name.
    const std::string name = file->filename().string();
    if (method == kDeliverToDocuments) {
        // Renamed over an earlier export of that name: until the new file is in place the old
        // one stays whole.
        const auto target = DatabaseProvider::documentsPath() / name;
        // The error_code overload turns a failure into an alert instead of an exception. A rename
        // does not copy, so the print file and the documents folder have to lie on one file
        // system.
        std::error_code error;
        std::filesystem::rename(*file, target, error);
        if (error) {
            export_logic::removeQuietly(*file);
            showError(name + ": " + error.message());
        } else {
            showInfo("iTunesExportSuccessfull");
        }
    } else if (method == kDeliverByMail) {
        // Asked before the file is read, so that no bytes are loaded for a mail that cannot be
        // composed.
        if (ui::MailComposeViewController::canSendMail()) {
            auto bytes = export_logic::readFile(*file);
            if (bytes) {
                // The bytes are moved into the attachment, so what is sent does not change if the
                // print file is later drawn again. The false leaves the composer's tint unset.
                presentMail({{std::move(*bytes), export_logic::kPdfType, name}}, false);
            } else {
                showError(name);
            }
        } else {
            showInfo("EmailNotConfiguredMessage");
        }
    }
    export_logic::hideWaitView();
}

// MARK: - CSV and QIF

void ExportLogic::loadDataCSVQif(bool qif, int64_t method, PathsHandler handler) {
    using export_logic::PageRun;
    // Settings and transaction logic are both needed; without either, no page is read and the
    // handler is not called.
    auto handlerSettings = settings();
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!handlerSettings || !transactions) {
        export_logic::hideWaitView();
        return;
    }
    // Read once and copied into the posted blocks, so all pages are selected and written under the
    // same filters even if the settings change before the blocks run.
    const ReportParameters filters = ReportParameters::fromSettings(*handlerSettings);
    const std::string base = baseFileName();
    const int64_t exportType = qif ? kExportQIF : kExportCSV;
    const std::string extension = "." + export_logic::extensionOf(exportType);
    // Shared by the page callback and the posted blocks, and so kept alive after this method
    // returns.
    auto run = std::make_shared<PageRun>();
    // The posted blocks own this object through it, so an export that has begun finishes even if
    // the screen lets go of its reference. It requires that the object is already held by a
    // shared_ptr; otherwise shared_from_this throws.
    auto self = shared_from_this();

    // The callback refers to this method's locals, so it must be called before the method returns.
    // The block it posts runs later and therefore takes copies, or moves the rows in.
    transactions->transactionArrayOfTypes(
        filters.filter(export_logic::kRegisteredClasses, true),
        [&](const TransactionLogic::TransactionList& page, bool last) {
            Rows rows;
            rows.reserve(page.size());
            for (const auto& transaction : page) {
                auto row = ReportTransaction::create();
                // A transaction without a date gets a default Date, so its row is exported all the
                // same.
                row->setDate(transaction->date().value_or(fnd::Date()));
                row->setCashFlow(transaction->cashFlow());
                row->setTransaction(transaction);
                rows.push_back(row);
            }
            // Pages are numbered unless the whole export is one call; the empty call that ends
            // a paged export writes nothing, while an export without rows is one empty file.
            const bool write = !(last && page.empty() && run->names > 0);
            std::string name;
            if (write) {
                name = base;
                // With pages of 1,000, 2,500 rows give " 1", " 2" and " 3", and 999 rows arrive in
                // a single last call and get no number. Exactly 1,000 rows fill a page that is not
                // yet the last, so that file is " 1" and the empty call after it writes nothing.
                if (!(last && run->names == 0)) {
                    name += " " + std::to_string(run->names + 1);
                }
                name += extension;
                // Counted here and not in the posted block, because the next page's name is chosen
                // before this page has been written.
                ++run->names;
            }
            // Asked for with each page; the block of the last page hides it once.
            ActivityManager::sharedInstance().showWaitView();
            // The main queue runs its blocks one at a time in the order posted. The paths
            // therefore end up in page order, the last block runs after all the writes, and the
            // run's paths and failure state need no lock.
            fnd::DispatchQueue::main().async([self, run, rows = std::move(rows), name, write, last,
                                              qif, exportType, method, handler, filters] {
                if (write && !run->failed) {
                    OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Export file " + name);
                    const std::string text = qif ? self->createQIF(rows, filters.lists.categories,
                                                                   filters.lists.accounts)
                                                 : self->createCSV(rows, filters.lists.categories,
                                                                   filters.lists.accounts);
                    std::string error;
                    if (auto path = self->saveString(text, exportType, name, &error)) {
                        run->paths.push_back(*path);
                    } else {
                        run->failed = true;
                        run->error = error;
                    }
                }
                // Delivery and clean-up both wait for the last page, as only then is it known
                // whether every file was stored.
                if (!last) {
                    return;
                }
                if (run->failed) {
                    // Nothing half done is delivered: the pages already stored go again.
                    for (const auto& path : run->paths) {
                        export_logic::removeQuietly(path);
                    }
                    run->paths.clear();
                    showError(run->error);
                    export_logic::hideWaitView();
                    return;
                }
                // The method's own delivery comes first, then the wait view goes, and the handler
                // is called with nothing left covering the screen.
                self->saveFile(run->paths, method);
                export_logic::hideWaitView();
                if (handler) {
                    handler(run->paths);
                }
            });
        });
}

std::optional<std::filesystem::path> ExportLogic::saveString(const std::string& text,
                                                             int64_t /*exportType*/,
                                                             const std::string& fileName,
                                                             std::string* error) {
    // The type is not consulted, so the file name has to carry its extension already.
    const auto path =
        DatabaseProvider::documentsPath() / OVStringUtils::sanitizeFileNameString(fileName);
    // An error_code converts to true when it holds an error, so this branch is the failure. The
    // message names the file ahead of the system's reason.
    if (const std::error_code written = OVFilesUtils::writePrivateFile(path, text)) {
        if (error) {
            *error = path.filename().string() + ": " + written.message();
        }
        return std::nullopt;
    }
    return path;
}

// The files already lie in the documents folder, where saveString put them, so that delivery needs
// no more than its alert. Mail attaches copies of the same files, which stay there afterwards.
void ExportLogic::saveFile(const Paths& paths, int64_t method) {
    if (method == kDeliverToShareSheet) {
        return;
    }
    if (method == kDeliverToDocuments) {
        showInfo("iTunesExportSuccessfull");
        return;
    }
    if (!ui::MailComposeViewController::canSendMail()) {
        showInfo("EmailNotConfiguredMessage");
        return;
    }
    std::vector<ui::MailAttachment> attachments;
    for (const auto& path : paths) {
        auto bytes = export_logic::readFile(path);
        // One unreadable file cancels the mail, so a mail does not go out with some of the pages
        // missing.
        if (!bytes) {
            OV_LOG(kLogFlagDebug, kOVLogContextGeneral,
                   "Export mail: cannot read " + path.string());
            return;
        }
        attachments.push_back(
            {std::move(*bytes), export_logic::kPlainTextType, path.filename().string()});
    }
    presentMail(std::move(attachments), true);
}

// The screen is held weakly and may be gone by the time the last page is stored; then there is
// nothing to present from and the attachments are dropped.
void ExportLogic::presentMail(std::vector<ui::MailAttachment> attachments, bool themeTint) {
    auto presenter = delegate();
    if (!presenter) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Export mail: no presenting screen");
        return;
    }
    auto mail = ui::create<ui::MailComposeViewController>();
    // Passed as a weak pointer, so the composer's delegate does not keep this object alive; its
    // owner has to, if the result is to arrive and the composer to be dismissed.
    mail->setMailComposeDelegate(weak_from_this());
    std::string subject = export_logic::text("EMailReportText");
    // Replaces the first "%@", two characters long, with the display name: "Transactions report
    // from %@" becomes "Transactions report from Orvane". A translation without the mark is used
    // unchanged.
    if (const auto at = subject.find("%@"); at != std::string::npos) {
        subject.replace(at, 2, export_logic::displayName());
    }
    mail->setSubject(subject);
    // The subject is plain text while the body is HTML, so it is escaped here and not above; a
    // display name with "&" or "<" would otherwise alter the markup.
    mail->setMessageBody("<h3>" + HtmlText::escaped(subject) + "</h3>", true);
    for (auto& attachment : attachments) {
        mail->addAttachmentData(std::move(attachment.data), std::move(attachment.mimeType),
                                std::move(attachment.fileName));
    }
    mail->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // CSV and QIF mails get the app's button tint; a PDF mail passes none.
    mail->view()->setTintColor(
        themeTint ? std::optional<cg::Color>(UIColorOrvane::standartButtonTintColor())
                  : std::nullopt);
    presenter->presentViewController(mail, true, nullptr);
}

void ExportLogic::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController& /*controller*/, ui::MailComposeResult result,
    const std::optional<fnd::Error>& error) {
    // Other results raise no alert, even when an error comes with them. A failure without an error
    // shows an alert with an empty title.
    if (result == ui::MailComposeResult::Failed) {
        if (auto userInterface = DatabaseUserInterface::shared()) {
            userInterface->presentInfoAlert(error ? error->localizedDescription() : std::string(),
                                            std::nullopt);
        }
    }
    // Runs for every result, because the composer does not leave the screen through anything else
    // done here.
    if (auto presenter = delegate()) {
        presenter->dismissViewControllerAnimated(true, nullptr);
    }
}

// MARK: - Writers and selections

std::string ExportLogic::createCSV(const Rows& rows, const CategoryList& categoryArray,
                                   const Accounts& cashflowArray) {
    return ReportWriters(engine_).createReportCSV(rows, categoryArray, cashflowArray);
}

std::string ExportLogic::createQIF(const Rows& rows, const CategoryList& categoryArray,
                                   const Accounts& cashflowArray) {
    return ReportWriters(engine_).createReportQIF(rows, categoryArray, cashflowArray, true);
}

std::string ExportLogic::createHTML(const Transactions& transactions) {
    auto handler = settings();
    if (!handler) {
        return "";
    }
    return ReportWriters(engine_).createReportTransactions(transactions, handler->exportBeginDate(),
                                                           handler->exportEndDate());
}

ExportLogic::Transactions ExportLogic::loadDataPDF(fnd::Date beginDate, fnd::Date endDate,
                                                   bool otherFilters) {
    auto handler = settings();
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!handler || !transactions) {
        return {};
    }
    ReportParameters parameters;
    // With otherFilters the two dates passed in are ignored in favour of the stored export period.
    // Without it the parameters keep their defaults apart from the given dates.
    if (otherFilters) {
        parameters = ReportParameters::exportFromSettings(*handler);
        parameters.beginDate = handler->exportBeginDate();
        parameters.endDate = handler->exportEndDate();
    } else {
        parameters.beginDate = beginDate;
        parameters.endDate = endDate;
    }
    // Takes the whole selection as one list, with the same classes and flag that loadDataCSVQif
    // uses for its pages.
    return transactions->getTransactionArrayOfTypes(
        parameters.filter(export_logic::kRegisteredClasses, true));
}

std::shared_ptr<ui::PrintInteractionController> ExportLogic::printReport() {
    return printing_->printReport(ReportPrinting::kChartsAndTransactions);
}

void ExportLogic::pdfExportTransations(const Transactions& rows, fnd::Date startDate,
                                       fnd::Date endDate, const PdfHandler& handler) {
    // The transactions are first turned into occurrence rows, so both overloads share one writer
    // and one way of reporting.
    pdfExportTransations(ReportTransactionsPdf::rowsOfTransactions(rows), startDate, endDate,
                         handler);
}

void ExportLogic::pdfExportTransations(const std::vector<TransactionLogic::OccurrenceView>& rows,
                                       fnd::Date startDate, fnd::Date endDate,
                                       const PdfHandler& handler) {
    ReportTransactionsPdf pdf(rows, startDate, endDate, provider());
    // Worked out once, because the name holds the current time: the handler has to get the very
    // path that was written.
    const auto path = filePathForExportType(kExportPDF);
    const bool written = pdf.generatePdfAtPath(path.string());
    // A handler is optional, and the file is written before it is looked at.
    if (!handler) {
        return;
    }
    if (written) {
        handler(path, std::nullopt);
    } else {
        // The handler gets either a path or an error, not both. The error's description is the
        // bare file name, without the folder.
        handler(
            std::nullopt,
            fnd::Error(export_logic::kErrorDomain, 1,
                       {{fnd::kLocalizedDescriptionKey, fnd::Value(path.filename().string())}}));
    }
}

}  // namespace orv
