/*
 * Keeps one process-wide set of callbacks and a flag, created on first use, which the static
 * functions write and read. A call made before its callback is registered does nothing or returns
 * null.
 */
#include "app/features/reports/ReportScreensHooks.h"

namespace orv {
namespace {

struct Hooks {
    ReportScreensHooks::OpenReport openReport;
    ReportScreensHooks::ARHostProvider arHost;
    bool worldTracking = false;
};

Hooks& hooks() {
    static Hooks shared;
    return shared;
}

}  // namespace

void ReportScreensHooks::setOpenReport(OpenReport openReport) {
    hooks().openReport = std::move(openReport);
}

void ReportScreensHooks::openReport(ReportType reportType, const std::string& source) {
    if (hooks().openReport) {
        hooks().openReport(reportType, source);
    }
}

void ReportScreensHooks::setARHostProvider(ARHostProvider provider) {
    hooks().arHost = std::move(provider);
}

std::shared_ptr<ReportARHost> ReportScreensHooks::arHost() {
    return hooks().arHost ? hooks().arHost() : nullptr;
}

void ReportScreensHooks::setWorldTrackingSupported(bool supported) {
    hooks().worldTracking = supported;
}

bool ReportScreensHooks::isWorldTrackingSupported() { return hooks().worldTracking; }

bool ReportScreensHooks::isARSupported() {
    // The flag is tested first, so the provider isn't run without world tracking; a provider that
    // returns null also gives false.
    return hooks().worldTracking && arHost() != nullptr;
}

void ReportScreensHooks::reset() { hooks() = Hooks(); }

}  // namespace orv
