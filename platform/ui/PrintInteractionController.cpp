/*
 * Decides whether a file is a PDF, counts its pages and keeps the state of one print dialog.
 * Presenting reads the printing item, appends a job, stores the completion handler and then hands
 * the job to the process-wide printer if one is set. The dialog lasts until `finish` clears the
 * state and calls the handler. The printer-options calls only forward to the delegate, which is
 * held weakly and so is locked anew each time.
 */
#include "platform/ui/PrintInteractionController.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include <zlib.h>

namespace ui {

namespace {

// A file that cannot be opened gives nullopt, while an empty file gives empty data, which `isPDF`
// then turns down by its length.
std::optional<fnd::Data> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators take the bytes as they are, without skipping whitespace.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return fnd::Data(std::move(bytes));
}

// The length is compared first, so that shorter data is never read past its end. Only the first
// five bytes count; the rest of the document is not checked.
bool isPDF(const fnd::Data& bytes) {
    static constexpr std::string_view kSignature = "%PDF-";
    return bytes.length() >= kSignature.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.bytes()), kSignature.size()) ==
               kSignature;
}

// The printer is allocated once and never deleted, so it is not destroyed at exit while other
// static objects may still use it.
PrintInteractionController::Printer& installedPrinter() {
    static auto* printer = new PrintInteractionController::Printer;
    return *printer;
}

}  // namespace

std::shared_ptr<PrintInteractionController> PrintInteractionController::sharedPrintController() {
    static const auto shared = std::make_shared<PrintInteractionController>();
    return shared;
}

bool PrintInteractionController::canPrintURL(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code returns false for a missing path instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const auto bytes = readFile(path);
    return bytes && isPDF(*bytes);
}

int PrintInteractionController::pageCountOfPDF(const fnd::Data& bytes) {
    // Page objects are "/Type /Page" (or "/Type/Page") not followed by "s" (the page tree),
    // either in the file's text or inside its compressed object streams.
    auto count = [](const std::string& text) {
        int pages = 0;
        for (const std::string_view marker :
             {std::string_view("/Type /Page"), std::string_view("/Type/Page")}) {
            for (size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker, at + 1)) {
                const size_t next = at + marker.size();
                // "/Type /Pages" contains the marker but is the page tree, so it is passed over; a
                // marker that ends the text still counts.
                if (next >= text.size() || text[next] != 's') {
                    ++pages;
                }
            }
        }
        return pages;
    };
    const std::string text = bytes.toString();
    int pages = count(text);
    for (size_t at = text.find("stream"); at != std::string::npos;
         at = text.find("stream", at + 1)) {
        // "endstream" contains "stream" too; the three letters before the match tell the closing
        // keyword from an opening one.
        if (at >= 3 && text.compare(at - 3, 3, "end") == 0) {
            continue;
        }
        // Six is the length of "stream". The data starts after LF or CR LF: with "stream\r\n" it
        // begins at `at + 8`. A match followed by anything else is no stream start and is skipped.
        size_t start = at + 6;
        if (start < text.size() && text[start] == '\r') {
            ++start;
        }
        if (start >= text.size() || text[start] != '\n') {
            continue;
        }
        ++start;
        const size_t end = text.find("endstream", start);
        if (end == std::string::npos) {
            break;
        }
        // Inflate what inflates; content streams without objects add nothing.
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) {
            continue;
        }
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + start));
        zs.avail_in = uInt(end - start);
        std::string out;
        char buffer[16384];
        int status = Z_OK;
        // The loop ends at the end of the compressed data, on data that is not zlib's, or when the
        // input runs out and inflate can make no progress. What was inflated until then is still
        // counted.
        while (status == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            status = inflate(&zs, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - zs.avail_out);
        }
        inflateEnd(&zs);
        pages += count(out);
        // Jumping to the closing keyword keeps the search for further streams out of this one's
        // binary data.
        at = end;
    }
    return pages;
}

bool PrintInteractionController::presentAnimated(bool, Completion completion) {
    if (presented_ || !printingItem_ || !canPrintURL(*printingItem_)) {
        return false;
    }
    // The file is read again after the check and may have gone in between, so this can still fail,
    // before anything is recorded.
    const auto bytes = readFile(*printingItem_);
    if (!bytes) {
        return false;
    }
    Job job;
    job.info = printInfo_.value_or(PrintInfo{});
    job.jobName = job.info.jobName;
    job.bytes = *bytes;
    job.pages = pageCountOfPDF(*bytes);
    // The job, the handler and the flag are all in place before the printer runs, because `finish`
    // does nothing unless the dialog counts as presented.
    jobs_.push_back(std::move(job));
    completion_ = std::move(completion);
    presented_ = true;
    if (auto& printer = installedPrinter()) {
        // A copy: the printer may end the dialog, and another job begin, before it returns.
        const Job job = jobs_.back();
        const std::filesystem::path file = *printingItem_;
        printer(*this, job, file);
    }
    return true;
}

// An empty function uninstalls the printer, and `presentAnimated` then leaves the dialog open
// until someone calls `finish`.
void PrintInteractionController::setPrinter(Printer printer) {
    installedPrinter() = std::move(printer);
}

void PrintInteractionController::printerOptionsWillShow() {
    if (auto d = delegate()) {
        d->printInteractionControllerWillPresentPrinterOptions(*this);
    }
}

void PrintInteractionController::printerOptionsDidShow() {
    if (auto d = delegate()) {
        d->printInteractionControllerDidPresentPrinterOptions(*this);
    }
}

void PrintInteractionController::printerOptionsWillHide() {
    if (auto d = delegate()) {
        d->printInteractionControllerWillDismissPrinterOptions(*this);
    }
}

void PrintInteractionController::printerOptionsDidHide() {
    if (auto d = delegate()) {
        d->printInteractionControllerDidDismissPrinterOptions(*this);
    }
}

std::shared_ptr<ViewController> PrintInteractionController::parentViewController() {
    auto d = delegate();
    return d ? d->printInteractionControllerParentViewController(*this) : nullptr;
}

void PrintInteractionController::finish(bool completed, std::optional<std::string> error) {
    if (!presented_) {
        return;
    }
    // The state is cleared and the handler moved out before it is called, so the handler may
    // present again without its new dialog being overwritten. A second `finish` returns above.
    presented_ = false;
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion(*this, completed, error);
    }
}

// The pending handler is dropped without being called. The installed printer is not touched, since
// it belongs to no controller.
void PrintInteractionController::reset() {
    delegate_.reset();
    jobs_.clear();
    completion_ = nullptr;
    presented_ = false;
    printInfo_.reset();
    printingItem_.reset();
}

}  // namespace ui
