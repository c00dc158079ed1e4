// The watch exchange's sending side: a named data object goes to the watch by message, user
// info or file, and a copy of what the watch acknowledged is kept in the watch directory so
// that unchanged data is not sent again.

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/BSONSerialization.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace watch_transfer_detail {

// Returns nullopt only when the file cannot be opened; an empty file gives empty data.
// sendDataObject takes nullopt to mean that no copy was saved yet, and sends.
std::optional<fnd::Data> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fnd::Data(bytes.data(), bytes.size());
}

// Written whole or not at all: a temporary file beside the target, then renamed over it.
bool writeFileBytes(const fnd::Data& data, const std::filesystem::path& path, std::string* error) {
    // Staying in the target's directory keeps the rename within one file system, where it can
    // replace the target in a single step. The UUID keeps two writes of the same target apart:
    // balances.plist is first written as .balances.plist. followed by a UUID.
    const auto temporary = path.parent_path() / ("." + path.filename().string() + "." + fnd::makeUUIDString());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.bytes()), static_cast<std::streamsize>(data.length()));
        // Closed before the check because buffered bytes may reach the disk only now, and a full
        // disk would show only then. A failed open or write also leaves the stream in a failed
        // state, so this one check covers all three.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            if (error) *error = "the file cannot be written";
            return false;
        }
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        // The error of the clean-up is dropped so that the caller hears why the rename failed.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        if (error) *error = renameError.message();
        return false;
    }
    return true;
}

// Without a profile the key is left out rather than set to something empty; sendDataObject relies
// on that when it looks for a waiting transfer of the same profile. The date is cut to whole
// seconds, so 1000.9 becomes 1000.
fnd::Value::Dictionary metadataFor(const std::string& name, const std::optional<std::string>& profilePK) {
    fnd::Value::Dictionary metadata{
        {"name", name},
        {"sendDate", fnd::Value::integer(static_cast<int64_t>(std::floor(fnd::Date::now().timeIntervalSince1970())))}};
    if (profilePK) metadata["profilePK"] = *profilePK;
    return metadata;
}

// Goes by the error code and not by the return value of create_directories, which is false when
// the directory already exists. An existing directory therefore counts as success.
bool isMakeableDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        OV_LOG_ERROR(error.message());
        return false;
    }
    return true;
}

}  // namespace watch_transfer_detail

namespace wtd = watch_transfer_detail;

// Creates the directory on each call, so it comes back after having been cleared. Without a
// session, or when the session has no directory, the result is nullopt and callers give up.
std::optional<std::filesystem::path> WatchExtensiontDataController::watchDirectoryURL() {
    auto directory = session_ ? session_->watchDirectoryURL() : std::nullopt;
    if (directory) wtd::isMakeableDirectory(*directory);
    return directory;
}

std::optional<std::filesystem::path> WatchExtensiontDataController::imagesDirectoryURL() {
    auto directory = watchDirectoryURL();
    if (!directory) return std::nullopt;
    auto images = *directory / "images";
    wtd::isMakeableDirectory(images);
    return images;
}

// The plain UUID name matters: didFinishFileTransfer recognises temporary files by it and deletes
// them.
std::optional<std::filesystem::path> WatchExtensiontDataController::tempURLForData() {
    auto directory = watchDirectoryURL();
    if (!directory) return std::nullopt;
    return *directory / fnd::makeUUIDString();
}

// The name becomes a file name directly inside the watch directory. Names with a slash, "." and
// ".." are refused because they would lead elsewhere; didFinishUserInfoTransfer passes in names
// read back from a transfer, so the check must stay here and not only at the sender.
std::optional<std::filesystem::path> WatchExtensiontDataController::urlForDataWithName(const std::string& name) {
    auto directory = watchDirectoryURL();
    if (!directory || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    return *directory / name;
}

// Encodes the value, compares it with the saved copy and then picks the channel. The copy is
// written only after the watch has acknowledged the data, by message reply or finished user info,
// so a send that fails leaves no copy and the next call tries again.
void WatchExtensiontDataController::sendDataObject(const fnd::Value& value, const std::string& name,
                                                   const std::optional<std::string>& profilePK) {
    if (value.isNull() || name.empty()) return;
    fnd::Data data;
    // Only arrays and dictionaries can form a BSON document; any other value is dropped without a
    // word.
    if (const auto* array = value.array()) {
        data = BSONSerialization::BSONDataFromArray(*array);
    } else if (const auto* dictionary = value.dictionary()) {
        data = BSONSerialization::BSONDataFromDictionary(*dictionary);
    } else {
        return;
    }
    if (data.empty()) return;
    const auto url = urlForDataWithName(name);
    if (!url) return;
    // Compares encoded bytes, not values, so equal content must always encode alike to be held
    // back. This comes before the session check, as unchanged data needs no session.
    if (auto saved = wtd::readFileBytes(*url); saved && *saved == data) {
        OV_LOG_DEBUG("Don't need to send: " + name);
        return;
    }
    if (!isSessionActivated()) return;
    // The limit itself still goes as a message: with 60000, a document of 60000 bytes is a message
    // and one of 60001 a file. Only the encoded data is measured, not the envelope around it.
    if (data.length() > kMessageSizeLimit) {
        OV_LOG_DEBUG("Send as file: " + name);
        transferDataAsFile(data, name, profilePK);
        return;
    }
    const auto metadata = wtd::metadataFor(name, profilePK);
    const fnd::Value::Dictionary envelope{{"metadata", metadata}, {"data", data}};
    // A newer version replaces the one still waiting, of the same profile when one is given.
    for (const auto& transfer : session_->outstandingUserInfoTransfers()) {
        const auto& info = transfer->userInfo();
        const auto found = info.find("metadata");
        const auto* pending = found != info.end() ? found->second.dictionary() : nullptr;
        // Transfers without a metadata dictionary were not built by this method and are left
        // alone.
        if (!pending) continue;
        const auto pendingName = pending->find("name");
        if (pendingName == pending->end() || pendingName->second.stringOr("") != name) continue;
        // With a profile given, a waiting transfer that has another profile or none is passed
        // over: if A and B both wait, a newer B cancels only B.
        if (profilePK) {
            const auto pendingProfile = pending->find("profilePK");
            if (pendingProfile == pending->end() || pendingProfile->second.stringOr("") != *profilePK) continue;
        }
        transfer->cancel();
        break;
    }
    // The reply may come after the controller is gone, and a strong pointer would keep it alive as
    // long as a message is open. shared_from_this requires that a shared pointer owns the
    // controller.
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    if (session_->isReachable()) {
        OV_LOG_DEBUG("Send as message: " + name);
        session_->sendMessage(
            envelope,
            [weakSelf, data, url](const fnd::Value::Dictionary&) {
                // The reply's content does not matter, its arrival is the acknowledgement. The
                // bytes saved are the ones that were sent, even if the data has changed since.
                if (auto self = weakSelf.lock()) self->saveData(data, *url, nullptr);
            },
            [weakSelf, envelope, name](const fnd::Error& error) {
                OV_LOG_ERROR(error.localizedDescription());
                if (const auto* underlying = error.underlyingError()) OV_LOG_ERROR(underlying->localizedDescription());
                OV_LOG_DEBUG("Send as userInfo: " + name);
                // The same envelope goes out again, with its first sendDate. No copy is saved
                // here; that waits for didFinishUserInfoTransfer. The session is checked anew
                // because it may have been dropped since the message was sent.
                if (auto self = weakSelf.lock(); self && self->session_) self->session_->transferUserInfo(envelope);
            });
        return;
    }
    OV_LOG_DEBUG("Send as userInfo: " + name);
    session_->transferUserInfo(envelope);
}

// Saves the copy for data that travelled as user info, using the name and bytes carried by the
// transfer itself, so nothing has to be remembered between sending and finishing. After an error
// no copy is written and the next run sends the data again.
void WatchExtensiontDataController::didFinishUserInfoTransfer(
    wc::Session&, const std::shared_ptr<wc::UserInfoTransfer>& transfer, const std::optional<fnd::Error>& error) {
    const auto& info = transfer->userInfo();
    // Gives null for a missing key as well as for a value that is no string. The pointer leads
    // into the transfer's own dictionary and is valid only while that lives.
    const auto textAt = [](const fnd::Value::Dictionary& dictionary, const char* key) -> const std::string* {
        const auto found = dictionary.find(key);
        return found != dictionary.end() ? found->second.string() : nullptr;
    };
    const auto metadataFound = info.find("metadata");
    const auto* metadata = metadataFound != info.end() ? metadataFound->second.dictionary() : nullptr;
    const std::string* name = textAt(info, "name");
    // sendDataObject puts the name in the metadata; a name on the outer level, if there is one,
    // goes first.
    if (!name && metadata) name = textAt(*metadata, "name");
    const std::string* message = textAt(info, "messageIdentifier");
    OV_LOG_DEBUG(message ? *message : name ? *name : std::string());
    if (error) {
        OV_LOG_ERROR(error->localizedDescription());
        return;
    }
    if (!name || name->empty()) return;
    const auto dataFound = info.find("data");
    const auto* data = dataFound != info.end() ? dataFound->second.data() : nullptr;
    if (!data) return;
    if (const auto url = urlForDataWithName(*name)) saveData(*data, *url, nullptr);
}

// The session sends files by path, so the bytes are first written to a temporary file. That
// happens on the file queue, to keep the caller from waiting for the disk; the file must then stay
// until didFinishFileTransfer removes it.
void WatchExtensiontDataController::transferDataAsFile(const fnd::Data& data, const std::string& name,
                                                       const std::optional<std::string>& profilePK) {
    if (data.empty() || name.empty() || !watchDirectoryURL()) return;
    const auto temporary = tempURLForData();
    if (!temporary) return;
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    fileCoordinatorOperationQueue()->addOperation(fnd::BlockOperation::make([weakSelf, data, name, profilePK, temporary] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::string error;
        if (!wtd::writeFileBytes(data, *temporary, &error)) {
            OV_LOG_ERROR(error);
            return;
        }
        // Checked again because the session may have been deactivated between queueing this block
        // and running it.
        if (!self->isSessionActivated()) return;
        const auto metadata = wtd::metadataFor(name, profilePK);
        for (const auto& transfer : self->session_->outstandingFileTransfers()) {
            if (fnd::Value(transfer->file().metadata) == fnd::Value(metadata)) {
                transfer->cancel();
                break;
            }
        }
        self->session_->transferFile(*temporary, metadata);
    }));
}

// Removes files made just for sending. Unlike the other two channels no copy is kept, so data
// above the size limit is sent again even when unchanged.
void WatchExtensiontDataController::didFinishFileTransfer(wc::Session&,
                                                          const std::shared_ptr<wc::FileTransfer>& transfer,
                                                          const std::optional<fnd::Error>& error) {
    if (error) {
        OV_LOG_ERROR(error->localizedDescription());
        return;
    }
    const auto& url = transfer->file().fileURL;
    const std::string last = url.filename().string();
    // The search is pinned to position 0, so "images.zip" matches and "my-images" does not. A file
    // with another name, such as a saved balances.plist, is no temporary file and stays.
    if (last.rfind("images", 0) == 0 || fnd::isUUIDString(last)) {
        std::error_code removeError;
        std::filesystem::remove(url, removeError);
        if (removeError) OV_LOG_ERROR(removeError.message());
    }
}

// Runs on the same queue as the writes for file transfers. The block does not hold the controller,
// so a queued write can finish without it. A failure is only logged: with no new copy in place,
// the data is simply sent again. The completion runs on the main queue, and only after success.
void WatchExtensiontDataController::saveData(const fnd::Data& data, const std::filesystem::path& url,
                                             std::function<void(const std::filesystem::path&)> completion) {
    fileCoordinatorOperationQueue()->addOperation(fnd::BlockOperation::make([data, url, completion] {
        std::string error;
        if (!wtd::writeFileBytes(data, url, &error)) {
            OV_LOG_DEBUG("Couldn't save data to file: " + url.string() + " error: " + error + ".");
            return;
        }
        if (completion) fnd::DispatchQueue::main().async([completion, url] { completion(url); });
    }));
}

}  // namespace orv
