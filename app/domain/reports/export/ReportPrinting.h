#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/domain/reports/engine/ReportParameters.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"

namespace cg {
class Context;
}
namespace ui {
class PrintInteractionController;
}

namespace orv {

class Currency;
class DatabaseProvider;
class DiagramReportItemLogic;
class SettingsHandler;
class Transaction;

// The report engine's PDF documents and printing: the one print file of the open profile, the
// two layouts written into it (the transactions report PDF, and a layout of its own with rings
// of the expense and income categories followed by the transactions grouped by kind), the print
// dialog's set-up and the file's removal when printing ends. Runs on the main thread.
class ReportPrinting {
public:
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    using Items = std::vector<DiagramReportItemPtr>;

    // Modes of createPdf.
    static constexpr int64_t kChartsAndTransactions = 0;
    static constexpr int64_t kTransactionsReport = 1;
    static constexpr const char* kPrintJobName = "OrvaneExport";

    explicit ReportPrinting(std::shared_ptr<DiagramReportItemLogic> engine);
    ~ReportPrinting();

    // The print file: "<display name> - <transactions title>.pdf" in the profile's folder.
    // Every document of the engine goes there, replacing the previous one.
    std::filesystem::path pdfPrintFileName() const;

    // Writes the print file in the mode (1 the transactions report PDF, 0 rings and
    // transactions, any other the transactions alone) under the stored report filters, or the
    // given snapshot of them. True when the finished file was stored.
    bool createPdf(int64_t mode);
    bool createPdf(int64_t mode, const ReportParameters& filters);
    // The same, drawing mode 0 over the given period instead of the stored export dates.
    bool createPdf(int64_t mode, const ReportParameters& filters,
                   const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod);
    // Writes the print file and readies the shared print dialog for it (general output, job
    // "OrvaneExport", no duplex); none when the file was not written or cannot be printed.
    std::shared_ptr<ui::PrintInteractionController> printReport(int64_t mode);
    // Removes the print file (errors ignored), when the print dialog ends.
    void completePrint();
    // Writes the print file under the export filters (read, never stored) and answers its
    // path; none when it was not written.
    std::optional<std::filesystem::path> fileNameExportPdf(int64_t mode);
    // The same under a given snapshot of the filters; mode 0 draws the given period, or the
    // stored export dates when none is given.
    std::optional<std::filesystem::path> fileNameExportPdf(
        int64_t mode, const ReportParameters& filters,
        const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod);

    // MARK: Cell texts of the rings-and-transactions layout

    std::string dateStringForPdf(const Transaction& transaction) const;
    std::string sumStringForPdf(const Transaction& transaction) const;
    std::string cashStringForPdf(const Transaction& transaction) const;
    std::string categoryStringForPdf(const Transaction& transaction) const;
    std::string payeeStringForPdf(const Transaction& transaction) const;
    std::string totalString(double total, double secondTotal, bool existTransfer) const;
    static double getTotal(const Items& items);
    // The column widths of the transactions table for an inner width (546 on a page).
    static std::vector<double> columnWidths(double innerWidth);
    // Where the slices of a ring go: each positive item's start and end angle (radians), and
    // whether its arcs are shortened to leave gaps.
    struct Slice {
        double start = 0;
        double end = 0;
        bool gapped = true;
    };
    static std::vector<Slice> slices(const Items& items);

private:
    struct Drawing;

    std::shared_ptr<DatabaseProvider> provider() const;
    std::shared_ptr<SettingsHandler> settings() const;
    std::shared_ptr<Currency> defaultCurrency() const;
    // The amount and total texts in `currency`, which a table reads once for all its rows.
    std::string sumStringForPdf(const Transaction& transaction, const Currency* currency) const;
    std::string totalString(double total, double secondTotal, bool existTransfer,
                            const Currency* currency) const;
    bool writeTransactionsReport(const ReportParameters& filters, const std::filesystem::path& path);
    bool writeChartsAndTransactions(int64_t mode, const ReportParameters& filters,
                                    const std::optional<std::pair<fnd::Date, fnd::Date>>& period,
                                    const std::filesystem::path& path);

    // Drawing steps (all coordinates in points, y down; `d` holds the context and the page).
    double drawRect(Drawing& d, const fnd::Rect& rect, const Items& items, bool isIncome);
    void drawPdfTransactionArray(Drawing& d, const Transactions& transactions,
                                 const fnd::Rect& rect, double y);
    double drawArray(Drawing& d, const Transactions& transactions, double y,
                     const std::string& title, const fnd::Rect& rect);
    double drawTitle(Drawing& d, const fnd::Rect& rect, double y);
    double indentCurrentY(Drawing& d, double y, double indent, const fnd::Rect& rect);
    double indentIfNeedCurrentY(Drawing& d, double y, double indent, const fnd::Rect& rect);
    std::string currencyText(double amount) const;

    std::shared_ptr<DiagramReportItemLogic> engine_;
};

}  // namespace orv
