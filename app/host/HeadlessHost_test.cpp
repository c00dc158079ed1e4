/*
 * Tests HeadlessHost from the outside: text commands go in, and the reply lines, the delegate
 * calls and the state of a small sample screen are compared with what is expected. Most tests pass
 * one line to execute through the fixture's run helper, while the signal and end-of-input tests
 * give a second host a pipe and let it run its own loop. The recording delegates answer their
 * completions at once, and some replies depend on those answers. Time is virtual, so settling and
 * the advance command decide when timers and notifications fire.
 */
#include "app/host/HeadlessHost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Collects what the host answers.
class HostOutput {
public:
    // The memory stream allocates the buffer and writes its address and length back into the two
    // members, so the object must not be copied or moved while the stream is open.
    HostOutput() : file_(open_memstream(&buffer_, &size_)) {}
    ~HostOutput() {
        // Closing comes first because it flushes and may still move the buffer; after that the
        // buffer belongs to the caller and has to be freed.
        std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        // The stream brings the buffer address and the size up to date only on a flush or close;
        // without this the text could be stale.
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    // Both must stay declared before file_: members are initialised in this order, and a later
    // initialiser would overwrite what opening the stream has stored here.
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Hears the life cycle the host drives.
class HostTestDelegate : public ui::ApplicationDelegate {
public:
    // Claims every callback, so that none of the host's calls is held back from the record.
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
        // This result is what the reply to a push command reports as "no data".
        completion(ui::BackgroundFetchResult::NoData);
    }
    void applicationPerformActionForShortcutItem(ui::Application&,
                                                 const ui::ApplicationShortcutItem& item,
                                                 ui::ShortcutItemCompletion completion) override {
        calls.push_back("shortcut " + item.type + " " + item.localizedTitle);
        // Refuses one type name, so that a test can get both replies of the shortcut command from
        // the same delegate.
        completion(item.type != "unknown");
    }
    std::vector<std::string> calls;
    std::vector<fnd::Value> pushes;
};

// Builds the host, the recording delegate and a window with two addressable controls. The tests
// compare the whole call list, so the set-up must not leave any entry in it.
class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_->setDelegate(delegate_);
        // The delegate is in place before the host prepares the application, and the window is
        // made afterwards.
        host_.prepare(*app_);
        // A window with a button and a text field, as a screen would have.
        auto controller = ui::create<ui::ViewController>();
        button_ = ui::create<ui::Button>();
        button_->setFrame(fnd::Rect(20, 100, 120, 44));
        button_->setAccessibilityIdentifier("sample.button");
        // The handler captures the fixture, which also owns the button; taps_ counts the touches
        // that really arrive at the control.
        button_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { ++taps_; });
        field_ = ui::create<ui::TextField>();
        field_->setFrame(fnd::Rect(20, 200, 200, 44));
        field_->setAccessibilityIdentifier("sample.field");
        controller->view()->addSubview(button_);
        controller->view()->addSubview(field_);
        window_ = ui::create<ui::Window>();
        window_->setRootViewController(controller);
        window_->makeKeyAndVisible();
        // Finishes the work the new window has queued, so that a test starts from an idle screen.
        host_.settle();
    }

    // Runs one command and answers the host's reply line.
    std::string run(const std::string& line) {
        // The output grows over the whole test, so the reply is what was added after this length.
        const size_t before = output_.text().size();
        keepRunning_ = host_.execute(line);
        return output_.text().substr(before);
    }

    // Declared first, hence built before the host and the application are touched and destroyed
    // after them. In the same way output_ must precede host_, which takes its stream on
    // construction.
    ui::testing::EnvironmentScope scope_;
    HostOutput output_;
    // The -1 stands where the later tests pass a pipe's read end: this host has no input to read
    // and gets its commands through execute.
    HeadlessHost host_{HeadlessHost::Options{}, -1, output_.file()};
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<HostTestDelegate> delegate_ = std::make_shared<HostTestDelegate>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::TextField> field_;
    int taps_ = 0;
    bool keepRunning_ = true;
};

// Walks a table of argument lists. Refused are an unknown device, an option without its value and
// an unknown option; the plain values are compared for accepted lists only.
TEST(HeadlessHostOptionsTest, ArgumentsParseOrAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        bool pad;
        bool locked;
        std::string snapshot;
    };
    const std::vector<Case> cases = {
        {{}, true, false, false, ""},
        {{"--data", "/tmp/x", "--device", "pad", "--locked"}, true, true, true, ""},
        {{"--device", "phone", "--snapshot", "x.png"}, true, false, false, "x.png"},
        {{"--device", "watch"}, false, false, false, ""},
        {{"--snapshot"}, false, false, false, ""},
        {{"--verbose"}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = HeadlessHost::parseArguments(c.arguments, error);
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        ASSERT_EQ(options.has_value(), c.accepted);
        if (!options) {
            // A refusal has to come with a message for the user.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options->pad, c.pad);
        EXPECT_EQ(options->locked, c.locked);
        EXPECT_EQ(options->snapshot.value_or("").string(), c.snapshot);
    }
}

// Settling fires what falls due within two seconds of virtual time and waits for work on other
// queues; later timers wait for `advance`.
TEST_F(HeadlessHostTest, SettlingFiresNearTimersAndWaitsForWorkers) {
    // The closures hold this local by reference, so each of them has to run before the test
    // returns; the 5 second one does so during the advance command.
    std::vector<std::string> fired;
    fnd::DispatchQueue::main().asyncAfter(0.15, [&] {
        fired.push_back("0.15");
        // A chain: still inside the two seconds.
        fnd::DispatchQueue::main().asyncAfter(1.0, [&] { fired.push_back("1.15"); });
    });
    fnd::DispatchQueue::main().asyncAfter(5.0, [&] { fired.push_back("5"); });
    fnd::DispatchQueue::global().async([&] {
        // A real delay, long enough for the main queue to run empty first. Settling that looked at
        // the main queue alone would miss the worker's entry. The worker appends through the main
        // queue, so the list needs no lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        fnd::DispatchQueue::main().async([&] { fired.push_back("worker"); });
    });
    host_.settle();
    // The worker's result first: settling waits for the workers before it moves the clock.
    EXPECT_EQ(fired, (std::vector<std::string>{"worker", "0.15", "1.15"}));
    EXPECT_EQ(run("advance 3"), "ok\n");
    EXPECT_EQ(fired.back(), "5");
}

// Pins the exact reply of each command. A known command with an argument it does not accept, such
// as "protected-data maybe", gets the same answer as an unknown one, and a negative number of
// seconds is refused like a word.
TEST_F(HeadlessHostTest, CommandsAnswerOneLineEach) {
    struct Case {
        std::string command;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"tap sample.button", "ok\n"},
        {"tap nowhere", "error: no view shows nowhere\n"},
        {"type nowhere abc", "error: no view shows nowhere\n"},
        {"advance soon", "error: not a number of seconds: soon\n"},
        {"advance -1", "error: not a number of seconds: -1\n"},
        {"fly", "error: unknown command (try help)\n"},
        {"protected-data maybe", "error: unknown command (try help)\n"},
        {"open orvane://nothing", "ok not handled\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(run(c.command), c.reply);
        // A failed command must not end the session.
        EXPECT_TRUE(keepRunning_);
    }
    // One of the two tap commands names a view that exists, so the button was touched once.
    EXPECT_EQ(taps_, 1);
    EXPECT_NE(run("help").find("protected-data on|off"), std::string::npos);
}

TEST_F(HeadlessHostTest, TypedTextReachesTheFieldAndIsNotEchoed) {
    // Everything after the identifier is the text, its blank included: "secret 12" arrives whole.
    EXPECT_EQ(run("type sample.field secret 12"), "ok\n");
    EXPECT_EQ(field_->text(), "secret 12");
    // Searches the complete output, not just the reply, so an echo printed at any time would be
    // found.
    EXPECT_EQ(output_.text().find("secret"), std::string::npos);
}

TEST_F(HeadlessHostTest, LifeCycleAndProtectedDataCommandsReachTheDelegate) {
    // The eight commands do not map one to one onto calls. "background" on an active application
    // resigns first and so gives two entries, while the second "protected-data off" changes
    // nothing and gives none; the total is again eight.
    for (const char* command : {"resign", "active", "background", "foreground", "active",
                                "protected-data off", "protected-data off", "protected-data on"}) {
        EXPECT_EQ(run(command), "ok\n") << command;
    }
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"resign", "active", "resign", "background", "foreground",
                                        "active", "locked", "unlocked"}));
    EXPECT_EQ(run("terminate"), "ok\n");
    // Terminate is the command after which execute answers that the loop should stop.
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
    EXPECT_EQ(run("shortcut"), "error: unknown command (try help)\n");
    // The first entry carries the title of the installed item. The second ends in a blank because
    // a type that is not installed arrives as an item without a title.
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"shortcut add Add", "shortcut unknown "}));
    // The application is a shared instance, so the items are taken away again for the tests that
    // follow.
    app_->setShortcutItems({});
}

TEST_F(HeadlessHostTest, TreeAndSnapshotShowTheKeyWindow) {
    const std::string tree = run("tree");
    // Searching backwards from position 0 can match there only, which makes this a test for the
    // prefix.
    EXPECT_EQ(tree.rfind("{\"class\":\"Window\"", 0), 0u) << tree;
    EXPECT_NE(tree.find("\"id\":\"sample.button\""), std::string::npos);
    EXPECT_EQ(tree.back(), '\n');

    fnd::testing::TemporaryFolder folder;
    // The folder "deeper" does not exist yet, so the command has to create it before it can write.
    const fs::path picture = folder.path() / "deeper" / "shot.png";
    EXPECT_EQ(run("snapshot " + picture.string()), "ok " + picture.string() + "\n");
    std::ifstream file(picture, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // No folder can be created under /proc, which makes the write fail. Only the start of the
    // message is compared, as the rest may vary.
    EXPECT_EQ(run("snapshot /proc/none/shot.png").rfind("error: cannot write", 0), 0u);
}

// A signal ends the loop as the system would: resign, background, terminate, status 0.
TEST_F(HeadlessHostTest, ASignalEndsTheRunCleanly) {
    // The write end stays open during the run, so the input never ends and the signal is the one
    // thing that can stop the loop.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    HeadlessHost host(HeadlessHost::Options{}, input[0], output_.file());
    host.prepare(*app_);
    // Arrives before the loop starts; the run must notice a signal that is already pending.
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
    // The second command has no line break behind it and must still be carried out when the input
    // ends, which is why two taps are expected.
    const std::string commands = "tap sample.button\ntap sample.button";
    // The 35 bytes fit into the pipe, so they can be written before anyone reads, without a second
    // thread.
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
        // Called at once, so the answered notification is finished before the host replies.
        completion();
    }
    std::vector<std::string> actions;
};

class HeadlessHostNotificationTest : public HeadlessHostTest {
protected:
    // The notification centre is shared by the process; the reset keeps this test's delegate and
    // requests out of the next one.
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
    // The trigger is made of calendar fields down to the second, so a fraction is lost and it
    // falls due up to a second before the full 60. The 120 seconds of the advance command pass it
    // with room to spare.
    const fnd::Date fireDate = fnd::Date::now().addingTimeInterval(60);
    request.trigger = un::CalendarNotificationTrigger{
        fnd::Calendar::currentCalendar()->components(
            fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
                fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond,
            fireDate),
        false};
    center->addNotificationRequest(request);

    // Nothing has been delivered yet, so even a well-formed answer has no target.
    EXPECT_EQ(run("respond paid_action"), "error: no such delivered notification\n");
    EXPECT_EQ(run("advance 120"), "delivered r1 badge 3 \"Rent: $10.00\"\nok\n");
    EXPECT_EQ(app_->applicationIconBadgeNumber(), 3);
    // Numbers count from 1 and one notification was delivered, so 2 is out of range, whereas "x"
    // is refused as not being a number at all.
    EXPECT_EQ(run("respond paid_action 2"), "error: no such delivered notification\n");
    EXPECT_EQ(run("respond paid_action x"), "error: not a notification number: x\n");
    EXPECT_EQ(run("respond paid_action 1"), "ok\n");
    // Without a number the command still finds r1, although it was answered before, and "open"
    // reaches the delegate as the default action.
    EXPECT_EQ(run("respond open"), "ok\n");
    EXPECT_EQ(responses->actions,
              (std::vector<std::string>{"r1 paid_action",
                                        std::string("r1 ") + un::kDefaultActionIdentifier}));

    EXPECT_EQ(run("push {\"ovc\": {\"webhook_type\": \"ITEM\", \"n\": 2}}"), "ok no data\n");
    ASSERT_EQ(delegate_->pushes.size(), 1u);
    EXPECT_EQ(delegate_->pushes[0]["ovc"]["webhook_type"], fnd::Value("ITEM"));
    EXPECT_EQ(delegate_->pushes[0]["ovc"]["n"].integerValue(), 2);
    // Valid JSON is not enough: a push payload has to be an object, so an array is refused just
    // like broken text.
    EXPECT_EQ(run("push [1, 2]"), "error: not a JSON object\n");
    EXPECT_EQ(run("push {"), "error: not a JSON object\n");
}

}  // namespace
}  // namespace orv
