/*
 * Gives share sheets two targets: one copies the shared items into the sandbox's Documents folder,
 * the other attaches them to a mail. A chosen target receives a Delivery and a Finished callback,
 * and both targets first turn the delivery into named byte buffers through handedFiles. Saving
 * reports its outcome before it returns; mailing reports when the composer ends, or at once when
 * it cannot open. The one lasting state here is the set of mail delegates that wait for their
 * composer.
 */
#include "platform/ui/StandInSharing.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLComponents.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/MailComposeViewController.h"

namespace ui {
namespace {

using Delivery = ActivityViewController::Delivery;
using Outcome = ActivityViewController::ShareOutcome;
using Finished = std::function<void(const Outcome&)>;

// One file an activity hands over: its name and bytes.
struct HandedFile {
    std::string name;
    fnd::Data bytes;
};

// Gives the path a file URL names, or nothing when the text has another form. What follows the
// scheme must decode to an absolute path: "/tmp/Report%201.csv" becomes "/tmp/Report 1.csv", while
// "host/a" is refused because it does not start with a slash.
std::optional<std::filesystem::path> pathOfFileURL(const std::string& url) {
    constexpr std::string_view kScheme = "file://";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (url.rfind(kScheme, 0) != 0) {
        return std::nullopt;
    }
    auto decoded = fnd::URLComponents::removingPercentEncoding(url.substr(kScheme.size()));
    if (!decoded || decoded->empty() || decoded->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*decoded);
}

// The files of a delivery, read whole; the reason when one could not be read.
std::vector<HandedFile> handedFiles(const Delivery& delivery, std::string& failure) {
    std::vector<HandedFile> files;
    for (const auto& item : delivery.items) {
        switch (item.kind) {
            case ActivityItem::Kind::FileURL:
                // A URL that yields no path is skipped without setting failure, so the other items
                // still go through.
                if (auto path = pathOfFileURL(item.value)) {
                    auto read = fnd::FileManager::defaultManager().contentsOfFile(*path);
                    if (!read.ok()) {
                        // The first unreadable file ends the read and drops the files gathered so
                        // far, so no part of a set is delivered. Callers look at failure for this,
                        // as an empty result alone means there was nothing to hand over.
                        failure = read.error().localizedDescription();
                        return {};
                    }
                    files.push_back({path->filename().string(), read.value()});
                }
                break;
            case ActivityItem::Kind::Data:
                files.push_back({"Export", item.data});
                break;
            case ActivityItem::Kind::Text:
                // The name is fixed, so two texts in one delivery share it; when saved they become
                // "Export.txt" and "Export (2).txt".
                files.push_back({"Export.txt", fnd::Data(item.value.data(), item.value.size())});
                break;
            case ActivityItem::Kind::Image:
                if (item.image) {
                    files.push_back({"Export.png", item.image->pngData()});
                }
                break;
            case ActivityItem::Kind::None:
                break;
        }
    }
    return files;
}

// Reads every item before it writes any, so an unreadable one leaves Documents untouched. Each
// path calls finished exactly once, with true only after all files were written.
void saveToDocuments(const Delivery& delivery, const Finished& finished) {
    std::string failure;
    const auto files = handedFiles(delivery, failure);
    if (!failure.empty()) {
        finished({false, "Could not save: " + failure});
        return;
    }
    if (files.empty()) {
        finished({false, "There is nothing to save."});
        return;
    }
    const std::filesystem::path folder = fnd::Sandbox::documents();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    std::vector<std::string> saved;
    for (const auto& file : files) {
        // The free name is sought after the previous file was written, which keeps two items of
        // the same name in one delivery apart.
        const auto path = StandInSharing::freePathIn(folder, file.name);
        const fnd::Status written =
            fnd::FileManager::defaultManager().writeAtomically(path, file.bytes);
        if (!written.ok()) {
            // A failed write stops the loop; files written before it stay in the folder.
            finished({false, "Could not save: " + written.error().localizedDescription()});
            return;
        }
        saved.push_back("Documents/" + path.filename().string());
    }
    // front() is valid because an empty delivery returned above.
    std::string message = "Saved to " + saved.front();
    for (size_t index = 1; index < saved.size(); ++index) {
        message += ", " + saved[index];
    }
    finished({true, message});
}

// Dismisses the composer when it ends and tells the sheet; keeps itself until then.
class ComposerEnd : public MailComposeViewControllerDelegate,
                    public std::enable_shared_from_this<ComposerEnd> {
public:
    explicit ComposerEnd(Finished finished) : finished_(std::move(finished)) {}

    // Needs an owning shared_ptr, since shared_from_this throws without one; that is why this is a
    // separate call and not part of the constructor. The entry stays until the composer reports
    // its result.
    void hold() { held().insert(shared_from_this()); }

    void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                  MailComposeResult result,
                                                  const std::optional<fnd::Error>& error) override {
        // Keeps this object alive through the call: the reference erased next may be the last one,
        // and finished_ is still read below.
        const auto keep = shared_from_this();
        held().erase(keep);
        Outcome outcome;
        switch (result) {
            case MailComposeResult::Sent:
            case MailComposeResult::Saved:
                outcome = {true, ""};
                break;
            case MailComposeResult::Failed:
                outcome = {false, "The mail could not be sent" +
                                      (error ? ": " + error->localizedDescription() : ".")};
                break;
            // A cancelled mail passes on the default Outcome.
            case MailComposeResult::Cancelled:
                break;
        }
        // The sheet hears of it once the composer has gone, so it can close in turn.
        controller.dismissViewControllerAnimated(
            true, [finished = finished_, outcome] { finished(outcome); });
    }

private:
    static std::set<std::shared_ptr<ComposerEnd>>& held() {
        static std::set<std::shared_ptr<ComposerEnd>> composers;
        return composers;
    }

    Finished finished_;
};

// Checks that mail can be sent, that the sheet still exists and that the files can be read, and
// only then creates the composer. Each early exit calls finished itself; after that the call is
// left to ComposerEnd.
void mailFiles(const std::weak_ptr<ActivityViewController>& sheet, const Delivery& delivery,
               const Finished& finished) {
    if (!MailComposeViewController::canSendMail()) {
        finished({false, "No mail account is set up on this device."});
        return;
    }
    auto shown = sheet.lock();
    if (!shown) {
        finished({false, ""});
        return;
    }
    std::string failure;
    const auto files = handedFiles(delivery, failure);
    if (!failure.empty()) {
        finished({false, "Could not attach: " + failure});
        return;
    }
    auto composer = create<MailComposeViewController>();
    composer->setSubject(delivery.subject.value_or(std::string()));
    for (const auto& file : files) {
        composer->addAttachmentData(file.bytes, "application/octet-stream", file.name);
    }
    auto end = std::make_shared<ComposerEnd>(finished);
    end->hold();
    composer->setMailComposeDelegate(end);
    shown->presentViewController(composer, true, nullptr);
}

}  // namespace

// Tries the plain name, then counts up from 2. With "Report 1.csv" taken, the stem "Report 1" and
// the extension ".csv" give "Report 1 (2).csv"; only the last extension is split off, so
// "a.tar.gz" gives "a.tar (2).gz". Nothing is created here, so a caller must write the file before
// it asks for the next name.
std::filesystem::path StandInSharing::freePathIn(const std::filesystem::path& folder,
                                                 const std::string& name) {
    std::filesystem::path candidate = folder / name;
    std::error_code error;
    // This overload returns false when the check itself fails, so such a name counts as free and
    // the loop below cannot run on forever over an error.
    if (!std::filesystem::exists(candidate, error)) {
        return candidate;
    }
    const std::filesystem::path plain(name);
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int number = 2;; ++number) {
        candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
        if (!std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
}

void StandInSharing::install() {
    std::vector<ActivityViewController::ShareTarget> targets;
    targets.push_back({kActivityTypeSaveToFiles, "Save to Documents", "saveToDocuments",
                       [](const Delivery& delivery, Finished finished) {
                           saveToDocuments(delivery, finished);
                       }});
    targets.push_back({kActivityTypeMail, "Mail", "mail",
                       [](const Delivery& delivery, Finished finished) {
                           // The composer is presented over the sheet, so the sheet is looked up
                           // when the target runs, not when it is installed.
                           mailFiles(ActivityViewController::sheetStartingATarget(), delivery,
                                     finished);
                       }});
    ActivityViewController::setShareTargets(std::move(targets));
}

}  // namespace ui
