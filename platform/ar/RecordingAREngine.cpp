/*
 * Plays the engine for its host without drawing a scene: calls and messages are appended to lists
 * that tests read back. The host loads the bundle, fetches the instance, registers itself and runs
 * the engine, which builds the window and its controller; showing the window does nothing before
 * that run. Control returns in two ways: the close button hides the window and calls the
 * native-calls host, while unloading drops window and controllers and then tells the listeners.
 * Host and listeners are held weakly, so their owners must keep them alive.
 */
#include "platform/ar/RecordingAREngine.h"

#include <algorithm>
#include <cstdio>


#include "platform/foundation/JSONText.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ar {
namespace {

// Held weakly so that remembering the last engine does not keep it alive; once its owners let go,
// current() answers null.
std::weak_ptr<RecordingAREngine>& currentEngine() {
    static std::weak_ptr<RecordingAREngine> engine;
    return engine;
}

// The engine's controller once it ran: its root view is the window's.
class RecordingAppController : public AppController {
public:
    // Weak, so an app controller that a host keeps after the unload does not hold the engine's
    // view controller; rootView() is null once that is gone.
    explicit RecordingAppController(std::weak_ptr<ui::ViewController> controller)
        : controller_(std::move(controller)) {}
    std::shared_ptr<ui::View> rootView() const override {
        auto controller = controller_.lock();
        return controller ? controller->view() : nullptr;
    }

private:
    std::weak_ptr<ui::ViewController> controller_;
};

// Building a std::string from a null pointer is undefined, so null is recorded as empty text.
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

}  // namespace

std::shared_ptr<RecordingAREngine> RecordingAREngine::create(std::string bundlePath) {
    // The constructor is private, which rules out std::make_shared. The engine must be owned by a
    // shared_ptr from the start, because getInstance and makeWindow call shared_from_this.
    std::shared_ptr<RecordingAREngine> engine(new RecordingAREngine(std::move(bundlePath)));
    currentEngine() = engine;
    return engine;
}

std::shared_ptr<RecordingAREngine> RecordingAREngine::current() {
    return currentEngine().lock();
}

void RecordingAREngine::record(std::string name, std::vector<std::string> arguments) {
    calls_.push_back(Call{std::move(name), std::move(arguments)});
}

bool RecordingAREngine::load() {
    record("load", {bundlePath_});
    loaded_ = true;
    return true;
}

std::shared_ptr<FrameworkInstance> RecordingAREngine::getInstance() {
    record("getInstance");
    if (!loaded_) {
        return nullptr;
    }
    // Bundle and instance are the same object, so the pointer shares ownership with the bundle's.
    return std::static_pointer_cast<FrameworkInstance>(shared_from_this());
}

bool RecordingAREngine::registerAPIforNativeCalls(const std::string& className,
                                                  const std::shared_ptr<NativeCalls>& host) {
    record("registerAPIforNativeCalls", {className});
    // Only this class name is known. A refused call is still recorded, and a host registered
    // earlier stays in place.
    if (className != "FrameworkLibAPI") {
        return false;
    }
    nativeCalls_ = host;
    return true;
}

void RecordingAREngine::setExecuteHeader(const void* header) {
    record("setExecuteHeader", {header ? "header" : "null"});
}

void RecordingAREngine::setDataBundleId(const char* bundleId) {
    record("setDataBundleId", {text(bundleId)});
}

void RecordingAREngine::registerFrameworkListener(
    const std::shared_ptr<FrameworkListener>& listener) {
    record("registerFrameworkListener");
    // Removing the listener before adding it keeps it to one entry, however often it registers;
    // entries whose listener has died go in the same pass.
    std::erase_if(listeners_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
    listeners_.push_back(listener);
}

void RecordingAREngine::unregisterFrameworkListener(
    const std::shared_ptr<FrameworkListener>& listener) {
    record("unregisterFrameworkListener");
    std::erase_if(listeners_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
}

size_t RecordingAREngine::listenerCount() const {
    return std::count_if(listeners_.begin(), listeners_.end(),
                         [](const auto& weak) { return !weak.expired(); });
}

void RecordingAREngine::runEmbeddedWithArgc(int argc, char** argv,
                                            const fnd::Value& launchOptions) {
    std::vector<std::string> arguments{std::to_string(argc)};
    // A null argv adds no arguments, though the count is still recorded. One argument "orvane" and
    // a dictionary of one option give {"1", "orvane", "options:1"}.
    for (int i = 0; argv && i < argc; ++i) {
        arguments.push_back(text(argv[i]));
    }
    arguments.push_back(launchOptions.isDictionary()
                            ? "options:" + std::to_string(launchOptions.count())
                            : "options:none");
    record("runEmbeddedWithArgc", std::move(arguments));
    makeWindow();
    // Must follow makeWindow, which sets the controller_ handed over here.
    appController_ = std::make_shared<RecordingAppController>(controller_);
}

void RecordingAREngine::makeWindow() {
    controller_ = ui::create<ui::ViewController>();
    auto view = controller_->view();
    view->setBackgroundColor(cg::Color::black());
    auto title = ui::create<ui::Label>(fnd::Rect(20, 80, 335, 30));
    title->setText("AR");
    title->setTextColor(cg::Color::white());
    view->addSubview(title);
    auto close = ui::Button::buttonWithType(ui::ButtonType::System);
    close->setFrame(fnd::Rect(20, 40, 80, 32));
    close->setTitle("Close", ui::ControlStates::Normal);
    close->setAccessibilityIdentifier(kCloseIdentifier);
    // The engine owns the window, and through it the button and this action; a strong pointer here
    // would close a cycle and the engine would never be freed.
    std::weak_ptr<RecordingAREngine> weak = shared_from_this();
    close->addAction(ui::ControlEvent::TouchUpInside, [weak] {
        if (auto engine = weak.lock()) {
            engine->tapClose();
        }
    });
    view->addSubview(close);
    window_ = ui::create<ui::Window>();
    window_->setAccessibilityIdentifier(kWindowIdentifier);
    window_->setRootViewController(controller_);
}

void RecordingAREngine::showUnityWindow() {
    record("showUnityWindow");
    if (!window_) {
        return;
    }
    window_->makeKeyAndVisible();
}

std::shared_ptr<ui::ViewController> RecordingAREngine::glViewController() const {
    // Null before the run and after an unload, in step with appController().
    return appController_ ? controller_ : nullptr;
}

void RecordingAREngine::sendMessageToGOWithName(const char* objectName, const char* functionName,
                                                const char* message) {
    Message recorded{text(objectName), text(functionName), text(message), fnd::Value()};
    // The call list gets only the object and function names; the text is kept in messages_.
    record("sendMessageToGOWithName", {recorded.objectName, recorded.functionName});
    if (!recorded.text.empty()) {
        // Text that does not parse is no failure: the message is kept with a null json.
        if (auto parsed = fnd::valueFromJSONText(recorded.text)) {
            recorded.json = std::move(*parsed);
        }
    }
    messages_.push_back(std::move(recorded));
}

void RecordingAREngine::unloadApplication() {
    record("unloadApplication");
    sendUnityDidUnload();
}

void RecordingAREngine::sendUnityDidUnload() {
    // Everything is dropped before the listeners are told, so one that asks for the window or the
    // app controller while it hears the news gets null. loaded_ and the recording stay as they
    // are, so getInstance still answers and the engine can be run again.
    if (window_) {
        window_->setHidden(true);
    }
    window_.reset();
    controller_.reset();
    appController_.reset();
    // A listener may unregister itself while it hears the news.
    const auto listeners = listeners_;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) {
            listener->unityDidUnload();
        }
    }
}

void RecordingAREngine::tapClose() {
    // Recorded as "close", which is a tap by the user and no call of the host's.
    record("close");
    // Hidden but kept: showUnityWindow can bring the same window back without another run.
    if (window_) {
        window_->setHidden(true);
    }
    if (auto host = nativeCalls_.lock()) {
        host->showHostMainWindow("");
    }
}

std::shared_ptr<ui::Window> RecordingAREngine::window() const {
    return window_;
}

bool RecordingAREngine::isWindowVisible() const {
    return window_ && !window_->isHidden();
}

std::vector<std::string> RecordingAREngine::callNames() const {
    std::vector<std::string> names;
    for (const auto& call : calls_) {
        names.push_back(call.name);
    }
    return names;
}

std::vector<std::string> RecordingAREngine::functionNames() const {
    std::vector<std::string> names;
    for (const auto& message : messages_) {
        names.push_back(message.functionName);
    }
    return names;
}

void RecordingAREngine::clearRecording() {
    calls_.clear();
    messages_.clear();
}

}  // namespace ar
