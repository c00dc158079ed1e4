#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace ar {

// The augmented-reality engine as its host sees it: a framework bundle loaded at run time whose
// principal class answers one engine instance. Every call is made on the main thread.

// What the engine tells its registered listeners.
class FrameworkListener {
public:
    virtual ~FrameworkListener() = default;
    // The engine has unloaded itself; its scenes and window are gone.
    virtual void unityDidUnload() = 0;
};

// What the engine calls on its host through the native-calls interface.
class NativeCalls {
public:
    virtual ~NativeCalls() = default;
    // The user leaves the engine's window: the host brings its own window back.
    virtual void showHostMainWindow(const std::string& reason) = 0;
};

// The engine's application controller; exists once the engine has run.
class AppController {
public:
    virtual ~AppController() = default;
    virtual std::shared_ptr<ui::View> rootView() const = 0;
};

// The engine's one instance.
class FrameworkInstance {
public:
    virtual ~FrameworkInstance() = default;
    // Null until the engine has run (and again once it unloaded).
    virtual std::shared_ptr<AppController> appController() const = 0;
    // The image header of the host's main executable.
    virtual void setExecuteHeader(const void* header) = 0;
    virtual void setDataBundleId(const char* bundleId) = 0;
    // Listeners are held weakly.
    virtual void registerFrameworkListener(const std::shared_ptr<FrameworkListener>& listener) = 0;
    virtual void unregisterFrameworkListener(
        const std::shared_ptr<FrameworkListener>& listener) = 0;
    // Starts the engine with the process's arguments and launch options.
    virtual void runEmbeddedWithArgc(int argc, char** argv, const fnd::Value& launchOptions) = 0;
    virtual void showUnityWindow() = 0;
    // The controller of the engine's drawing view, or null.
    virtual std::shared_ptr<ui::ViewController> glViewController() const = 0;
    // A message to the engine object `objectName`: its function and a text argument.
    virtual void sendMessageToGOWithName(const char* objectName, const char* functionName,
                                         const char* message) = 0;
    virtual void unloadApplication() = 0;
};

// The framework bundle and the classes looked up in it by name.
class FrameworkBundle {
public:
    virtual ~FrameworkBundle() = default;
    virtual bool isLoaded() const = 0;
    // Loads the bundle; false when it cannot be loaded.
    virtual bool load() = 0;
    // The principal class's `getInstance`: the framework instance, or null when not loaded.
    virtual std::shared_ptr<FrameworkInstance> getInstance() = 0;
    // `registerAPIforNativeCalls:` of the class named `className`; false when there is no such
    // class. The host is held weakly.
    virtual bool registerAPIforNativeCalls(const std::string& className,
                                           const std::shared_ptr<NativeCalls>& host) = 0;
};

// Finds the engine's bundle. The framework itself is not shipped on this platform: the loader
// answers the recording stand-in (RecordingAREngine) unless a test or the program installs
// another factory.
class AREngineLoader {
public:
    using Factory = std::function<std::shared_ptr<FrameworkBundle>(const std::filesystem::path&)>;

    AREngineLoader() = delete;

    // The bundle at `path` (the same object for the same path while the factory stays).
    static std::shared_ptr<FrameworkBundle> bundleWithPath(const std::filesystem::path& path);
    // Installs the factory of bundles (null: the recording stand-in again); forgets the bundles
    // made so far.
    static void setFactory(Factory factory);
};

}  // namespace ar
