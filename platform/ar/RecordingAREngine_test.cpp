/*
 * Drives the loader and the recording engine as a host would and checks what they leave behind.
 * The first test covers the loader's table of bundles and how a new factory replaces it; the
 * second walks through one whole session, from load to unload, in which each step relies on the
 * state left by those before it. The expectations on the recorded names and their positions
 * therefore change whenever a call is added to or moved within that session.
 */
#include "platform/ar/RecordingAREngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ar/AREngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ar {
namespace {

// Takes both roles and writes them to one log, so the order of "back:" and "unload" can be checked
// too.
class Host : public FrameworkListener, public NativeCalls {
public:
    void unityDidUnload() override { log.push_back("unload"); }
    void showHostMainWindow(const std::string& reason) override { log.push_back("back:" + reason); }
    std::vector<std::string> log;
};

class RecordingAREngineTest : public ::testing::Test {
protected:
    // The loader's state outlives a test; installing a null factory before and after also forgets
    // the bundles, so no test sees another's.
    void SetUp() override { AREngineLoader::setFactory(nullptr); }
    void TearDown() override { AREngineLoader::setFactory(nullptr); }

    ui::testing::EnvironmentScope scope_;
};

TEST_F(RecordingAREngineTest, TheLoaderAnswersOneStandInPerPathOrWhatTheFactoryMakes) {
    auto first = AREngineLoader::bundleWithPath("/bundle/Frameworks/A.framework");
    EXPECT_EQ(AREngineLoader::bundleWithPath("/bundle/Frameworks/A.framework"), first);
    EXPECT_EQ(RecordingAREngine::current(), first);
    EXPECT_NE(AREngineLoader::bundleWithPath("/bundle/Frameworks/B.framework"), first);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(first->getInstance(), nullptr) << "not loaded yet";
    EXPECT_TRUE(first->load());
    EXPECT_NE(first->getInstance(), nullptr);

    auto made = RecordingAREngine::create("made");
    AREngineLoader::setFactory([made](const std::filesystem::path&) { return made; });
    // The path was answered with `first` before; installing the factory emptied the table, so the
    // new factory is asked.
    EXPECT_EQ(AREngineLoader::bundleWithPath("/bundle/Frameworks/A.framework"), made);
}

TEST_F(RecordingAREngineTest, ItRecordsCallsAndMessagesAndHandsControlBack) {
    // Another window is made key first, so the later check on keyWindow() shows that the engine's
    // window took over.
    auto main = ui::create<ui::Window>();
    main->makeKeyAndVisible();
    auto engine = RecordingAREngine::create("bundle");
    auto host = std::make_shared<Host>();
    ASSERT_TRUE(engine->load());
    auto instance = engine->getInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->appController(), nullptr);
    // Refused, yet recorded, which is why the name stands twice in the list below.
    EXPECT_FALSE(engine->registerAPIforNativeCalls("OtherAPI", host));
    EXPECT_TRUE(engine->registerAPIforNativeCalls("FrameworkLibAPI", host));
    instance->registerFrameworkListener(host);
    instance->registerFrameworkListener(host);
    EXPECT_EQ(engine->listenerCount(), 1u) << "once per listener";
    char program[] = "orvane";
    char* argv[] = {program};
    instance->runEmbeddedWithArgc(1, argv, fnd::Value::dictionary({{"a", 1}}));
    ASSERT_NE(instance->appController(), nullptr);
    EXPECT_NE(instance->appController()->rootView(), nullptr);
    instance->showUnityWindow();
    ASSERT_TRUE(engine->isWindowVisible());
    EXPECT_EQ(ui::Application::sharedApplication()->keyWindow(), engine->window());

    // Line breaks inside the JSON must not stop it from being read back.
    instance->sendMessageToGOWithName("DataManager", "Add", "{\n  \"values\": [1.5, 2]\n}");
    instance->sendMessageToGOWithName("DataManager", "", "");
    instance->sendMessageToGOWithName("DataManager", "Broken", "{ no");
    ASSERT_EQ(engine->messages().size(), 3u);
    EXPECT_EQ(engine->messages()[0].json,
              fnd::Value::dictionary({{"values", fnd::Value::array({1.5, 2})}}));
    EXPECT_TRUE(engine->messages()[1].json.isNull());
    EXPECT_TRUE(engine->messages()[2].json.isNull());
    EXPECT_EQ(engine->functionNames(), (std::vector<std::string>{"Add", "", "Broken"}));

    // The close button, tapped in the engine's window.
    ASSERT_TRUE(ui::testing::tap(RecordingAREngine::kCloseIdentifier));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(engine->isWindowVisible());
    // Nothing follows the colon because the close button passes an empty reason.
    EXPECT_EQ(host->log, (std::vector<std::string>{"back:"}));

    // Unloading drops the controller and tells the listeners.
    instance->unloadApplication();
    EXPECT_EQ(instance->appController(), nullptr);
    EXPECT_EQ(engine->window(), nullptr);
    EXPECT_EQ(host->log, (std::vector<std::string>{"back:", "unload"}));
    const auto names = engine->callNames();
    // Only the first eight calls are compared in order; three messages, the close and the unload
    // come after them.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
              (std::vector<std::string>{"load", "getInstance", "registerAPIforNativeCalls",
                                        "registerAPIforNativeCalls", "registerFrameworkListener",
                                        "registerFrameworkListener", "runEmbeddedWithArgc",
                                        "showUnityWindow"}));
    // Index 6 is runEmbeddedWithArgc, the seventh call: the argument count, the one argument, then
    // the number of launch options.
    EXPECT_EQ(engine->calls()[6].arguments, (std::vector<std::string>{"1", "orvane", "options:1"}));
    // The unload's notice to the listeners is not recorded as a call, so this name is the last.
    EXPECT_EQ(names.back(), "unloadApplication");
}

}  // namespace
}  // namespace ar
