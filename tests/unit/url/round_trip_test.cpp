#include <gtest/gtest.h>
TEST(UrlRoundTrip, Placeholder) {}
