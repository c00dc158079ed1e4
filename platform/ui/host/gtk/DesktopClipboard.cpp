/*
 * Joins the general pasteboard to the GDK clipboard in both directions. Text copied in the
 * application goes out through the export handler; text from elsewhere comes in through an
 * asynchronous read, started by the "changed" signal and once at construction, whose callback
 * fills the pasteboard and then runs `changed`. Both directions work through raw pointers to the
 * object or its Impl, so the destructor detaches them before it frees the Impl.
 */
#include "platform/ui/host/gtk/DesktopClipboard.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/ui/Pasteboard.h"

namespace ui::gtk {

struct DesktopClipboard::Impl {
    GdkClipboard* clipboard = nullptr;
    gulong changedHandler = 0;
    // Cancels a read still under way when the object goes.
    GCancellable* cancellable = nullptr;
    std::function<void()> changed;

    void readFromOutside() {
        // Setting the text in the export handler raises "changed" as well; without this test the
        // application's own copy would be read back as if it came from outside.
        if (gdk_clipboard_is_local(clipboard)) {
            return;  // our own copy, which the pasteboard holds already
        }
        gdk_clipboard_read_text_async(
            clipboard, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
                // A cancelled read still calls back, after the destructor has freed the Impl, so
                // this test must come before `data` is used.
                if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(error);
                    return;  // the object is gone
                }
                // Another failure leaves `text` null, which reaches the pasteboard as nullopt, not
                // as an empty string.
                g_clear_error(&error);
                auto* impl = static_cast<Impl*>(data);
                Pasteboard::generalPasteboard().takeStringFromOutside(
                    text ? std::optional<std::string>(text) : std::nullopt);
                g_free(text);
                if (impl->changed) {
                    impl->changed();
                }
            },
            this);
    }
};

DesktopClipboard::DesktopClipboard(std::function<void()> changed) : impl_(new Impl) {
    impl_->changed = std::move(changed);
    impl_->cancellable = g_cancellable_new();
    impl_->clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    Pasteboard::generalPasteboard().setExportHandler([this](const std::string& text) {
        gdk_clipboard_set_text(impl_->clipboard, text.c_str());
    });
    impl_->changedHandler = g_signal_connect(
        impl_->clipboard, "changed", G_CALLBACK(+[](GdkClipboard*, gpointer data) {
            static_cast<Impl*>(data)->readFromOutside();
        }),
        impl_);
    // What was copied before the window opened.
    impl_->readFromOutside();
}

DesktopClipboard::~DesktopClipboard() {
    Pasteboard::generalPasteboard().setExportHandler(nullptr);
    g_cancellable_cancel(impl_->cancellable);
    g_object_unref(impl_->cancellable);
    g_signal_handler_disconnect(impl_->clipboard, impl_->changedHandler);
    delete impl_;
}

}  // namespace ui::gtk
