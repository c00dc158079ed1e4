/*
 * Lets a model test stand in for the open profile, watch the log and send a record through an
 * archive and back. A test holds a ScopedModelEnvironment and sets the public fields of its
 * environment; code that asks the shared ModelEnvironment then gets those values. A
 * ScopedLogRecorder does the like for logging, with texts() giving what was recorded. Both scopes
 * work through process-wide registrations, so a test should hold no more than one of each at a
 * time.
 */
#pragma once

// Fakes of what records need of the running application, and small helpers for archive tests.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/Logger.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/CurrencyInfo.h"
#include "app/core/model/ModelEnvironment.h"
#include "platform/foundation/ClassRegistry.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv::testing {

// A currency record with a key, a symbol and a rate.
class FakeCurrency : public BaseObject, public CurrencyInfo {
public:
    FakeCurrency() = default;
    FakeCurrency(std::string key, std::string symbol, double rate)
        : key_(std::move(key)), symbol_(std::move(symbol)), rate_(rate) {
        // Reads the member because the parameter has already been moved from; the primary key is
        // thus the same as key().
        setPrimaryKey(key_);
    }
    std::string key() const override { return key_; }
    std::string symbol() const override { return symbol_; }
    double rate() const override { return rate_; }

    void encodeWithAnyCoder(AnyCoder& coder) const override {
        BaseObject::encodeWithAnyCoder(coder);
        coder.encodeString(key_, "key");
        coder.encodeString(symbol_, "symbol");
        coder.encodeDouble(rate_, "rate");
    }
    // Reads back the names encodeWithAnyCoder() writes; a name changed on one side only loses its
    // field on the round trip.
    void initWithAnyCoder(AnyCoder& coder) override {
        BaseObject::initWithAnyCoder(coder);
        key_ = coder.decodeStringForKey("key");
        symbol_ = coder.decodeStringForKey("symbol");
        rate_ = coder.decodeDoubleForKey("rate");
    }

private:
    std::string key_;
    std::string symbol_;
    double rate_ = 0;
};

// The inline variable registers the class during static initialisation, once however many sources
// include this header.
inline const fnd::ClassInfo& fakeCurrencyClass =
    fnd::registerClass<FakeCurrency, BaseObject>("FakeCurrency");

// The open profile as tests want it.
class FakeModelEnvironment : public ModelEnvironment {
public:
    std::shared_ptr<BaseProvider> openProfileProvider() override { return provider; }
    int32_t syncCount() override { return count; }
    int32_t versionNumber() override { return version; }
    std::shared_ptr<BaseObject> defaultCurrency() override { return currency; }
    bool archiveForBluetoothSync() override { return bluetooth; }

    // Read at each call, so a test may change them while the environment is registered.
    std::shared_ptr<BaseProvider> provider;
    int32_t count = 0;
    int32_t version = 0;
    std::shared_ptr<BaseObject> currency;
    bool bluetooth = false;
};

// Registers a fake environment for the life of the object.
struct ScopedModelEnvironment {
    ScopedModelEnvironment() : environment(std::make_shared<FakeModelEnvironment>()) {
        ModelEnvironment::setShared(environment);
    }
    // Leaves no environment registered, rather than the one from before, so scopes do not nest.
    ~ScopedModelEnvironment() { ModelEnvironment::setShared(nullptr); }
    std::shared_ptr<FakeModelEnvironment> environment;
};

// Collects the texts of logged messages while it is registered.
class LogRecorder : public Logger {
public:
    void logMessage(const LogMessage& message) override {
        std::lock_guard<std::mutex> guard(mutex_);
        texts_.push_back(message.message());
    }
    std::vector<std::string> texts() {
        // Flushed before the mutex is taken, since a message delivered during the flush needs it
        // in logMessage(). The list is not emptied, so a second call returns the earlier texts
        // too.
        LogFramework::sharedInstance().flush();
        std::lock_guard<std::mutex> guard(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

struct ScopedLogRecorder {
    ScopedLogRecorder() : recorder(std::make_shared<LogRecorder>()) {
        LogFramework::sharedInstance().addLogger(recorder);
    }
    // Takes out all loggers, not just this recorder, so one registered elsewhere is lost as well.
    ~ScopedLogRecorder() { LogFramework::sharedInstance().removeAllLoggers(); }
    std::shared_ptr<LogRecorder> recorder;
};

// A record through the dictionary form: its dictionary, then a record read back from it.
inline fnd::Value::Dictionary dictionaryOf(const fnd::ObjectPtr& record) {
    AnyCoder coder;
    return coder.encodeAppObject(record);
}
template <typename T>
std::shared_ptr<T> throughDictionary(const fnd::ObjectPtr& record) {
    auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(record));
    // A failed archive, like a failed read below, gives null, so a test should check the result
    // before using it.
    if (!data.ok()) {
        return nullptr;
    }
    auto value = AnyCoder::unarchiveObjectWithData(*data);
    return value.ok() ? value->template objectAs<T>() : nullptr;
}
// The same through the keyed archive.
template <typename T>
std::shared_ptr<T> throughKeyedArchive(const fnd::ObjectPtr& record) {
    auto data = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::ArchiveValue(record));
    if (!data.ok()) {
        return nullptr;
    }
    auto value = fnd::KeyedUnarchiver::unarchiveObjectWithData(*data);
    return value.ok() ? value->template objectAs<T>() : nullptr;
}

}  // namespace orv::testing
