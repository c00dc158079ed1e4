/*
 * Downloads a file through a URL session, rejects error replies and moves the file to its
 * destination. The callback form reports straight from the session's completion. The blocking form
 * runs the same steps but shares an Outcome with that completion and sleeps in an OVCTransferWait,
 * so that either the completion or the time-out settles the result. Both need the service to be
 * owned by a shared_ptr, because the completion keeps it alive.
 */
#include "app/domain/sync/cloud/api/OVNetworkService.h"

#include <mutex>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVCTransferWait.h"
#include "platform/foundation/FileManager.h"

namespace orv {

OVNetworkService::OVNetworkService() : urlSession_(OVCFileRemoteStore::sharedURLSession()) {}

OVNetworkService::OVNetworkService(std::shared_ptr<fnd::URLSession> urlSession)
    : urlSession_(std::move(urlSession)) {}

// Hands out a copy taken under the lock, so replacing the session affects later downloads and not
// one already started.
std::shared_ptr<fnd::URLSession> OVNetworkService::urlSession() const {
    std::lock_guard lock(mutex_);
    return urlSession_;
}

void OVNetworkService::setUrlSession(std::shared_ptr<fnd::URLSession> urlSession) {
    std::lock_guard lock(mutex_);
    urlSession_ = std::move(urlSession);
}

// Writes `error` only on failure, and the blocking download relies on this: an error left empty
// means success. If the folder cannot be created, no move is tried.
bool OVNetworkService::moveItemAtURL(const std::filesystem::path& from,
                                     const std::filesystem::path& to,
                                     std::optional<fnd::Error>* error) {
    auto& files = fnd::FileManager::defaultManager();
    fnd::Status moved = files.createDirectory(to.parent_path(), true);
    if (moved) {
        moved = files.moveItem(from, to);
    }
    if (!moved && error != nullptr) {
        *error = moved.error();
    }
    return static_cast<bool>(moved);
}

void OVNetworkService::downloadFileAtURL(const std::string& url,
                                         const std::filesystem::path& destination,
                                         DownloadCompletion completion) {
    auto self = std::static_pointer_cast<OVNetworkService>(shared_from_this());
    const auto task = urlSession()->downloadTaskWithRequest(
        fnd::URLRequest::requestWithURL(url),
        [self, destination, completion = std::move(completion)](
            const std::optional<std::string>& location,
            const std::optional<fnd::HTTPURLResponse>& response,
            const std::optional<fnd::Error>& transferError) {
            // A missing location without a transfer error arrives as false with no error, so the
            // completion must test the flag rather than the error.
            if (transferError || !location) {
                completion(false, transferError, response);
                return;
            }
            // Checked before the move, so the body of an error reply, such as a 404 page, never
            // lands at the destination.
            if (response) {
                const OVHTTPResponse head = OVHTTPResponse::withResponse(*response);
                fnd::Error refused;
                if (GeneralErrors::isErrorResponse(&head, *location, &refused)) {
                    completion(false, refused, response);
                    return;
                }
            }
            std::optional<fnd::Error> moveError;
            const bool moved = self->moveItemAtURL(*location, destination, &moveError);
            completion(moved, moveError, response);
        });
    task->resume();
}

bool OVNetworkService::downloadFileAtURL(const std::string& url,
                                         const std::filesystem::path& destination,
                                         std::optional<fnd::Error>* error) {
    const auto limits = OVCFileRemoteStore::transferLimits();
    auto wait = std::make_shared<OVCTransferWait>(limits.stallSeconds, limits.transferSeconds);
    // Shared with the completion, which may run after the caller has returned. The mutex guards
    // the other fields; `completed` with no error means the file is in place.
    struct Outcome {
        std::mutex mutex;
        bool completed = false;
        // The caller stopped waiting: a completion still to come leaves the destination alone.
        bool abandoned = false;
        std::optional<fnd::Error> error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto self = std::static_pointer_cast<OVNetworkService>(shared_from_this());
    const auto task = urlSession()->downloadTaskWithRequest(
        fnd::URLRequest::requestWithURL(url),
        [self, destination, wait, outcome](const std::optional<std::string>& location,
                                           const std::optional<fnd::HTTPURLResponse>& response,
                                           const std::optional<fnd::Error>& transferError) {
            std::optional<fnd::Error> result = transferError;
            // Gives a missing location an error of its own, so that the steps below can
            // dereference `location` whenever `result` is empty.
            if (!result && !location) {
                result = fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorUnknown);
            }
            if (!result && response) {
                const OVHTTPResponse head = OVHTTPResponse::withResponse(*response);
                fnd::Error refused;
                if (GeneralErrors::isErrorResponse(&head, *location, &refused)) {
                    result = refused;
                }
            }
            {
                // Held across the move as well, so the caller cannot give up halfway: it either
                // abandons before the file is moved or finds the finished outcome.
                std::lock_guard lock(outcome->mutex);
                if (outcome->abandoned) {
                    return;
                }
                if (!result) {
                    self->moveItemAtURL(*location, destination, &result);
                }
                outcome->error = result;
                outcome->completed = true;
            }
            // Comes after the outcome is stored and its lock released, so the woken caller finds
            // it filled in.
            wait->finish();
        });
    // Watching starts before the task does, so the first progress counts as activity.
    wait->watch(task->progress());
    task->resume();
    const auto timedOut = wait->wait([task] { task->cancel(); });
    std::lock_guard lock(outcome->mutex);
    // A completion that came in while the wait gave up stands, unless it is the cancellation
    // the wait asked for.
    const bool cancelled = outcome->error &&
                           outcome->error->domain == fnd::URLSession::kErrorDomain &&
                           outcome->error->code == fnd::URLSession::kErrorCancelled;
    // After a time-out there are three cases. A download that completed during the grace keeps its
    // own result, success included. One that completed with the cancelled error is reported as
    // timed out, since the wait caused the cancellation. One that has not completed is also
    // reported as timed out, and `abandoned` makes its late completion return before moving
    // anything.
    if (timedOut && (!outcome->completed || cancelled)) {
        outcome->abandoned = true;
        outcome->error = *timedOut;
    }
    if (error != nullptr) {
        *error = outcome->error;
    }
    return !outcome->error;
}

}  // namespace orv
