/*
 * Runs one dictation from microphone to parsed transaction. startRecording ties a new request, a
 * recognition task and a microphone tap together; the recogniser's answers hop to the main thread
 * and reach handleRecognition, which shows partial text and passes the last text to parseCommand.
 * The request doubles as the recording's identity, so an answer counts only while its request is
 * still the current one. The shared close flag is checked before and after the hop and again when
 * the parser answers, and once set it stays set.
 */
#include "app/features/editor/voice/VoiceViewController.h"

#include <algorithm>
#include <cctype>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Transaction.h"
#include "app/features/editor/voice/VoiceManager.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AudioEngine.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Speech.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// "en_US" → "en-us": how locale identifiers are compared.
std::string normalisedLocale(std::string identifier) {
    for (char& c : identifier) {
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which a plain char can hold.
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return identifier;
}

// Matches whole identifiers, not just the language: "fr_CA" does not match "fr-FR". The first
// match is returned in its own spelling, so "pt_BR" against a supported "PT_br" gives "PT_br".
std::optional<std::string> supportedLocaleFor(const std::string& identifier,
                                              const std::vector<std::string>& supported) {
    const std::string wanted = normalisedLocale(identifier);
    for (const auto& candidate : supported) {
        if (normalisedLocale(candidate) == wanted) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Both domain and code must match; the same code from another domain is reported to the user like
// other errors.
bool isQuietError(const fnd::Error& error) {
    return error.domain == ui::kAssistantErrorDomain &&
           (error.code == ui::kAssistantErrorNoSpeech || error.code == ui::kAssistantErrorEnded);
}

}  // namespace

// The flag is created here and not in loadContent, because the destructor uses it even if the view
// was never loaded.
VoiceViewController::VoiceViewController()
    : closeController_(std::make_shared<std::atomic<bool>>(false)) {}

VoiceViewController::~VoiceViewController() {
    // A screen that goes without Back leaves no recording behind.
    closeController_->store(true);
    if (recognitionTask_) {
        recognitionTask_->cancel();
    }
    if (audioEngine_ && audioEngine_->isRunning()) {
        audioEngine_->stop();
    }
    removeTap();
}

// With en-US, en-GB and de-DE supported, settings of fr_CA and a system of en_GB, the first lookup
// fails and the second gives "en-GB". The fallback is returned without a look at the supported
// list, so it can be a locale that is not in it.
std::string VoiceViewController::recognizerLocaleIdentifier() {
    const auto supported = ui::SpeechRecognizer::supportedLocales();
    if (auto chosen = supportedLocaleFor(InterfaceLanguage::currentLocale().localeIdentifier(),
                                         supported)) {
        return *chosen;
    }
    if (auto system = supportedLocaleFor(fnd::Locale::currentLocale().localeIdentifier(),
                                         supported)) {
        return *system;
    }
    return kFallbackLocale;
}

std::string VoiceViewController::errorDescription(const fnd::Error& error) {
    if (error.domain == ui::kAssistantErrorDomain &&
        error.code == ui::kAssistantErrorServiceUnavailable) {
        return formatLocalized("%@ %@", {localizedText("FSServiceUnavailable"),
                                         localizedText("FSNotInternetErrorText")});
    }
    return error.localizedDescription();
}

void VoiceViewController::loadContent() {
    auto root = view();
    infoLabel_ = ui::create<ui::Label>();
    infoLabel_->setNumberOfLines(3);
    infoLabel_->setTextAlignment(fnd::TextAlignment::Center);
    infoLabel_->setAccessibilityIdentifier(kInfoId);
    commandLabel_ = ui::create<ui::Label>();
    commandLabel_->setNumberOfLines(0);
    commandLabel_->setTextAlignment(fnd::TextAlignment::Center);
    commandLabel_->setAccessibilityIdentifier(kCommandId);
    button_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button_->setAccessibilityIdentifier(kButtonId);
    button_->layer()->setCornerRadius(2.5);
    button_->setClipsToBounds(true);
    connections().onAction(*button_, ui::ControlEvent::TouchUpInside,
                           [this] { startButtonClick(); });
    activityIndicator_ = ui::create<ui::ActivityIndicatorView>();
    activityIndicator_->setHidesWhenStopped(true);
    for (const std::shared_ptr<ui::View>& subview :
         std::initializer_list<std::shared_ptr<ui::View>>{infoLabel_, commandLabel_, button_,
                                                          activityIndicator_}) {
        root->addSubview(subview);
    }
    // Has to follow the creation of all four views, since applyTheme checks only infoLabel_ before
    // it uses the others.
    applyTheme();

    audioEngine_ = std::make_shared<ui::AudioEngine>();
    // The recogniser's locale is chosen once per screen; a language changed later takes effect
    // with the next screen.
    speechRecognizer_ = std::make_shared<ui::SpeechRecognizer>(recognizerLocaleIdentifier());
    recognizedString_.reset();
}

void VoiceViewController::relabel() {
    button_->setTitle(localizedText("VoiceStopButtonTitle"), ui::ControlStates::Normal);
    infoLabel_->setText(localizedText("VoiceSpeakText"));
    setTitle(localizedText("VoiceControllerTitle"));
    view()->setNeedsLayout();
}

void VoiceViewController::applyTheme() {
    // A theme change can come before loadContent has made the views; the colours are then applied
    // when it runs.
    if (!infoLabel_) {
        return;
    }
    const auto font = UIFontOrvane::titleCellFont();
    infoLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    infoLabel_->setFont(font);
    commandLabel_->setFont(font);
    if (auto tint = UIColorOrvane::tintColor()) {
        commandLabel_->setTextColor(*tint);
        activityIndicator_->setColor(*tint);
    }
    button_->titleLabel()->setFont(font);
    button_->setBackgroundColor(UIColorOrvane::neutralValueColor());
    button_->setTitleColor(UIColorOrvane::neutralSumTextColor(), ui::ControlStates::Normal);
    view()->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor());
}

void VoiceViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    const double margin = 20;
    // Clamped because a view narrower than the two margins, 40 in all, would otherwise give a
    // negative width.
    const double width = std::max(0.0, bounds.size.width - 2 * margin);
    // The blocks stack down from here with gaps of 16. With a top inset of 47, top is 71: the info
    // label covers 71 to 143, the command label 159 to 279, and the indicator starts at 295.
    const double top = view()->safeAreaInsets().top + 24;
    infoLabel_->setFrame({margin, top, width, 72});
    commandLabel_->setFrame({margin, top + 88, width, 120});
    activityIndicator_->setFrame({bounds.size.width / 2 - 18, top + 224, 36, 36});
    const double buttonHeight = 50;
    // The button is anchored to the bottom instead. At height 844 with a bottom inset of 34,
    // bottom is 790 and the button starts at 740.
    const double bottom = bounds.size.height - view()->safeAreaInsets().bottom - margin;
    button_->setFrame({margin, bottom - buttonHeight, width, buttonHeight});
}

void VoiceViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

void VoiceViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Also runs when a screen pushed over this one is popped, so startRecording must cope with a
    // task left from before.
    startRecording();
}

void VoiceViewController::startRecording() {
    started_ = true;
    infoLabel_->setText(localizedText("VoiceSpeakText"));
    commandLabel_->setText("");
    button_->setTitle(localizedText("VoiceStopButtonTitle"), ui::ControlStates::Normal);

    // The old task still reports its cancellation later. By then recognitionRequest_ points to the
    // new request, so the comparison in the handler drops that report.
    if (recognitionTask_) {
        recognitionTask_->cancel();
        recognitionTask_.reset();
    }
    // The session's settings are best effort: a recording without them just hears nothing.
    auto& session = ui::AudioSession::sharedInstance();
    session.setCategory(ui::AudioSession::kCategoryRecord);
    session.setMode(ui::AudioSession::kModeMeasurement);
    session.setActive(true, ui::AudioSession::kNotifyOthersOnDeactivation);

    recognitionRequest_ = std::make_shared<ui::SpeechAudioBufferRecognitionRequest>();
    auto inputNode = audioEngine_ ? audioEngine_->inputNode() : nullptr;
    // Leaves before a recognition task is created, so without a microphone no answers follow and
    // only the alert is shown.
    if (!inputNode || !recognitionRequest_) {
        showErrorAlertWithMessage(localizedText("VoiceRecognitionAudioError"));
        return;
    }
    // Without partial results the command label would stay empty until the final sentence.
    recognitionRequest_->setShouldReportPartialResults(true);

    // The handler runs on the recogniser's queue: it reads the close flag there and moves the
    // rest to the main thread, where the screen may already have gone.
    auto closing = closeController_;
    // Weak, so that an answer still under way does not keep a popped screen alive.
    auto weak = std::weak_ptr<VoiceViewController>(self<VoiceViewController>());
    // Serves twice: the result handler compares it with the current request, and the tap appends
    // to it while it lives.
    std::weak_ptr<ui::SpeechAudioBufferRecognitionRequest> request = recognitionRequest_;
    recognitionTask_ = speechRecognizer_->recognitionTaskWithRequest(
        recognitionRequest_,
        [closing, weak, request](std::shared_ptr<ui::SpeechRecognitionResult> result,
                                 std::optional<fnd::Error> error) {
            if (closing->load()) {
                return;
            }
            fnd::DispatchQueue::main().async([closing, weak, request, result, error] {
                // Back may have been tapped while this answer waited for the main thread.
                if (closing->load()) {
                    return;
                }
                auto screen = weak.lock();
                // The answers of a recording that a newer one replaced (its cancellation
                // among them) are not this screen's any more.
                if (screen && screen->recognitionRequest_ == request.lock()) {
                    screen->handleRecognition(result, error);
                }
            });
        });

    // The tap is in place before the engine starts, so the first buffers are not lost. It captures
    // the request rather than the screen, which keeps audio delivery independent of the screen's
    // lifetime. removeTap must name the same bus, 0.
    inputNode->installTapOnBus(0, kTapBufferSize, inputNode->outputFormatForBus(0),
                               [request](const ui::AudioPCMBuffer& buffer) {
                                   if (auto live = request.lock()) {
                                       live->appendAudioPCMBuffer(buffer);
                                   }
                               });
    audioEngine_->prepare();
    // A failed start is not reported: the recording then hears nothing.
    audioEngine_->start();
}

void VoiceViewController::stopAudio() {
    // The running check makes repeated calls harmless. After a tap on Stop, the final answer calls
    // this again and finds the engine stopped, so endAudio is not sent a second time.
    if (audioEngine_ && audioEngine_->isRunning()) {
        audioEngine_->stop();
        if (recognitionRequest_) {
            recognitionRequest_->endAudio();
        }
    }
}

void VoiceViewController::removeTap() {
    if (auto inputNode = audioEngine_ ? audioEngine_->inputNode() : nullptr) {
        inputNode->removeTapOnBus(0);
    }
}

// Only the audio ends here. The task is deliberately left uncancelled, because the recogniser
// still has to deliver its last result; handleRecognition then removes the tap and starts the
// parsing.
void VoiceViewController::stopRecording() {
    updateUIAfterStopRecording();
    stopAudio();
}

void VoiceViewController::startButtonClick() {
    // started_ is cleared as soon as the waiting state begins, but the button is disabled until
    // the parser has answered, so a tap cannot start a new recording in between.
    if (started_) {
        stopRecording();
    } else {
        startRecording();
    }
}

// A partial result only updates the text and lets the audio run on. A final result or a quiet
// error ends the recording and goes to the parser; another error ends it with an alert and leaves
// the shown text untouched.
void VoiceViewController::handleRecognition(
    const std::shared_ptr<ui::SpeechRecognitionResult>& result,
    const std::optional<fnd::Error>& error) {
    const bool final = result && result->isFinal();
    const bool quiet = error && isQuietError(*error);
    if (error || final) {
        stopAudio();
        removeTap();
    }
    if (error && !quiet) {
        showErrorAlertWithMessage(errorDescription(*error));
        return;
    }
    // An answer without a result clears earlier words. If "parking" was shown and a quiet error
    // follows without a result, the label turns empty and the parser gets an empty string.
    recognizedString_ =
        result ? std::optional<std::string>(result->bestTranscription()) : std::nullopt;
    commandLabel_->setText(recognizedString_.value_or(""));
    if (final || quiet) {
        updateUIAfterStopRecording();
        parseCommand(recognizedString_);
    }
}

// Runs twice when the user stops: from stopRecording, then again with the final answer. It sets
// fixed values and toggles nothing, so the repeat changes nothing.
void VoiceViewController::updateUIAfterStopRecording() {
    started_ = false;
    infoLabel_->setText(localizedText("WaitMessage"));
    button_->setEnabled(false);
    button_->setAlpha(kDisabledButtonAlpha);
    activityIndicator_->startAnimating();
}

void VoiceViewController::parseCommand(const std::optional<std::string>& text) {
    auto closing = closeController_;
    VoiceManager::sharedInstance()->parseCommand(
        text.value_or(""),
        connections().guarded([this, closing](std::shared_ptr<Transaction> transaction) {
            // The parser answers through a callback, so Back may have been tapped meanwhile; the
            // transaction is then dropped and no editor opens.
            if (closing->load()) {
                return;
            }
            if (transaction) {
                // Stored before the segue is performed, because prepareForSegue picks the
                // transaction up from this field. The waiting state is left on while the editor
                // opens.
                parsedTransaction_ = std::move(transaction);
                performSegueWithIdentifier(TransactionEditing::kEditSegue, self());
                return;
            }
            // Undoes the waiting state piece by piece. What is set in updateUIAfterStopRecording
            // needs its counterpart here, or the button would stay disabled for the next try.
            infoLabel_->setText(localizedText("VoiceUnrecognizedText"));
            button_->setEnabled(true);
            button_->setAlpha(1.0);
            button_->setTitle(localizedText("VoiceSpeakButtonTitle"), ui::ControlStates::Normal);
            activityIndicator_->stopAnimating();
        }));
}

void VoiceViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                          const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    if (segue.identifier() != TransactionEditing::kEditSegue) {
        return;
    }
    auto destination = segue.destinationViewController();
    // The editor may come wrapped in a navigation controller; the transaction is meant for the
    // screen inside it.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    if (auto* editor = dynamic_cast<TransactionEditing*>(destination.get())) {
        editor->setItemEditing(parsedTransaction_);
    }
    // The editor has been handed the transaction, so this screen drops its own reference and
    // cannot pass the same one on twice.
    parsedTransaction_.reset();
}

// Leaving is tied to the OK action, so the screen stays beneath the alert until the user has
// confirmed the message.
void VoiceViewController::showErrorAlertWithMessage(const std::string& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, message,
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(
        localizedText("OkButtonTitle"), ui::AlertActionStyle::Default,
        connections().guarded([this](ui::AlertAction&) {
            if (auto navigation = navigationController()) {
                navigation->popViewControllerAnimated(true);
            }
        })));
    presentViewController(alert, true, nullptr);
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void VoiceViewController::backButtonClick() {
    // Comes first, so that the answer to the cancellation below, or a final sentence already
    // queued for the main thread, finds the flag set and is ignored. The flag is not cleared
    // again: a screen left this way cannot be used for another recording.
    closeController_->store(true);
    stopAudio();
    if (recognitionTask_) {
        recognitionTask_->cancel();
    }
    removeTap();
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
