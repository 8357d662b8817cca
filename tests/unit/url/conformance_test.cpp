// Every web-platform-tests URL case: failure cases fail, the others give every listed component.
// A case that cannot pass is listed with its reason in whatwg-url/conformance-expectations.json;
// a listed case that passes is reported too, so that the list stays true.
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "url_cases.h"
#include "whatwg/url.h"

namespace {

using url_test::UrlCase;
using whatwg::Url;

// What is wrong with our result for `c`, or "" when it matches.
std::string mismatch(const UrlCase& c) {
    std::optional<Url> base;
    if (c.base) {
        base = Url::parse(*c.base);
        if (!base) return c.expects_failure() ? "" : "the base fails to parse";
    }
    std::optional<Url> url = Url::parse(c.input, base ? &*base : nullptr);
    if (c.expects_failure()) return url ? "parses as " + url->href() + " but should fail" : "";
    if (!url) return "fails but should parse as " + c.expected.value("href", "");
    const std::pair<const char*, std::string> components[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    std::string problems;
    for (const auto& [name, ours] : components) {
        if (!c.expected.contains(name)) continue;
        std::string want = c.expected.at(name).get<std::string>();
        if (ours != want)
            problems += std::string(name) + " is " + nlohmann::json(ours).dump() + ", expected " +
                        nlohmann::json(want).dump() + "; ";
    }
    return problems;
}

// The expectations file: a JSON array of {"input", "base", "reason"}.
std::map<std::string, std::string> load_expectations() {
    std::ifstream file(PELUN_URL_EXPECTATIONS);
    std::map<std::string, std::string> listed;
    if (!file) {
        ADD_FAILURE() << "cannot read " << PELUN_URL_EXPECTATIONS;
        return listed;
    }
    for (const auto& item : nlohmann::json::parse(file)) {
        UrlCase c;
        c.input = item.at("input").get<std::string>();
        if (!item.at("base").is_null()) c.base = item.at("base").get<std::string>();
        std::string reason = item.at("reason").get<std::string>();
        EXPECT_FALSE(reason.empty()) << c.label() << " is listed without a reason";
        listed[c.key()] = reason;
    }
    return listed;
}

TEST(UrlConformance, EveryCaseMatchesOrIsListedWithItsReason) {
    auto cases = url_test::load_url_cases();
    if (!cases)
        GTEST_SKIP() << "URL conformance data not found at " << url_test::url_testdata_path()
                     << " (set PELUN_URL_TESTDATA to its path)";
    std::map<std::string, std::string> listed = load_expectations();
    std::map<std::string, bool> listed_seen;
    int passed = 0;
    for (const UrlCase& c : *cases) {
        std::string problem = mismatch(c);
        auto it = listed.find(c.key());
        if (it != listed.end()) {
            listed_seen[c.key()] = true;
            EXPECT_FALSE(problem.empty()) << c.label() << " is listed as failing (" << it->second
                                          << ") but passes; remove it from the list";
        } else {
            EXPECT_TRUE(problem.empty()) << c.label() << ": " << problem;
        }
        if (problem.empty()) ++passed;
    }
    for (const auto& [key, reason] : listed)
        EXPECT_TRUE(listed_seen.count(key)) << "listed case is not in the data: " << key;
    std::printf("URL conformance: %d of %zu cases pass, %zu listed\n", passed, cases->size(), listed.size());
    // The library's goal: at least 99% of the cases.
    EXPECT_GE(passed * 100, static_cast<int>(cases->size()) * 99);
}

}  // namespace
