#include "app/features/editor/voice/VoiceViewController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/features/editor/voice/VoiceManager.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsStores.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AudioEngine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Speech.h"
#include "platform/foundation/FileManager.h"

namespace orv::testing {
namespace {

// The voice screen pushed over a plain opener in the editor fixture's window (a template
// profile with Wallet, Travel, Groceries and Salary; now is 10 March 2025 in Berlin), with a
// scripted recogniser and microphone. An expense category Parking is added.
class VoiceScreenTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ui::SpeechScript::reset();
        ui::AudioScript::reset();
        parking = category("Parking", Categories::kExpense);
    }
    void TearDown() override {
        voice.reset();
        ui::SpeechScript::reset();
        ui::AudioScript::reset();
        EditorTest::TearDown();
    }

    std::shared_ptr<VoiceViewController> openVoice() {
        auto screen = std::dynamic_pointer_cast<VoiceViewController>(
            ControllerRegistry::instantiate(VoiceViewController::kClassName));
        EXPECT_TRUE(screen);
        navigation->pushViewController(screen, false);
        ui::testing::runUntilIdle();
        return screen;
    }
    // Lets the recogniser's answers reach the main thread and the parser answer.
    void settle() {
        ui::SpeechScript::waitForAnswers();
        fnd::RunLoop::main().runUntil([] { return ui::testing::runUntilIdle() == 0; });
        ui::testing::runUntilIdle();
    }
    // Waits until the parser answered (the unrecognised state or the editor on top).
    void waitForParse() {
        ui::SpeechScript::waitForAnswers();
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] {
            return topEditor() != nullptr ||
                   (voice && voice->infoLabel()->text() == localizedText("VoiceUnrecognizedText"));
        }));
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<TransactionViewController> topEditor() {
        return std::dynamic_pointer_cast<TransactionViewController>(
            navigation->topViewController());
    }
    void expectRecording(const VoiceViewController& screen) {
        EXPECT_TRUE(screen.started());
        EXPECT_EQ(screen.infoLabel()->text(), localizedText("VoiceSpeakText"));
        EXPECT_EQ(screen.commandLabel()->text(), "");
        EXPECT_EQ(screen.button()->titleForState(ui::ControlStates::Normal),
                  localizedText("VoiceStopButtonTitle"));
        EXPECT_TRUE(ui::SpeechScript::hasRunningTask());
        ASSERT_TRUE(screen.audioEngine()->inputNode());
        EXPECT_EQ(screen.audioEngine()->inputNode()->tapBufferSize(0),
                  VoiceViewController::kTapBufferSize);
        EXPECT_TRUE(screen.audioEngine()->isRunning());
        EXPECT_TRUE(screen.recognitionRequest()->shouldReportPartialResults());
    }
    void expectUnrecognised(const VoiceViewController& screen) {
        EXPECT_FALSE(screen.started());
        EXPECT_EQ(screen.infoLabel()->text(), localizedText("VoiceUnrecognizedText"));
        EXPECT_EQ(screen.button()->titleForState(ui::ControlStates::Normal),
                  localizedText("VoiceSpeakButtonTitle"));
        EXPECT_TRUE(screen.button()->isEnabled());
        EXPECT_DOUBLE_EQ(screen.button()->alpha(), 1.0);
        EXPECT_FALSE(screen.activityIndicator()->isAnimating());
        EXPECT_FALSE(screen.audioEngine()->isRunning());
        EXPECT_FALSE(screen.audioEngine()->inputNode()->hasTapOnBus(0));
        EXPECT_FALSE(ui::testing::presentedAlert());
        EXPECT_EQ(navigation->topViewController(), voice);
    }

    std::shared_ptr<Categories> parking;
    std::shared_ptr<VoiceViewController> voice;
};

// The whole road: the words appear while spoken, the final sentence opens the editor on the
// parsed expense, the voice screen leaves the stack, and the editor's Cancel returns to the
// screen that opened voice entry.
TEST_F(VoiceScreenTest, SpokenSentenceOpensTheEditorAndBackReturnsToTheOpener) {
    voice = openVoice();
    expectRecording(*voice);
    EXPECT_EQ(voice->title(), localizedText("VoiceControllerTitle"));
    EXPECT_EQ(ui::AudioScript::calls(),
              (std::vector<std::string>{"category record", "mode measurement",
                                        "active 1 options 1", "prepare", "start"}));
    // The microphone's buffers reach the request.
    EXPECT_EQ(ui::AudioScript::record(3), 1u);
    EXPECT_EQ(voice->recognitionRequest()->appendedBuffers(), 3u);

    ASSERT_TRUE(ui::SpeechScript::speakPartial("parking 100"));
    settle();
    // A partial result only shows.
    EXPECT_EQ(voice->commandLabel()->text(), "parking 100");
    EXPECT_EQ(voice->recognizedString(), "parking 100");
    EXPECT_TRUE(voice->started());
    EXPECT_TRUE(voice->audioEngine()->isRunning());

    ASSERT_TRUE(ui::SpeechScript::speak("parking 100 15 may"));
    waitForParse();
    auto editor = topEditor();
    ASSERT_TRUE(editor);
    // The voice screen is gone from the stack: the opener lies right under the editor.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().front(), root);
    EXPECT_FALSE(voice->parsedTransaction());
    EXPECT_FALSE(voice->audioEngine()->isRunning());

    auto item = editor->editingItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->transactionTypeIdentifier(), Transaction::kExpense);
    ASSERT_EQ(item->splitArray().size(), 1u);
    EXPECT_EQ(item->splitArray().front()->category(), parking);
    EXPECT_DOUBLE_EQ(item->splitArray().front()->sum(), 100);
    ASSERT_TRUE(item->date());
    const auto when = fnd::Calendar::currentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay, *item->date());
    EXPECT_EQ(when.year, 2025);
    EXPECT_EQ(when.month, 5);
    EXPECT_EQ(when.day, 15);
    // Nothing was stored: the editor shows a new item.
    EXPECT_EQ(storedRows(), 0);

    voice.reset();
    ui::testing::tap(editor->cancelButton());
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(storedRows(), 0);
}

// Every way a recording ends with nothing usable leads to the unrecognised state without an
// alert, and the button then starts a fresh recording.
TEST_F(VoiceScreenTest, EndingWithoutWordsOffersToSpeakAgain) {
    struct Case {
        const char* name;
        std::function<void(VoiceViewController&)> end;
        std::string shown;
    };
    const std::vector<Case> cases = {
        // Stop at once: the recogniser answers "nothing heard".
        {"stop at once", [](VoiceViewController&) { ui::testing::tap(VoiceViewController::kButtonId); },
         ""},
        {"quiet 203", [](VoiceViewController&) { ui::SpeechScript::fail(203); }, ""},
        {"quiet 1", [](VoiceViewController&) { ui::SpeechScript::fail(1); }, ""},
        {"empty final", [](VoiceViewController&) { ui::SpeechScript::speak(""); }, ""},
        {"nothing known", [](VoiceViewController&) { ui::SpeechScript::speak("dinner in may"); },
         "dinner in may"},
        // Stopped after some words: the words are the final result.
        {"stop after words",
         [](VoiceViewController&) {
             ui::SpeechScript::speakPartial("lunch soon");
             ui::SpeechScript::waitForAnswers();
             ui::testing::runUntilIdle();
             ui::testing::tap(VoiceViewController::kButtonId);
         },
         "lunch soon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SpeechScript::reset();
        voice = openVoice();
        expectRecording(*voice);
        c.end(*voice);
        waitForParse();
        expectUnrecognised(*voice);
        EXPECT_EQ(voice->commandLabel()->text(), c.shown);

        // Speak again: a fresh recording with an empty transcription.
        const size_t tasks = ui::SpeechScript::taskCount();
        ASSERT_TRUE(ui::testing::tap(VoiceViewController::kButtonId));
        ui::testing::runUntilIdle();
        EXPECT_EQ(ui::SpeechScript::taskCount(), tasks + 1);
        expectRecording(*voice);
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        voice.reset();
    }
}

// While the parser works the screen waits: the button is disabled at half alpha.
TEST_F(VoiceScreenTest, StoppingShowsTheWaitingState) {
    voice = openVoice();
    // The recogniser's answer to the end of the audio waits, so that the waiting state holds
    // for as long as the test looks at it.
    ui::SpeechScript::holdAnswers();
    ui::testing::tap(VoiceViewController::kButtonId);
    EXPECT_FALSE(voice->started());
    EXPECT_EQ(voice->infoLabel()->text(), localizedText("WaitMessage"));
    EXPECT_FALSE(voice->button()->isEnabled());
    EXPECT_DOUBLE_EQ(voice->button()->alpha(), VoiceViewController::kDisabledButtonAlpha);
    EXPECT_TRUE(voice->activityIndicator()->isAnimating());
    EXPECT_TRUE(voice->recognitionRequest()->audioEnded());
    // A disabled button does not restart the recording.
    const size_t tasks = ui::SpeechScript::taskCount();
    ui::testing::tap(VoiceViewController::kButtonId);
    EXPECT_EQ(ui::SpeechScript::taskCount(), tasks);
    ui::SpeechScript::releaseAnswers();
    waitForParse();
    expectUnrecognised(*voice);
}

// Errors other than the quiet ones stop the recording and show an alert whose OK leaves the
// screen; nothing is parsed.
TEST_F(VoiceScreenTest, RecognitionErrorsShowAnAlertWhoseOkLeaves) {
    struct Case {
        int64_t code;
        std::string domain;
        std::string message;
    };
    const std::vector<Case> cases = {
        {4, ui::kAssistantErrorDomain,
         localizedText("FSServiceUnavailable") + " " + localizedText("FSNotInternetErrorText")},
        {209, ui::kAssistantErrorDomain, fnd::Error(ui::kAssistantErrorDomain, 209).localizedDescription()},
        {203, "elsewhere", fnd::Error("elsewhere", 203).localizedDescription()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain + " " + std::to_string(c.code));
        voice = openVoice();
        ASSERT_TRUE(ui::SpeechScript::fail(c.code, c.domain));
        settle();
        auto alert = ui::testing::presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_FALSE(alert->alertTitle());
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_FALSE(voice->audioEngine()->isRunning());
        EXPECT_FALSE(voice->audioEngine()->inputNode()->hasTapOnBus(0));
        // Not parsed: the recording state's texts stay.
        EXPECT_EQ(voice->infoLabel()->text(), localizedText("VoiceSpeakText"));
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
        ui::testing::runUntilIdle();
        EXPECT_EQ(navigation->topViewController(), root);
        voice.reset();
    }
}

TEST_F(VoiceScreenTest, NoMicrophoneShowsTheAudioError) {
    ui::AudioScript::setHasInputNode(false);
    voice = openVoice();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), localizedText("VoiceRecognitionAudioError"));
    EXPECT_EQ(ui::SpeechScript::taskCount(), 0u);
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), root);
}

// Failed session settings and a failed engine start are not reported: the recording hears
// nothing and ends quietly when stopped.
TEST_F(VoiceScreenTest, FailedAudioSetUpIsNotReported) {
    ui::AudioScript::setSessionFails(true);
    ui::AudioScript::setStartFails(true);
    voice = openVoice();
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_TRUE(voice->started());
    EXPECT_FALSE(voice->audioEngine()->isRunning());
    ASSERT_TRUE(ui::SpeechScript::fail(203));
    waitForParse();
    EXPECT_EQ(voice->infoLabel()->text(), localizedText("VoiceUnrecognizedText"));
}

// Back mid-recording: the audio stops, the task is cancelled, and neither its cancellation nor
// an answer already on its way to the main thread shows an alert or opens the editor.
TEST_F(VoiceScreenTest, BackMidRecordingIgnoresLaterAnswers) {
    for (const bool answerInFlight : {false, true}) {
        SCOPED_TRACE(answerInFlight ? "answer in flight" : "recording");
        voice = openVoice();
        ui::SpeechScript::speakPartial("parking");
        settle();
        if (answerInFlight) {
            // The final answer has left the recogniser but not reached the main thread.
            ASSERT_TRUE(ui::SpeechScript::speak("parking 100 15 may"));
            ui::SpeechScript::waitForAnswers();
        }
        auto task = voice->recognitionTask();
        ASSERT_TRUE(ui::testing::tap(VoiceViewController::kBackId));
        EXPECT_TRUE(voice->closeController());
        EXPECT_FALSE(voice->audioEngine()->isRunning());
        EXPECT_FALSE(voice->audioEngine()->inputNode()->hasTapOnBus(0));
        EXPECT_TRUE(task->isCancelled() || answerInFlight);
        EXPECT_FALSE(ui::SpeechScript::hasRunningTask());
        settle();
        EXPECT_FALSE(ui::testing::presentedAlert());
        EXPECT_EQ(navigation->topViewController(), root);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(voice->commandLabel()->text(), "parking");
        voice.reset();
    }
}

// Every appearance records; the answer of the recording it replaced is not shown.
TEST_F(VoiceScreenTest, EveryAppearanceStartsAFreshRecording) {
    voice = openVoice();
    auto first = voice->recognitionTask();
    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    settle();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_NE(voice->recognitionTask(), first);
    EXPECT_EQ(ui::SpeechScript::taskCount(), 2u);
    EXPECT_FALSE(ui::testing::presentedAlert());
    expectRecording(*voice);
}

// The recogniser speaks the settings' language when it can, else the system's, else en-US.
TEST_F(VoiceScreenTest, RecognizerLocaleFallsBack) {
    struct Case {
        std::vector<std::string> supported;
        std::string settings;
        std::string system;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"en-US", "de-DE"}, "de_DE", "en_US", "de-DE"},
        {{"en-US", "en-GB", "de-DE"}, "fr_CA", "en_GB", "en-GB"},
        {{"en-US", "de-DE"}, "ja_JP", "ru_RU", "en-US"},
        {{"de-DE"}, "ja_JP", "ru_RU", "en-US"},
        // Compared in lower case with "-" for "_", answered as the recogniser names it.
        {{"en-US", "PT_br"}, "pt_BR", "en_US", "PT_br"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings + " / " + c.system);
        ui::SpeechScript::reset();
        ui::SpeechScript::setSupportedLocales(c.supported);
        InterfaceLanguage::setCurrentLocale(fnd::Locale(c.settings));
        fnd::Locale::setCurrentLocale(fnd::Locale(c.system));
        EXPECT_EQ(VoiceViewController::recognizerLocaleIdentifier(), c.expected);
        voice = openVoice();
        EXPECT_EQ(voice->speechRecognizer()->localeIdentifier(), c.expected);
        EXPECT_EQ(ui::SpeechScript::recognizerLocales(), std::vector<std::string>{c.expected});
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        voice.reset();
    }
    SettingsStores::set(InterfaceLanguage::kCurrentLocaleIdentifier, std::nullopt);
}

// The permission check answers on the main thread; a refusal shows its alert first.
TEST_F(VoiceScreenTest, PermissionCheckAnswersOnTheMainThread) {
    using Status = ui::SpeechAuthorizationStatus;
    struct Case {
        Status status;
        Status answer;
        bool allowed;
        std::string alert;  // key, empty: none
        bool prompted;
    };
    const std::vector<Case> cases = {
        {Status::Authorized, Status::Denied, true, "", false},
        {Status::Denied, Status::Authorized, false, "VoiceRecognitionDenied", false},
        {Status::Restricted, Status::Authorized, false, "VoiceRecognitionRestricted", false},
        {Status::NotDetermined, Status::Authorized, true, "", true},
        {Status::NotDetermined, Status::Denied, false, "VoiceRecognitionDenied", true},
        {Status::NotDetermined, Status::Restricted, false, "VoiceRecognitionRestricted", true},
        {Status::NotDetermined, Status::NotDetermined, false, "VoiceRecognitionDenied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status) * 10 + static_cast<int>(c.answer));
        ui::SpeechScript::reset();
        ui::SpeechScript::setAuthorizationStatus(c.status);
        ui::SpeechScript::setAuthorizationAnswer(c.answer);
        std::optional<bool> allowed;
        bool onMain = false;
        VoiceManager::canUseSpeechRecognitionOnController(root, [&](bool answer) {
            allowed = answer;
            onMain = fnd::isMainThread();
        });
        settle();
        EXPECT_EQ(ui::SpeechScript::prompts().size(), c.prompted ? 1u : 0u);
        if (!c.alert.empty()) {
            auto alert = ui::testing::presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), localizedText(c.alert));
            EXPECT_FALSE(allowed);
            ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
        } else {
            EXPECT_FALSE(ui::testing::presentedAlert());
        }
        ASSERT_TRUE(allowed);
        EXPECT_EQ(*allowed, c.allowed);
        EXPECT_TRUE(onMain);
    }
}

// The screen as people see it: recording with words, and unrecognised (for looking at).
TEST_F(VoiceScreenTest, Renders) {
    // The theme's background picture stands behind the screens; a plain light one here.
    window->setBackgroundColor(cg::Color(0.95, 0.95, 0.97, 1));
    voice = openVoice();
    ui::SpeechScript::speakPartial("parking 100 15 may");
    settle();
    for (const char* name : {"VoiceRecording.png", "VoiceUnrecognised.png"}) {
        auto image = ui::Renderer::imageOfView(*window, 3, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "voice" / name;
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        ui::SpeechScript::speak("dinner in may");
        waitForParse();
    }
    expectUnrecognised(*voice);
}

}  // namespace
}  // namespace orv::testing
