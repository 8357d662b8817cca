// Parsing the serialization of a parsed URL gives the same URL: the same href and the same
// components. Checked over the conformance inputs and over our own WebKit corpus.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "url_cases.h"
#include "whatwg/url.h"

namespace {

using whatwg::Url;

// One input to parse, with an optional base for relative input. The label is used only in failure
// messages.
struct Source {
    std::string input;
    std::optional<std::string> base;
    std::string label;
};

// What differs between `url` and the URL parsed from its href, or "" when nothing does.
std::string round_trip_problem(const Url& url) {
    // Parsed without a base, even if the first parse had one: an href has to stand on its own.
    std::optional<Url> again = Url::parse(url.href());
    if (!again) return "its href " + url.href() + " does not parse";
    const std::pair<std::string, std::string> pairs[] = {
        {url.href(), again->href()},         {url.protocol(), again->protocol()},
        {url.username(), again->username()}, {url.password(), again->password()},
        {url.host(), again->host()},         {url.hostname(), again->hostname()},
        {url.port(), again->port()},         {url.pathname(), again->pathname()},
        {url.search(), again->search()},     {url.hash(), again->hash()},
        {url.origin(), again->origin()},
    };
    for (const auto& [first, second] : pairs)
        if (first != second) return "href " + url.href() + " gives " + nlohmann::json(second).dump() +
                                    " where the first parse gave " + nlohmann::json(first).dump();
    // The text components cannot show every difference. For example, search() is empty both for a
    // URL without a query and for one with an empty query, so the flags are compared as well.
    if (again->host_kind() != url.host_kind() || again->has_opaque_path() != url.has_opaque_path() ||
        again->has_query() != url.has_query() || again->has_fragment() != url.has_fragment())
        return "href " + url.href() + " parses to a URL of another shape";
    return {};
}

// Returns how many of `sources` parsed; reports every one whose round trip differs.
int check_round_trips(const std::vector<Source>& sources) {
    int parsed = 0;
    for (const Source& s : sources) {
        std::optional<Url> url = s.base ? Url::parse(s.input, std::string_view(*s.base)) : Url::parse(s.input);
        // Input that does not parse has nothing to round-trip, so it is skipped and not reported.
        // The callers check the returned count for this reason.
        if (!url) continue;
        ++parsed;
        std::string problem = round_trip_problem(*url);
        EXPECT_TRUE(problem.empty()) << s.label << ": " << problem;
    }
    return parsed;
}

TEST(UrlRoundTrip, ConformanceInputsParseBackToThemselves) {
    auto cases = url_test::load_url_cases();
    if (!cases)
        GTEST_SKIP() << "URL conformance data not found at " << url_test::url_testdata_path()
                     << " (set PELUN_URL_TESTDATA to its path)";
    std::vector<Source> sources;
    for (const auto& c : *cases) sources.push_back({c.input, c.base, c.label()});
    // Without this minimum, a parser that rejected all input would pass, since no round trip would
    // be checked.
    EXPECT_GT(check_round_trips(sources), 500);
}

TEST(UrlRoundTrip, CorpusInputsParseBackToThemselves) {
    std::ifstream file(PELUN_URL_CORPUS);
    ASSERT_TRUE(file) << "cannot read " << PELUN_URL_CORPUS;
    std::vector<Source> sources;
    std::string text;
    // The counter also advances on skipped blank and comment lines, so the label gives the true
    // line in the corpus file.
    for (int line = 1; std::getline(file, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        nlohmann::json item = nlohmann::json::parse(text);
        Source s{item.at(0).get<std::string>(), std::nullopt, "corpus.txt line " + std::to_string(line)};
        // An entry is a JSON array holding the input and, optionally, its base. With one element
        // the input is parsed alone.
        if (item.size() > 1) s.base = item.at(1).get<std::string>();
        sources.push_back(std::move(s));
    }
    // Guards against a corpus that is nearly empty or hardly parses: more than 150 entries must
    // get through the first parse.
    EXPECT_GT(check_round_trips(sources), 150);
}

}  // namespace
