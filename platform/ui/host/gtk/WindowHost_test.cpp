#include "platform/ui/host/gtk/WindowHost.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/host/gtk/WindowState.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/host/gtk/testing/DesktopDialogs.h"
#include "platform/ui/host/gtk/testing/VirtualDisplay.h"
#include "platform/web/WebView.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/PrinterOptionsRecorder.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace ui::gtk {
namespace {

using ui::gtk::testing::runCommand;
using ui::input::findView;

// One private X server and session bus for the whole program, set up before GTK first looks
// for a display (it does so once a process).
// The desktop's folders are the program's own: its https and http handler is a recording
// stand-in for the browser, a script writing each URL it is given to `browserOpened`.
struct WindowWorld {
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::SessionBus> bus;
    std::string whyNoDisplay;
    std::string whyNoBus;
    std::filesystem::path desktop;
    std::filesystem::path browserOpened;

    void registerRecordingBrowser() {
        desktop = std::filesystem::temp_directory_path() / ("window-desktop-" + std::to_string(::getpid()));
        browserOpened = desktop / "opened.txt";
        std::filesystem::create_directories(desktop / "data" / "applications");
        std::filesystem::create_directories(desktop / "config");
        const auto script = desktop / "recording-browser";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << browserOpened.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(desktop / "data" / "applications" / "recording-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n";
        std::ofstream(desktop / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=recording-browser.desktop\n"
               "x-scheme-handler/http=recording-browser.desktop\n";
        ::setenv("XDG_DATA_HOME", (desktop / "data").c_str(), 1);
        // The system's folders stay after it: GTK's settings schemas are there.
        const char* system = std::getenv("XDG_DATA_DIRS");
        const std::string dataDirs = (desktop / "data").string() + ":" +
                                     (system && *system ? system : "/usr/local/share:/usr/share");
        ::setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (desktop / "config").c_str(), 1);
    }

    static WindowWorld& shared() {
        static WindowWorld* world = [] {
            auto* made = new WindowWorld;
            made->display = testing::VirtualDisplay::start(1024, 768, made->whyNoDisplay);
            made->bus = testing::SessionBus::start(made->whyNoBus);
            made->registerRecordingBrowser();
            if (made->display) {
                ::setenv("DISPLAY", made->display->name().c_str(), 1);
            }
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("GDK_BACKEND", "x11", 1);
            ::setenv("GSETTINGS_BACKEND", "memory", 1);
            ::setenv("GTK_A11Y", "none", 1);
            if (made->bus) {
                ::setenv("DBUS_SESSION_BUS_ADDRESS", made->bus->address().c_str(), 1);
            } else {
                // Never start a bus of the machine's for the program.
                ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
            }
            return made;
        }();
        return *world;
    }
};

std::string xdotool(const std::vector<std::string>& arguments) {
    return testing::xdotool(WindowWorld::shared().display->name(), arguments);
}

std::string chooseInFileDialog(const std::string& title, testing::FileDialogKind kind,
                               const std::filesystem::path& path) {
    return testing::chooseInFileDialog(WindowWorld::shared().display->name(), title, kind, path);
}

// From a driving thread: asks the main thread `condition` until it holds (true) or ten seconds
// passed (false); the interface is read only on its own thread.
bool waitOnMain(std::function<bool()> condition) {
    for (int round = 0; round < 200; ++round) {
        auto held = std::make_shared<std::atomic<int>>(-1);
        fnd::DispatchQueue::main().async([held, condition] { *held = condition() ? 1 : 0; });
        while (held->load() < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (held->load() == 1) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct Shown {
    int x = 0;
    int y = 0;
    int scale = 1;
    std::string windowId;
};

class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& world = WindowWorld::shared();
        if (!world.display) {
            GTEST_SKIP() << world.whyNoDisplay;
        }
        // A window runs on the wall clock.
        fnd::Clock::install(nullptr);
    }

    // Shows the key window in a window host titled `title` until the application ends. Once
    // the window was first drawn, `whileShown` runs on a thread of its own (driving the window
    // from outside, as a person would); the application is then ended by the user's quit
    // unless it ended already. A stuck window is ended after two and a half minutes (a desktop
    // dialog alone may take kDialogPatience), so that a fault fails the test instead of
    // hanging it.
    int runShowing(const std::string& title,
                   const std::function<void(WindowHost&, const Shown&)>& whileShown,
                   WindowHost::Options options = {}) {
        options.title = title;
        std::thread driver;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        WindowHost* hostOfDriver = nullptr;
        options.firstFrame = [&](int x, int y, int scale) {
            driver = std::thread([&, x, y, scale] {
                Shown shown{x, y, scale, {}};
                shown.windowId =
                    xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
                whileShown(*hostOfDriver, shown);
                fnd::DispatchQueue::main().async([&] { hostOfDriver->quit(); });
            });
        };
        WindowHost host(options);
        hostOfDriver = &host;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::seconds(150), [&] { return done; })) {
                ADD_FAILURE() << "the window did not end";
                fnd::DispatchQueue::main().async([&] { host.quit(); });
                // Woken directly, in case the fault is that posting no longer wakes the loop.
                g_main_context_wakeup(g_main_context_default());
            }
        });
        host.prepare(*Application::sharedApplication());
        const int status = host.run(*Application::sharedApplication());
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
        if (driver.joinable()) {
            driver.join();
        }
        // What the driver's last hand-back left on the main queue.
        fnd::RunLoop::main().runUntilIdle();
        return status;
    }

    ui::testing::EnvironmentScope scope_;
};

// Keys typed on the window reach the first responder through the input method;
// Backspace deletes, Tab moves to the next field, Ctrl+Q is the user's quit:
// resign, background, terminate, in that order and once.
TEST_F(WindowHostTest, TypingReachesTheFieldsAndCtrlQEndsTheApplicationInOrder) {
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    auto first = create<TextField>(fnd::Rect(10, 10, 200, 30));
    auto second = create<TextField>(fnd::Rect(10, 60, 200, 30));
    window->addSubview(first);
    window->addSubview(second);
    window->makeKeyAndVisible();
    first->becomeFirstResponder();
    std::vector<std::string> lifeCycle;
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::NotificationObserverToken> tokens;
    for (const char* name :
         {kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
          kApplicationWillTerminateNotification}) {
        tokens.push_back(center.addObserver(
            name, [&lifeCycle](const fnd::Notification& n) { lifeCycle.push_back(n.name); }));
    }

    const int status = runShowing("Typing test", [&](WindowHost&, const Shown& shown) {
        xdotool({"windowfocus", "--sync", shown.windowId});
        xdotool({"type", "--delay", "40", "Gru 12"});
        xdotool({"key", "--delay", "40", "BackSpace", "Tab"});
        xdotool({"type", "--delay", "40", "ok"});
        waitOnMain([&] { return second->text() == "ok"; });
        xdotool({"key", "ctrl+q"});
    });
    for (const auto& token : tokens) {
        center.removeObserver(token);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first->text(), "Gru 1");
    EXPECT_EQ(second->text(), "ok");
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{kApplicationWillResignActiveNotification,
                                                   kApplicationDidEnterBackgroundNotification,
                                                   kApplicationWillTerminateNotification}));
}

// A click is a tap at the point under the pointer, converted from the window system's pixels to
// points; a drag that leaves the window cancels the touch, so its release outside taps nothing.
TEST_F(WindowHostTest, ClicksTapAndADragLeavingTheWindowIsCancelled) {
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    auto button = create<Button>(fnd::Rect(20, 100, 100, 44));
    auto taps = std::make_shared<std::atomic<int>>(0);
    auto cancels = std::make_shared<std::atomic<int>>(0);
    button->addAction(ControlEvent::TouchUpInside, [taps] { ++*taps; });
    button->addAction(ControlEvent::TouchCancel, [cancels] { ++*cancels; });
    window->addSubview(button);
    window->makeKeyAndVisible();
    runShowing("Click test", [&](WindowHost&, const Shown& shown) {
        const std::string x = std::to_string(shown.x + 70 * shown.scale);
        const std::string y = std::to_string(shown.y + 122 * shown.scale);
        const std::string above = std::to_string(shown.y + 40 * shown.scale);
        // Above the button first: nothing there.
        xdotool({"mousemove", "--window", shown.windowId, x, above, "click", "1"});
        xdotool({"mousemove", "--window", shown.windowId, x, y, "click", "1"});
        waitOnMain([&] { return taps->load() == 1; });
        xdotool({"mousemove", "--window", shown.windowId, x, y, "mousedown", "1"});
        xdotool({"mousemove", "1000", "740"});
        xdotool({"mouseup", "1"});
        waitOnMain([&] { return cancels->load() == 1; });
    });
    EXPECT_EQ(taps->load(), 1);
    EXPECT_EQ(cancels->load(), 1);
}

// A worker handing work back with a synchronous call onto the main queue waits for the GLib
// loop to run it on the main thread (no private loop, no dead lock), and so does a chain of
// them; from the main thread itself the call runs inline.
TEST_F(WindowHostTest, AWorkersSynchronousHandBackRunsOnTheMainThreadThroughTheLoop) {
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    window->makeKeyAndVisible();
    std::vector<bool> onMain;
    bool inlineRan = false;
    runShowing("Hand-back test", [&](WindowHost&, const Shown&) {
        for (int i = 0; i < 20; ++i) {
            fnd::DispatchQueue::main().sync([&] { onMain.push_back(fnd::isMainThread()); });
        }
        fnd::DispatchQueue::main().sync(
            [&] { fnd::DispatchQueue::main().sync([&] { inlineRan = fnd::isMainThread(); }); });
    });
    EXPECT_EQ(onMain, std::vector<bool>(20, true));
    EXPECT_TRUE(inlineRan);
}

// An idle window draws nothing: no frame over five seconds of wall time once it settled. A
// running animation is drawn on the frame clock until it ends, and then drawing stops again.
TEST_F(WindowHostTest, AnIdleWindowDrawsNothingAndAnAnimationDrawsUntilItEnds) {
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    auto box = create<View>(fnd::Rect(10, 10, 50, 50));
    box->setBackgroundColor(cg::Color(0.2, 0.4, 0.8, 1));
    window->addSubview(box);
    window->makeKeyAndVisible();
    uint64_t idleStart = 0;
    uint64_t idleEnd = 0;
    uint64_t animated = 0;
    uint64_t afterAnimation = 0;
    runShowing("Idle test", [&](WindowHost& host, const Shown&) {
        waitOnMain([] { return true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        idleStart = host.framesDrawn();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        idleEnd = host.framesDrawn();
        fnd::DispatchQueue::main().async([box] {
            View::animateWithDuration(1.0, [box] { box->setCenter({250, 150}); });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        animated = host.framesDrawn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        afterAnimation = host.framesDrawn();
    });
    EXPECT_GE(idleStart, 1u);
    EXPECT_EQ(idleEnd, idleStart);
    EXPECT_GE(animated, idleEnd + 3);
    EXPECT_EQ(afterAnimation, animated);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Notes the width class it is laid out for each time its traits change.
class TraitNoting : public ViewController {
public:
    void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override {
        ViewController::traitCollectionDidChange(previous);
        classes.push_back(traitCollection().horizontalSizeClass);
    }
    std::vector<UserInterfaceSizeClass> classes;
};

// Resizing the window lays the interface out for its size: across 700 points a tablet's width
// class switches as its split screen does, and back; the window never gets smaller than
// 360 x 600 points; the last size is kept for the next run.
TEST_F(WindowHostTest, ResizingLaysTheInterfaceOutForTheWindowsSizeAndKeepsIt) {
    fnd::testing::TemporaryFolder state;
    Environment::setCurrent(Environment::pad().resized({600, 640}));
    auto root = create<TraitNoting>();
    auto window = create<Window>(Environment::current().screenBounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    WindowHost::Options options;
    options.stateFolder = state.path();
    std::vector<fnd::Size> sizes;
    runShowing(
        "Resize test",
        [&](WindowHost&, const Shown& shown) {
            // The picture starts below the menu bar.
            const int menu = shown.y / shown.scale;
            fnd::DispatchQueue::main().sync([&] { root->classes.clear(); });
            const auto resize = [&](int width, int height) {
                xdotool({"windowsize", "--sync", shown.windowId,
                         std::to_string(width * shown.scale),
                         std::to_string((height + menu) * shown.scale)});
                waitOnMain([&] {
                    return Environment::current().screenSize.width == std::max(width, 360);
                });
                fnd::DispatchQueue::main().sync(
                    [&] { sizes.push_back(Environment::current().screenSize); });
            };
            resize(800, 700);
            resize(640, 650);
            resize(200, 300);
        },
        options);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], (fnd::Size{800, 700}));
    EXPECT_EQ(sizes[1], (fnd::Size{640, 650}));
    EXPECT_EQ(sizes[2], WindowState::kMinimumSize);
    EXPECT_EQ(window->frame().size, WindowState::kMinimumSize);
    EXPECT_EQ(root->classes,
              (std::vector<UserInterfaceSizeClass>{UserInterfaceSizeClass::Regular,
                                                   UserInterfaceSizeClass::Compact}));
    EXPECT_EQ(WindowState::readSize(state.path()), WindowState::kMinimumSize);
}

// Copying a field's amount puts it on the desktop's clipboard, where another program reads it;
// what another program copied is pasted into a field with Ctrl+V; a right click on a field
// opens its menu, whose Paste pastes too.
TEST_F(WindowHostTest, CopyAndPasteGoThroughTheDesktopsClipboard) {
    if (!ui::gtk::testing::programExists("xclip")) {
        GTEST_SKIP() << "xclip is not installed (scripts/setup installs it)";
    }
    fnd::testing::TemporaryFolder folder;
    const auto copied = folder.path() / "copied.txt";
    std::ofstream(copied) << "99.95";
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    auto first = create<TextField>(fnd::Rect(10, 10, 200, 30));
    auto second = create<TextField>(fnd::Rect(10, 60, 200, 30));
    window->addSubview(first);
    window->addSubview(second);
    window->makeKeyAndVisible();
    first->becomeFirstResponder();
    std::string readOutside;
    runShowing("Clipboard test", [&](WindowHost&, const Shown& shown) {
        xdotool({"windowfocus", "--sync", shown.windowId});
        // Another program copies; the field pastes it.
        runCommand(
            {"sh", "-c",
             "xclip -selection clipboard -loops 3 -i '" + copied.string() + "' >/dev/null 2>&1"});
        waitOnMain([] { return Pasteboard::generalPasteboard().string() == "99.95"; });
        xdotool({"key", "--delay", "40", "ctrl+v"});
        waitOnMain([&] { return first->text() == "99.95"; });
        // The field's amount is copied and read by another program.
        xdotool({"type", "--delay", "40", "0"});
        xdotool({"key", "--delay", "40", "ctrl+c", "Tab"});
        waitOnMain([&] { return Pasteboard::generalPasteboard().string() == "99.950"; });
        readOutside = runCommand({"xclip", "-selection", "clipboard", "-o"}).output;
        // A right click on the second field opens its edit menu; its Paste pastes.
        const std::string x = std::to_string(shown.x + 60 * shown.scale);
        const std::string y = std::to_string(shown.y + 75 * shown.scale);
        xdotool({"mousemove", "--window", shown.windowId, x, y, "click", "3"});
        waitOnMain([] { return EditMenu::isShown(); });
        fnd::Rect menu;
        fnd::DispatchQueue::main().sync([&] { menu = EditMenu::frameInWindow(); });
        const int pasteX = shown.x + int((menu.origin.x + menu.width() - 36) * shown.scale);
        const int pasteY = shown.y + int((menu.origin.y + menu.height() / 2) * shown.scale);
        xdotool({"mousemove", "--window", shown.windowId, std::to_string(pasteX),
                 std::to_string(pasteY), "click", "1"});
        waitOnMain([&] { return second->text() == "99.950"; });
    });
    EXPECT_EQ(first->text(), "99.950");
    EXPECT_EQ(readOutside, "99.950");
    EXPECT_EQ(second->text(), "99.950");
    EXPECT_FALSE(EditMenu::isShown());
}

// A source handing the share sheet the exported file.
std::shared_ptr<ActivityViewController> shareSheetFor(const std::filesystem::path& file) {
    return create<ActivityViewController>(std::vector<std::shared_ptr<ActivityItemSource>>{
        std::make_shared<FixedActivityItem>(ActivityItem::fileURL(file))});
}

// In a window the share sheet offers the desktop's save dialog: the export is written where the
// user chose, readable by its owner only, and the sheet says where.
TEST_F(WindowHostTest, SaveAsWritesTheExportWhereChosenForItsOwnerOnly) {
    if (!testing::programExists("xclip")) {
        GTEST_SKIP() << "xclip is not installed (scripts/setup installs it; the file dialog's "
                        "entry is read back through it)";
    }
    fnd::testing::TemporaryFolder folder;
    const auto exported = folder.path() / "Orvane - Transactions.csv";
    std::ofstream(exported) << "Date;Amount\n2024-03-01;12.50\n";
    const auto chosen = folder.path() / "chosen" / "march.csv";
    std::filesystem::create_directories(chosen.parent_path());

    auto root = create<ViewController>();
    auto window = create<Window>(fnd::Rect(0, 0, 375, 600));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::shared_ptr<ActivityViewController> sheet;
    std::string status;
    std::string dialog;
    runShowing("Share test", [&](WindowHost&, const Shown&) {
        // The sheet made while the window shows offers the desktop's targets.
        fnd::DispatchQueue::main().sync([&] {
            sheet = shareSheetFor(exported);
            root->presentViewController(sheet, false, nullptr);
        });
        waitOnMain([] { return findView("share.saveAs") != nullptr; });
        fnd::DispatchQueue::main().async([&] { sheet->chooseShareTarget("saveAs"); });
        dialog = chooseInFileDialog("Save As", testing::FileDialogKind::Save, chosen);
        if (dialog.empty()) {
            return;
        }
        waitOnMain([&] { return !sheet->statusText().empty(); });
        fnd::DispatchQueue::main().sync([&] { status = sheet->statusText(); });
    });
    ASSERT_FALSE(dialog.empty()) << "no save dialog showed";
    EXPECT_EQ(status, "Saved to " + chosen.string());
    EXPECT_EQ(fileText(chosen), "Date;Amount\n2024-03-01;12.50\n");
    struct stat info {};
    ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Records the files the application is asked to open.
class OpeningDelegate : public ApplicationDelegate {
public:
    bool respondsToCallback(ApplicationDelegateCallback callback) const override {
        return callback == ApplicationDelegateCallback::OpenURLOptions;
    }
    bool applicationOpenURLOptions(Application&, const std::string& url,
                                   const fnd::Value&) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Files reaching the application from the desktop: its delegate records the files it is asked
// to open while a window shows; `options_` let the window open statements.
class WindowOpeningTest : public WindowHostTest {
protected:
    void SetUp() override {
        WindowHostTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Application::sharedApplication()->setDelegate(delegate_);
        window_ = create<Window>(fnd::Rect(0, 0, 375, 600));
        window_->makeKeyAndVisible();
        options_.openableFiles = {{"Statements", {"ofx", "qfx", "csv"}}};
    }
    void TearDown() override { Application::sharedApplication()->setDelegate(nullptr); }

    const std::vector<std::string>& opened() const { return delegate_->opened; }
    bool openedAny() const { return !delegate_->opened.empty(); }

    std::shared_ptr<OpeningDelegate> delegate_ = std::make_shared<OpeningDelegate>();
    std::shared_ptr<Window> window_;
    WindowHost::Options options_;
};

// The file:// URL of `path`, as the desktop gives it.
std::string fileURL(const std::filesystem::path& path) {
    char* url = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = url ? url : "";
    g_free(url);
    return result;
}

// File > Open (Ctrl+O) shows the desktop's file chooser; the chosen statement reaches the
// application delegate as a file opened with the application.
TEST_F(WindowOpeningTest, TheOpenCommandHandsTheChosenFileToTheApplication) {
    if (!testing::programExists("xclip")) {
        GTEST_SKIP() << "xclip is not installed (scripts/setup installs it; the file dialog's "
                        "entry is read back through it)";
    }
    fnd::testing::TemporaryFolder folder;
    const auto statement = folder.path() / "march statement.ofx";
    std::ofstream(statement) << "OFXHEADER:100\n";
    std::string dialog;
    runShowing(
        "Open test",
        [&](WindowHost&, const Shown& shown) {
            xdotool({"windowfocus", "--sync", shown.windowId});
            xdotool({"key", "ctrl+o"});
            dialog = chooseInFileDialog("Open statement or backup", testing::FileDialogKind::Open,
                                        statement);
            if (dialog.empty()) {
                return;
            }
            waitOnMain([&] { return openedAny(); });
        },
        options_);
    ASSERT_FALSE(dialog.empty()) << "no file chooser showed";
    EXPECT_EQ(opened(), std::vector<std::string>{fileURL(statement)});
}

// Dropped files of the kinds the application opens reach it as opened files; others, and
// places that are not files, are left alone.
TEST_F(WindowOpeningTest, DroppedStatementsAndBackupsOpenAndOtherFilesAreLeftAlone) {
    options_.openableFiles = {{"Statements", {"ofx", "csv"}}, {"Backups", {"back"}}};
    WindowHost host(options_);
    host.prepare(*Application::sharedApplication());
    EXPECT_TRUE(host.openDroppedFiles({"file:///tmp/notes.txt", "file:///tmp/March%20Bank.CSV",
                                       "https://example.com/a.ofx", "file:///tmp/Personal.back"}));
    EXPECT_FALSE(host.openDroppedFiles({"file:///tmp/picture.png", "not a url"}));
    EXPECT_EQ(opened(), (std::vector<std::string>{"file:///tmp/March%20Bank.CSV",
                                                  "file:///tmp/Personal.back"}));
}

// A small window of its own from which the mouse drags files, as from a file manager. Made,
// and gone, on the main thread.
class FileDragSource {
public:
    static constexpr const char* kTitle = "Drag source";

    explicit FileDragSource(const std::vector<std::filesystem::path>& files) {
        GSList* list = nullptr;
        for (const auto& file : files) {
            list = g_slist_append(list, g_file_new_for_path(file.c_str()));
        }
        GdkFileList* fileList = gdk_file_list_new_from_list(list);
        g_slist_free_full(list, g_object_unref);
        GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, fileList);
        g_boxed_free(GDK_TYPE_FILE_LIST, fileList);
        GtkDragSource* drag = gtk_drag_source_new();
        gtk_drag_source_set_actions(drag, GDK_ACTION_COPY);
        gtk_drag_source_set_content(drag, content);
        g_object_unref(content);
        GtkWidget* label = gtk_label_new("Files");
        gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(drag));
        window_ = gtk_window_new();
        gtk_window_set_title(GTK_WINDOW(window_), kTitle);
        gtk_window_set_default_size(GTK_WINDOW(window_), 120, 120);
        gtk_window_set_child(GTK_WINDOW(window_), label);
        gtk_window_present(GTK_WINDOW(window_));
    }
    ~FileDragSource() { gtk_window_destroy(GTK_WINDOW(window_)); }

private:
    GtkWidget* window_ = nullptr;
};

// Files dragged onto the window with the mouse from another window: the statement among them
// reaches the application as an opened file, the other file is left alone.
TEST_F(WindowOpeningTest, AStatementDraggedOntoTheWindowOpens) {
    fnd::testing::TemporaryFolder folder;
    const auto statement = folder.path() / "march.qfx";
    const auto notes = folder.path() / "notes.txt";
    std::ofstream(statement) << "OFXHEADER:100\n";
    std::ofstream(notes) << "notes\n";
    std::string sourceId;
    runShowing(
        "Drop test",
        [&](WindowHost&, const Shown& shown) {
            std::unique_ptr<FileDragSource> source;
            fnd::DispatchQueue::main().sync([&] {
                source = std::make_unique<FileDragSource>(std::vector{notes, statement});
            });
            sourceId = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                std::string("^") + FileDragSource::kTitle + "$"});
            if (!sourceId.empty()) {
                // Clear of the shown window, which opens at the top left.
                xdotool({"windowmove", "--sync", sourceId, "800", "500"});
                xdotool({"mousemove", "--window", sourceId, "60", "60", "mousedown", "1"});
                // Past the drag threshold, then over the window, moving there as a hand does.
                for (int step = 1; step <= 5; ++step) {
                    xdotool({"mousemove_relative", "--", std::to_string(-10 * step), "0"});
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                const std::string x = std::to_string(shown.x + 150 * shown.scale);
                for (int y : {200, 210, 220}) {
                    xdotool({"mousemove", "--window", shown.windowId, x,
                             std::to_string(shown.y + y * shown.scale)});
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                }
                xdotool({"mouseup", "1"});
                waitOnMain([&] { return openedAny(); });
            }
            fnd::DispatchQueue::main().sync([&] { source.reset(); });
        },
        options_);
    ASSERT_FALSE(sourceId.empty()) << "the drag source did not show";
    EXPECT_EQ(opened(), std::vector<std::string>{fileURL(statement)});
}

// Printing a PDF in a window runs the desktop's print dialog; printed to a file (GTK's
// print-to-file printer, chosen with the settings kept from an earlier print), the pages carry
// the document's own text, page for page. The delegate hears the printer's options show and
// close, and the dialog ends as printed.
TEST_F(WindowHostTest, PrintingToAFileGivesTheDocumentsPages) {
    if (!ui::gtk::testing::programExists("pdftotext")) {
        GTEST_SKIP() << "pdftotext is not installed (scripts/setup installs poppler-utils)";
    }
    fnd::testing::TemporaryFolder folder;
    const auto document = folder.path() / "report.pdf";
    {
        auto context = cg::Context::createPDF({612, 792});
        fnd::TextAttributes attributes;
        attributes.font = fnd::Font("DejaVu Sans", 14);
        context->drawText("Transactions 01/03/2024 - 31/03/2024", {72, 72}, attributes);
        context->drawText("Groceries 42.10", {72, 120}, attributes);
        context->beginPDFPage({612, 792});
        context->drawText("Rent 1,200.00", {72, 72}, attributes);
        const fnd::Data bytes = context->finishPDF();
        std::ofstream(document, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.bytes()), std::streamsize(bytes.length()));
    }
    const auto printed = folder.path() / "printed.pdf";
    const auto state = folder.path() / "state";
    std::filesystem::create_directories(state);
    std::ofstream(state / "print-settings.ini")
        << "[Print Settings]\nprinter=Print to File\noutput-uri=" << fileURL(printed)
        << "\noutput-file-format=pdf\n";

    auto window = create<Window>(fnd::Rect(0, 0, 375, 600));
    window->makeKeyAndVisible();
    auto controller = PrintInteractionController::sharedPrintController();
    controller->reset();
    auto delegate = std::make_shared<ui::testing::PrinterOptionsRecorder>();
    controller->setDelegate(delegate);
    controller->setPrintInfo(
        PrintInfo{PrintInfo::OutputType::General, "Report", PrintInfo::Duplex::None});
    controller->setPrintingItem(document);
    std::optional<bool> completed;
    WindowHost::Options options;
    options.stateFolder = state;
    std::string dialog;
    runShowing(
        "Print test",
        [&](WindowHost&, const Shown&) {
            fnd::DispatchQueue::main().async([&] {
                controller->presentAnimated(
                    true, [&](PrintInteractionController&, bool done,
                              const std::optional<std::string>&) { completed = done; });
            });
            // The printer chosen last time is preselected: print.
            dialog = testing::acceptPrintDialog(WindowWorld::shared().display->name());
            if (dialog.empty()) {
                return;
            }
            waitOnMain([&] { return completed.has_value(); });
            testing::waitForText(printed);
        },
        options);
    ASSERT_FALSE(dialog.empty()) << "no print dialog showed";
    ASSERT_TRUE(completed.has_value());
    EXPECT_TRUE(*completed);
    EXPECT_EQ(testing::pdfText(printed), testing::pdfText(document));
    EXPECT_NE(testing::pdfText(printed).find("Rent 1,200.00"), std::string::npos);
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"will present", "did present",
                                                         "will dismiss", "did dismiss"}));
    controller->reset();
}

// A stand-in for the desktop's notification daemon on the private session bus: records what
// it is asked to show and lets the test press a notification's buttons.
class NotificationDaemon {
public:
    struct Shown {
        uint32_t id = 0;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;  // key, label, key, label, ...
    };

    bool start(const std::string& address, std::string& whyNot) {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            whyNot = error ? error->message : "no connection";
            g_clear_error(&error);
            return false;
        }
        static const char* kInterface =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "<method name='GetServerInformation'><arg type='s' direction='out'/>"
            "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
            "<arg type='s' direction='out'/></method>"
            "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
            "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {methodCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            whyNot = error ? error->message : "the name was refused";
            g_clear_error(&error);
            return false;
        }
        g_variant_unref(reply);
        return true;
    }

    ~NotificationDaemon() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }

    std::vector<Shown> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    // The user pressed the button of `key` on the notification `id`.
    void press(uint32_t id, const std::string& key) {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, key.c_str()), nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    static void methodCall(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
        auto* daemon = static_cast<NotificationDaemon*>(data);
        const std::string name = method;
        if (name == "Notify") {
            const char* summary = nullptr;
            const char* body = nullptr;
            GVariantIter* actions = nullptr;
            g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", nullptr, nullptr, nullptr, &summary,
                          &body, &actions, nullptr, nullptr);
            Shown shown;
            shown.summary = summary;
            shown.body = body;
            const char* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action)) {
                shown.actions.push_back(action);
            }
            g_variant_iter_free(actions);
            std::lock_guard lock(daemon->mutex_);
            shown.id = static_cast<uint32_t>(daemon->shown_.size() + 1);
            daemon->shown_.push_back(shown);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
        } else if (name == "GetCapabilities") {
            const char* capabilities[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "stand-in", "tests", "1", "1.2"));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    GDBusConnection* connection_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};

class RecordingNotificationDelegate : public un::UserNotificationCenterDelegate {
public:
    void didReceiveNotificationResponse(un::UserNotificationCenter&,
                                        const un::NotificationResponse& response,
                                        std::function<void()> completion) override {
        answers.push_back(response.notification.request.identifier + " " +
                          response.actionIdentifier);
        completion();
    }
    std::vector<std::string> answers;
};

// A reminder falls due on the wall clock while the window shows: it becomes a desktop
// notification with the category's buttons, and pressing one answers the notification
// centre's delegate with that action.
// A reminder of the "bill" category, due `seconds` from now (to the second).
un::NotificationRequest billReminder(const std::string& identifier, const std::string& title,
                                     double seconds) {
    un::NotificationRequest request;
    request.identifier = identifier;
    request.content.title = title;
    request.content.body = "1,200.00";
    request.content.categoryIdentifier = "bill";
    auto calendar = fnd::Calendar::currentCalendar();
    const fnd::Date due = fnd::Date::now().addingTimeInterval(seconds);
    un::CalendarNotificationTrigger trigger;
    trigger.dateComponents = calendar->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
            fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond,
        due);
    request.trigger = trigger;
    return request;
}

// Reminders shown as desktop notifications, on the private session bus. These tests are
// defined last, so they run last: the bus's state they leave behind is no concern of the
// tests above.
class WindowNotificationTest : public WindowHostTest {
protected:
    void SetUp() override {
        WindowHostTest::SetUp();
        if (!IsSkipped() && !WindowWorld::shared().bus) {
            GTEST_SKIP() << WindowWorld::shared().whyNoBus;
        }
    }
};

TEST_F(WindowNotificationTest,
       ADueReminderBecomesADesktopNotificationWhoseButtonsAnswerTheDelegate) {
    NotificationDaemon daemon;
    std::string whyNot;
    ASSERT_TRUE(daemon.start(WindowWorld::shared().bus->address(), whyNot)) << whyNot;

    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    window->makeKeyAndVisible();
    auto center = un::UserNotificationCenter::currentNotificationCenter();
    center->reset();
    auto delegate = std::make_shared<RecordingNotificationDelegate>();
    center->setDelegate(delegate);
    center->setNotificationCategories(
        {un::NotificationCategory{"bill", {un::NotificationAction{"pay", "Pay now"}}, {}}});
    center->addNotificationRequest(billReminder("rent", "Rent is due", 2));

    WindowHost::Options options;
    options.applicationId = "test.window.NotificationHost";
    std::vector<NotificationDaemon::Shown> shown;
    runShowing(
        "Notification test",
        [&](WindowHost&, const Shown&) {
            for (int round = 0; round < 300 && daemon.shown().empty(); ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            shown = daemon.shown();
            if (shown.empty()) {
                return;
            }
            // The key the button was shown with.
            const auto& actions = shown[0].actions;
            for (size_t i = 0; i + 1 < actions.size(); i += 2) {
                if (actions[i + 1] == "Pay now") {
                    daemon.press(shown[0].id, actions[i]);
                }
            }
            waitOnMain([&] { return !delegate->answers.empty(); });
        },
        options);
    center->setDelegate(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "Rent is due");
    EXPECT_EQ(shown[0].body, "1,200.00");
    EXPECT_EQ(delegate->answers, std::vector<std::string>{"rent pay"});
    EXPECT_EQ(center->deliveredNotifications().size(), 1u);
    center->reset();
}

// The notification timer follows the earliest reminder: one added while the window shows, due
// before the one the timer was armed for, is notified when it falls due.
TEST_F(WindowNotificationTest, AnEarlierReminderAddedWhileShownIsNotifiedFirst) {
    NotificationDaemon daemon;
    std::string whyNot;
    ASSERT_TRUE(daemon.start(WindowWorld::shared().bus->address(), whyNot)) << whyNot;

    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    window->makeKeyAndVisible();
    auto center = un::UserNotificationCenter::currentNotificationCenter();
    center->reset();
    center->setNotificationCategories(
        {un::NotificationCategory{"bill", {un::NotificationAction{"pay", "Pay now"}}, {}}});
    center->addNotificationRequest(billReminder("insurance", "Insurance is due", 86400));

    WindowHost::Options options;
    options.applicationId = "test.window.EarlierReminderHost";
    std::vector<NotificationDaemon::Shown> shown;
    runShowing(
        "Earlier reminder test",
        [&](WindowHost&, const Shown&) {
            fnd::DispatchQueue::main().sync(
                [&] { center->addNotificationRequest(billReminder("rent", "Rent is due", 2)); });
            for (int round = 0; round < 300 && daemon.shown().empty(); ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            shown = daemon.shown();
        },
        options);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "Rent is due");
    center->reset();
}


// A web view of the window form hands its page to the desktop's browser through the host's
// default program (the recording stand-in) and shows a panel whose Cancel, clicked in the
// window, ends the load as cancelled; nothing of the page is fetched by the view.
class WindowWebPanelDelegate : public web::NavigationDelegate {
public:
    void didStartProvisionalNavigation(web::WebView&, const web::Navigation&) override { ++started; }
    void didFailProvisionalNavigation(web::WebView&, const web::Navigation&, const fnd::Error& error) override {
        failures.push_back(error.code);
    }
    int started = 0;
    std::vector<int64_t> failures;
};

TEST_F(WindowHostTest, AWebViewHandsItsPageToTheDesktopsBrowserAndItsCancelEndsTheLoad) {
    const auto opened = [] {
        std::ifstream in(WindowWorld::shared().browserOpened);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    web::WebViewConfiguration configuration;
    configuration.form = web::WebViewForm::window;
    auto window = create<Window>(fnd::Rect(0, 0, 320, 400));
    auto view = create<web::WebView>(fnd::Rect(0, 0, 320, 400), configuration);
    auto delegate = std::make_shared<WindowWebPanelDelegate>();
    view->setNavigationDelegate(delegate);
    window->addSubview(view);
    window->makeKeyAndVisible();
    const std::string page = "https://127.0.0.1:9/connect?country=XF";
    std::string handed;
    bool cancelled = false;
    runShowing("Web view test", [&](WindowHost&, const Shown& shown) {
        fnd::DispatchQueue::main().async([&] { view->loadRequest(fnd::URLRequest::requestWithURL(page)); });
        for (int i = 0; i < 200 && opened().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        handed = opened();
        fnd::Rect cancel;
        waitOnMain([&] {
            auto button = findView("web.panel.cancel");
            if (button) cancel = button->convertRectToView(button->bounds(), nullptr);
            return button != nullptr;
        });
        const int x = shown.x + static_cast<int>((cancel.origin.x + cancel.size.width / 2) * shown.scale);
        const int y = shown.y + static_cast<int>((cancel.origin.y + cancel.size.height / 2) * shown.scale);
        xdotool({"mousemove", "--window", shown.windowId, std::to_string(x), std::to_string(y), "click", "1"});
        cancelled = waitOnMain([&] { return !view->isLoading(); });
    });
    EXPECT_EQ(handed, page + "\n");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(delegate->started, 1);
    EXPECT_EQ(delegate->failures, (std::vector<int64_t>{fnd::URLSession::kErrorCancelled}));
    EXPECT_EQ(Application::sharedApplication()->openedURLs().size(), 1u);
}

}  // namespace
}  // namespace ui::gtk
