#include "platform/today/TodayHost.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/DeviceScope.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/today/TodayHostViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace nc {
namespace {

namespace fs = std::filesystem;

// A widget that records what the host tells it and answers its updates as a test says: at
// once, later on the main queue, or never.
class RecordingWidgetController : public ui::ViewController, public WidgetProviding {
public:
    enum class Answer { atOnce, later, never, twice };

    void widgetPerformUpdate(std::function<void(UpdateResult)> completion) override {
        ++updates;
        if (answer == Answer::atOnce) {
            completion(result);
        } else if (answer == Answer::twice) {
            completion(result);
            completion(UpdateResult::failed);
        } else if (answer == Answer::later) {
            const UpdateResult value = result;
            fnd::DispatchQueue::main().async([completion, value] { completion(value); });
        }
    }
    void widgetActiveDisplayModeDidChange(DisplayMode mode, const fnd::Size& maximum) override {
        modeChanges.push_back({mode, maximum});
    }

    UpdateResult result = UpdateResult::newData;
    Answer answer = Answer::atOnce;
    int updates = 0;
    std::vector<std::pair<DisplayMode, fnd::Size>> modeChanges;
};

constexpr const char* kRecordingWidgetClass = "RecordingWidgetController";

// A file the host prints on, read back line by line.
class HostLines {
public:
    HostLines() : file_(std::tmpfile()) {}
    ~HostLines() { std::fclose(file_); }
    std::FILE* file() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::string all;
        std::rewind(file_);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            all.append(buffer, n);
        }
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    std::FILE* file_;
};

class TodayHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::registerClass<RecordingWidgetController, ui::ViewController>(kRecordingWidgetClass);
        TodayHost::registerCommands();
    }

    void launch(ExtensionContext::Host context = {}) {
        if (context.program.empty()) {
            context.recordLinks = true;
            context.output = lines_.file();
        }
        context.dataFolder = data_.path();
        host_ = std::make_shared<TodayHost>(
            TodayHost::Options{kRecordingWidgetClass, "Orvane", std::move(context)});
        app_->setDelegate(host_);
        headless_.prepare(*app_);
        ASSERT_TRUE(host_->applicationDidFinishLaunchingWithOptions(*app_, {}));
        headless_.settle();
        widget_ = std::dynamic_pointer_cast<RecordingWidgetController>(host_->principal());
        ASSERT_TRUE(widget_);
    }

    // One command's answer line (without what it printed before).
    std::string run(const std::string& line) {
        const size_t before = lines_.text().size();
        headless_.execute(line);
        std::string reply = lines_.text().substr(before);
        if (!reply.empty() && reply.back() == '\n') {
            reply.pop_back();
        }
        return reply.substr(reply.rfind('\n') == std::string::npos ? 0 : reply.rfind('\n') + 1);
    }

    void TearDown() override {
        app_->setDelegate(nullptr);
        fnd::ProtectedData::setAvailable(true);
    }

    ui::testing::EnvironmentScope scope_;
    fnd::testing::TemporaryFolder data_;
    HostLines lines_;
    ui::HeadlessHost headless_{ui::HeadlessHost::Options{}, -1, lines_.file()};
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<TodayHost> host_;
    std::shared_ptr<RecordingWidgetController> widget_;
};

// The mode changes only to what the widget offers; the widget hears of each change with the
// new mode's maximum, and the header's button follows (and changes the mode when tapped).
TEST_F(TodayHostTest, ModeChangesReachTheWidget) {
    launch();
    EXPECT_EQ(host_->context()->widgetLargestAvailableDisplayMode(), DisplayMode::compact);
    EXPECT_EQ(run("widget-mode expanded"), "error: the widget shows compact only");
    EXPECT_TRUE(widget_->modeChanges.empty());

    host_->context()->setWidgetLargestAvailableDisplayMode(DisplayMode::expanded);
    EXPECT_EQ(run("widget-mode expanded"), "ok expanded");
    ASSERT_EQ(widget_->modeChanges.size(), 1u);
    EXPECT_EQ(widget_->modeChanges[0].first, DisplayMode::expanded);
    EXPECT_EQ(widget_->modeChanges[0].second, (fnd::Size{359, 616}));
    EXPECT_EQ(host_->context()->widgetActiveDisplayMode(), DisplayMode::expanded);

    EXPECT_EQ(run("tap today.header.toggle"), "ok");
    ASSERT_EQ(widget_->modeChanges.size(), 2u);
    EXPECT_EQ(widget_->modeChanges[1].first, DisplayMode::compact);
    EXPECT_EQ(widget_->modeChanges[1].second, (fnd::Size{359, 110}));
    EXPECT_EQ(run("widget-mode sideways"), "error: usage: widget-mode compact|expanded");
}

// The widget takes its preferred height within the active mode's maximum, the whole maximum
// when it prefers none; W is the screen's width less 16, 720 points expanded on a pad.
TEST_F(TodayHostTest, TheWidgetIsSizedWithinItsModesMaximum) {
    struct Case {
        bool pad;
        DisplayMode mode;
        double preferredHeight;
        const char* answer;
    };
    const Case cases[] = {
        {false, DisplayMode::compact, 0, "ok 359x110 of 359x110 compact"},
        {false, DisplayMode::compact, 60, "ok 359x60 of 359x110 compact"},
        {false, DisplayMode::compact, 400, "ok 359x110 of 359x110 compact"},
        {false, DisplayMode::expanded, 400, "ok 359x400 of 359x616 expanded"},
        {false, DisplayMode::expanded, 900, "ok 359x616 of 359x616 expanded"},
        {true, DisplayMode::expanded, 0, "ok 752x720 of 752x720 expanded"},
        {true, DisplayMode::expanded, 700, "ok 752x700 of 752x720 expanded"},
        {true, DisplayMode::compact, 700, "ok 752x110 of 752x110 compact"},
    };
    for (const auto& c : cases) {
        fnd::testing::DeviceScope device(c.pad ? fnd::UserInterfaceIdiom::Pad
                                               : fnd::UserInterfaceIdiom::Phone);
        scope_.setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        launch();
        host_->context()->setWidgetLargestAvailableDisplayMode(DisplayMode::expanded);
        widget_->setPreferredContentSize({0, c.preferredHeight});
        ASSERT_EQ(run(std::string("widget-mode ") + displayModeName(c.mode)),
                  std::string("ok ") + displayModeName(c.mode));
        EXPECT_EQ(run("widget-size"), c.answer) << c.preferredHeight;
        // The widget's view has that size, under the header.
        const auto frame = widget_->view()->frame();
        EXPECT_EQ(run("widget-size").substr(3, std::string(c.answer).find(' ', 3) - 3),
                  std::to_string(int(frame.width())) + "x" + std::to_string(int(frame.height())));
        EXPECT_EQ(frame.origin.y,
                  TodayHostViewController::kMargin + TodayHostViewController::kHeaderHeight);
    }
}

// One answer per update, once the widget's completion ran, also when it runs later on the main
// queue; a widget that never completes gets an error, not a hang.
TEST_F(TodayHostTest, UpdatesAnswerWhatTheWidgetFound) {
    launch();
    using Answer = RecordingWidgetController::Answer;
    const struct {
        Answer answer;
        UpdateResult result;
        const char* reply;
    } cases[] = {
        {Answer::atOnce, UpdateResult::newData, "ok newData"},
        {Answer::atOnce, UpdateResult::noData, "ok noData"},
        {Answer::later, UpdateResult::failed, "ok failed"},
        {Answer::later, UpdateResult::newData, "ok newData"},
        {Answer::never, UpdateResult::newData, "error: the widget did not complete its update"},
    };
    int updates = 0;
    for (const auto& c : cases) {
        widget_->answer = c.answer;
        widget_->result = c.result;
        EXPECT_EQ(run("widget-update"), c.reply);
        EXPECT_EQ(widget_->updates, ++updates);
    }
}

// A widget that calls its completion twice has a fault: debug builds stop on it; otherwise the
// first answer stands and the second is dropped.
TEST_F(TodayHostTest, ASecondCompletionIsIgnored) {
    launch();
    widget_->answer = RecordingWidgetController::Answer::twice;
    widget_->result = UpdateResult::noData;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string reply;
    EXPECT_DEBUG_DEATH(reply = run("widget-update"), "completed twice");
#ifdef NDEBUG
    EXPECT_EQ(reply, "ok noData");
#endif
}

// With links recorded, opening prints the link; a context outside any host opens nothing.
TEST_F(TodayHostTest, RecordedLinksArePrinted) {
    launch();
    EXPECT_EQ(run("widget-open orvane-today://tw_new_transaction_CAT 1"), "ok");
    EXPECT_NE(lines_.text().find("open-url orvane-today://tw_new_transaction_CAT 1\n"),
              std::string::npos);

    ExtensionContext outside;
    bool started = true;
    outside.openURL("orvane-today://tw_new_transaction", [&](bool done) { started = done; });
    EXPECT_FALSE(started);
}

// Without recording, the context starts the application's program detached with the same data
// folder and the link, and does not wait for it.
TEST_F(TodayHostTest, OpeningStartsTheApplicationWithTheLink) {
    const fs::path program = data_.path() / "fake-orvane";
    const fs::path record = data_.path() / "arguments";
    std::ofstream(program) << "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" > '" << record.string()
                           << ".tmp' && mv '" << record.string() << ".tmp' '" << record.string()
                           << "'\n";
    ::chmod(program.c_str(), 0700);
    ExtensionContext::Host context;
    context.program = program;
    launch(context);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(run("widget-open orvane-today://tw_new_transaction"), "ok");
    // The program sleeps a second before writing: the command did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    for (int i = 0; i < 100 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(record);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "--data\n" + data_.path().string() +
                             "\n--open-url\norvane-today://tw_new_transaction\n");

    ExtensionContext::Host missing;
    missing.program = data_.path() / "no-such-program";
    ExtensionContext context2(missing);
    bool started = true;
    context2.openURL("orvane-today://tw_all_transactions", [&](bool done) { started = done; });
    EXPECT_FALSE(started);
}

TEST(TodayHostProgram, TheApplicationIsBesideTheExtensionUnlessNamed) {
    ::unsetenv("ORVANE_PROGRAM");
    EXPECT_EQ(ExtensionContext::applicationProgram("/opt/orvane/bin/orvane-today"),
              fs::path("/opt/orvane/bin/orvane"));
    ::setenv("ORVANE_PROGRAM", "/elsewhere/orvane", 1);
    EXPECT_EQ(ExtensionContext::applicationProgram("/opt/orvane/bin/orvane-today"),
              fs::path("/elsewhere/orvane"));
    ::unsetenv("ORVANE_PROGRAM");
}

// The device locking and unlocking reaches the extension as the platform's notifications, on
// the main thread.
TEST_F(TodayHostTest, ProtectedDataChangesPostTheNotifications) {
    launch();
    std::vector<std::string> seen;
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto record = [&](const fnd::Notification& notification) {
        EXPECT_TRUE(fnd::isMainThread());
        seen.push_back(notification.name);
    };
    auto locked = center.addObserver(fnd::kProtectedDataWillBecomeUnavailableNotification, record);
    auto unlocked = center.addObserver(fnd::kProtectedDataDidBecomeAvailableNotification, record);
    EXPECT_EQ(run("protected-data off"), "ok");
    EXPECT_FALSE(fnd::ProtectedData::isAvailable());
    EXPECT_EQ(run("protected-data on"), "ok");
    EXPECT_TRUE(fnd::ProtectedData::isAvailable());
    EXPECT_EQ(seen, (std::vector<std::string>{fnd::kProtectedDataWillBecomeUnavailableNotification,
                                              fnd::kProtectedDataDidBecomeAvailableNotification}));
    center.removeObserver(locked);
    center.removeObserver(unlocked);
}

}  // namespace
}  // namespace nc
