// The report PDFs on the shared ledger profile (100,000 registered transactions over ten years
// in 40 accounts), each as a ratio (the counter "ratio") to a floor measured in the same run:
// - the transactions report PDF of every row (the engine's selection, then the table measured,
//   laid out over pages and drawn), to the floor: the rows with their split lines selected by
//   plain SQLite, and five cell texts of each row drawn at fixed positions into a PDF context,
//   without measuring and without page logic beyond a new page every 60 rows;
// - the document with the expense and income rings followed by the transactions by kind
//   (mode 0) over the same period, to that floor plus the plan-versus-actual aggregate (the fact
//   SUM per category of the period).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/ReportParameters.h"
#include "app/domain/reports/export/ReportPrinting.h"
#include "app/domain/reports/export/ReportTransactionsPdf.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Context.h"

namespace {

using orv::bench::PlainQuery;

constexpr double kAllRowsBegin = 1451606400;  // 2016-01-01
constexpr double kAllRowsEnd = 1767225599;    // 2025-12-31 23:59:59

constexpr const char* kRowsWithLines =
    "SELECT t.date, t.description, t.sum, t.cashFlowPrimaryKey, s.categoryPrimaryKey, s.sum "
    "FROM transactions t LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = "
    "t.primaryKey WHERE t.isDeleted = 0 AND (t.transactionClassType = 0 OR "
    "t.transactionClassType = 3) AND t.date >= ? AND t.date <= ? ORDER BY t.date DESC";

constexpr const char* kFactPerCategory =
    "SELECT s.categoryPrimaryKey, SUM(s.sum / c.rate) FROM transactions t JOIN splitTransaction "
    "s ON s.transactionsPrimaryKey = t.primaryKey JOIN balance b ON b.primaryKey = "
    "t.cashFlowPrimaryKey JOIN currency c ON c.key = b.currencyKey WHERE t.isDeleted = 0 AND "
    "(t.transactionClassType = 0 OR t.transactionClassType = 3) AND t.date >= ? AND t.date <= ? "
    "GROUP BY s.categoryPrimaryKey";

// The floor of a PDF of the rows: select them with their split lines and draw five cell texts
// of each at fixed positions, 60 rows a page.
class PlainPdf {
public:
    explicit PlainPdf(const std::filesystem::path& database) {
        sqlite3_open(database.c_str(), &db_);
        sqlite3_prepare_v2(db_, kRowsWithLines, -1, &statement_, nullptr);
    }
    ~PlainPdf() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    PlainPdf(const PlainPdf&) = delete;
    PlainPdf& operator=(const PlainPdf&) = delete;

    double run(double begin, double end) {
        sqlite3_reset(statement_);
        sqlite3_bind_double(statement_, 1, std::floor(begin));
        sqlite3_bind_double(statement_, 2, std::floor(end));
        auto context = cg::Context::createPDF({612, 792});
        fnd::TextAttributes attributes;
        attributes.font = fnd::Font::systemFontOfSize(10);
        int row = 0;
        auto column = [](const unsigned char* text) {
            return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
        };
        while (sqlite3_step(statement_) == SQLITE_ROW) {
            if (row == 60) {
                context->beginPDFPage({612, 792});
                row = 0;
            }
            const double y = 36 + 12 * row++;
            context->drawText(std::to_string(sqlite3_column_int64(statement_, 0)), {36, y},
                              attributes);
            context->drawText(column(sqlite3_column_text(statement_, 1)), {110, y}, attributes);
            context->drawText(column(sqlite3_column_text(statement_, 4)), {250, y}, attributes);
            context->drawText(column(sqlite3_column_text(statement_, 3)), {380, y}, attributes);
            context->drawText(std::to_string(sqlite3_column_double(statement_, 2)), {510, y},
                              attributes);
        }
        return static_cast<double>(context->finishPDF().length());
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

struct PdfBenchProfile {
    PdfBenchProfile() : profile(ORVANE_BENCH_CACHE) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
        if (settings && engine) {
            settings->setReportsPeriodType(0);
            settings->setReportsCustomBeginDate(fnd::Date(kAllRowsBegin));
            settings->setReportsCustomEndDate(fnd::Date(kAllRowsEnd));
            settings->setExportBeginDate(fnd::Date(kAllRowsBegin));
            settings->setExportEndDate(fnd::Date(kAllRowsEnd));
            printing = std::make_unique<orv::ReportPrinting>(engine);
        }
    }
    bool ok() const { return settings && engine && printing; }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
    std::unique_ptr<orv::ReportPrinting> printing;
};

void BM_TransactionsReportPdf(benchmark::State& state) {
    orv::bench::onBenchProfile<PdfBenchProfile>(state, [&](PdfBenchProfile& bench) {
        PlainPdf plain(bench.profile.databasePath());
        const auto path = bench.printing->pdfPrintFileName();
        orv::bench::measureRatio(
            state,
            [&] {
                const auto filters = orv::ReportParameters::fromSettings(*bench.settings);
                const auto transactions = bench.engine->dataTransactions(filters);
                orv::ReportTransactionsPdf pdf(transactions, *filters.beginDate, *filters.endDate,
                                               bench.profile.provider());
                if (!pdf.generatePdfAtPath(path.string())) {
                    state.SkipWithError("the PDF was not written");
                }
                return transactions.size();
            },
            [&] { return plain.run(kAllRowsBegin, kAllRowsEnd); });
    });
}
BENCHMARK(BM_TransactionsReportPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChartsAndTransactionsPdf(benchmark::State& state) {
    orv::bench::onBenchProfile<PdfBenchProfile>(state, [&](PdfBenchProfile& bench) {
        PlainPdf plain(bench.profile.databasePath());
        PlainQuery facts(bench.profile.databasePath(), kFactPerCategory);
        orv::bench::measureRatio(
            state,
            [&] {
                if (!bench.printing->createPdf(orv::ReportPrinting::kChartsAndTransactions)) {
                    state.SkipWithError("the PDF was not written");
                }
                return size_t(1);
            },
            [&] {
                return plain.run(kAllRowsBegin, kAllRowsEnd) +
                       facts.run({kAllRowsBegin, kAllRowsEnd});
            });
    });
}
BENCHMARK(BM_ChartsAndTransactionsPdf)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(pdf_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    return orv::bench::runBenchmarks(argc, argv);
}
