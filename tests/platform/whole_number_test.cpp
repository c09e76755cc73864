// Whole numbers as the fields and the command line read them.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/WholeNumber.h"

namespace quorvale {
namespace {

TEST(StrToInt, ReadsTheSigned32BitRange) {
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-12"), -12);
    EXPECT_FALSE(TryStrToInt("-2147483649"));
}

TEST(StrToInt, NotAnIntegerNamesTheText) {
    for (const char* text : {"abc", "", "-", "12x"}) {
        try {
            StrToInt(text);
            // Reached only when StrToInt returns without throwing, so a text wrongly accepted
            // fails here.
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

}  // namespace
}  // namespace quorvale
