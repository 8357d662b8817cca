/*
 * Checks the description that generated_context builds from the embedded pages, and the page
 * script embedded beside it. One fw::AppDescription is built before the first test of the suite,
 * shared through a const reference and deleted after the last. Many checks pin exact sizes and
 * counts, so a change to the page, the manifests or the access table needs the matching number
 * changed here.
 */
#include <pelun/app_description.h>
#include <pelun/platform.h>

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include <glib.h>

namespace pelun {
namespace {

class AppDescriptionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { description_ = new fw::AppDescription(generated_context(embedded_pages())); }
    static void TearDownTestSuite() { delete description_; }
    static const fw::AppDescription& description() { return *description_; }

private:
    static fw::AppDescription* description_;
};

// Stays null until SetUpTestSuite runs, so description() may be called only from within the
// suite's tests.
fw::AppDescription* AppDescriptionTest::description_ = nullptr;

TEST_F(AppDescriptionTest, Identity) {
    EXPECT_EQ(description().product_name, "Pelun-email");
    EXPECT_EQ(description().version, "1.0.0");
    EXPECT_EQ(description().identifier, "io.pelun.desktop.email");
}

TEST_F(AppDescriptionTest, PackageIdentity) {
    const fw::PackageIdentity& package = description().package;
    EXPECT_EQ(package.name, "Pelun-email");
    EXPECT_EQ(package.version.major, 1u);
    EXPECT_EQ(package.version.minor, 0u);
    EXPECT_EQ(package.version.patch, 0u);
    EXPECT_EQ(package.version.pre_release, "");
    EXPECT_EQ(package.version.build, "");
    EXPECT_EQ(package.authors, "Pelun");
    EXPECT_EQ(package.internal_name, "pelun_email");
    EXPECT_EQ(package.description, "Pelun desktop standalone \u2014 email");
    // The em dash takes three bytes in UTF-8 but is one character, so 32 characters make 34 bytes.
    // Checking both shows that the dash arrived as proper UTF-8.
    EXPECT_EQ(package.description.size(), 34u);
    EXPECT_EQ(g_utf8_strlen(package.description.c_str(), -1), 32);
}

TEST_F(AppDescriptionTest, OnlyThePlaceholderPage) {
    ASSERT_EQ(description().pages.size(), 1u);
    auto page = description().pages.find("/index.html");
    ASSERT_NE(page, description().pages.end());
    std::string_view html = page->second.bytes;
    EXPECT_EQ(html.size(), 472u);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<!--"));
    EXPECT_NE(html.find("<body></body>"), std::string_view::npos);
    EXPECT_EQ(page->second.mime_type, "text/html");
}

TEST_F(AppDescriptionTest, DefaultWindowIconIsA32By32Envelope) {
    const fw::WindowIcon& icon = description().default_window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32 * 32 pixels of four bytes each. This is an ASSERT because the code below indexes into the
    // data.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    int opaque = 0;
    int clear = 0;
    // Starts at 3 and steps by 4 to visit the alpha byte of each pixel.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
        opaque += icon.rgba[i] == 255;
        clear += icon.rgba[i] == 0;
    }
    // A picture on a transparent ground with smooth edges: some of each kind of pixel.
    EXPECT_GT(opaque, 200);
    EXPECT_GT(clear, 400);
    // What is left of the 1024 pixels is partly transparent, as smoothed edges are.
    EXPECT_GT(1024 - opaque - clear, 20);
    // Pixels lie row by row: (10, 20) is pixel 20 * 32 + 10 = 650, which starts at byte 2600.
    auto pixel = [&icon](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };
    const std::uint8_t* corner = pixel(0, 31);
    EXPECT_EQ(corner[3], 0) << "the ground is transparent";
    const std::uint8_t* body = pixel(10, 20);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array<int, 4>{body[0], body[1], body[2], body[3]}), (std::array<int, 4>{255, 255, 255, 255}))
        << "the envelope is white";
}

TEST_F(AppDescriptionTest, CarriesManifestsAndTheAccessTable) {
    EXPECT_EQ(description().manifests.size(), 11u);
    EXPECT_EQ(description().access_table.allowed().size(), 118u);
    EXPECT_TRUE(description().access_table.denied().empty());
}

TEST(PageScriptTest, IsEmbeddedWithThePlatformNamesFilledIn) {
    std::string_view script = page_script();
    EXPECT_TRUE(script.starts_with("// The shell's page script."));
    // Searching for the shared prefix finds any unfilled name that starts with it, not just the
    // one checked next.
    EXPECT_EQ(script.find("@PELUN_"), std::string_view::npos) << "a name the build left unfilled";
    EXPECT_NE(script.find(std::string("var PLATFORM_DOMAIN = \"") + platform::kDomain + "\";"),
              std::string_view::npos);
}

}  // namespace
}  // namespace pelun
