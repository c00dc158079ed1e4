/*
 * Checks authentication contexts against a scripted device and user instead of real hardware. Each
 * test first sets the sensor, the passcode and the queued answers on BiometricsScript, then asks a
 * context whether a policy can be evaluated or has it evaluate one. Replies arrive on another
 * thread and are gathered in a ReplyLog, so a test calls waitForReplies() before it reads the log.
 * The script's list of prompts then tells evaluations that reached the user from those that failed
 * beforehand.
 */
#include "platform/ui/AuthenticationContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

// The script is static state shared by every context in the process, so it is reset on both sides
// of a test: a sensor or queued answer left behind would change the outcome of the next one.
class AuthenticationContextTest : public ::testing::Test {
protected:
    void SetUp() override { BiometricsScript::reset(); }
    void TearDown() override { BiometricsScript::reset(); }
};

using Code = AuthenticationErrorCode;
constexpr auto kBiometrics = AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics;
constexpr auto kWithPasscode = AuthenticationPolicy::DeviceOwnerAuthentication;

// What each device answers about each policy, and which sensor it names.
TEST_F(AuthenticationContextTest, AvailabilityFollowsTheScriptedDevice) {
    // One row of the table. The script is a plain function pointer, so its lambdas can capture
    // nothing and reach the device only through the static BiometricsScript.
    struct Case {
        const char* device;
        void (*script)();
        AuthenticationPolicy policy;
        std::optional<Code> error;  // none: can evaluate
        BiometryType type;
    };
    // The rows pair sensor and passcode states with both policies. A locked out face sensor still
    // allows the passcode policy, while a missing passcode stops even an available touch sensor.
    // The sensor is named whether or not the policy can be evaluated.
    const Case cases[] = {
        {"default", [] {}, kBiometrics, Code::BiometryNotAvailable, BiometryType::None},
        {"default", [] {}, kWithPasscode, std::nullopt, BiometryType::None},
        {"face", [] { BiometricsScript::setAvailable(BiometryType::FaceID); }, kBiometrics,
         std::nullopt, BiometryType::FaceID},
        {"touch not enrolled",
         [] { BiometricsScript::setUnavailable(BiometryType::TouchID, Code::BiometryNotEnrolled); },
         kBiometrics, Code::BiometryNotEnrolled, BiometryType::TouchID},
        {"face locked out",
         [] { BiometricsScript::setUnavailable(BiometryType::FaceID, Code::BiometryLockout); },
         kWithPasscode, std::nullopt, BiometryType::FaceID},
        {"touch without passcode",
         [] {
             BiometricsScript::setAvailable(BiometryType::TouchID);
             BiometricsScript::setPasscodeSet(false);
         },
         kBiometrics, Code::PasscodeNotSet, BiometryType::TouchID},
        {"no sensor, no passcode", [] { BiometricsScript::setPasscodeSet(false); }, kWithPasscode,
         Code::PasscodeNotSet, BiometryType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // SetUp runs once for the whole table, so each row needs its own reset. Without it the
        // touch sensor of the sixth row would still be there in the seventh, which expects None.
        BiometricsScript::reset();
        c.script();
        AuthenticationContext context;
        EXPECT_EQ(context.biometryType(), BiometryType::None) << "unknown until asked";
        std::optional<fnd::Error> error;
        // An empty expected error turns into true here, a present one into false.
        EXPECT_EQ(context.canEvaluatePolicy(c.policy, &error), !c.error);
        EXPECT_EQ(context.biometryType(), c.type);
        if (c.error) {
            // Stops the test before an empty optional is dereferenced below.
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->domain, kAuthenticationErrorDomain);
            EXPECT_EQ(error->code, static_cast<int64_t>(*c.error));
        } else {
            EXPECT_FALSE(error.has_value());
        }
    }
}

// Collects outcomes as text, in the order the replies run. The replies keep a pointer to the log,
// so it must outlive them: the tests wait for all replies before they read the lines, which they
// do without taking the mutex, and before the log goes out of scope.
struct ReplyLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<bool> onMainThread = false;

    AuthenticationContext::Reply reply(std::thread::id mainThread) {
        return [this, mainThread](bool success, std::optional<fnd::Error> error) {
            std::lock_guard lock(mutex);
            // Once true it stays true, so a single reply on the main thread is enough to fail the
            // check, whatever thread the later ones use.
            onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
            // UserCancel becomes "error -2"; a failure that brings no error object would read
            // "error 0".
            lines.push_back(success ? "ok" : "error " + std::to_string(error ? error->code : 0));
        };
    }
};

// Three answers are queued for four evaluations, so the last one shows what happens when no answer
// is left.
TEST_F(AuthenticationContextTest, PromptsAreAnsweredInTheScriptedOrderOffTheMainThread) {
    BiometricsScript::setAvailable(BiometryType::TouchID);
    BiometricsScript::queueFailure(Code::UserCancel);
    BiometricsScript::queueFailure(Code::UserFallback);
    BiometricsScript::queueSuccess();
    ReplyLog log;
    const auto mainThread = std::this_thread::get_id();
    AuthenticationContext context;
    // An empty title is a value of its own, distinct from none, and the prompt must carry it
    // unchanged.
    context.setLocalizedFallbackTitle("");
    for (int i = 0; i < 4; ++i) {
        context.evaluatePolicy(kBiometrics, "Unlock " + std::to_string(i), log.reply(mainThread));
    }
    BiometricsScript::waitForReplies();
    // The queue ran dry: the user succeeds.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"error -2", "error -3", "ok", "ok"}));
    EXPECT_FALSE(log.onMainThread) << "replies come on the system's queue";
    const auto prompts = BiometricsScript::prompts();
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[0].reason, "Unlock 0");
    EXPECT_EQ(prompts[3].reason, "Unlock 3");
    EXPECT_EQ(prompts[0].fallbackTitle, std::optional<std::string>(""));
    EXPECT_EQ(prompts[0].policy, kBiometrics);
}

TEST_F(AuthenticationContextTest, AnImpossibleOrInvalidatedEvaluationFailsWithoutAPrompt) {
    BiometricsScript::setUnavailable(BiometryType::FaceID, Code::BiometryLockout);
    // This answer works as a marker. Had the locked out or the invalidated evaluation used it up,
    // the last evaluation would log "ok" instead of "error -1".
    BiometricsScript::queueFailure(Code::AuthenticationFailed);
    ReplyLog log;
    const auto mainThread = std::this_thread::get_id();
    AuthenticationContext locked;
    locked.evaluatePolicy(kBiometrics, "Unlock", log.reply(mainThread));
    BiometricsScript::waitForReplies();
    EXPECT_TRUE(BiometricsScript::prompts().empty());

    // With the sensor available again, only the invalidation is left to make the next evaluation
    // fail.
    BiometricsScript::setAvailable(BiometryType::FaceID);
    AuthenticationContext ended;
    ended.invalidate();
    ended.evaluatePolicy(kBiometrics, "Unlock", log.reply(mainThread));
    BiometricsScript::waitForReplies();
    EXPECT_TRUE(BiometricsScript::prompts().empty());
    // The queued answer waits for the next real prompt.
    AuthenticationContext fresh;
    fresh.evaluatePolicy(kBiometrics, "Unlock", log.reply(mainThread));
    BiometricsScript::waitForReplies();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"error -8", "error -10", "error -1"}));
    EXPECT_EQ(BiometricsScript::prompts().size(), 1u);
}

}  // namespace
}  // namespace ui
