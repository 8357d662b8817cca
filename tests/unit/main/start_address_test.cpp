#include "main/start_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelun {
namespace {

TEST(PanelAddressTest, IsTheEmailPanelOnThePlatformHost) {
    EXPECT_EQ(panel_address, "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15");
}

TEST(StartAddressTest, AcceptsOnlyHttpsOnThePanelHost) {
    const std::string panel(panel_address);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"no_arguments_at_all", {}, panel},
        {"program_name_only", {"pelun-email"}, panel},
        {"explicit_port_kept", {"pelun-email", "https://web.pelun.io:8443/app/email?x=1"},
         "https://web.pelun.io:8443/app/email?x=1"},
        {"capitals_kept", {"pelun-email", "HTTPS://WEB.PELUN.IO/App/Email"}, "HTTPS://WEB.PELUN.IO/App/Email"},
        {"credentials_path_query_fragment", {"p", "https://u:pw@web.pelun.io/a/b?c=d#e"},
         "https://u:pw@web.pelun.io/a/b?c=d#e"},
        {"unusual_characters_kept_as_given", {"p", "https://web.pelun.io/a\"b\\c\td"},
         "https://web.pelun.io/a\"b\\c\td"},
        {"http_refused", {"p", "http://web.pelun.io/app/email"}, panel},
        {"sub_domain_refused", {"p", "https://sub.web.pelun.io/app/email"}, panel},
        {"parent_domain_refused", {"p", "https://pelun.io/app/email"}, panel},
        {"other_host_refused", {"p", "https://foreign.test/app/email"}, panel},
        {"trailing_dot_is_another_host", {"p", "https://web.pelun.io./"}, panel},
        {"not_a_url", {"p", "web.pelun.io/app/email"}, panel},
        {"switch_lookalike", {"p", "--pelun-signout=1"}, panel},
        {"relative_to_nothing", {"p", "//web.pelun.io/"}, panel},
        {"later_arguments_ignored", {"p", "https://foreign.test/", "https://web.pelun.io/"}, panel},
        {"percent_encoded_host", {"p", "https://web%2Epelun.io/x"}, "https://web%2Epelun.io/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_start_address(c.arguments), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pelun
