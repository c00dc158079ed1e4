/*
 * Checks SettingsKey in two parts. The first runs the conversions on values made in the test, with
 * no store involved. The second writes through keys of the inner, outer and key-value stores and
 * then asks the store itself what it holds, so that a mistake shared by writing and reading cannot
 * cancel itself out.
 */
#include "app/settings/SettingsKey.h"

#include <gtest/gtest.h>

#include "app/foundation/prefs/OVUserDefaults.h"
#include "app/settings/SettingsStores.h"
#include "app/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace {

using Kind = SettingsKind;

fnd::Value computedDefault() {
    return fnd::Value("computed");
}

// Numbers and flags are stored in the declared kind and read back the declared way; an absent
// value answers the declared default.
TEST(SettingsKeyTest, KindsAndDefaults) {
    // A key made by file() starts as Int32, so no as() is needed.
    constexpr auto int32 = SettingsKey::file("a", SettingsSave::Plain).byDefault(5);
    EXPECT_EQ(int32.encode(7), fnd::Value(7));
    EXPECT_EQ(int32.encodeFlag(true), fnd::Value(1));
    EXPECT_EQ(int32.integerFrom(fnd::Value()), 5);
    // Read as 32-bit: the upper half of a wider number is dropped, for flags too.
    EXPECT_EQ(int32.integerFrom(fnd::Value::integer(0x100000003)), 3);
    EXPECT_FALSE(int32.flagFrom(fnd::Value::integer(0x100000000)));

    // as() works on a copy of the declaration: int64 keeps the default of 5 and differs from int32
    // in its kind alone.
    constexpr auto int64 = int32.as(Kind::Int64);
    EXPECT_EQ(int64.encode(7), fnd::Value::integer(7));
    EXPECT_EQ(int64.integerFrom(fnd::Value::integer(0x100000003)), 0x100000003);

    // A key made by inner() starts as Object, so the boolean kind has to be asked for.
    constexpr auto flag = SettingsKey::inner("b").as(Kind::Bool).byDefault(true);
    EXPECT_EQ(flag.encodeFlag(false), fnd::Value(false));
    EXPECT_TRUE(flag.flagFrom(fnd::Value()));
    EXPECT_EQ(flag.defaultValue(), fnd::Value(true));

    constexpr auto text = SettingsKey::inner("c").byDefault("en");
    EXPECT_EQ(text.textFrom(fnd::Value(3)), "en") << "another kind answers the default";
    EXPECT_EQ(text.textFrom(fnd::Value("de")), "de");
    EXPECT_FALSE(SettingsKey::inner("d").textFrom(fnd::Value()).has_value());

    constexpr auto computed = SettingsKey::inner("e").byDefault(&computedDefault);
    EXPECT_EQ(computed.defaultValue(), fnd::Value("computed"));
    // The computed default is a text, so neither the absent value nor the default holds a date and
    // the answer is none.
    EXPECT_FALSE(computed.dateFrom(fnd::Value()).has_value());
}

class SettingsKeyStoreTest : public testing::SettingsTest {};

// Keys outside the profile's file go to their store; none removes the key.
TEST_F(SettingsKeyStoreTest, ValuesGoToTheDeclaredStore) {
    constexpr auto inner = SettingsKey::inner("innerKey").as(Kind::Int64);
    constexpr auto outer = SettingsKey::outer("outerKey").as(Kind::Int64);
    constexpr auto mirrored = SettingsKey::keyValue("mirroredKey").as(Kind::Int64);
    inner.setInteger(1);
    outer.setInteger(2);
    // Stored under the full name; the declared name "mirroredKey" is not written.
    mirrored.setInteger(3, "mirroredKey_P1");
    EXPECT_EQ(SettingsStores::inner().objectForKey("innerKey"), fnd::Value::integer(1));
    EXPECT_EQ(SettingsStores::outer().objectForKey("outerKey"), fnd::Value::integer(2));
    EXPECT_EQ(SettingsStores::keyValueStore()->objectForKey("mirroredKey_P1"),
              fnd::Value::integer(3));
    // The same name in another store stays absent, which shows that the write went to the declared
    // store alone.
    EXPECT_TRUE(SettingsStores::outer().objectForKey("innerKey").isNull());
    EXPECT_EQ(inner.integerValue(), 1);
    EXPECT_EQ(mirrored.value("mirroredKey_P1"), fnd::Value::integer(3));

    // Null takes both routes through set() here: setObject for the inner store, removeObjectForKey
    // for the key-value store.
    inner.set(fnd::Value());
    mirrored.set(fnd::Value(), "mirroredKey_P1");
    EXPECT_TRUE(SettingsStores::inner().objectForKey("innerKey").isNull());
    EXPECT_TRUE(SettingsStores::keyValueStore()->objectForKey("mirroredKey_P1").isNull());
}

}  // namespace
}  // namespace orv
