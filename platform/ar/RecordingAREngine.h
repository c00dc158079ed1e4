#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/AREngine.h"
#include "platform/foundation/Value.h"

namespace ui {
class Window;
}

namespace ar {

// The stand-in for the augmented-reality engine on this platform. It draws no scene: it records
// every call made on it and every message sent to it, and shows a plain window
// ("ar.window") whose button "ar.close" hands control back to the host as the engine would
// (`showHostMainWindow`). Tests read the recording and make the engine unload itself
// (`sendUnityDidUnload`). Main thread only.
class RecordingAREngine : public FrameworkBundle,
                          public FrameworkInstance,
                          public std::enable_shared_from_this<RecordingAREngine> {
public:
    static constexpr const char* kWindowIdentifier = "ar.window";
    static constexpr const char* kCloseIdentifier = "ar.close";

    struct Call {
        std::string name;
        std::vector<std::string> arguments;
    };
    struct Message {
        std::string objectName;
        std::string functionName;
        std::string text;
        // The text read back as JSON; null when it is empty or no JSON.
        fnd::Value json;
    };

    static std::shared_ptr<RecordingAREngine> create(std::string bundlePath = {});
    // The stand-in made last (by the loader or a test), or null.
    static std::shared_ptr<RecordingAREngine> current();

    // FrameworkBundle
    bool isLoaded() const override { return loaded_; }
    bool load() override;
    std::shared_ptr<FrameworkInstance> getInstance() override;
    bool registerAPIforNativeCalls(const std::string& className,
                                   const std::shared_ptr<NativeCalls>& host) override;

    // FrameworkInstance
    std::shared_ptr<AppController> appController() const override { return appController_; }
    void setExecuteHeader(const void* header) override;
    void setDataBundleId(const char* bundleId) override;
    void registerFrameworkListener(const std::shared_ptr<FrameworkListener>& listener) override;
    void unregisterFrameworkListener(const std::shared_ptr<FrameworkListener>& listener) override;
    void runEmbeddedWithArgc(int argc, char** argv, const fnd::Value& launchOptions) override;
    void showUnityWindow() override;
    std::shared_ptr<ui::ViewController> glViewController() const override;
    void sendMessageToGOWithName(const char* objectName, const char* functionName,
                                 const char* message) override;
    // Unloads at once: the window goes, the controller goes, the listeners hear unityDidUnload.
    void unloadApplication() override;

    // MARK: The recording

    const std::vector<Call>& calls() const { return calls_; }
    const std::vector<Message>& messages() const { return messages_; }
    // The names of the calls in order.
    std::vector<std::string> callNames() const;
    // The messages' function names in order.
    std::vector<std::string> functionNames() const;
    void clearRecording();

    // The engine's window while it is on show, else null.
    std::shared_ptr<ui::Window> window() const;
    bool isWindowVisible() const;
    // The close button: the window hides and the host's showHostMainWindow is called.
    void tapClose();
    // The engine unloads itself (as after a fault of its own).
    void sendUnityDidUnload();
    // Whether a native-calls host is registered and still alive.
    bool hasNativeCallsHost() const { return !nativeCalls_.expired(); }
    size_t listenerCount() const;

    std::string bundlePath() const { return bundlePath_; }

private:
    explicit RecordingAREngine(std::string bundlePath) : bundlePath_(std::move(bundlePath)) {}
    void record(std::string name, std::vector<std::string> arguments = {});
    void makeWindow();

    std::string bundlePath_;
    bool loaded_ = false;
    std::vector<Call> calls_;
    std::vector<Message> messages_;
    std::vector<std::weak_ptr<FrameworkListener>> listeners_;
    std::weak_ptr<NativeCalls> nativeCalls_;
    std::shared_ptr<AppController> appController_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> controller_;
};

}  // namespace ar
