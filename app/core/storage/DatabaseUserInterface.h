#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orv {

// The few screens the storage layer shows: the information alert and the application-wide wait
// view. The interface kit and the application shell register the implementation at start-up;
// until then nothing is shown. Callable from any thread: an implementation moves the work to
// the main thread itself.
class DatabaseUserInterface {
public:
    // Wait-view type of the default text ("WaitMessage").
    static constexpr int64_t kWaitViewDefault = 0;
    // Wait-view type whose text is the localised "RepearedDatabaseWaitMessage".
    static constexpr int64_t kWaitViewRepairingDatabase = 17;

    virtual ~DatabaseUserInterface() = default;

    // An alert with the title, the message when given, and one "OK" action without handler,
    // presented on the top-most screen.
    virtual void presentInfoAlert(const std::string& title,
                                  const std::optional<std::string>& message) = 0;
    virtual void showWaitViewWithType(int64_t type) = 0;
    // The wait view with the default text, as the update lock of the profile list shows it
    // while a caller waits.
    void showWaitView() { showWaitViewWithType(kWaitViewDefault); }
    // Hides the wait view unless hiding is disabled.
    virtual void hideWaitView() = 0;
    virtual void disableHideWaitView() = 0;
    virtual void enableHideWaitView() = 0;

    static std::shared_ptr<DatabaseUserInterface> shared();
    static void setShared(std::shared_ptr<DatabaseUserInterface> userInterface);
};

}  // namespace orv
