// The cloud account screen with 50 devices, as a ratio (the counter "ratio") to a described
// table screen of the kit with the same rows, measured in the same run: each made by its
// identifier or class, pushed on a navigation controller in a phone's window, laid out and
// rendered at 3x. The account screen's rows are the avatar and account row, this device first
// and 49 others with their remove buttons, and sign-out; the described screen holds a row for
// each under the same sections with the devices' names as titles. The goal is 2 or less.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/features/account/profile/AWSProfileViewController.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/features/account/profile/OVCProfileViewModel.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/DescribedTableScreen.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kBenchDevices = 50;

// A cloud client that keeps every call unanswered: the device list the screen asks for on
// loading is the one already known, on both sides of nothing.
class SilentCloudClient : public orv::OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<orv::OVAPIRequestProtocol>&, orv::OVAPICompletion completion) override {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(completion));
    }
    std::shared_ptr<orv::OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<orv::OVAPIClientDelegate>&) override {}

private:
    std::mutex mutex_;
    std::vector<orv::OVAPICompletion> held_;
};

struct Devices {
    orv::OBKeychainManager keychain;
    orv::OVDeviceInfoManager deviceInfo{keychain};
    std::shared_ptr<orv::OVCDeviceManager> manager = std::make_shared<orv::OVCDeviceManager>(
        std::make_shared<orv::OVCDeviceManagerConfiguration>(std::make_shared<SilentCloudClient>(), nullptr), deviceInfo);
    std::vector<std::string> names;

    Devices() {
        std::vector<std::shared_ptr<orv::OVCDevice>> devices;
        for (int i = 0; i < kBenchDevices; ++i) {
            const std::string name = i == 0 ? "Pat's phone" : "Pat's laptop " + std::to_string(i);
            // The first is this device: the manager marks it current and lists it first.
            const std::string identifier = i == 0 ? deviceInfo.deviceId() : "d" + std::to_string(i);
            devices.push_back(std::make_shared<orv::OVCDevice>(identifier, name, "Linux"));
            names.push_back(name);
        }
        manager->setDevices(devices);
    }
};

// The same rows as a described table: the user's two rows, one a device, and sign-out.
class SameRowsScreen : public orv::DescribedTableScreen {
public:
    explicit SameRowsScreen(std::vector<std::string> names) : names_(std::move(names)) {}

protected:
    void loadContent() override {
        std::vector<orv::TableSection> sections(4);
        for (const char* title : {"Pat", "pat@example.com"}) {
            auto row = orv::TableRow::actionRow("", [] {});
            row.title = title;
            sections[0].rows.push_back(row);
        }
        for (const auto& name : names_) {
            auto row = orv::TableRow::actionRow("", [] {});
            row.title = name;
            sections[1].rows.push_back(row);
        }
        sections[1].headerHeight = 26;
        auto signOut = orv::TableRow::actionRow("", [] {});
        signOut.title = "Sign Out";
        sections[3].rows.push_back(signOut);
        setSections(sections);
        orv::DescribedTableScreen::loadContent();
    }

private:
    std::vector<std::string> names_;
};

// Pushes the screen on a navigation controller in a phone's window, lays it out and renders it;
// answers the rows its table holds.
size_t showAndRender(const std::shared_ptr<ui::ViewController>& screen, const std::function<size_t()>& rows) {
    auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    fnd::RunLoop::main().runUntilIdle();
    benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
    const size_t count = rows();
    window->setRootViewController(nullptr);
    return count;
}

size_t tableRows(const std::shared_ptr<ui::TableView>& table) {
    size_t count = 0;
    if (!table) return 0;
    for (int64_t section = 0; section < table->numberOfSections(); ++section) {
        count += static_cast<size_t>(table->numberOfRowsInSection(section));
    }
    return count;
}

size_t renderAccountScreen(Devices& devices) {
    auto model = std::make_shared<orv::OVCProfileViewModel>();
    model->setDeviceManager(devices.manager);
    auto screen = std::dynamic_pointer_cast<orv::AWSProfileViewController>(
        orv::ControllerRegistry::instantiate("AWS/AWSProfileViewController"));
    screen->setViewModel(model);
    model->setUiDelegate(screen);
    return showAndRender(screen, [&] { return tableRows(screen->tableView.lock()); });
}

size_t renderSameRows(const Devices& devices) {
    auto screen = ui::create<SameRowsScreen>(devices.names);
    return showAndRender(screen, [&] { return tableRows(screen->tableView()); });
}

void BM_AccountScreenWithDevicesVersusDescribedTable(benchmark::State& state) {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::FormCellLayouts::registerLayouts();
    orv::UIKitPickers::registerServices();
    orv::registerProfileScreens();
    Devices devices;
    // Untimed: caches warm on both sides.
    const size_t rows = renderAccountScreen(devices);
    const size_t same = renderSameRows(devices);
    if (rows != same || rows != static_cast<size_t>(kBenchDevices) + 3) {
        state.SkipWithError(("rows differ: " + std::to_string(rows) + " and " + std::to_string(same)).c_str());
        return;
    }
    orv::bench::measureRatio(
        state, [&] { return renderAccountScreen(devices); },
        [&] { return static_cast<double>(renderSameRows(devices)); });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_AccountScreenWithDevicesVersusDescribedTable)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

ORVANE_BENCH_MAIN(account_screen_bench) {
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
