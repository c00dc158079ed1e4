/*
 * Offers three share targets on the desktop: saving to disk, opening with the default program, and
 * starting a mail. The constructor registers them with ActivityViewController, and each answers
 * through the `finished` callback it is given. Opening and mail end at once by handing a URL to
 * the application. Saving first turns the delivered items into ExportedFiles, then waits for a
 * native file chooser, whose response handler writes them through DesktopFiles. A chooser can
 * outlast the DesktopSharing object, so its request carries a weak flag and stays silent once that
 * has expired.
 */
#include "platform/ui/host/gtk/DesktopSharing.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/host/gtk/DesktopFiles.h"

namespace ui::gtk {
namespace {

using Delivery = ActivityViewController::Delivery;
using Outcome = ActivityViewController::ShareOutcome;
using Finished = std::function<void(const Outcome&)>;

// One file an activity hands over: where it lies (a file URL's file), or its bytes.
struct ExportedFile {
    std::string name;
    // When set, saveFile reads this file and ignores `bytes`.
    std::optional<std::filesystem::path> source;
    fnd::Data bytes;
};

std::optional<std::filesystem::path> pathOfFileURL(const std::string& url) {
    // Gives null for anything but a well-formed file URL, which becomes nullopt here; the returned
    // string must be freed with g_free.
    char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    if (!path) {
        return std::nullopt;
    }
    std::filesystem::path result(path);
    g_free(path);
    return result;
}

// Collects what can be saved, in the order of the items. URLs that name no local file, missing
// images and items of kind None are skipped, so the result can be shorter than the list of items,
// or empty. Data, text and images get fixed names, so several of them may share one; saveChosen
// sorts that out.
std::vector<ExportedFile> exportedFiles(const Delivery& delivery) {
    std::vector<ExportedFile> files;
    for (const auto& item : delivery.items) {
        switch (item.kind) {
            case ActivityItem::Kind::FileURL:
                if (auto path = pathOfFileURL(item.value)) {
                    // Only the path is noted here; the contents are read once the user has picked
                    // a place.
                    files.push_back({path->filename().string(), *path, {}});
                }
                break;
            case ActivityItem::Kind::Data:
                files.push_back({"Export", std::nullopt, item.data});
                break;
            case ActivityItem::Kind::Text:
                files.push_back(
                    {"Export.txt", std::nullopt, fnd::Data(item.value.data(), item.value.size())});
                break;
            case ActivityItem::Kind::Image:
                if (item.image) {
                    files.push_back({"Export.png", std::nullopt, item.image->pngData()});
                }
                break;
            case ActivityItem::Kind::None:
                break;
        }
    }
    return files;
}

// Writes one exported file to `path`; the reason when it could not.
std::optional<std::string> saveFile(const ExportedFile& file, const std::filesystem::path& path) {
    fnd::Data bytes = file.bytes;
    if (file.source) {
        auto read = fnd::FileManager::defaultManager().contentsOfFile(*file.source);
        if (!read.ok()) {
            return read.error().localizedDescription();
        }
        bytes = read.value();
    }
    auto saved = DesktopFiles::saveExport(path, bytes);
    if (!saved.ok()) {
        return saved.error().localizedDescription();
    }
    return std::nullopt;
}

// What a save dialog needs when it answers.
struct SaveRequest {
    std::vector<ExportedFile> files;
    Finished finished;
    std::function<void()> changed;
    std::weak_ptr<bool> alive;
};

// Writes the files to the chosen place and calls `finished` once, whichever way it ends. What the
// chooser returns depends on how showSaveDialog set it up: a file name for a single export, a
// folder for several.
void saveChosen(SaveRequest& request, GtkFileChooser* chooser) {
    GFile* chosen = gtk_file_chooser_get_file(chooser);
    char* chosenPath = chosen ? g_file_get_path(chosen) : nullptr;
    if (chosen) {
        g_object_unref(chosen);
    }
    // A location without a local path, as some remote ones are, gives null here, and the export
    // code works on paths.
    if (!chosenPath) {
        request.finished({false, "The chosen place is not a file on this computer."});
        return;
    }
    const std::filesystem::path target(chosenPath);
    g_free(chosenPath);
    // The chosen path is used as it stands, even if the file exists; numbering applies only to the
    // folder case.
    if (request.files.size() == 1) {
        if (auto failure = saveFile(request.files.front(), target)) {
            request.finished({false, "Could not save: " + *failure});
            return;
        }
        request.finished({true, "Saved to " + target.string()});
        return;
    }
    for (const auto& file : request.files) {
        // The free name is looked up after the previous file was written, so equal names separate:
        // two text items become "Export.txt" and "Export (1).txt". The first failure ends the
        // loop, and files written before it stay.
        if (auto failure = saveFile(file, DesktopFiles::freePathIn(target, file.name))) {
            request.finished({false, "Could not save " + file.name + ": " + *failure});
            return;
        }
    }
    request.finished(
        {true, "Saved " + std::to_string(request.files.size()) + " files to " + target.string()});
}

// Opens the chooser and returns without waiting for an answer. The number of files selects the
// mode, which has to agree with the size test in saveChosen. The caller makes sure that there is
// at least one file.
void showSaveDialog(GtkWindow* parent, SaveRequest request) {
    const bool oneFile = request.files.size() == 1;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        oneFile ? "Save As" : "Save into a folder", parent,
        oneFile ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Save",
        "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
        documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) {
        GFile* folder = g_file_new_for_path(documents);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
        g_object_unref(folder);
    }
    if (oneFile) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser),
                                          request.files.front().name.c_str());
    }
    // The answer comes after this function has returned, so the request moves to the heap and the
    // response handler takes ownership of it.
    auto* held = new SaveRequest(std::move(request));
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         // Frees the request on every way out, also when the object is gone and
                         // nobody is answered.
                         std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
                         if (!request->alive.expired()) {
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 saveChosen(*request, GTK_FILE_CHOOSER(dialog));
                             } else {
                                 // Cancelling is reported as not completed, with an empty message
                                 // to tell it from a failure.
                                 request->finished({false, ""});
                             }
                             if (request->changed) {
                                 request->changed();
                             }
                         }
                         // A native chooser isn't owned by its parent window; the reference from
                         // its creation keeps it until this point.
                         g_object_unref(dialog);
                     }),
                     held);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void openURL(const std::string& url) {
    Application::sharedApplication()->openURL(url, fnd::Value(), nullptr);
}

}  // namespace

struct DesktopSharing::Impl {
    GtkWindow* parent = nullptr;
    std::function<void()> changed;
    // Dialogs still open when the object goes answer nobody.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

DesktopSharing::DesktopSharing(GtkWindow* parent, std::function<void()> changed)
    : impl_(new Impl) {
    impl_->parent = parent;
    impl_->changed = std::move(changed);
    Impl* impl = impl_;
    std::vector<ActivityViewController::ShareTarget> targets;
    targets.push_back({kActivityTypeSaveToFiles, "Save As\u2026", "saveAs",
                       [impl](const Delivery& delivery, Finished finished) {
                           // The items are copied out before the dialog opens, because `delivery`
                           // is a reference and the answer comes later.
                           auto files = exportedFiles(delivery);
                           if (files.empty()) {
                               finished({false, "There is nothing to save."});
                               return;
                           }
                           showSaveDialog(impl->parent, SaveRequest{std::move(files),
                                                                    std::move(finished),
                                                                    impl->changed, impl->alive});
                       }});
    targets.push_back({kActivityTypeOpenWithDefaultProgram, "Open with the default program", "open",
                       [](const Delivery& delivery, Finished finished) {
                           for (const auto& item : delivery.items) {
                               if (item.kind == ActivityItem::Kind::FileURL) {
                                   // Opens the first file URL and leaves other items aside. The
                                   // result says that the request was passed on, since no
                                   // completion handler is given to hear more.
                                   openURL(item.value);
                                   finished({true, ""});
                                   return;
                               }
                           }
                           finished({false, "There is no file to open."});
                       }});
    targets.push_back({kActivityTypeMail, "Mail", "mail",
                       [](const Delivery& delivery, Finished finished) {
                           std::string url = "mailto:";
                           if (delivery.subject && !delivery.subject->empty()) {
                               // Escaping keeps spaces, "&" or "#" from breaking the URL: "March
                               // report" gives "mailto:?subject=March%20report". With FALSE,
                               // non-ASCII characters are escaped too.
                               char* subject =
                                   g_uri_escape_string(delivery.subject->c_str(), nullptr, FALSE);
                               url += std::string("?subject=") + subject;
                               g_free(subject);
                           }
                           openURL(url);
                           finished({true, ""});
                       }});
    ActivityViewController::setShareTargets(std::move(targets));
}

DesktopSharing::~DesktopSharing() {
    // The save target captures the raw Impl pointer, so the targets go first. Deleting the Impl
    // then expires `alive` for choosers still open.
    ActivityViewController::setShareTargets({});
    delete impl_;
}

}  // namespace ui::gtk
