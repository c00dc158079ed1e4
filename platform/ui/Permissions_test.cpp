/*
 * Checks that a permission is prompted for once, that its answer sticks, and that handlers run
 * away from the main thread. Each test scripts the user's answers, makes requests whose handlers
 * write to local variables, and calls waitForAnswers() before reading them. That wait is what
 * makes the unguarded locals readable and keeps them alive long enough for the handlers.
 */
#include "platform/ui/Permissions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

// The scripted state is shared by the whole process, so it is reset on both sides of a test to
// keep answers and prompts from leaking into the next one.
class PermissionsTest : public ::testing::Test {
protected:
    void SetUp() override { PermissionScript::reset(); }
    void TearDown() override {
        PermissionScript::waitForAnswers();
        PermissionScript::reset();
    }
};

TEST_F(PermissionsTest, TheUserIsAskedOnceAndTheAnswerStays) {
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::NotDetermined);
    PermissionScript::setPhotoLibraryAnswer(PhotoAuthorizationStatus::Denied);
    std::vector<PhotoAuthorizationStatus> answers;
    std::atomic<bool> onMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    // The first request prompts and stores Denied; the second finds it stored. Hence two answers
    // but a single prompt.
    for (int i = 0; i < 2; ++i) {
        PhotoLibrary::requestAuthorization([&](PhotoAuthorizationStatus status) {
            answers.push_back(status);
            onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
        });
    }
    PermissionScript::waitForAnswers();
    EXPECT_EQ(answers, (std::vector<PhotoAuthorizationStatus>{PhotoAuthorizationStatus::Denied,
                                                              PhotoAuthorizationStatus::Denied}));
    EXPECT_FALSE(onMainThread) << "answers come on the system's queue";
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::Denied);
    EXPECT_EQ(PermissionScript::prompts(), std::vector<std::string>{"photoLibrary"});
}

TEST_F(PermissionsTest, EachCaptureTypeHasItsOwnAnswer) {
    // Three paths: video has no scripted answer and is granted, audio is prompted for and refused,
    // and "other" is already decided, so it is refused without a prompt.
    PermissionScript::setCaptureAnswer(kMediaTypeAudio, false);
    PermissionScript::setCaptureStatus("other", CaptureAuthorizationStatus::Restricted);
    std::vector<std::string> granted;
    for (const char* type : {kMediaTypeVideo, kMediaTypeAudio, "other"}) {
        // `type` is captured by value because the handler may run after the loop has moved on.
        CaptureDevice::requestAccessForMediaType(type, [&granted, type](bool yes) {
            granted.push_back(std::string(type) + (yes ? " yes" : " no"));
        });
    }
    PermissionScript::waitForAnswers();
    EXPECT_EQ(granted, (std::vector<std::string>{"vide yes", "soun no", "other no"}));
    EXPECT_EQ(CaptureDevice::authorizationStatusForMediaType(kMediaTypeVideo),
              CaptureAuthorizationStatus::Authorized);
    EXPECT_EQ(CaptureDevice::authorizationStatusForMediaType(kMediaTypeAudio),
              CaptureAuthorizationStatus::Denied);
    // A restricted device is never prompted for.
    EXPECT_EQ(PermissionScript::prompts(),
              (std::vector<std::string>{"capture:vide", "capture:soun"}));
}

TEST_F(PermissionsTest, NotificationSettingsFollowTheAnswer) {
    struct AnswerCase {
        bool grants;
        NotificationAuthorizationStatus status;
        NotificationSetting setting;
    };
    for (const auto& answerCase : {AnswerCase{true, NotificationAuthorizationStatus::Authorized,
                                              NotificationSetting::Enabled},
                                   AnswerCase{false, NotificationAuthorizationStatus::Denied,
                                              NotificationSetting::Disabled}}) {
        SCOPED_TRACE(answerCase.grants);
        // Without this the first case's answer would stay, and the second case would not be asked.
        PermissionScript::reset();
        PermissionScript::setNotificationAnswer(answerCase.grants);
        // Starts as the opposite of the expected value, so a handler that never ran fails the
        // check.
        bool granted = !answerCase.grants;
        NotificationPermissions::requestAuthorization(
            [&](bool yes, std::optional<fnd::Error> error) {
                granted = yes;
                EXPECT_FALSE(error.has_value());
            });
        NotificationSettings settings;
        // The request stored its outcome before returning, so this read sees the new settings even
        // if the first handler has not run yet.
        NotificationPermissions::getNotificationSettings(
            [&](const NotificationSettings& read) { settings = read; });
        PermissionScript::waitForAnswers();
        EXPECT_EQ(granted, answerCase.grants);
        EXPECT_EQ(settings.authorizationStatus, answerCase.status);
        EXPECT_EQ(settings.alertSetting, answerCase.setting);
        EXPECT_EQ(settings.badgeSetting, answerCase.setting);
    }
    // Settings decided beforehand are not asked again.
    PermissionScript::reset();
    NotificationSettings provisional;
    provisional.authorizationStatus = NotificationAuthorizationStatus::Provisional;
    PermissionScript::setNotificationSettings(provisional);
    bool granted = false;
    NotificationPermissions::requestAuthorization(
        [&](bool yes, std::optional<fnd::Error>) { granted = yes; });
    PermissionScript::waitForAnswers();
    EXPECT_TRUE(granted);
    // The reset above cleared the prompts of the loop, so an empty list means this request added
    // none.
    EXPECT_TRUE(PermissionScript::prompts().empty());
}

}  // namespace
}  // namespace ui
