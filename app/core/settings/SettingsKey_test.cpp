#include "app/core/settings/SettingsKey.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsStores.h"
#include "app/core/settings/testing/ProfileSettingsTestSupport.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace {

using Kind = SettingsKind;
using Save = SettingsSave;
using testing::NotificationCounter;

fnd::Value computedDefault() {
    return fnd::Value("computed");
}

// Numbers and flags are stored in the declared kind and read back the declared way; an absent
// value answers the declared default.
TEST(SettingsKeyTest, KindsAndDefaults) {
    constexpr auto int32 = SettingsKey<int64_t>::file("a", Save::Plain).byDefault(5);
    constexpr auto int32Flag = SettingsKey<bool>::file("a", Save::Plain);
    EXPECT_EQ(int32.write(7), fnd::Value(7));
    EXPECT_EQ(int32Flag.write(true), fnd::Value(1));
    EXPECT_EQ(int32.read(fnd::Value()), 5);
    // Read as 32-bit: the upper half of a wider number is dropped, for flags too.
    EXPECT_EQ(int32.read(fnd::Value::integer(0x100000003)), 3);
    EXPECT_FALSE(int32Flag.read(fnd::Value::integer(0x100000000)));

    constexpr auto int64 = int32.as(Kind::Int64);
    EXPECT_EQ(int64.write(7), fnd::Value::integer(7));
    EXPECT_EQ(int64.read(fnd::Value::integer(0x100000003)), 0x100000003);

    constexpr auto flag = SettingsKey<bool>::inner("b").as(Kind::Bool).byDefault(true);
    EXPECT_EQ(flag.write(false), fnd::Value(false));
    EXPECT_TRUE(flag.read(fnd::Value()));
    EXPECT_EQ(flag.registeredDefault(), fnd::Value(true));

    using Text = std::optional<std::string>;
    constexpr auto text = SettingsKey<Text>::inner("c").byDefault("en");
    EXPECT_EQ(text.read(fnd::Value(3)), "en") << "another kind answers the default";
    EXPECT_EQ(text.read(fnd::Value("de")), "de");
    EXPECT_FALSE(SettingsKey<Text>::inner("d").read(fnd::Value()).has_value());

    constexpr auto computed = SettingsKey<fnd::Value>::inner("e").byDefault(&computedDefault);
    EXPECT_EQ(computed.registeredDefault(), fnd::Value("computed"));
    EXPECT_FALSE(SettingsKey<std::optional<fnd::Date>>::inner("e").read(fnd::Value()));
}

// The stored forms the older editions left: dates as seconds, none as the empty text, optional
// numbers, and a flag registered as a text.
TEST(SettingsKeyTest, OlderStoredForms) {
    using Day = std::optional<fnd::Date>;
    const fnd::Date day(1700000000.5);
    constexpr auto seconds = SettingsKey<Day>::file("a", Save::Plain).as(Kind::Real);
    EXPECT_EQ(seconds.write(day), fnd::Value(1700000000.5));
    EXPECT_EQ(seconds.read(fnd::Value(1700000000.5)), day);
    EXPECT_FALSE(seconds.read(fnd::Value(true))) << "a flag is no number of seconds";
    EXPECT_FALSE(seconds.read(fnd::Value(day))) << "nor is a date";
    EXPECT_TRUE(seconds.write(std::nullopt).isNull());

    constexpr auto cleared = SettingsKey<Day>::inner("b").noneStoredAsEmptyText();
    EXPECT_EQ(cleared.write(std::nullopt), fnd::Value(""));
    EXPECT_FALSE(cleared.read(fnd::Value("")));
    EXPECT_EQ(cleared.read(cleared.write(day)), day);

    constexpr auto index = SettingsKey<std::optional<int64_t>>::file("c", Save::Plain);
    EXPECT_EQ(index.write(-1), fnd::Value(-1));
    EXPECT_TRUE(index.write(std::nullopt).isNull());
    EXPECT_EQ(index.read(fnd::Value::integer(0x100000002)), 2);
    EXPECT_FALSE(index.read(fnd::Value("2")));
    EXPECT_FALSE(index.read(fnd::Value(false)));

    constexpr auto yes = SettingsKey<bool>::inner("d").byDefault(true).registeredAs("YES");
    EXPECT_EQ(yes.registeredDefault(), fnd::Value("YES"));
    EXPECT_TRUE(yes.read(yes.registeredDefault()));
    EXPECT_TRUE(SettingsKey<bool>::inner("e").registeredDefault().isNull()) << "no default";
}

class SettingsKeyStoreTest : public testing::SettingsTest {};

// Keys outside the profile's file go to their store; none removes the key.
TEST_F(SettingsKeyStoreTest, ValuesGoToTheDeclaredStore) {
    constexpr auto inner = SettingsKey<int64_t>::inner("innerKey");
    constexpr auto outer = SettingsKey<int64_t>::outer("outerKey");
    constexpr auto mirrored = SettingsKey<std::optional<int64_t>>::keyValue("mirroredKey");
    SettingsStores::set(inner, 1);
    SettingsStores::set(outer, 2);
    SettingsStores::set(mirrored, "mirroredKey_P1", 3);
    EXPECT_EQ(SettingsStores::inner().objectForKey("innerKey"), fnd::Value::integer(1));
    EXPECT_EQ(SettingsStores::outer().objectForKey("outerKey"), fnd::Value::integer(2));
    EXPECT_EQ(SettingsStores::keyValueStore()->objectForKey("mirroredKey_P1"),
              fnd::Value::integer(3));
    EXPECT_TRUE(SettingsStores::outer().objectForKey("innerKey").isNull());
    EXPECT_EQ(SettingsStores::get(inner), 1);
    EXPECT_EQ(SettingsStores::get(mirrored, "mirroredKey_P1"), 3);

    inner.set(fnd::Value());
    SettingsStores::set(mirrored, "mirroredKey_P1", std::nullopt);
    EXPECT_TRUE(SettingsStores::inner().objectForKey("innerKey").isNull());
    EXPECT_TRUE(SettingsStores::keyValueStore()->objectForKey("mirroredKey_P1").isNull());
}

// Every key the settings declare, whatever its class and type.
template <typename Visitor>
void forEachSettingsKey(Visitor&& visit) {
    ProfileSettingsKeys::forEachKey(visit);
    AppWideSettings::forEachKey(visit);
    FamilySyncSettings::forEachKey(visit);
    InterfaceLanguage::forEachKey(visit);
    CloudServiceSettings::forEachKey(visit);
}

// A value of the key's type that is not its default.
template <typename T>
T sampleOtherThanDefault(const SettingsKey<T>& key) {
    if constexpr (std::same_as<T, bool>) {
        return !key.defaultValue();
    } else if constexpr (std::same_as<T, int64_t>) {
        return key.defaultValue() + 2;
    } else if constexpr (std::same_as<T, double>) {
        return key.defaultValue() + 1.5;
    } else if constexpr (std::same_as<T, std::optional<int64_t>>) {
        return 2;
    } else if constexpr (std::same_as<T, std::string> ||
                         std::same_as<T, std::optional<std::string>>) {
        return std::string("sample");
    } else if constexpr (std::same_as<T, fnd::Date> || std::same_as<T, std::optional<fnd::Date>>) {
        return fnd::Date(1700000000);
    } else {
        return fnd::Value::array({"A", "B"});
    }
}

// The stored form under `name` in the key's app-wide store.
fnd::Value storedOutsideTheFile(const SettingsKeyDeclaration& key, const std::string& name) {
    switch (key.store) {
        case SettingsStore::Inner:
            return SettingsStores::inner().objectForKey(name);
        case SettingsStore::Outer:
            return SettingsStores::outer().objectForKey(name);
        case SettingsStore::KeyValue:
            return SettingsStores::keyValueStore()->objectForKey(name);
        case SettingsStore::File:
            break;
    }
    return {};
}

class SettingsKeyDeclarationsTest : public testing::ProfileSettingsTest {};

// No two keys of one store share a stored name (keys named at run time only by their stem).
TEST_F(SettingsKeyDeclarationsTest, EveryStoredNameIsDeclaredOnce) {
    std::map<std::pair<SettingsStore, std::string>, int> declared;
    int keys = 0;
    forEachSettingsKey([&](const auto& key) {
        ++keys;
        if (std::string(key.name).empty()) {
            EXPECT_TRUE(key.namedAtRunTime) << "an unnamed key is named at run time";
            return;
        }
        ++declared[{key.store, key.name}];
    });
    EXPECT_GT(keys, 100) << "every list is visited";
    for (const auto& [where, count] : declared) {
        EXPECT_EQ(count, 1) << where.second;
    }
}

// Each key answers its default on a fresh installation, registers it in a form that reads back
// as the same value, and round-trips a value through its store: set through the profile's
// settings object, it lands in the declared store under its name, saves as declared (the file
// written or not, "UpdateSettings" and the report-filter notice posted or not) and reads back,
// from the file too once the profile is opened again.
TEST_F(SettingsKeyDeclarationsTest, EveryKeyHasItsDefaultAndRoundTripsThroughItsStore) {
    forEachSettingsKey([&](const auto& key) {
        SCOPED_TRACE(std::string(key.name).empty() ? "(named at run time)" : key.name);
        const std::string name = std::string(key.name) + (key.namedAtRunTime ? "Sample" : "");
        const auto sample = sampleOtherThanDefault(key);
        ASSERT_NE(sample, key.defaultValue());
        if (key.hasDefault()) {
            EXPECT_EQ(key.read(key.registeredDefault()), key.defaultValue());
        }
        std::filesystem::remove(file());
        reopen();
        EXPECT_EQ(settings().get(key, name), key.defaultValue());

        NotificationCounter updates(BaseSettingsHandler::kUpdateSettingsNotification);
        NotificationCounter filters(BaseSettingsHandler::kReportFilterUpdateNotification);
        settings().set(key, name, sample);
        EXPECT_EQ(updates.count, key.save == SettingsSave::Notify ? 1 : 0);
        EXPECT_EQ(filters.count, key.filterNotice ? 1 : 0);
        EXPECT_EQ(settings().get(key, name), sample);

        const bool inFile = key.store == SettingsStore::File;
        const bool fileWritten =
            inFile && (key.save == SettingsSave::Notify || key.save == SettingsSave::Plain ||
                       key.save == SettingsSave::Quiet);
        EXPECT_EQ(std::filesystem::exists(file()), fileWritten);
        if (fileWritten) {
            EXPECT_EQ(stored().at(name), key.write(sample));
            reopen();
            EXPECT_EQ(settings().get(key, name), sample) << "read back from the file";
        }
        if (!inFile) {
            EXPECT_EQ(storedOutsideTheFile(key, name), key.write(sample));
            EXPECT_EQ(SettingsStores::get(key, name), sample);
            key.set(fnd::Value(), name);
        }
    });
}

}  // namespace
}  // namespace orv
