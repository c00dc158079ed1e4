#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace ui {

// How a print job is to be printed, with the platform's values.
struct PrintInfo {
    enum class OutputType : int64_t { General = 0, Photo = 1, Grayscale = 2, PhotoGrayscale = 3 };
    enum class Duplex : int64_t { None = 0, LongEdge = 1, ShortEdge = 2 };

    OutputType outputType = OutputType::General;
    std::string jobName;
    Duplex duplex = Duplex::None;

    friend bool operator==(const PrintInfo&, const PrintInfo&) = default;
};

class PrintInteractionController;
class ViewController;

// What the print dialog tells its owner; every call is optional.
class PrintInteractionControllerDelegate {
public:
    virtual ~PrintInteractionControllerDelegate() = default;
    // The screen the dialog is shown over; none: the dialog finds one itself.
    virtual std::shared_ptr<ViewController> printInteractionControllerParentViewController(
        PrintInteractionController& /*controller*/) {
        return nullptr;
    }
    // The printer's options come on screen, and go.
    virtual void printInteractionControllerWillPresentPrinterOptions(
        PrintInteractionController& /*controller*/) {}
    virtual void printInteractionControllerDidPresentPrinterOptions(
        PrintInteractionController& /*controller*/) {}
    virtual void printInteractionControllerWillDismissPrinterOptions(
        PrintInteractionController& /*controller*/) {}
    virtual void printInteractionControllerDidDismissPrinterOptions(
        PrintInteractionController& /*controller*/) {}
};

// The print dialog stand-in: one shared controller that is given a print info and the file to
// print, and is presented. Presenting records a job (the file's bytes and page count, read at
// that moment, and the job name) and keeps the completion handler until the dialog ends: a test
// (or the host) finishes it as printed, cancelled or failed.
class PrintInteractionController {
public:
    struct Job {
        std::string jobName;
        PrintInfo info;
        fnd::Data bytes;
        int pages = 0;
    };
    using Completion =
        std::function<void(PrintInteractionController& controller, bool completed,
                           const std::optional<std::string>& error)>;

    static std::shared_ptr<PrintInteractionController> sharedPrintController();
    // Whether the file can be printed: a readable PDF document.
    static bool canPrintURL(const std::filesystem::path& path);
    // The pages of a PDF document's bytes (its page objects).
    static int pageCountOfPDF(const fnd::Data& bytes);

    const std::optional<PrintInfo>& printInfo() const { return printInfo_; }
    void setPrintInfo(std::optional<PrintInfo> info) { printInfo_ = std::move(info); }
    const std::optional<std::filesystem::path>& printingItem() const { return printingItem_; }
    void setPrintingItem(std::optional<std::filesystem::path> item) {
        printingItem_ = std::move(item);
    }

    std::shared_ptr<PrintInteractionControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<PrintInteractionControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Shows the dialog. False, recording nothing, while one is shown or when the item cannot be
    // printed. With a printer installed, the job then goes to it, which ends the dialog.
    bool presentAnimated(bool animated, Completion completion);

    // A desktop's printing: shown each job once it is recorded; it tells the delegate of the
    // printer's options (the two calls below) and ends the dialog through `finish`.
    using Printer = std::function<void(PrintInteractionController& controller, const Job& job,
                                       const std::filesystem::path& file)>;
    static void setPrinter(Printer printer);
    // The printer's options come on screen (will, then did) and go (will, then did).
    void printerOptionsWillShow();
    void printerOptionsDidShow();
    void printerOptionsWillHide();
    void printerOptionsDidHide();
    // The delegate's parent screen, none without a delegate.
    std::shared_ptr<ViewController> parentViewController();
    bool isPresented() const { return presented_; }
    // Ends the shown dialog and calls its completion handler.
    void finish(bool completed, std::optional<std::string> error = std::nullopt);

    // Every job presented so far, oldest first; `reset` forgets them and any shown dialog.
    const std::vector<Job>& jobs() const { return jobs_; }
    void reset();

private:
    std::optional<PrintInfo> printInfo_;
    std::optional<std::filesystem::path> printingItem_;
    std::vector<Job> jobs_;
    Completion completion_;
    std::weak_ptr<PrintInteractionControllerDelegate> delegate_;
    bool presented_ = false;
};

}  // namespace ui
