#include "keydrive/object.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using Container::Object;

TEST(ObjectTest, DefaultIsEmptyNone) {
    const Object value;
    EXPECT_EQ(value.GetType(), Object::None);
    EXPECT_EQ(value.ToString(), "");
}

TEST(ObjectTest, IntegerTextIsSignedDecimal) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-1, "-1"},
        {2147483647, "2147483647"},
        // The most negative value has no positive counterpart in 32 bits.
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.value);
        Object value;
        value.SetInteger(row.value);
        EXPECT_EQ(value.GetType(), Object::Integer);
        EXPECT_EQ(value.ToString(), row.text);
    }
}

TEST(ObjectTest, DoubleTextIsPrintfFixedForm) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {1.5, "1.500000"},
        {0.0, "0.000000"},
        // The sign of negative zero, and of negatives that round to zero, stays.
        {-0.0, "-0.000000"},
        {-1e-9, "-0.000000"},
        {-2.25, "-2.250000"},
        {0.0000015, "0.000002"},
        // Large magnitudes print every integer digit, never an exponent.
        {1e20, "100000000000000000000.000000"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        Object value;
        value.SetDouble(row.value);
        EXPECT_EQ(value.GetType(), Object::Double);
        EXPECT_EQ(value.ToString(), row.text);
    }
}

TEST(ObjectTest, LargestDoubleIsNeverTruncated) {
    Object value;
    value.SetDouble(std::numeric_limits<double>::max());
    // 309 integer digits, the point and six fraction digits.
    ASSERT_EQ(value.ToString().size(), 309u + 7u);
    EXPECT_EQ(value.ToString().substr(0, 6), "179769");
    EXPECT_EQ(value.ToString().substr(309), ".000000");
}

TEST(ObjectTest, BooleanTextIsOneOrZero) {
    Object value;
    value.SetBoolean(true);
    EXPECT_EQ(value.GetType(), Object::Boolean);
    EXPECT_EQ(value.ToString(), "1");
    value.SetBoolean(false);
    EXPECT_EQ(value.ToString(), "0");
}

TEST(ObjectTest, StringKeepsEveryByte) {
    const std::string bytes("PEM\0\xff tail", 10);
    Object value;
    value.SetString(bytes);
    EXPECT_EQ(value.GetType(), Object::String);
    EXPECT_EQ(value.ToString(), bytes);
    Object::Text out = Base::ToSecureBytes("preset");
    value.GetString(out);
    EXPECT_EQ(out, Base::ToSecureBytes(bytes));
}

TEST(ObjectTest, EmptyStringIsStillAString) {
    Object value;
    value.SetString("");
    EXPECT_EQ(value.GetType(), Object::String);
    Object::Text out = Base::ToSecureBytes("preset");
    value.GetString(out);
    EXPECT_EQ(out, Object::Text());
}

TEST(ObjectTest, GetStringLeavesOutUnchangedForOtherTypes) {
    Object none;
    Object boolean;
    boolean.SetBoolean(true);
    Object real;
    real.SetDouble(1.5);
    Object integer;
    integer.SetInteger(7);
    const std::pair<const Object*, const char*> cases[] = {
        {&none, ""}, {&boolean, "1"}, {&real, "1.500000"}, {&integer, "7"}};
    for (const auto& [value, textForm] : cases) {
        SCOPED_TRACE(static_cast<int>(value->GetType()));
        Object::Text out = Base::ToSecureBytes("preset");
        value->GetString(out);
        EXPECT_EQ(out, Base::ToSecureBytes("preset"));
        // ToString still gives the text form, without a type marker.
        EXPECT_EQ(value->ToString(), textForm);
    }
}

TEST(ObjectTest, SetterReplacesTypeAndText) {
    Object value;
    value.SetString("text");
    value.SetInteger(5);
    EXPECT_EQ(value.GetType(), Object::Integer);
    EXPECT_EQ(value.ToString(), "5");
}

}  // namespace
