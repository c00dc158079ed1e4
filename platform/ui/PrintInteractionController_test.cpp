/*
 * Tests the print controller with PDF documents drawn by the graphics context and written under
 * the sandbox root. They cover which files are accepted, what a job records, how a dialog ends,
 * and the order in which an installed printer reaches the delegate. All of them use the one shared
 * controller, so the fixture resets it after each test; the installed printer outlasts that reset
 * and has to be removed by the test that set it.
 */
#include "platform/ui/PrintInteractionController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Context.h"

namespace ui {
namespace {

class PrintInteractionControllerTest : public fnd::testing::SandboxTest {
protected:
    // The shared controller outlives the test. Without the reset, a dialog left open would make
    // the next `presentAnimated` return false, and old jobs would upset the counts.
    void TearDown() override {
        PrintInteractionController::sharedPrintController()->reset();
        SandboxTest::TearDown();
    }
    // The stream is closed when the function returns, so the bytes are written out before the
    // caller uses the path.
    std::filesystem::path file(const std::string& name, const fnd::Data& bytes) {
        const auto path = root() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.bytes()), std::streamsize(bytes.length()));
        return path;
    }
    // A real document of `pages` pages.
    static fnd::Data document(int pages) {
        auto context = cg::Context::createPDF({612, 792});
        for (int page = 1; page <= pages; ++page) {
            // The context opens with its first page already begun, so `document(3)` begins only
            // two more.
            if (page > 1) {
                context->beginPDFPage({612, 792});
            }
            context->setFillColor(cg::Color(0, 0, 0, 1));
            context->fillRect({72, 72.0 * page, 100, 20});
        }
        return context->finishPDF();
    }
};

TEST_F(PrintInteractionControllerTest, OnlyAReadablePdfCanBePrinted) {
    EXPECT_TRUE(PrintInteractionController::canPrintURL(file("a.pdf", document(1))));
    // "hello" is as long as the PDF signature, so it passes the length check and fails on the
    // comparison. The empty file fails on length, and the missing path and the directory fail for
    // not being regular files.
    EXPECT_FALSE(PrintInteractionController::canPrintURL(file("a.txt", fnd::Data::fromString("hello"))));
    EXPECT_FALSE(PrintInteractionController::canPrintURL(file("empty.pdf", fnd::Data())));
    EXPECT_FALSE(PrintInteractionController::canPrintURL(root() / "missing.pdf"));
    EXPECT_FALSE(PrintInteractionController::canPrintURL(root()));
}

TEST_F(PrintInteractionControllerTest, PresentingRecordsOneJobUntilTheDialogEnds) {
    auto controller = PrintInteractionController::sharedPrintController();
    EXPECT_EQ(controller, PrintInteractionController::sharedPrintController());
    const auto bytes = document(3);
    const auto path = file("report.pdf", bytes);
    controller->setPrintInfo(PrintInfo{PrintInfo::OutputType::General, "Job", PrintInfo::Duplex::None});
    controller->setPrintingItem(path);

    int calls = 0;
    bool printed = false;
    ASSERT_TRUE(controller->presentAnimated(true, [&](PrintInteractionController&, bool completed,
                                                      const std::optional<std::string>& error) {
        ++calls;
        printed = completed && !error;
    }));
    // The bytes are taken when the dialog opens: a later change of the file is not printed.
    std::filesystem::remove(path);
    EXPECT_TRUE(controller->isPresented());
    // The refused call returns before it stores its null handler, so the first handler is still
    // the one that `finish` calls below.
    EXPECT_FALSE(controller->presentAnimated(true, nullptr)) << "one dialog at a time";
    ASSERT_EQ(controller->jobs().size(), 1u);
    {
        // The inner scope closes the copy, so that its bytes are on disk before the external tool
        // opens it.
        std::ofstream copy(root() / "copy.pdf", std::ios::binary);
        copy.write(reinterpret_cast<const char*>(bytes.bytes()), std::streamsize(bytes.length()));
    }
    std::string info;
    // `pdfinfo` gives a page count independent of the controller's own. Its error output is merged
    // in, so a failure message shows why; without the tool the expectation below fails.
    if (FILE* pipe = popen(("pdfinfo '" + (root() / "copy.pdf").string() + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            info.append(buffer, n);
        }
        pclose(pipe);
    }
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_EQ(controller->jobs()[0].jobName, "Job");
    EXPECT_EQ(controller->jobs()[0].pages, 3);
    EXPECT_EQ(controller->jobs()[0].bytes, bytes);
    // No printer is installed here, so the dialog stays open and the handler waits for `finish`.
    EXPECT_EQ(calls, 0);
    controller->finish(true);
    // The second call finds no dialog shown and returns, which is why the count stays at one.
    controller->finish(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(printed);
    EXPECT_FALSE(controller->isPresented());

    // A missing item is not presented and records nothing.
    EXPECT_FALSE(controller->presentAnimated(true, nullptr));
    // The item is still the path removed above, so `canPrintURL` refuses it before a job is added.
    EXPECT_EQ(controller->jobs().size(), 1u);
}

TEST_F(PrintInteractionControllerTest, AFailedJobReportsItsError) {
    auto controller = PrintInteractionController::sharedPrintController();
    controller->setPrintingItem(file("b.pdf", document(1)));
    // It starts empty, so the final comparison also proves that the handler ran.
    std::optional<std::string> seen;
    ASSERT_TRUE(controller->presentAnimated(
        false, [&](PrintInteractionController&, bool completed,
                   const std::optional<std::string>& error) {
            EXPECT_FALSE(completed);
            seen = error;
        }));
    controller->finish(false, "Printer offline");
    EXPECT_EQ(seen, std::optional<std::string>("Printer offline"));
}

// Hears the printer's options come and go.
class OptionsDelegate : public PrintInteractionControllerDelegate {
public:
    void printInteractionControllerWillPresentPrinterOptions(PrintInteractionController&) override {
        heard.push_back("will present");
    }
    void printInteractionControllerDidPresentPrinterOptions(PrintInteractionController&) override {
        heard.push_back("did present");
    }
    void printInteractionControllerWillDismissPrinterOptions(PrintInteractionController&) override {
        heard.push_back("will dismiss");
    }
    void printInteractionControllerDidDismissPrinterOptions(PrintInteractionController&) override {
        heard.push_back("did dismiss");
    }
    // Kept in the order of the calls, so that a test can check that each "will" comes before its
    // "did".
    std::vector<std::string> heard;
};

// An installed printer (a desktop's) gets each job once it is recorded, with the file; it tells
// the delegate of its options and ends the dialog, which reaches the completion. Without a
// delegate the calls go nowhere and the parent screen is none.
TEST_F(PrintInteractionControllerTest, AnInstalledPrinterTakesTheJobAndEndsTheDialog) {
    auto controller = PrintInteractionController::sharedPrintController();
    EXPECT_EQ(controller->parentViewController(), nullptr);
    // No delegate is set yet, so this call must not show up in `heard`, where "will present" is
    // expected just once.
    controller->printerOptionsWillShow();
    // The controller holds its delegate weakly; this pointer keeps it alive for the whole test.
    auto delegate = std::make_shared<OptionsDelegate>();
    controller->setDelegate(delegate);
    std::vector<std::string> printed;
    // The lambda captures locals by reference, so it has to be uninstalled before they go out of
    // scope.
    PrintInteractionController::setPrinter(
        [&](PrintInteractionController& shown, const PrintInteractionController::Job& job,
            const std::filesystem::path& path) {
            printed.push_back(job.jobName + " " + std::to_string(job.pages) + " " +
                              path.filename().string());
            shown.printerOptionsWillShow();
            shown.printerOptionsDidShow();
            shown.printerOptionsWillHide();
            shown.printerOptionsDidHide();
            // This runs inside `presentAnimated`, so the completion is called before that returns,
            // and it still returns true.
            shown.finish(true);
        });
    controller->setPrintInfo(PrintInfo{PrintInfo::OutputType::General, "Job", PrintInfo::Duplex::None});
    controller->setPrintingItem(file("two.pdf", document(2)));
    bool completed = false;
    ASSERT_TRUE(controller->presentAnimated(
        true, [&](PrintInteractionController&, bool done, const std::optional<std::string>&) {
            completed = done;
        }));
    // The fixture's `reset` leaves the printer installed, so it is taken out here.
    PrintInteractionController::setPrinter(nullptr);
    EXPECT_EQ(printed, std::vector<std::string>{"Job 2 two.pdf"});
    EXPECT_TRUE(completed);
    EXPECT_FALSE(controller->isPresented());
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"will present", "did present",
                                                         "will dismiss", "did dismiss"}));
}

}  // namespace
}  // namespace ui
