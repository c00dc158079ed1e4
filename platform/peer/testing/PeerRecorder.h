/*
 * Helpers that let tests watch peers without touching the user's runtime folder. One points the
 * environment at a temporary folder and puts the old value back; the other collects delegate
 * reports in lists that a test can wait on. Reports come from other threads, so changes to the
 * lists and waits on them share one mutex, and every change wakes the waiters.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestSandbox.h"
#include "platform/peer/NearbyServiceAdvertiser.h"
#include "platform/peer/Session.h"

namespace mc::testing {

// Points XDG_RUNTIME_DIR at a private temporary folder while it lives.
class RuntimeFolderScope {
public:
    RuntimeFolderScope() {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        // The value is copied because setenv may invalidate the pointer from getenv. hadPrevious_
        // tells an unset variable from an empty one, so the destructor restores the right one of
        // the two.
        if (previous != nullptr) previous_ = previous, hadPrevious_ = true;
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    }
    ~RuntimeFolderScope() {
        if (hadPrevious_) {
            ::setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    // Members are destroyed after the destructor's body, so the variable has stopped naming the
    // folder before the folder goes.
    fnd::testing::TemporaryFolder folder_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Records what a session and an advertiser report, for tests to wait on.
class PeerRecorder : public SessionDelegate, public NearbyServiceAdvertiserDelegate {
public:
    struct Invitation {
        std::string displayName;
        std::string code;
        // A test answers by calling this, or drops the invitation by destroying it.
        InvitationHandler handler;
    };

    void peerDidChangeState(Session&, const std::shared_ptr<PeerID>&, SessionState state) override {
        record([&] { states.push_back(state); });
    }
    void didReceiveData(Session&, const fnd::Data& data, const std::shared_ptr<PeerID>&) override {
        record([&] { received.emplace_back(reinterpret_cast<const char*>(data.bytes()), data.length()); });
    }
    void didReceiveInvitationFromPeer(NearbyServiceAdvertiser&, const std::shared_ptr<PeerID>& peer,
                                      const std::string& code, InvitationHandler handler) override {
        record([&] { invitations.push_back({peer->displayName(), code, std::move(handler)}); });
    }
    void didNotStartAdvertisingPeer(NearbyServiceAdvertiser&, const fnd::Error& error) override {
        record([&] { failures.push_back(error); });
    }

    // Waits at most `seconds` for `condition` (read under the recorder's lock).
    bool waitFor(const std::function<bool()>& condition, double seconds = 10.0) {
        // The condition is tested before any waiting, so a report that came earlier counts. Do not
        // call this with the mutex already held: the wait gives up one level of it, and the
        // callbacks would stay blocked.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), condition);
    }
    size_t count(SessionState state) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto s : states) n += s == state ? 1 : 0;
        return n;
    }

    // Recursive: the conditions waited on read the recorder through its own accessors.
    std::recursive_mutex mutex;
    // The plain condition_variable works only with std::mutex, so a recursive one needs this kind.
    std::condition_variable_any changed;
    std::vector<SessionState> states;
    std::vector<std::string> received;
    std::vector<Invitation> invitations;
    std::vector<fnd::Error> failures;

private:
    void record(const std::function<void()>& change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
};

}  // namespace mc::testing
