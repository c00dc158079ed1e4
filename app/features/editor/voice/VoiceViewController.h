#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Error.h"

namespace ui {
class ActivityIndicatorView;
class AudioEngine;
class Button;
class Label;
class SpeechAudioBufferRecognitionRequest;
class SpeechRecognitionResult;
class SpeechRecognitionTask;
class SpeechRecognizer;
}  // namespace ui

namespace orv {

class Transaction;

// The screen on which a transaction is dictated. Every appearance starts a recording: the
// microphone feeds a recognition request and the running transcription shows under the
// instruction. When the recognition ends (the user stops it, the recogniser finishes, or it
// ends quietly with "nothing heard") the text goes to the voice parser; a transaction opens
// the editor ("TransactionViewControllerEdit"), which then drops this screen from the stack, and
// nothing recognised offers to speak again. Other recognition errors show an alert whose OK
// leaves the screen. Back stops the recording, cancels the recognition and ignores whatever the
// recogniser still sends. Neither audio nor text is kept.
class VoiceViewController : public BaseScreen {
public:
    static constexpr const char* kClassName = "VoiceViewController";
    static constexpr const char* kButtonId = "voice.button";
    // The kit's back item.
    static constexpr const char* kBackId = "nav.back";
    static constexpr const char* kInfoId = "voice.info";
    static constexpr const char* kCommandId = "voice.command";
    // The recogniser's locale when neither the settings' nor the system's is supported.
    static constexpr const char* kFallbackLocale = "en-US";
    static constexpr uint32_t kTapBufferSize = 1024;
    static constexpr double kDisabledButtonAlpha = 0.5;

    VoiceViewController();
    ~VoiceViewController() override;

    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::Label>& commandLabel() const { return commandLabel_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const {
        return activityIndicator_;
    }
    const std::shared_ptr<ui::SpeechRecognizer>& speechRecognizer() const {
        return speechRecognizer_;
    }
    const std::shared_ptr<ui::SpeechAudioBufferRecognitionRequest>& recognitionRequest() const {
        return recognitionRequest_;
    }
    const std::shared_ptr<ui::SpeechRecognitionTask>& recognitionTask() const {
        return recognitionTask_;
    }
    const std::shared_ptr<ui::AudioEngine>& audioEngine() const { return audioEngine_; }
    const std::optional<std::string>& recognizedString() const { return recognizedString_; }
    const std::shared_ptr<Transaction>& parsedTransaction() const { return parsedTransaction_; }
    bool started() const { return started_; }
    bool closeController() const { return closeController_->load(); }

    // The recogniser's locale: the settings' locale, else the system's, each in lower case with
    // "-" for "_" compared with the supported ones likewise; else "en-US". Answers the supported
    // locale's own identifier.
    static std::string recognizerLocaleIdentifier();
    // The alert text of a recognition error: the service and connection texts for code 4 of the
    // recogniser's domain, else the error's own description.
    static std::string errorDescription(const fnd::Error& error);

    void startRecording();
    void stopRecording();
    // The button: stops a running recording, else starts one.
    void startButtonClick();
    void backButtonClick() override;
    // The waiting state: "WaitMessage", the button disabled at half alpha, the indicator running.
    void updateUIAfterStopRecording();
    // Hands the text (none: nothing was heard) to the parser and shows the outcome.
    void parseCommand(const std::optional<std::string>& text);
    // An alert with the message whose OK leaves the screen.
    void showErrorAlertWithMessage(const std::string& message);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void loadContent() override;
    void relabel() override;

private:
    // The recogniser's answer, on the main thread.
    void handleRecognition(const std::shared_ptr<ui::SpeechRecognitionResult>& result,
                           const std::optional<fnd::Error>& error);
    // Stops the engine and ends the request's audio when the engine runs.
    void stopAudio();
    void removeTap();

    std::shared_ptr<ui::Label> infoLabel_;
    std::shared_ptr<ui::Label> commandLabel_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::SpeechRecognizer> speechRecognizer_;
    std::shared_ptr<ui::SpeechAudioBufferRecognitionRequest> recognitionRequest_;
    std::shared_ptr<ui::SpeechRecognitionTask> recognitionTask_;
    std::shared_ptr<ui::AudioEngine> audioEngine_;
    std::optional<std::string> recognizedString_;
    std::shared_ptr<Transaction> parsedTransaction_;
    bool started_ = false;
    // Set on the main thread, read on the recogniser's queue: shared with the result handlers
    // so that they never touch the screen there.
    std::shared_ptr<std::atomic<bool>> closeController_;
};

}  // namespace orv
