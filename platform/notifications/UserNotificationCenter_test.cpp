/*
 * Exercises the process-wide notification centre, permissions, attachments and push registration
 * against a clock that moves only when a test advances it. The fixture fixes the time zone to UTC
 * and starts at kStart, so wall-clock dates map to the literal seconds expected below. Advancing
 * the clock triggers delivery through the centre's listener, while draining the main queue lets
 * queued badge changes, responses and push callbacks run before they are checked. Since the centre
 * and the application outlive each test, state is reset on both sides of it.
 */
#include "platform/notifications/UserNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/notifications/RemoteNotifications.h"
#include "platform/ui/Application.h"
#include "platform/ui/Permissions.h"

namespace un {
namespace {

// 14 November 2023 22:13:20 UTC.
constexpr double kStart = 1'700'000'000.0;

// Fills all six fields, so the components match a single instant. Tests wanting a recurring time
// leave fields unset instead.
fnd::DateComponents wallClock(int64_t year, int64_t month, int64_t day, int64_t hour,
                              int64_t minute, int64_t second) {
    fnd::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    components.second = second;
    return components;
}

// Builds a one-shot request: the trigger does not repeat unless a test changes it. The title is
// derived from the identifier, so "r1" gives "title r1", which the response test checks.
NotificationRequest requestAt(const std::string& id, fnd::DateComponents when,
                              std::optional<int64_t> badge = std::nullopt) {
    NotificationRequest request;
    request.identifier = id;
    request.content.title = "title " + id;
    request.content.badge = badge;
    request.content.categoryIdentifier = "planned";
    request.trigger = CalendarNotificationTrigger{std::move(when), false};
    return request;
}

// Keeps each response and the thread kind of the latest one. It calls the completion immediately,
// so `completed` has run by the time the response task ends.
class RecordingDelegate : public UserNotificationCenterDelegate {
public:
    void didReceiveNotificationResponse(UserNotificationCenter&,
                                        const NotificationResponse& response,
                                        std::function<void()> completion) override {
        onMain = fnd::isMainThread();
        responses.push_back(response);
        completion();
    }
    std::vector<NotificationResponse> responses;
    bool onMain = false;
};

// Gives each test a new clock but the same shared centre, hence the resets before and after.
class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an offset of 0, 09:00 on 15 November is 1700038800; another zone would shift the
        // expected values.
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(0));
        fnd::Clock::install(clock);
        // Also drops the centre's link to a previous test's clock; the first request added then
        // registers with the one installed above.
        center->reset();
        ui::PermissionScript::reset();
        ui::Application::sharedApplication()->reset();
    }
    void TearDown() override {
        // Runs leftover main-queue work before the resets, so that a late badge change or response
        // cannot leak into the next test.
        fnd::testing::drainMainQueue();
        center->reset();
        fnd::Clock::install(nullptr);
        fnd::TimeZone::resetDefaultTimeZone();
        ui::PermissionScript::reset();
        ui::Application::sharedApplication()->reset();
    }

    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>(fnd::Date(kStart));
    std::shared_ptr<UserNotificationCenter> center =
        UserNotificationCenter::currentNotificationCenter();
};

// Checks trigger dates alone, without the centre. A match must lie strictly after now: one second
// ahead fires, the present second does not.
TEST_F(NotificationCenterTest, CalendarTriggersFindTheNextMatchingWallClockTime) {
    struct Case {
        const char* name;
        fnd::DateComponents components;
        std::optional<double> expected;  // seconds since 1970
    };
    fnd::DateComponents dailyAtNine;
    // The unset minute and second count as zero. From 22:13:20 the next 09:00:00 is 38800 seconds
    // away: 1700000000 + 38800 = 1700038800.
    dailyAtNine.hour = 9;
    fnd::DateComponents dailyAtTenPastTen;
    // 22:10:00 was 200 seconds before the start, so the next match is a day after that: kStart -
    // 200 + 86400.
    dailyAtTenPastTen.hour = 22;
    dailyAtTenPastTen.minute = 10;
    fnd::DateComponents the31st;
    // November has 30 days, so the first match is 31 December at 00:00:00, which is 1703980800.
    the31st.day = 31;
    const std::vector<Case> cases = {
        {"a full date ahead", wallClock(2023, 11, 20, 14, 30, 0), 1700490600.0},
        {"a full date one second ahead", wallClock(2023, 11, 14, 22, 13, 21), kStart + 1},
        {"now itself never fires", wallClock(2023, 11, 14, 22, 13, 20), std::nullopt},
        {"a full date behind never fires", wallClock(2023, 11, 1, 9, 0, 0), std::nullopt},
        {"an hour alone: tomorrow at 09:00:00", dailyAtNine, 1700038800.0},
        {"a time already past today: tomorrow", dailyAtTenPastTen, kStart - 200 + 86400},
        {"the 31st skips November", the31st, 1703980800.0},
        {"no field never fires", fnd::DateComponents{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without a date, it counts from the installed clock's now, kStart.
        const auto next = CalendarNotificationTrigger{c.components, false}.nextTriggerDate();
        // Fatal on a mismatch, because the expected value is dereferenced below whenever a date
        // was found.
        ASSERT_EQ(next.has_value(), c.expected.has_value());
        if (next) {
            EXPECT_DOUBLE_EQ(next->timeIntervalSince1970(), *c.expected);
        }
    }
}

TEST_F(NotificationCenterTest, DeliveryFollowsTheManualClockAndSetsTheBadge) {
    auto application = ui::Application::sharedApplication();
    // A starting badge that differs from those in the requests, so a change made by delivery can
    // be told apart.
    application->setApplicationIconBadgeNumber(1);
    std::vector<std::string> observed;
    center->setDeliveryObserver([&](const Notification& notification) {
        observed.push_back(notification.request.identifier);
    });
    // Added out of order: delivery goes by fire date.
    center->addNotificationRequest(requestAt("late", wallClock(2023, 11, 16, 9, 0, 0), 7));
    center->addNotificationRequest(requestAt("early", wallClock(2023, 11, 15, 9, 0, 0), 4));
    center->addNotificationRequest(requestAt("no badge", wallClock(2023, 11, 15, 10, 0, 0)));
    // Its badge of 99 would show on the icon if this request were ever delivered.
    center->addNotificationRequest(requestAt("past", wallClock(2023, 1, 1, 0, 0, 0), 99));
    EXPECT_EQ(center->pendingNotificationRequests().size(), 4u);

    clock->advance(10 * 3600);  // 15 November 08:13
    EXPECT_TRUE(center->deliveredNotifications().empty());
    clock->advance(3600);  // 09:13: "early" only
    // Delivery sets the badge inline on the main thread but queues it from any other; draining
    // covers both cases.
    fnd::testing::drainMainQueue();
    ASSERT_EQ(center->deliveredNotifications().size(), 1u);
    EXPECT_EQ(center->deliveredNotifications()[0].request.identifier, "early");
    // The recorded date is the planned 09:00:00, not the 09:13:20 to which the clock had been
    // advanced.
    EXPECT_DOUBLE_EQ(center->deliveredNotifications()[0].date.timeIntervalSince1970(),
                     1700038800.0);
    EXPECT_EQ(application->applicationIconBadgeNumber(), 4);

    clock->advance(3600);  // 10:13: a request without a badge leaves the icon alone
    fnd::testing::drainMainQueue();
    EXPECT_EQ(application->applicationIconBadgeNumber(), 4);
    // Moves to 16 November 10:13:20, past the 09:00 of "late".
    clock->advance(86400);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(application->applicationIconBadgeNumber(), 7);
    EXPECT_EQ(observed, (std::vector<std::string>{"early", "no badge", "late"}));
    // The one whose date had passed when it was added stays pending and never fires.
    ASSERT_EQ(center->pendingNotificationRequests().size(), 1u);
    EXPECT_FALSE(center->fireDateOfPendingRequest("past").has_value());
}

// One large step of the clock must yield both daily matches, with the one-shot request in its
// place between them.
TEST_F(NotificationCenterTest, ARepeatingTriggerStaysPendingForItsNextMatch) {
    fnd::DateComponents nineOClock;
    nineOClock.hour = 9;
    NotificationRequest daily = requestAt("daily", nineOClock, 1);
    // Safe to dereference because requestAt() sets a trigger.
    daily.trigger->repeats = true;
    center->addNotificationRequest(daily);
    center->addNotificationRequest(requestAt("once", wallClock(2023, 11, 15, 9, 0, 0), 2));
    // Lands on 16 November 22:13:20. "daily" and "once" share 15 November 09:00 and go in the
    // order added; "daily" is then filed again for the 16th, fires in the same pass and is filed
    // for the 17th.
    clock->advance(2 * 86400);  // past 15 and 16 November at 09:00
    std::vector<std::string> delivered;
    for (const auto& notification : center->deliveredNotifications()) {
        delivered.push_back(notification.request.identifier);
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"daily", "once", "daily"}));
    ASSERT_EQ(center->pendingNotificationRequests().size(), 1u);
    // Two days after the first match: 1700038800 + 172800 = 1700211600, 17 November at 09:00.
    EXPECT_DOUBLE_EQ(center->fireDateOfPendingRequest("daily")->timeIntervalSince1970(),
                     1700038800.0 + 2 * 86400);
}

TEST_F(NotificationCenterTest, AddingReplacesARequestOfTheSameIdentifierAndRemovalForgetsIt) {
    center->addNotificationRequest(requestAt("a", wallClock(2023, 11, 15, 9, 0, 0), 1));
    // Same identifier with a later date: the count stays at one for "a", and its fire date becomes
    // that of the 17th.
    center->addNotificationRequest(requestAt("a", wallClock(2023, 11, 17, 9, 0, 0), 2));
    center->addNotificationRequest(requestAt("b", wallClock(2023, 11, 15, 9, 0, 0), 3));
    ASSERT_EQ(center->pendingNotificationRequests().size(), 2u);
    EXPECT_DOUBLE_EQ(center->fireDateOfPendingRequest("a")->timeIntervalSince1970(), 1700211600.0);
    center->removePendingNotificationRequestsWithIdentifiers({"b"});
    ASSERT_EQ(center->pendingNotificationRequests().size(), 1u);
    center->removeAllPendingNotificationRequests();
    // Passes the dates of both removed requests, so a leftover would be delivered here.
    clock->advance(10 * 86400);
    EXPECT_TRUE(center->deliveredNotifications().empty());
}

TEST_F(NotificationCenterTest, TheNextFireDateIsTheEarliestOfThePendingRequests) {
    EXPECT_FALSE(center->nextFireDate().has_value());
    // One that never fires (its date had passed) does not count.
    center->addNotificationRequest(requestAt("past", wallClock(2023, 1, 1, 0, 0, 0), 1));
    EXPECT_FALSE(center->nextFireDate().has_value());
    center->addNotificationRequest(requestAt("a", wallClock(2023, 11, 17, 9, 0, 0), 2));
    center->addNotificationRequest(requestAt("b", wallClock(2023, 11, 15, 9, 0, 0), 3));
    EXPECT_DOUBLE_EQ(center->nextFireDate()->timeIntervalSince1970(), 1700038800.0);
    // With the earliest one gone, the answer must move on to "a" on the 17th, which shows it is
    // worked out from the present list.
    center->removePendingNotificationRequestsWithIdentifiers({"b"});
    EXPECT_DOUBLE_EQ(center->nextFireDate()->timeIntervalSince1970(), 1700211600.0);
}

TEST_F(NotificationCenterTest, ResponsesReachTheDelegateOnTheMainThread) {
    // The test's own reference keeps the delegate alive, since the centre holds it weakly.
    auto delegate = std::make_shared<RecordingDelegate>();
    center->setDelegate(delegate);
    center->addNotificationRequest(requestAt("r1", wallClock(2023, 11, 15, 9, 0, 0), 2));
    // A pending request cannot be answered: the lookup covers deliveries alone.
    EXPECT_FALSE(center->respond("r1", "paid_action")) << "not delivered yet";
    clock->advance(86400);

    // Declared outside the thread because the callback runs later, during the drain, after that
    // thread has ended.
    std::atomic<bool> completed{false};
    // Answered from another thread, as the system would.
    std::thread([&] {
        // respond() only queues the delegate call, so joining this thread does not wait on the
        // main queue and cannot deadlock.
        EXPECT_TRUE(center->respond("r1", "paid_action", [&] { completed = true; }));
    }).join();
    // Fails at once and queues nothing, so exactly one response is expected after the drain.
    EXPECT_FALSE(center->respond("unknown", "paid_action"));
    fnd::testing::drainMainQueue();
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(delegate->responses[0].actionIdentifier, "paid_action");
    EXPECT_EQ(delegate->responses[0].notification.request.content.title, "title r1");
    EXPECT_TRUE(completed.load());
}

// Runs once for each scripted answer and then checks that the stored settings agree with what the
// completion was told.
TEST_F(NotificationCenterTest, AuthorisationAnswersOnAnotherThreadWithTheScriptedChoice) {
    for (const bool grants : {true, false}) {
        SCOPED_TRACE(grants);
        // The user is asked only while the status is undetermined, so without this the second
        // round would not ask again.
        ui::PermissionScript::reset();
        ui::PermissionScript::setNotificationAnswer(grants);
        std::promise<std::pair<bool, bool>> answered;  // granted, on the caller's thread
        const auto caller = std::this_thread::get_id();
        center->requestAuthorizationWithOptions(
            AuthorizationOptionBadge | AuthorizationOptionAlert,
            [&](bool granted, std::optional<fnd::Error>) {
                answered.set_value({granted, std::this_thread::get_id() == caller});
            });
        // Blocks until the completion has run, which also keeps the locals it captures by
        // reference alive long enough. It relies on the completion running on another thread; one
        // queued to this thread would hang here.
        const auto [granted, sameThread] = answered.get_future().get();
        EXPECT_EQ(granted, grants);
        EXPECT_FALSE(sameThread);
        std::promise<ui::NotificationAuthorizationStatus> status;
        center->getNotificationSettingsWithCompletionHandler(
            [&](const ui::NotificationSettings& settings) {
                status.set_value(settings.authorizationStatus);
            });
        EXPECT_EQ(status.get_future().get(), grants
                                                 ? ui::NotificationAuthorizationStatus::Authorized
                                                 : ui::NotificationAuthorizationStatus::Denied);
    }
}

// An attachment needs an existing regular file: a missing path and a folder are both refused.
TEST_F(NotificationCenterTest, AttachmentsOnlyOfExistingFiles) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("un-attachments-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.png") << "png";
    // The last argument is the thumbnail-hidden flag, read back below.
    auto made = NotificationAttachment::attachmentWithIdentifier("id", folder / "a.png", true);
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(made->thumbnailHidden);
    auto missing = NotificationAttachment::attachmentWithIdentifier("id", folder / "b.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, "UNErrorDomain");
    // The folder does exist, so this shows that existence alone is not enough.
    auto directory = NotificationAttachment::attachmentWithIdentifier("id", folder);
    EXPECT_FALSE(directory.ok());
    std::filesystem::remove_all(folder);
}

// Records what the application passes on for push. It claims to respond to each callback, so none
// is skipped for being unimplemented.
class RecordingAppDelegate : public ui::ApplicationDelegate {
public:
    bool respondsToCallback(ui::ApplicationDelegateCallback) const override { return true; }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        ui::Application&, const fnd::Data& token) override {
        tokens.push_back(token);
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        ui::Application&, const fnd::Error& error) override {
        errors.push_back(error);
    }
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        ui::Application&, const fnd::Value& payload,
        ui::BackgroundFetchCompletion completion) override {
        payloads.push_back(payload);
        // Answers straight away with NoData, the value the test expects to come back to the
        // sender.
        completion(ui::BackgroundFetchResult::NoData);
    }
    std::vector<fnd::Data> tokens;
    std::vector<fnd::Error> errors;
    std::vector<fnd::Value> payloads;
};

// Goes through a successful registration, a scripted failure and an incoming payload in turn, each
// on state left by the step before.
TEST_F(NotificationCenterTest, PushRegistrationHandsTheFakeTokenOrTheScriptedError) {
    auto delegate = std::make_shared<RecordingAppDelegate>();
    // The local `delegate` stays in scope to the end, so its recordings can be read after each
    // drain.
    ui::Application::sharedApplication()->setDelegate(delegate);
    RemoteNotifications::reset();
    RemoteNotifications::registerForRemoteNotifications();
    // The callbacks arrive through the main queue; the recordings are checked only once it has
    // been emptied.
    fnd::testing::drainMainQueue();
    ASSERT_EQ(delegate->tokens.size(), 1u);
    EXPECT_EQ(delegate->tokens[0].length(), 32u);
    EXPECT_EQ(delegate->tokens[0], RemoteNotifications::deviceToken());
    EXPECT_TRUE(RemoteNotifications::isRegisteredForRemoteNotifications());

    // Set after the first success, so the next registration both reports the error and turns the
    // registered state back to false.
    RemoteNotifications::setRegistrationError(fnd::Error("push", 3000));
    RemoteNotifications::registerForRemoteNotifications();
    fnd::testing::drainMainQueue();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, 3000);
    EXPECT_FALSE(RemoteNotifications::isRegisteredForRemoteNotifications());

    std::optional<ui::BackgroundFetchResult> result;
    // Delivered although the last registration failed: the payload still reaches the delegate.
    RemoteNotifications::deliverRemoteNotification(
        fnd::Value(fnd::Value::Dictionary{{"ovc", fnd::Value("x")}}),
        [&](ui::BackgroundFetchResult answer) { result = answer; });
    fnd::testing::drainMainQueue();
    ASSERT_EQ(delegate->payloads.size(), 1u);
    // The answer has travelled from the delegate's completion back to the sender's callback; an
    // empty optional would mean it was never called.
    EXPECT_EQ(result, ui::BackgroundFetchResult::NoData);
    RemoteNotifications::reset();
}

}  // namespace
}  // namespace un
