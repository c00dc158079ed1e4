#pragma once

// The application-wide wait view as the ledger's long bulk operations show it. The interface
// kit implements it over its activity manager and registers it at start-up; until then (and in
// tests without it) nothing is shown. Every method is called on the main thread.

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace orv {

class LedgerWaitView {
public:
    virtual ~LedgerWaitView() = default;

    // Shows the wait view with the sub-text in place of its text.
    virtual void showWithSubText(const std::string& subText) = 0;
    virtual void setSubText(const std::string& subText) = 0;
    virtual void hide() = 0;

    static std::shared_ptr<LedgerWaitView> shared() {
        std::lock_guard lock(slotMutex());
        return slot();
    }
    static void setShared(std::shared_ptr<LedgerWaitView> waitView) {
        std::lock_guard lock(slotMutex());
        slot() = std::move(waitView);
    }

private:
    static std::shared_ptr<LedgerWaitView>& slot() {
        static std::shared_ptr<LedgerWaitView> current;
        return current;
    }
    static std::mutex& slotMutex() {
        static std::mutex mutex;
        return mutex;
    }
};

}  // namespace orv
