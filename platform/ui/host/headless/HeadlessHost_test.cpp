#include "platform/ui/host/headless/HeadlessHost.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "platform/web/testing/ScriptedPageServer.h"

#include "platform/spotlight/SearchableIndex.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/ArchiveNesting.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/spotlight/SearchableIndex.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Speech.h"
#include "platform/ui/Permissions.h"
#include "platform/qr/CaptureSession.h"
#include "platform/qr/QRCode.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/HostCommands.h"
#include "platform/ui/DelayedPerform.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// Collects what the host answers.
class HostOutput {
public:
    HostOutput() : file_(open_memstream(&buffer_, &size_)) {}
    ~HostOutput() {
        std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Hears the life cycle the host drives.
class HostTestDelegate : public ui::ApplicationDelegate {
public:
    bool respondsToCallback(ui::ApplicationDelegateCallback) const override { return true; }
    void applicationWillResignActive(ui::Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(ui::Application&) override {
        calls.push_back("foreground");
    }
    void applicationDidBecomeActive(ui::Application&) override { calls.push_back("active"); }
    void applicationWillTerminate(ui::Application&) override { calls.push_back("terminate"); }
    void applicationProtectedDataWillBecomeUnavailable(ui::Application&) override {
        calls.push_back("locked");
    }
    void applicationProtectedDataDidBecomeAvailable(ui::Application&) override {
        calls.push_back("unlocked");
    }
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        ui::Application&, const fnd::Value& payload,
        ui::BackgroundFetchCompletion completion) override {
        pushes.push_back(payload);
        completion(ui::BackgroundFetchResult::NoData);
    }
    void applicationPerformActionForShortcutItem(ui::Application&,
                                                 const ui::ApplicationShortcutItem& item,
                                                 ui::ShortcutItemCompletion completion) override {
        calls.push_back("shortcut " + item.type + " " + item.localizedTitle);
        completion(item.type != "unknown");
    }
    bool applicationContinueUserActivity(ui::Application&, const ui::UserActivity& activity,
                                         ui::UserActivityRestorationHandler) override {
        const fnd::Value& identifier = activity.userInfo[ui::kSearchableItemActivityIdentifier];
        calls.push_back("activity " + activity.activityType + " " + identifier.stringOr(""));
        return identifier.stringOr("") != "unknown";
    }
    std::vector<std::string> calls;
    std::vector<fnd::Value> pushes;
};

class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_->setDelegate(delegate_);
        host_.prepare(*app_);
        // A window with a button and a text field, as a screen would have.
        auto controller = ui::create<ui::ViewController>();
        button_ = ui::create<ui::Button>();
        button_->setFrame(fnd::Rect(20, 100, 120, 44));
        button_->setAccessibilityIdentifier("sample.button");
        button_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { ++taps_; });
        field_ = ui::create<ui::TextField>();
        field_->setFrame(fnd::Rect(20, 200, 200, 44));
        field_->setAccessibilityIdentifier("sample.field");
        controller->view()->addSubview(button_);
        controller->view()->addSubview(field_);
        window_ = ui::create<ui::Window>();
        window_->setRootViewController(controller);
        window_->makeKeyAndVisible();
        host_.settle();
    }

    // Runs one command and answers the host's reply line.
    std::string run(const std::string& line) {
        const size_t before = output_.text().size();
        keepRunning_ = host_.execute(line);
        return output_.text().substr(before);
    }

    ui::testing::EnvironmentScope scope_;
    HostOutput output_;
    HeadlessHost host_{HeadlessHost::Options{}, -1, output_.file()};
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<HostTestDelegate> delegate_ = std::make_shared<HostTestDelegate>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::TextField> field_;
    int taps_ = 0;
    bool keepRunning_ = true;
};

TEST(HeadlessHostOptionsTest, ArgumentsParseOrAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        bool pad;
        bool locked;
        std::string snapshot;
        bool headless = false;
        bool deviceNamed = false;
        std::optional<fnd::Size> size = std::nullopt;
    };
    const std::vector<Case> cases = {
        {{}, true, false, false, ""},
        {{"--data", "/tmp/x", "--device", "pad", "--locked"}, true, true, true, "", false, true},
        {{"--device", "phone", "--snapshot", "x.png"}, true, false, false, "x.png", false, true},
        {{"--headless", "--device", "pad"}, true, true, false, "", true, true},
        {{"--size", "768x1024", "--device", "pad"}, true, true, false, "", false, true,
         fnd::Size{768, 1024}},
        {{"--size", "600x900"}, true, false, false, "", false, false, fnd::Size{600, 900}},
        {{"--device", "watch"}, false, false, false, ""},
        {{"--snapshot"}, false, false, false, ""},
        {{"--verbose"}, false, false, false, ""},
        {{"--headless=yes"}, false, false, false, ""},
        {{"--size", "768"}, false, false, false, ""},
        {{"--size", "0x600"}, false, false, false, ""},
        {{"--size", "-5x600"}, false, false, false, ""},
        {{"--size", "768x1024x2"}, false, false, false, ""},
        {{"--size", "9999999x600"}, false, false, false, ""},
        {{"--size"}, false, false, false, ""},
        {{"--cloud-config"}, false, false, false, ""},
        {{"--title"}, false, false, false, ""},
        {{"--title", ""}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = HeadlessHost::parseArguments(c.arguments, error);
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        ASSERT_EQ(options.has_value(), c.accepted);
        if (!options) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options->pad, c.pad);
        EXPECT_EQ(options->locked, c.locked);
        EXPECT_EQ(options->snapshot.value_or("").string(), c.snapshot);
        EXPECT_EQ(options->headless, c.headless);
        EXPECT_EQ(options->deviceNamed, c.deviceNamed);
        EXPECT_EQ(options->size, c.size);
        EXPECT_FALSE(options->cloudConfig);
        EXPECT_FALSE(options->title);
    }
    std::string error;
    EXPECT_EQ(HeadlessHost::parseArguments({"--cloud-config", "c.json", "--headless"}, error)
                  ->cloudConfig.value_or(""),
              "c.json");
    EXPECT_EQ(HeadlessHost::parseArguments({"--title", "Orvane B"}, error)->title, "Orvane B");
    EXPECT_EQ(HeadlessHost::parseArguments({"--data", "d", "--open-url", "orvane-saltedge://localhost?a=1"},
                                           error)
                  ->openURL.value_or(""),
              "orvane-saltedge://localhost?a=1");
    // The desktop entry started from the menu gives the option without a link: a plain start.
    auto fromMenu = HeadlessHost::parseArguments({"--open-url"}, error);
    ASSERT_TRUE(fromMenu);
    EXPECT_FALSE(fromMenu->openURL);
}

// The virtual clock's start is a whole UTC moment written one way; anything else, a date that
// does not exist or one before 1970 is refused rather than read as some other moment.
TEST(HeadlessHostOptionsTest, TheClockStartIsAWholeUtcMoment) {
    struct Case {
        std::string text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"2026-03-16T10:00:00Z", 1773655200.0},
        {"2028-02-29T23:59:59Z", 1835481599.0},
        {"1970-01-01T00:00:00Z", 0.0},
        {"2026-02-30T10:00:00Z", std::nullopt},
        {"2027-02-29T10:00:00Z", std::nullopt},
        {"2026-03-16T24:00:00Z", std::nullopt},
        {"2026-03-16T10:00:00", std::nullopt},
        {"2026-03-16T10:00:00+01:00", std::nullopt},
        {"2026-03-16 10:00:00Z", std::nullopt},
        {"2026-3-16T10:00:00Z", std::nullopt},
        {"1969-12-31T23:59:59Z", std::nullopt},
        {"2026-03-16T10:00:00Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto options = HeadlessHost::parseArguments({"--clock-start", c.text}, error);
        ASSERT_EQ(options.has_value(), c.seconds.has_value()) << error;
        if (options) {
            ASSERT_TRUE(options->clockStart);
            EXPECT_EQ(options->clockStart->timeIntervalSince1970(), *c.seconds);
        } else {
            EXPECT_NE(error.find("YYYY-MM-DDTHH:MM:SSZ"), std::string::npos) << error;
        }
    }
    std::string error;
    EXPECT_FALSE(HeadlessHost::parseArguments({"--clock-start"}, error));
    auto none = HeadlessHost::parseArguments({}, error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->clockStart);
}

// Commands reaching an application that runs on the wall clock (in a window): the host was
// never prepared, so it has no virtual clock; settling still runs what waits on the main queue
// and `advance` is refused instead of moving a clock that is not there.
TEST(HeadlessHostWithoutClockTest, CommandsWorkAndAdvanceIsRefused) {
    ui::testing::EnvironmentScope scope;
    HostOutput output;
    HeadlessHost host(HeadlessHost::Options{}, -1, output.file());
    auto window = ui::create<ui::Window>();
    window->setRootViewController(ui::create<ui::ViewController>());
    window->makeKeyAndVisible();
    bool ran = false;
    fnd::DispatchQueue::main().async([&] { ran = true; });
    EXPECT_TRUE(host.execute("advance 5"));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(host.execute("help"));
    const std::string text = output.text();
    EXPECT_EQ(text.substr(0, text.find('\n')), "error: the window runs on the wall clock");
    EXPECT_NE(text.find("commands: tap ID"), std::string::npos) << text;
}

// Settling fires what falls due within two seconds of virtual time and waits for work on other
// queues; later timers wait for `advance`.
TEST_F(HeadlessHostTest, SettlingFiresNearTimersAndWaitsForWorkers) {
    std::vector<std::string> fired;
    fnd::DispatchQueue::main().asyncAfter(0.15, [&] {
        fired.push_back("0.15");
        // A chain: still inside the two seconds.
        fnd::DispatchQueue::main().asyncAfter(1.0, [&] { fired.push_back("1.15"); });
    });
    fnd::DispatchQueue::main().asyncAfter(5.0, [&] { fired.push_back("5"); });
    fnd::DispatchQueue::global().async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        fnd::DispatchQueue::main().async([&] { fired.push_back("worker"); });
    });
    host_.settle();
    // The worker's result first: settling waits for the workers before it moves the clock.
    EXPECT_EQ(fired, (std::vector<std::string>{"worker", "0.15", "1.15"}));
    EXPECT_EQ(run("advance 3"), "ok\n");
    EXPECT_EQ(fired.back(), "5");
}

// `await-replies` waits in real time for the transfers on their way, and for those a reply's
// handling starts, while settling after `advance` goes on without them.
TEST_F(HeadlessHostTest, AwaitRepliesWaitsForTransfersAndTheRequestsTheirRepliesStart) {
    auto released = std::make_shared<std::atomic<bool>>(false);
    fnd::testing::LoopbackHTTPServer server([released](const std::string& target) {
        while (target == "/first" && !released->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return fnd::testing::LoopbackHTTPServer::Reply{200, target};
    });
    auto session = fnd::URLSession::sessionWithConfiguration();
    std::vector<std::string> handled;
    const std::function<void(const std::string&, bool)> fetch = [&](const std::string& path,
                                                                    bool chained) {
        session
            ->dataTaskWithURL(server.baseURL() + path,
                              [&, path, chained](const std::optional<fnd::Data>&, int64_t,
                                                 const std::optional<fnd::Error>&) {
                                  fnd::DispatchQueue::main().async([&, path, chained] {
                                      handled.push_back(path);
                                      if (chained) fetch("/second", false);
                                  });
                              })
            ->resume();
    };
    fetch("/first", true);
    EXPECT_EQ(run("advance 1"), "ok\n");
    EXPECT_TRUE(handled.empty());
    released->store(true);
    EXPECT_EQ(run("await-replies"), "ok\n");
    EXPECT_EQ(handled, (std::vector<std::string>{"/first", "/second"}));
    EXPECT_EQ(run("await-replies now"), "error: usage: await-replies\n");
}

// `swipe ID` drags across the view towards the leading edge: leftwards, then rightwards in a
// right-to-left layout.
TEST_F(HeadlessHostTest, SwipeDragsTowardsTheLeadingEdge) {
    auto panel = ui::create<ui::View>(fnd::Rect(0, 300, 300, 60));
    panel->setAccessibilityIdentifier("sample.panel");
    auto pan = ui::create<ui::PanGestureRecognizer>();
    std::vector<double> ends;
    pan->addAction([&](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::GestureRecognizerState::Ended) {
            ends.push_back(pan->translationInView(panel.get()).x);
        }
    });
    panel->addGestureRecognizer(pan);
    window_->rootViewController()->view()->addSubview(panel);
    EXPECT_EQ(run("swipe sample.panel"), "ok\n");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends[0], -(300 - 20 - 120), 1);
    panel->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceRightToLeft);
    EXPECT_EQ(run("swipe sample.panel"), "ok\n");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_GT(ends[1], 100);
}

// A long press holds still past the press duration; a drag holds on its first view, then moves
// to the centre of the second and lifts there.
TEST_F(HeadlessHostTest, LongPressAndDragHoldThenMove) {
    auto panel = ui::create<ui::View>(fnd::Rect(0, 300, 300, 60));
    panel->setAccessibilityIdentifier("sample.panel");
    auto press = ui::create<ui::LongPressGestureRecognizer>();
    std::vector<std::pair<ui::GestureRecognizerState, fnd::Point>> events;
    press->addAction([&](ui::GestureRecognizer& recognizer) {
        events.emplace_back(recognizer.state(), recognizer.locationInView(window_.get()));
    });
    panel->addGestureRecognizer(press);
    window_->rootViewController()->view()->addSubview(panel);
    EXPECT_EQ(run("longpress sample.panel"), "ok\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, ui::GestureRecognizerState::Began);
    EXPECT_EQ(events[1].first, ui::GestureRecognizerState::Ended);
    EXPECT_EQ(events[1].second, fnd::Point(150, 330));
    events.clear();
    EXPECT_EQ(run("drag sample.panel sample.field"), "ok\n");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().first, ui::GestureRecognizerState::Began);
    EXPECT_EQ(events.front().second, fnd::Point(150, 330));
    EXPECT_EQ(events.back().first, ui::GestureRecognizerState::Ended);
    EXPECT_EQ(events.back().second, fnd::Point(120, 222));
    EXPECT_EQ(run("drag sample.panel nowhere"), "error: no view shows nowhere\n");
    EXPECT_EQ(run("longpress nowhere"), "error: no view shows nowhere\n");
}

// A wheel the user turns: `pick` turns the wheel the view is, or the first one inside it, to the
// row, and its delegate hears the choice as from the user; a row past the wheel's is refused.
class FiveRows : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    int64_t numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int64_t pickerViewNumberOfRowsInComponent(ui::PickerView&, int64_t) override { return 5; }
    void pickerViewDidSelectRow(ui::PickerView&, int64_t row, int64_t) override {
        chosen.push_back(row);
    }
    std::vector<int64_t> chosen;
};

TEST_F(HeadlessHostTest, PickTurnsAWheelAsTheUserDoes) {
    auto rows = std::make_shared<FiveRows>();
    auto box = ui::create<ui::View>(fnd::Rect(0, 300, 320, 216));
    box->setAccessibilityIdentifier("sample.box");
    auto wheel = ui::create<ui::PickerView>(fnd::Rect(0, 0, 320, 216));
    wheel->setDataSource(rows);
    wheel->setDelegate(rows);
    box->addSubview(wheel);
    window_->rootViewController()->view()->addSubview(box);
    EXPECT_EQ(run("pick sample.box 3"), "ok\n");
    EXPECT_EQ(wheel->selectedRowInComponent(0), 3);
    EXPECT_EQ(rows->chosen, std::vector<int64_t>{3});
    EXPECT_EQ(run("pick sample.box 5"), "error: no row 5 in sample.box\n");
    EXPECT_EQ(run("pick sample.box -1"), "error: no row -1 in sample.box\n");
    EXPECT_EQ(run("pick sample.box two"), "error: no row two in sample.box\n");
    EXPECT_EQ(run("pick sample.button 1"), "error: sample.button shows no wheel\n");
    EXPECT_EQ(run("pick nowhere 1"), "error: no view shows nowhere\n");
    EXPECT_EQ(run("pick sample.box"), "error: usage: pick ID ROW\n");
    EXPECT_EQ(rows->chosen, std::vector<int64_t>{3});
}

TEST_F(HeadlessHostTest, CommandsAnswerOneLineEach) {
    struct Case {
        std::string command;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"tap sample.button", "ok\n"},
        {"tap nowhere", "error: no view shows nowhere\n"},
        {"swipe nowhere", "error: no view shows nowhere\n"},
        {"type nowhere abc", "error: no view shows nowhere\n"},
        {"advance soon", "error: not a number of seconds: soon\n"},
        {"advance -1", "error: not a number of seconds: -1\n"},
        {"fly", "error: unknown command (try help)\n"},
        {"open orvane://nothing", "ok not handled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(run(c.command), c.reply);
        EXPECT_TRUE(keepRunning_);
    }
    EXPECT_EQ(taps_, 1);
    EXPECT_NE(run("help").find("protected-data on|off"), std::string::npos);
}

// `pasteboard` prints what the application copied last as one JSON string, whatever the text
// holds, and says so when nothing was copied.
TEST_F(HeadlessHostTest, PasteboardPrintsTheCopiedTextOnOneLine) {
    auto& pasteboard = ui::Pasteboard::generalPasteboard();
    pasteboard.reset();
    EXPECT_EQ(run("pasteboard"), "error: the pasteboard holds no text\n");
    struct Case {
        std::string copied;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"JBSWY3DPEHPK3PXP", "ok \"JBSWY3DPEHPK3PXP\"\n"},
        {"", "ok \"\"\n"},
        {"two\nlines \"quoted\"", "ok \"two\\nlines \\\"quoted\\\"\"\n"},
        {"Zürich", "ok \"Zürich\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        pasteboard.setString(c.copied);
        EXPECT_EQ(run("pasteboard"), c.reply);
    }
    EXPECT_EQ(run("pasteboard now"), "error: usage: pasteboard\n");
    pasteboard.reset();
}

// The program's commands run after the host's own, settle as the host's do, print their lines
// before the answer and are listed in `help`; none may take a host command's word.
TEST_F(HeadlessHostTest, RegisteredCommandsRunAfterTheHostsOwn) {
    auto& registry = ui::HostCommands::shared();
    int fired = 0;
    ui::HostCommand later;
    later.name = "later fire";
    later.usage = "[S]";
    later.maximumArguments = 1;
    later.handler = [&fired](const ui::HostCommandCall& call) {
        // A timer a moment away fires once the handler lets the application settle.
        ui::DelayedPerform::perform(&fired, 0.5, [&fired] { ++fired; });
        call.settle();
        call.print("fired " + std::to_string(fired));
        return std::string("ok ") + (call.arguments.empty() ? "-" : call.arguments[0]);
    };
    ASSERT_TRUE(registry.add(later));
    ui::HostCommand tapAgain = later;
    tapAgain.name = "tap again";
    std::string error;
    EXPECT_FALSE(registry.add(tapAgain, &error));
    EXPECT_EQ(error, "\"tap\" is a command of the host");

    EXPECT_EQ(run("later  fire"), "fired 1\nok -\n");
    EXPECT_EQ(run("later fire 3"), "fired 2\nok 3\n");
    EXPECT_EQ(run("later fire 3 4"), "error: usage: later fire [S]\n");
    EXPECT_EQ(run("later"), "error: unknown command (try help)\n");
    const std::string help = run("help");
    EXPECT_NE(help.find("speech-error CODE | pasteboard | camera FILE.png | camera-access allow|deny | later fire [S]\n"), std::string::npos) << help;
    EXPECT_TRUE(registry.remove("later fire"));
    EXPECT_EQ(run("later fire"), "error: unknown command (try help)\n");
}

// `tap-outside` taps the dimmed screen beside the topmost popover, or the one its id names,
// as a person closes a popover on a tablet; a popover shown full screen has no outside.
TEST_F(HeadlessHostTest, TapOutsideClosesTheTopmostPopover) {
    const auto present = [&] {
        auto content = ui::create<ui::ViewController>();
        content->view()->setAccessibilityIdentifier("sample.popover");
        content->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        content->setPreferredContentSize({200, 150});
        content->popoverPresentationController()->setSourceView(button_);
        window_->rootViewController()->presentViewController(content, false, nullptr);
        host_.settle();
        return content;
    };
    // On a phone the popover fills the screen.
    present();
    EXPECT_EQ(run("tap-outside"), "error: no popover shows\n");
    window_->rootViewController()->dismissViewControllerAnimated(false, nullptr);
    host_.settle();

    scope_.setEnvironment(ui::Environment::pad());
    window_->setFrame(fnd::Rect(0, 0, 768, 1024));
    present();
    EXPECT_EQ(run("tap-outside other.popover"), "error: no popover other.popover shows\n");
    EXPECT_NE(window_->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(run("tap-outside sample.popover"), "ok\n");
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(taps_, 0) << "the screen under the dimming heard the tap";
    present();
    EXPECT_EQ(run("tap-outside"), "ok\n");
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(run("tap-outside"), "error: no popover shows\n");
    EXPECT_EQ(run("tap-outside a b"), "error: usage: tap-outside [ID]\n");
}

// Words are split on any run of blanks, so spacing never changes a command; a command with the
// wrong number of arguments says what it takes; a blank line is answered like any other.
TEST_F(HeadlessHostTest, SpacingArityAndBlankLines) {
    struct Case {
        std::string command;
        std::string reply;
        int taps;
    };
    const std::vector<Case> cases = {
        {"", "ok\n", 0},
        {"   ", "ok\n", 0},
        {"\t", "ok\n", 0},
        {" tap sample.button", "ok\n", 1},
        {"tap  sample.button", "ok\n", 1},
        {"tap\tsample.button ", "ok\n", 1},
        {"tap", "error: usage: tap ID\n", 0},
        {"swipe", "error: usage: swipe ID\n", 0},
        {"longpress", "error: usage: longpress ID\n", 0},
        {"drag sample.button", "error: usage: drag FROM TO\n", 0},
        {"tap sample.button twice", "error: usage: tap ID\n", 0},
        {"type sample.field", "error: usage: type ID TEXT\n", 0},
        {"advance", "error: usage: advance S\n", 0},
        {"advance 1 2", "error: usage: advance S\n", 0},
        {"resign now", "error: usage: resign\n", 0},
        {"tree please", "error: usage: tree\n", 0},
        {"protected-data", "error: usage: protected-data on|off\n", 0},
        {"protected-data maybe", "error: usage: protected-data on|off\n", 0},
        {"open", "error: usage: open URL\n", 0},
        {"snapshot", "error: usage: snapshot FILE\n", 0},
        {"  snapshot   ", "error: usage: snapshot FILE\n", 0},
        {"respond", "error: usage: respond ACTION [N]\n", 0},
        {"respond open 1 2", "error: usage: respond ACTION [N]\n", 0},
        {"push", "error: usage: push JSON\n", 0},
        {"shortcut", "error: usage: shortcut TYPE\n", 0},
        {"shortcut a b", "error: usage: shortcut TYPE\n", 0},
        {"help me", "error: usage: help\n", 0},
        {"quit now", "error: usage: quit\n", 0},
        {"Tap sample.button", "error: unknown command (try help)\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.command + "\"");
        const int before = taps_;
        EXPECT_EQ(run(c.command), c.reply);
        EXPECT_EQ(taps_ - before, c.taps);
        EXPECT_TRUE(keepRunning_);
    }
    EXPECT_TRUE(delegate_->calls.empty());
}

// Runs a test body in a folder of its own, so that a relative path lands there.
class WorkingFolder {
public:
    WorkingFolder() : previous_(fs::current_path()) { fs::current_path(folder_.path()); }
    ~WorkingFolder() { fs::current_path(previous_); }
    const fs::path& path() const { return folder_.path(); }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fnd::testing::TemporaryFolder folder_;
    fs::path previous_;
};

// The file a snapshot writes is the argument, however the line is spaced.
TEST_F(HeadlessHostTest, SpacingNeverChangesTheSnapshotsFile) {
    for (const char* line : {" snapshot shot.png", "snapshot  shot.png", "snapshot\tshot.png",
                             "snapshot shot.png  ", "\t snapshot \t shot.png"}) {
        SCOPED_TRACE(line);
        WorkingFolder folder;
        EXPECT_EQ(run(line), "ok shot.png\n");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"shot.png"}));
    }
    // Inner spaces belong to the name.
    WorkingFolder folder;
    EXPECT_EQ(run("snapshot my shot.png"), "ok my shot.png\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"my shot.png"}));
}

// A snapshot replaces a regular file or makes a new one, through a file beside it; anything
// else at the path (a folder, a fifo, a device node, a link) is left alone and refused.
TEST_F(HeadlessHostTest, ASnapshotWritesOnlyARegularFileOrANewOne) {
    WorkingFolder folder;
    const fs::path regular = folder.path() / "old.png";
    std::ofstream(regular) << "old";
    // A second name of the old file: a file renamed into place leaves it as it was, a write
    // into the old file would not.
    fs::create_hard_link(regular, folder.path() / "old-name.bin");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(folder.path() / "folder.png");
    const fs::path target = folder.path() / "target.txt";
    std::ofstream(target) << "target";
    fs::create_symlink(target, folder.path() / "link.png");
    fs::create_symlink("/dev/null", folder.path() / "null.png");
    fs::create_symlink(folder.path() / "missing.png", folder.path() / "dangling.png");
    // A device node can be made only with the privilege to make one.
    const bool device =
        ::mknod((folder.path() / "device.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        const char* name;
        bool written;
        fs::file_type type;  // what the path is afterwards
    };
    const std::vector<Case> cases = {
        {"new.png", true, fs::file_type::regular},
        {"old.png", true, fs::file_type::regular},
        {"fifo.png", false, fs::file_type::fifo},
        {"folder.png", false, fs::file_type::directory},
        {"link.png", false, fs::file_type::symlink},
        {"null.png", false, fs::file_type::symlink},
        {"dangling.png", false, fs::file_type::symlink},
        {"device.png", false, device ? fs::file_type::character : fs::file_type::not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.path() / c.name;
        const std::string reply = run("snapshot " + path.string());
        EXPECT_EQ(reply, c.written ? "ok " + path.string() + "\n"
                                   : "error: not a regular file: " + path.string() + "\n");
        EXPECT_EQ(fs::symlink_status(path).type(), c.type);
        if (c.written) {
            std::ifstream file(path, std::ios::binary);
            char signature[4] = {};
            file.read(signature, 4);
            EXPECT_EQ(std::string(signature + 1, 3), "PNG");
        }
    }
    // The link's target and the old file are untouched, and no temporary file stays behind.
    std::string kept;
    std::getline(std::ifstream(target), kept);
    EXPECT_EQ(kept, "target");
    std::getline(std::ifstream(folder.path() / "old-name.bin"), kept);
    EXPECT_EQ(kept, "old");
    std::vector<std::string> expected = {"dangling.png", "fifo.png", "folder.png",
                                         "link.png",     "new.png",  "null.png",
                                         "old-name.bin", "old.png",  "target.txt"};
    if (device) {
        expected.insert(expected.begin() + 1, "device.png");
    }
    EXPECT_EQ(folder.names(), expected);
}

// A remote notification nested deeper than an archive may nest is refused before anything is
// built from it; one at the limit reaches the delegate.
TEST_F(HeadlessHostTest, APushNestedTooDeeplyIsRefused) {
    // An object holding `arrays` arrays one inside the other: 1 + arrays levels.
    auto nested = [](int arrays) {
        return "push {\"a\": " + std::string(size_t(arrays), '[') +
               std::string(size_t(arrays), ']') + "}";
    };
    struct Case {
        int levels;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {fnd::kMaxArchiveNesting, true},
        {fnd::kMaxArchiveNesting + 1, false},
        {20000, false},
        {200000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const size_t before = delegate_->pushes.size();
        // A push handed on is printed before the reply, as JSON of the same depth.
        const std::string array = std::string(size_t(c.levels - 1), '[') +
                                  std::string(size_t(c.levels - 1), ']');
        EXPECT_EQ(run(nested(c.levels - 1)),
                  c.delivered ? "remote-notification {\"a\":" + array + "}\nok no data\n"
                              : "error: JSON nested deeper than " +
                                    std::to_string(fnd::kMaxArchiveNesting) + " levels\n");
        EXPECT_EQ(delegate_->pushes.size() - before, c.delivered ? 1u : 0u);
    }
    // Deep but unbalanced text is not JSON at all.
    EXPECT_EQ(run("push {\"a\": " + std::string(20000, '[')), "error: not a JSON object\n");
}

TEST_F(HeadlessHostTest, TypedTextReachesTheFieldAndIsNotEchoed) {
    EXPECT_EQ(run("type sample.field secret 12"), "ok\n");
    EXPECT_EQ(field_->text(), "secret 12");
    EXPECT_EQ(output_.text().find("secret"), std::string::npos);
}

// A long text typed through the host reaches the field whole, and each of its bytes is read a
// bounded number of times on the way (never the whole text again per key).
TEST_F(HeadlessHostTest, ALongTypedTextIsReadOnce) {
    std::string text;
    while (text.size() < 100000) {
        text += "ab \u00e9\u20ac\U0001F600";
    }
    const uint64_t before = fnd::UnicodeString::convertedBytesOnThisThread();
    EXPECT_EQ(run("type sample.field " + text), "ok\n");
    EXPECT_LE(fnd::UnicodeString::convertedBytesOnThisThread() - before, 4 * text.size());
    EXPECT_EQ(field_->text(), text);
}

TEST_F(HeadlessHostTest, LifeCycleAndProtectedDataCommandsReachTheDelegate) {
    for (const char* command : {"resign", "active", "background", "foreground", "active",
                                "protected-data off", "protected-data off", "protected-data on"}) {
        EXPECT_EQ(run(command), "ok\n") << command;
    }
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"resign", "active", "resign", "background", "foreground",
                                        "active", "locked", "unlocked"}));
    EXPECT_EQ(run("terminate"), "ok\n");
    EXPECT_FALSE(keepRunning_);
    EXPECT_EQ(delegate_->calls.back(), "terminate");
}

// A quick action reaches the delegate as the installed item of its type, or as a bare item;
// the reply says whether the delegate handled it.
TEST_F(HeadlessHostTest, AShortcutReachesTheDelegateAsTheInstalledItem) {
    ui::ApplicationShortcutItem add;
    add.type = "add";
    add.localizedTitle = "Add";
    app_->setShortcutItems({add});
    EXPECT_EQ(run("shortcut add"), "ok\n");
    EXPECT_EQ(run("shortcut unknown"), "ok not handled\n");
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"shortcut add Add", "shortcut unknown "}));
    app_->setShortcutItems({});
}

TEST_F(HeadlessHostTest, TreeAndSnapshotShowTheKeyWindow) {
    const std::string tree = run("tree");
    EXPECT_EQ(tree.rfind("{\"class\":\"Window\"", 0), 0u) << tree;
    EXPECT_NE(tree.find("\"id\":\"sample.button\""), std::string::npos);
    EXPECT_EQ(tree.back(), '\n');
    // What each view takes: the button and the field as controls; a label with a tap
    // recognizer, and without interaction, says both.
    EXPECT_NE(tree.find("\"id\":\"sample.button\",\"input\":[\"control\"]"), std::string::npos)
        << tree;
    EXPECT_NE(tree.find("\"id\":\"sample.field\",\"input\":[\"control\"]"), std::string::npos)
        << tree;
    auto label = ui::create<ui::Label>();
    label->setAccessibilityIdentifier("sample.label");
    label->setUserInteractionEnabled(false);
    label->addGestureRecognizer(ui::create<ui::TapGestureRecognizer>());
    button_->superview()->addSubview(label);
    const std::string withLabel = run("tree");
    EXPECT_NE(withLabel.find("\"id\":\"sample.label\",\"input\":[\"tap\"],\"interaction\":false"),
              std::string::npos)
        << withLabel;
    label->removeFromSuperview();

    fnd::testing::TemporaryFolder folder;
    const fs::path picture = folder.path() / "deeper" / "shot.png";
    EXPECT_EQ(run("snapshot " + picture.string()), "ok " + picture.string() + "\n");
    std::ifstream file(picture, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_EQ(run("snapshot /proc/none/shot.png").rfind("error: cannot write", 0), 0u);
}

// A signal ends the loop as the system would: resign, background, terminate, status 0.
TEST_F(HeadlessHostTest, ASignalEndsTheRunCleanly) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    HeadlessHost host(HeadlessHost::Options{}, input[0], output_.file());
    host.prepare(*app_);
    HeadlessHost::signalArrived();
    EXPECT_EQ(host.run(*app_), 0);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"resign", "background", "terminate"}));
    ::close(input[0]);
    ::close(input[1]);
}

// The end of input ends the run as quit does; commands before it are answered.
TEST_F(HeadlessHostTest, TheEndOfInputQuits) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const std::string commands = "tap sample.button\ntap sample.button";
    ASSERT_EQ(::write(input[1], commands.data(), commands.size()),
              static_cast<ssize_t>(commands.size()));
    ::close(input[1]);
    HeadlessHost host(HeadlessHost::Options{}, input[0], output_.file());
    host.prepare(*app_);
    EXPECT_EQ(host.run(*app_), 0);
    ::close(input[0]);
    EXPECT_EQ(taps_, 2);
    EXPECT_EQ(delegate_->calls.back(), "terminate");
    EXPECT_NE(output_.text().find("snapshot "), std::string::npos);
}

// Records the user's answers the host's `respond` passes on.
class HostResponseDelegate : public un::UserNotificationCenterDelegate {
public:
    void didReceiveNotificationResponse(un::UserNotificationCenter&,
                                        const un::NotificationResponse& response,
                                        std::function<void()> completion) override {
        actions.push_back(response.notification.request.identifier + " " +
                          response.actionIdentifier);
        completion();
    }
    std::vector<std::string> actions;
};

class HeadlessHostNotificationTest : public HeadlessHostTest {
protected:
    void TearDown() override { un::UserNotificationCenter::currentNotificationCenter()->reset(); }
};

TEST_F(HeadlessHostNotificationTest, DeliveriesArePrintedAndAnsweredAndPushesReachTheDelegate) {
    auto center = un::UserNotificationCenter::currentNotificationCenter();
    auto responses = std::make_shared<HostResponseDelegate>();
    center->setDelegate(responses);
    un::NotificationRequest request;
    request.identifier = "r1";
    request.content.title = "Rent: $10.00";
    request.content.badge = 3;
    const fnd::Date fireDate = fnd::Date::now().addingTimeInterval(60);
    request.trigger = un::CalendarNotificationTrigger{
        fnd::Calendar::currentCalendar()->components(
            fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
                fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond,
            fireDate),
        false};
    center->addNotificationRequest(request);

    EXPECT_EQ(run("respond paid_action"), "error: no such delivered notification\n");
    EXPECT_EQ(run("advance 120"), "delivered r1 badge 3 \"Rent: $10.00\"\nok\n");
    EXPECT_EQ(app_->applicationIconBadgeNumber(), 3);
    EXPECT_EQ(run("respond paid_action 2"), "error: no such delivered notification\n");
    EXPECT_EQ(run("respond paid_action x"), "error: not a notification number: x\n");
    EXPECT_EQ(run("respond paid_action 1"), "ok\n");
    EXPECT_EQ(run("respond open"), "ok\n");
    EXPECT_EQ(responses->actions,
              (std::vector<std::string>{"r1 paid_action",
                                        std::string("r1 ") + un::kDefaultActionIdentifier}));

    EXPECT_EQ(run("push {\"ovc\": {\"webhook_type\": \"ITEM\", \"n\": 2}}"),
              "remote-notification {\"ovc\":{\"n\":2,\"webhook_type\":\"ITEM\"}}\nok no data\n");
    ASSERT_EQ(delegate_->pushes.size(), 1u);
    EXPECT_EQ(delegate_->pushes[0]["ovc"]["webhook_type"], fnd::Value("ITEM"));
    EXPECT_EQ(delegate_->pushes[0]["ovc"]["n"].integerValue(), 2);
    EXPECT_EQ(run("push [1, 2]"), "error: not a JSON object\n");
    EXPECT_EQ(run("push {"), "error: not a JSON object\n");
}

// The device's search: the matches of the index in the data folder, one line each before the
// reply, the text taken literally; choosing a result continues a searchable-item activity.
TEST_F(HeadlessHostTest, SpotlightSearchesTheDeviceIndexAndOpensAResult) {
    fnd::testing::TemporaryFolder folder;
    const auto previousRoot = fnd::Sandbox::root();
    fnd::Sandbox::setRoot(folder.path());
    auto index = cs::SearchableIndex::defaultSearchableIndex();
    ASSERT_TRUE(index);
    cs::SearchableItemAttributeSet bakery;
    bakery.title = "Bakery (Corner)";
    cs::SearchableItemAttributeSet cafe;
    cafe.title = "Café";
    index->indexSearchableItems({cs::SearchableItem("B-1", "d", bakery),
                                 cs::SearchableItem("C-2", "d", cafe)});

    EXPECT_EQ(run("spotlight bakery"), "B-1 Bakery (Corner)\nok\n");
    EXPECT_EQ(run("spotlight  cafe"), "C-2 Café\nok\n");
    EXPECT_EQ(run("spotlight bakery OR cafe"), "ok\n");
    EXPECT_EQ(run("spotlight"), "error: usage: spotlight TEXT\n");
    EXPECT_EQ(run("spotlight-open B-1"), "ok\n");
    EXPECT_EQ(run("spotlight-open unknown"), "ok not handled\n");
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"activity ui.searchableItem B-1",
                                                          "activity ui.searchableItem unknown"}));

    cs::SearchableIndex::setIndexingAvailable(false);
    EXPECT_EQ(run("spotlight bakery"), "error: the device has no search index\n");
    cs::SearchableIndex::setIndexingAvailable(true);
    fnd::Sandbox::setRoot(previousRoot);
}

// Speech: the words and errors go to the running recognition, whose handler gets them before
// the reply; without a running recognition both commands say so.
TEST_F(HeadlessHostTest, SpeechCommandsReachTheRunningRecognition) {
    ui::SpeechScript::reset();
    EXPECT_EQ(run("speak parking 100"), "error: no recording\n");
    EXPECT_EQ(run("speech-error 4"), "error: no recording\n");

    std::vector<std::string> heard;
    ui::SpeechRecognizer recognizer("en-US");
    auto request = std::make_shared<ui::SpeechAudioBufferRecognitionRequest>();
    auto task = recognizer.recognitionTaskWithRequest(
        request, [&heard](std::shared_ptr<ui::SpeechRecognitionResult> result,
                          std::optional<fnd::Error> error) {
            heard.push_back(error ? error->domain + " " + std::to_string(error->code)
                                  : result->bestTranscription());
        });
    EXPECT_EQ(run("speak  parking 100 15 may"), "ok\n");
    EXPECT_EQ(heard, (std::vector<std::string>{"parking 100 15 may"}));
    EXPECT_EQ(run("speech-error 4"), "error: no recording\n");

    auto second = recognizer.recognitionTaskWithRequest(
        request, [&heard](std::shared_ptr<ui::SpeechRecognitionResult>,
                          std::optional<fnd::Error> error) {
            heard.push_back(error ? error->domain + " " + std::to_string(error->code) : "-");
        });
    EXPECT_EQ(run("speech-error four"), "error: usage: speech-error CODE\n");
    EXPECT_EQ(run("speech-error -1"), "error: usage: speech-error CODE\n");
    EXPECT_EQ(run("speech-error"), "error: usage: speech-error CODE\n");
    EXPECT_EQ(run("speech-error 203"), "ok\n");
    EXPECT_EQ(heard.back(), "kAFAssistantErrorDomain 203");
    ui::SpeechScript::reset();
}


// The camera as a person at the host gives it: the access answer first, then pictures held up
// to it; a session's reader gets the symbols on its queue before the command is answered.
TEST_F(HeadlessHostTest, CameraCommandsSetTheAccessAndHandFramesToTheRunningSession) {
    ui::PermissionScript::reset();
    EXPECT_EQ(run("camera-access maybe"), "error: usage: camera-access allow|deny\n");
    EXPECT_EQ(run("camera-access"), "error: usage: camera-access allow|deny\n");
    EXPECT_EQ(run("camera-access deny"), "ok\n");
    EXPECT_EQ(qr::CaptureSession::videoAuthorizationStatus(), ui::CaptureAuthorizationStatus::Denied);
    auto session = qr::CaptureSession::make();
    EXPECT_TRUE(session->addDefaultVideoInput());
    EXPECT_EQ(run("camera-access allow"), "ok\n");
    EXPECT_EQ(qr::CaptureSession::videoAuthorizationStatus(), ui::CaptureAuthorizationStatus::Authorized);
    EXPECT_FALSE(session->addDefaultVideoInput());

    fnd::testing::TemporaryFolder folder;
    const auto picture = folder.path() / "code of 8.png";
    {
        const auto png = qr::image(*qr::encode("12345678", qr::ErrorCorrection::Medium), 10)->pngData();
        std::ofstream file(picture, std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    }
    EXPECT_EQ(run("camera " + picture.string()), "error: no camera is reading\n");
    std::vector<std::string> read;
    auto queue = fnd::DispatchQueue::makeSerial("myQueue");
    session->setMetadataHandler(
        [&read](const std::vector<qr::MetadataObject>& objects) {
            fnd::DispatchQueue::main().async([&read, objects] { read.push_back(objects.at(0).stringValue); });
        },
        queue);
    session->startRunning();
    EXPECT_EQ(run("camera " + picture.string()), "ok\n");
    EXPECT_EQ(read, std::vector<std::string>{"12345678"});
    EXPECT_EQ(run("camera " + (folder.path() / "none.png").string()),
              "error: not a PNG or JPEG picture: " + (folder.path() / "none.png").string() + "\n");
    EXPECT_EQ(run("camera"), "error: usage: camera FILE.png\n");
    session->stopRunning();
    ui::PermissionScript::reset();
}

// A screen holding a web view, driven as a person at the host would: the tree shows the page's
// title and links, and a tapped link leads through a redirect to the provider's callback,
// which the navigation delegate sees for the main frame (and the view never fetches).
class HostWebScreenDelegate : public web::NavigationDelegate {
public:
    void decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                         web::NavigationActionDecisionHandler handler) override {
        actions.push_back(action);
        const bool callback = action.request.url.rfind("orvane-saltedge:", 0) == 0;
        handler(callback ? web::NavigationActionPolicy::cancel : web::NavigationActionPolicy::allow);
    }
    void didFinishNavigation(web::WebView&, const web::Navigation&) override { ++finished; }
    std::vector<web::NavigationAction> actions;
    int finished = 0;
};

TEST_F(HeadlessHostTest, AWebViewScreenIsReadAndTappedThroughTheHost) {
    web::testing::ScriptedPageServer pages;
    ASSERT_TRUE(pages.running()) << pages.startError();
    pages.setPage("/connect", web::testing::ScriptedPageServer::html(
                                  "<html><head><title>Connect a bank</title></head><body>"
                                  "<a id=\"continue\" href=\"/continue\">Continue</a>"
                                  "<a href=\"/help\">Help</a></body></html>"));
    pages.setPage("/continue",
                  web::testing::ScriptedPageServer::redirect("orvane-saltedge://localhost?connection_id=1"));
    web::WebViewConfiguration configuration;
    configuration.trustedCertificatesFile = pages.caFile();
    auto screen = ui::create<ui::ViewController>();
    auto webView = ui::create<web::WebView>(screen->view()->bounds(), configuration);
    auto navigation = std::make_shared<HostWebScreenDelegate>();
    webView->setNavigationDelegate(navigation);
    screen->view()->addSubview(webView);
    window_->setRootViewController(screen);
    host_.settle();

    webView->loadRequest(fnd::URLRequest::requestWithURL(pages.url("/connect")));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return navigation->finished == 1; }, 10));
    const std::string tree = run("tree");
    EXPECT_NE(tree.find("Connect a bank"), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"id\":\"web.link.continue\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("Continue"), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"id\":\"web.link.2\""), std::string::npos) << tree;

    EXPECT_EQ(run("tap web.link.continue"), "ok\n");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return navigation->actions.size() == 3; }, 10));
    const web::NavigationAction& tapped = navigation->actions[1];
    EXPECT_EQ(tapped.navigationType, web::NavigationType::linkActivated);
    EXPECT_TRUE(tapped.isMainFrame());
    const web::NavigationAction& callback = navigation->actions[2];
    EXPECT_EQ(callback.request.url, "orvane-saltedge://localhost?connection_id=1");
    EXPECT_EQ(callback.navigationType, web::NavigationType::other);
    EXPECT_TRUE(callback.isMainFrame());
    host_.settle();
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(pages.requests(), (std::vector<std::string>{"/connect", "/continue"}));
}

}  // namespace
}  // namespace ui
