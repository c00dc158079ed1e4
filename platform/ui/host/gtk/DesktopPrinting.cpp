/*
 * Runs print jobs through a GtkPrintOperation, with poppler drawing the pages of the job's PDF.
 * The constructor installs a printer function that hands each job to Impl::print, which makes a
 * PrintRun, connects it to the operation's signals and opens the dialog. From there GTK drives:
 * "begin-print" reports the options as hidden, "draw-page" renders, and "done" ends the job. The
 * run belongs to the operation and may outlive the DesktopPrinting object, so it watches the weak
 * `alive` flag before it reports a result.
 */
#include "platform/ui/host/gtk/DesktopPrinting.h"

#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/PrintInteractionController.h"

namespace ui::gtk {
namespace {

// One job on its way through the desktop's print dialog.
struct PrintRun {
    PrintInteractionController* controller = nullptr;
    PopplerDocument* document = nullptr;
    std::filesystem::path settingsFile;
    std::function<void()> changed;
    // Expires when Impl is deleted, since Impl holds the one strong reference.
    std::weak_ptr<bool> alive;
    // True between the announcement that the options will show and the one that they hide; it
    // keeps the two calls to the controller paired.
    bool optionsShown = false;
    bool finished = false;

    ~PrintRun() {
        if (document) {
            g_object_unref(document);
        }
    }

    // Reached from "begin-print" and again from finish(); the flag turns the second call into a
    // no-op.
    void hideOptions() {
        if (!optionsShown) {
            return;
        }
        optionsShown = false;
        controller->printerOptionsWillHide();
        controller->printerOptionsDidHide();
    }

    // Ends the controller's dialog once.
    void finish(bool completed, std::optional<std::string> error) {
        if (finished) {
            return;
        }
        // Set before calling out, so that a second report of the same end, from the signal or from
        // the run's return value, stops at the test above.
        finished = true;
        hideOptions();
        if (alive.expired()) {
            return;
        }
        controller->finish(completed, std::move(error));
        if (changed) {
            changed();
        }
    }
};

// Starts from the settings saved last time, or fresh ones when there are none or they can't be
// read, then puts the job's own colour and duplex choices over them. Paper, printer and the like
// therefore carry over, while these two follow the job. The caller owns the result and must unref
// it.
GtkPrintSettings* settingsFor(const PrintInfo& info, const std::filesystem::path& file) {
    GtkPrintSettings* settings = nullptr;
    if (!file.empty() && g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
        settings = gtk_print_settings_new_from_file(file.c_str(), nullptr);
    }
    if (!settings) {
        settings = gtk_print_settings_new();
    }
    const bool gray = info.outputType == PrintInfo::OutputType::Grayscale ||
                      info.outputType == PrintInfo::OutputType::PhotoGrayscale;
    gtk_print_settings_set_use_color(settings, !gray);
    switch (info.duplex) {
        case PrintInfo::Duplex::None:
            gtk_print_settings_set_duplex(settings, GTK_PRINT_DUPLEX_SIMPLEX);
            break;
        case PrintInfo::Duplex::LongEdge:
            // GTK's horizontal duplex binds on the long edge and its vertical one on the short
            // edge.
            gtk_print_settings_set_duplex(settings, GTK_PRINT_DUPLEX_HORIZONTAL);
            break;
        case PrintInfo::Duplex::ShortEdge:
            gtk_print_settings_set_duplex(settings, GTK_PRINT_DUPLEX_VERTICAL);
            break;
    }
    return settings;
}

// A page of the document onto the printer's page, scaled to fit its printable area; poppler
// draws the PDF's own paths and glyphs, so the printer's resolution is the only one.
void drawPage(GtkPrintOperation*, GtkPrintContext* context, int pageNumber, gpointer data) {
    auto* run = static_cast<PrintRun*>(data);
    PopplerPage* page = poppler_document_get_page(run->document, pageNumber);
    // Leaves this sheet blank and lets the remaining pages print.
    if (!page) {
        return;
    }
    double width = 0;
    double height = 0;
    poppler_page_get_size(page, &width, &height);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    // The smaller ratio fits both directions without distortion: a 600 by 800 page in a printable
    // area of 540 by 760 gives 0.9 and 0.95, so 0.9 is used. Both sizes are in points because
    // print() sets that unit. A page without a size is drawn unscaled.
    const double scale =
        width > 0 && height > 0 ? std::min(gtk_print_context_get_width(context) / width,
                                           gtk_print_context_get_height(context) / height)
                                : 1.0;
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(page, cr);
    cairo_restore(cr);
    g_object_unref(page);
}

// Turns GTK's result into the end of the job. It serves as the "done" handler and is also called
// directly by print() when the operation ended at once; finish() lets just the first of the two
// through.
void printDone(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer data) {
    auto* run = static_cast<PrintRun*>(data);
    switch (result) {
        case GTK_PRINT_OPERATION_RESULT_APPLY:
            if (!run->settingsFile.empty()) {
                if (GtkPrintSettings* used = gtk_print_operation_get_print_settings(operation)) {
                    gtk_print_settings_to_file(used, run->settingsFile.c_str(), nullptr);
                }
            }
            run->finish(true, std::nullopt);
            break;
        case GTK_PRINT_OPERATION_RESULT_ERROR: {
            GError* error = nullptr;
            gtk_print_operation_get_error(operation, &error);
            // The message is copied into a string before the error is freed below.
            run->finish(false, std::string(error ? error->message : "The printing failed"));
            g_clear_error(&error);
            break;
        }
        default:
            // A cancelled dialog is neither printed nor failed: false without a message.
            run->finish(false, std::nullopt);
            break;
    }
}

}  // namespace

struct DesktopPrinting::Impl {
    GtkWindow* parent = nullptr;
    std::filesystem::path settingsFile;
    std::function<void()> changed;
    // Dialogs still open when the object goes end nobody's job.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Loads the PDF, sets up the operation and opens the dialog. With an asynchronous run this
    // returns while the dialog is still open, so what later steps need is copied into the run.
    void print(PrintInteractionController& controller, const PrintInteractionController::Job& job) {
        auto* run = new PrintRun;
        run->controller = &controller;
        run->settingsFile = settingsFile;
        run->changed = changed;
        run->alive = alive;
        GError* error = nullptr;
        // Copies the bytes, so the document doesn't depend on the job's storage after this call
        // returns.
        GBytes* bytes = g_bytes_new(job.bytes.bytes(), job.bytes.length());
        run->document = poppler_document_new_from_bytes(bytes, nullptr, &error);
        g_bytes_unref(bytes);
        if (!run->document) {
            run->finish(false, std::string(error ? error->message : "The document is unreadable"));
            g_clear_error(&error);
            // No operation owns the run yet, so it has to be deleted by hand here.
            delete run;
            return;
        }
        GtkPrintOperation* operation = gtk_print_operation_new();
        gtk_print_operation_set_job_name(operation,
                                         job.jobName.empty() ? "Document" : job.jobName.c_str());
        gtk_print_operation_set_n_pages(operation, poppler_document_get_n_pages(run->document));
        gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
        GtkPrintSettings* settings = settingsFor(job.info, settingsFile);
        gtk_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        gtk_print_operation_set_allow_async(operation, TRUE);
        g_signal_connect(operation, "begin-print",
                         G_CALLBACK(+[](GtkPrintOperation*, GtkPrintContext*, gpointer data) {
                             static_cast<PrintRun*>(data)->hideOptions();
                         }),
                         run);
        g_signal_connect(operation, "draw-page", G_CALLBACK(drawPage), run);
        g_signal_connect(operation, "done", G_CALLBACK(printDone), run);
        // The run lives as long as the operation.
        g_object_set_data_full(G_OBJECT(operation), "orvane-print-run", run,
                               [](gpointer data) { delete static_cast<PrintRun*>(data); });

        // Set before the operation runs, because its signals can fire inside
        // gtk_print_operation_run. If the job has already got past the dialog by then, the flag is
        // false again and the "did show" call below is left out.
        run->optionsShown = true;
        controller.printerOptionsWillShow();
        const GtkPrintOperationResult result = gtk_print_operation_run(
            operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, parent, &error);
        if (run->optionsShown) {
            controller.printerOptionsDidShow();
        }
        if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
            run->finish(false, std::string(error ? error->message : "The printing failed"));
        } else if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) {
            // Ended at once (no dialog could show): "done" may not follow.
            printDone(operation, result, run);
        }
        g_clear_error(&error);
        // Drops this function's reference, held until now so that `run` stays valid above. With
        // the dialog still open, GTK's own reference keeps the operation, and the run goes with
        // the last one.
        g_object_unref(operation);
    }
};

DesktopPrinting::DesktopPrinting(GtkWindow* parent, std::filesystem::path stateFolder,
                                 std::function<void()> changed)
    : impl_(new Impl) {
    impl_->parent = parent;
    if (!stateFolder.empty()) {
        // Without a state folder the path stays empty, which settingsFor and printDone both take
        // as a sign to skip the file.
        impl_->settingsFile = stateFolder / kSettingsFileName;
    }
    impl_->changed = std::move(changed);
    Impl* impl = impl_;
    PrintInteractionController::setPrinter(
        [impl](PrintInteractionController& controller, const PrintInteractionController::Job& job,
               const std::filesystem::path&) { impl->print(controller, job); });
}

DesktopPrinting::~DesktopPrinting() {
    // The installed function captures the raw Impl pointer, so it is removed before the Impl is
    // deleted.
    PrintInteractionController::setPrinter(nullptr);
    delete impl_;
}

}  // namespace ui::gtk
