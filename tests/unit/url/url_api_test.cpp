#include <gtest/gtest.h>
TEST(UrlApi, Placeholder) {}
