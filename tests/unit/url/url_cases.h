// The web-platform-tests URL cases, read at test time from the shared conformance data.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace url_test {

struct UrlCase {
    std::string input;
    std::optional<std::string> base;
    nlohmann::json expected;  // the case's object: "failure" or the components

    bool expects_failure() const { return expected.value("failure", false); }
    // Names a case in failure messages and in the expectations file.
    std::string key() const { return input + '\x1f' + base.value_or("<null>"); }
    std::string label() const {
        return nlohmann::json(input).dump() + " against " + (base ? nlohmann::json(*base).dump() : "no base");
    }
};

// PELUN_URL_TESTDATA, else the shared folder the build was configured with.
inline std::string url_testdata_path() {
    if (const char* env = std::getenv("PELUN_URL_TESTDATA"); env && *env) return env;
    return PELUN_URL_TESTDATA_DEFAULT;
}

// The cases in file order; nullopt when the file is absent. Comment strings are skipped.
inline std::optional<std::vector<UrlCase>> load_url_cases() {
    std::ifstream file(url_testdata_path());
    if (!file) return std::nullopt;
    nlohmann::json data = nlohmann::json::parse(file);
    std::vector<UrlCase> cases;
    for (const auto& item : data) {
        if (!item.is_object()) continue;
        UrlCase c;
        c.input = item.at("input").get<std::string>();
        if (item.contains("base") && !item.at("base").is_null()) c.base = item.at("base").get<std::string>();
        c.expected = item;
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace url_test
