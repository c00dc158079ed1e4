/*
 * Fans usage reports out to the analytic systems. A source registered through addDataSource gets
 * the manager as its delegate, and its later changes arrive in sendChangedKeys and
 * sendSourceEvent; events without values go through send and sendEventWithBlock. changeState
 * switches the choice, ordering its steps so that data still goes out on the way on and on the way
 * off. enabled_ holds the choice, while isConfigured_ records that the systems' clients were
 * built.
 */
#include "app/domain/privacy/analytics/AnalyticsManager.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

namespace analytics_manager_detail {

std::string joinedKeys(const std::vector<std::string>& keys) {
    std::string out = "(";
    // The separator goes before each key but the first: keys a and b give "(a, b)", an empty list
    // gives "()".
    for (size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + keys[i];
    return out + ")";
}

}  // namespace analytics_manager_detail

namespace amd = analytics_manager_detail;

std::shared_ptr<AnalyticsManager> AnalyticsManager::sharedManager() {
    // Owned by a shared pointer from the start, which shared_from_this in setDataSource and
    // changeState depends on.
    static const auto manager = std::make_shared<AnalyticsManager>();
    return manager;
}

void AnalyticsManager::startAnalyticSystems(SystemList systems) {
    {
        // The lock ends with this block, since changeStateToAnalyticSystems takes the same
        // non-recursive mutex to read the new list.
        std::lock_guard lock(mutex_);
        analyticSystems_ = std::move(systems);
    }
    // Switched on in an earlier launch: the systems are configured and their sessions started
    // now, so that this launch's sources reach them.
    if (isAnalyticSystemsEnabled()) {
        changeStateToAnalyticSystems(true);
    }
}

AnalyticsManager::SystemList AnalyticsManager::analyticSystems() const {
    std::lock_guard lock(mutex_);
    return analyticSystems_;
}

std::vector<AnalyticsManager::SourcePtr> AnalyticsManager::dataSources() const {
    std::lock_guard lock(mutex_);
    return dataSources_;
}

void AnalyticsManager::addDataSource(const SourcePtr& source) {
    if (!source) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Erasing before appending keeps one source a type; a replacement moves to the end of the
        // order.
        std::erase_if(dataSources_,
                      [&](const SourcePtr& registered) { return registered->type() == source->type(); });
        dataSources_.push_back(source);
    }
    // Wired even while analytics is off: the source stays in the list, and changeState sends its
    // keys once the user switches on.
    setDataSource(source);
    if (!isAnalyticSystemsEnabled()) {
        OV_LOG_WARN("AnalyticsManager: Analytics disabled by user! Don't first send data.");
        return;
    }
    for (const auto& system : analyticSystems()) {
        // Only a system that records its uploads and has none yet gets the full set here; the
        // others hear of this source through its later changes.
        if (system->implementsLastSendDate() && !system->lastSendDate()) {
            OV_LOG_INFO("AnalyticsManager: Send analytic data because lastSendDate == nil");
            sendDataForDataSource(source, system, source->supportedKeys());
        }
    }
}

AnalyticsManager::SourcePtr AnalyticsManager::getDataSourceWithType(int64_t type) const {
    std::lock_guard lock(mutex_);
    for (const auto& source : dataSources_) {
        if (source->type() == type) {
            return source;
        }
    }
    return nullptr;
}

void AnalyticsManager::removeDataSourceWithType(int64_t type) {
    // Declared before the lock, so it is destroyed after the unlock: a source's destructor then
    // never runs under mutex_, even when the list held the last reference.
    std::vector<SourcePtr> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = dataSources_.begin(); it != dataSources_.end();) {
        if ((*it)->type() == type) {
            removed.push_back(*it);
            it = dataSources_.erase(it);
        } else {
            ++it;
        }
    }
}

void AnalyticsManager::setDataSource(const SourcePtr& source) {
    source->setUpdateDelegate(std::static_pointer_cast<OVAnalyticSystemDataSourceUpdateProtocol>(
        std::static_pointer_cast<AnalyticsManager>(shared_from_this())));
    source->updateCache();
}

bool AnalyticsManager::readStoredChoice() const {
    int enabled = SettingsStores::get(AppWideSettings::kAnalyticsEnabled) ? 1 : 0;
    int unread = -1;
    // A change stored meanwhile wins over this read.
    if (!enabled_.compare_exchange_strong(unread, enabled)) enabled = unread;
    return enabled == 1;
}

bool AnalyticsManager::isConfigured() const {
    std::lock_guard lock(mutex_);
    return isConfigured_;
}

void AnalyticsManager::changeState(bool enabled) {
    // Held to the end of the change and not recursive, so nothing called from here on this thread
    // may change the state again.
    std::lock_guard state(stateMutex_);
    OV_LOG_INFO(std::string("AnalyticsManager: Analytics enabled = ") + (enabled ? "YES" : "NO"));
    if (enabled) {
        // The sessions must be running before the full key sets are sent below.
        changeStateToAnalyticSystems(true);
    }
    SettingsStores::set(AppWideSettings::kAnalyticsEnabled, enabled);
    // Stored after the setting and before the notification, so an observer asking for the choice
    // gets the new one.
    enabled_.store(enabled ? 1 : 0, std::memory_order_release);
    fnd::NotificationCenter::defaultCenter().post(
        std::string(notifications::kAnalyticsSystemChangeStateNotification), shared_from_this());
    const auto systems = analyticSystems();
    for (const auto& source : dataSources()) {
        // Switching on sends all supported keys, switching off just those the source names for
        // that moment. These go directly to sendDataForDataSource, which doesn't check the choice;
        // when switching off, it already reads as off here.
        const auto keys =
            enabled ? source->supportedKeys() : source->keysForSendBeforeAnalyticsDisabled();
        for (const auto& system : systems) {
            sendDataForDataSource(source, system, keys);
        }
    }
    if (!enabled) {
        // Last, so that the sessions end after the final keys were handed over.
        changeStateToAnalyticSystems(false);
    }
}

void AnalyticsManager::changeStateToAnalyticSystems(bool enabled) {
    const auto systems = analyticSystems();
    // Read once before the loop, so that the first switch-on configures the whole list; later ones
    // only start sessions.
    const bool configured = isConfigured();
    for (const auto& system : systems) {
        OV_LOG_INFO("AnalyticsManager: ChangeStateToAnalyticSystem: " +
                    std::to_string(system->type()) + " enabled: " + (enabled ? "1" : "0"));
        if (enabled) {
            if (!configured) {
                system->configure();
            }
            system->startSession();
        } else {
            // Called on the system itself because the manager's own event of this name would be
            // dropped: changeState has already stored the choice as off. It comes before the
            // session stops.
            system->maillistSettingsChanged();
            system->stopSession();
        }
    }
    if (enabled && !configured) {
        std::lock_guard lock(mutex_);
        isConfigured_ = true;
    }
}

void AnalyticsManager::sendEventWithBlock(const std::function<void(AnalyticSystemProtocol&)>& block) {
    // For openReport this is the only check; the events without values were checked inline already
    // and are checked again here.
    if (!isAnalyticSystemsEnabled()) {
        return;
    }
    for (const auto& system : analyticSystems()) {
        block(*system);
    }
}

void AnalyticsManager::send(Event event) {
    switch (event) {
        case Event::submitEvents:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.submitEvents(); });
        case Event::amplifyUsed:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.amplifyUsed(); });
        case Event::signUp:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.signUp(); });
        case Event::signIn:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.signIn(); });
        case Event::signInFail:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.signInFail(); });
        case Event::confirmEmail:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.confirmEmail(); });
        case Event::signUpEmail:
            return sendEventWithBlock([](AnalyticSystemProtocol& system) { system.signUpEmail(); });
        case Event::maillistSettingsChanged:
            return sendEventWithBlock(
                [](AnalyticSystemProtocol& system) { system.maillistSettingsChanged(); });
    }
}

std::optional<std::string> AnalyticsManager::reportNameForType(ReportType reportType, bool& sends) {
    sends = true;
    switch (reportType) {
        case ReportType::IncomeExpense: return "IncomeExpense";
        case ReportType::AssetsLiabilities: return "AssetsLiabilities";
        case ReportType::CashFlow: return "CashFlow";
        // The name sent differs from the enumerator, so renaming either one must not be carried
        // over to the other by habit.
        case ReportType::FutureBalance: return "ProjectedBalance";
        case ReportType::Transactions: return "Transactions";
        case ReportType::NetWorth: return "NetWorth";
        case ReportType::PlannedTransactions: return "PlannedTransactions";
        case ReportType::DebtBalance: return "DebtBalance";
        // The named types have returned by now with `sends` still true; what is left is decided by
        // its number.
        default: break;
    }
    // None, PlanFact and PieChart (and any number below) send nothing; a number above the debt
    // balance's sends the event without a name.
    sends = storedValue(reportType) > storedValue(ReportType::DebtBalance);
    return std::nullopt;
}

void AnalyticsManager::openReport(ReportType reportType, const std::string& fromSource) {
    bool sends = false;
    const auto name = reportNameForType(reportType, sends);
    if (!sends) {
        return;
    }
    // The name may be none even though the event is sent, so the systems receive it as an
    // optional.
    sendEventWithBlock(
        [&](AnalyticSystemProtocol& system) { system.openReport(name, fromSource); });
}

void AnalyticsManager::sendDataForDataSource(const SourcePtr& source,
                                             const std::shared_ptr<AnalyticSystemProtocol>& system,
                                             const std::vector<std::string>& keys) {
    // With no keys there is no upload, as when a source names nothing to send before analytics is
    // switched off.
    if (!source || !system || !system->implementsSendData() || keys.empty()) {
        return;
    }
    system->sendData(source, keys);
}

void AnalyticsManager::sendChangedKeys(const SourcePtr& source,
                                       const std::vector<std::string>& dataDidChangeForKeys) {
    OV_LOG_INFO("AnalyticsManager: AnalyticSystemDataSource: " + std::to_string(source->type()) +
                " dataDidChangeForKeys: " + amd::joinedKeys(dataDidChangeForKeys));
    for (const auto& system : analyticSystems()) {
        if (system->implementsSendData()) {
            system->sendData(source, dataDidChangeForKeys);
        }
    }
}

void AnalyticsManager::sendSourceEvent(const SourcePtr& source, const std::string& eventOccurred,
                                       const std::vector<std::string>& attributesKeys) {
    OV_LOG_INFO("AnalyticsManager: AnalyticSystemDataSource: " + std::to_string(source->type()) +
                " eventOccurred: " + eventOccurred +
                " attributesKeys: " + amd::joinedKeys(attributesKeys));
    for (const auto& system : analyticSystems()) {
        if (system->implementsSendEvent()) {
            system->sendEvent(eventOccurred, source, attributesKeys);
        }
    }
    // A source that asks to be dropped goes only after the systems were handed the event, since
    // they read its attributes from it. The removal is by type, so it takes out whichever source
    // is registered under that type.
    if (source->needsDeallocate()) {
        removeDataSourceWithType(source->type());
    }
}

}  // namespace orv
