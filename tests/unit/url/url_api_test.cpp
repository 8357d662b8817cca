// What the library adds to the URL Standard's API, and its handling of input that no
// conformance case covers: invalid UTF-8, embedded NUL bytes, very long input.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "whatwg/url.h"

namespace {

using whatwg::HostKind;
using whatwg::Url;
using namespace std::string_literals;

// Pairs raw input bytes with the expected serialization. None of the rows holds a NUL byte, so
// building `input` from a plain literal keeps the whole text.
struct Utf8Case {
    const char* name;
    std::string input;
    const char* href;  // nullptr: failure
};

TEST(UrlInput, InvalidUtf8ReadsAsReplacementCharacter) {
    // An invalid sequence becomes U+FFFD, written in a URL as %EF%BF%BD, and the number of
    // replacements is the point of several rows. "\xf0\x9f\x98" is a proper start of a four-byte
    // sequence, so it gives one and the "x" after it survives. "\xed\xa0\x80" gives three, because
    // 0xa0 may not follow 0xed and the bytes are then read one by one.
    const Utf8Case cases[] = {
        {"lone continuation byte in path", "https://a/\xff", "https://a/%EF%BF%BD"},
        {"truncated two-byte sequence in query", "https://a/?\xc3", "https://a/?%EF%BF%BD"},
        {"truncated three-byte sequence in fragment is one replacement", "https://a/#\xe2\x82",
         "https://a/#%EF%BF%BD"},
        {"surrogate is three replacements", "https://a/\xed\xa0\x80",
         "https://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"truncated four-byte sequence before ASCII", "https://a/\xf0\x9f\x98x", "https://a/%EF%BF%BDx"},
        {"overlong slash is two replacements, not a slash", "https://a/b\xc0\xaf..", "https://a/b%EF%BF%BD%EF%BF%BD.."},
        {"in user info", "https://u\xfe@a/", "https://u%EF%BF%BD@a/"},
        {"in an opaque host", "sc://\xff/", "sc://%EF%BF%BD/"},
        {"in an opaque path", "sc:\x80", "sc:%EF%BF%BD"},
        {"in a domain fails", "https://\xff.com/", nullptr},
        {"percent-encoded in a domain fails", "https://%ff.com/", nullptr},
        {"valid UTF-8 stays as it is", "https://a/\xc3\xa9", "https://a/%C3%A9"},
    };
    for (const auto& c : cases) {
        std::optional<Url> url = Url::parse(c.input);
        if (!c.href) {
            // The message reads `url->href()` only when the expectation fails, which is when `url`
            // holds a value.
            EXPECT_FALSE(url) << c.name << ": parsed as " << url->href();
            continue;
        }
        // A failed parse ends the whole test here, since the next line dereferences `url`; the
        // rows after it are then not run.
        ASSERT_TRUE(url) << c.name;
        EXPECT_EQ(url->href(), c.href) << c.name;
    }
}

TEST(UrlInput, EmbeddedNulBytesAreCodePointsNotTheEnd) {
    std::optional<Url> in_path = Url::parse("https://a/b\0c"s);
    ASSERT_TRUE(in_path);
    EXPECT_EQ(in_path->href(), "https://a/b%00c");
    EXPECT_FALSE(Url::parse("https://a\0.evil/"s)) << "NUL is a forbidden host code point";
    // The host is percent-decoded before it is checked for forbidden code points, so "%00" fails
    // just as the raw NUL does.
    EXPECT_FALSE(Url::parse("https://a%00.evil/"s));
}

TEST(UrlInput, VeryLongInputsParseWithoutTrouble) {
    std::string long_host = "https://" + std::string(100000, 'a') + ".example/";
    std::optional<Url> host = Url::parse(long_host);
    ASSERT_TRUE(host) << "the DNS length limits are not applied";
    // 100000 letters plus the 8 characters of ".example" make 100008.
    EXPECT_EQ(host->hostname().size(), 100008u);

    // ICU encodes labels of up to 1000 code points as punycode, as WebKit (also on ICU) does.
    std::string idn;
    // The two bytes are one code point, so the label has 1000 code points in 2000 bytes. The last
    // case below adds one more and crosses the limit.
    for (int i = 0; i < 1000; ++i) idn += "\xc3\xa9";
    std::optional<Url> long_idn = Url::parse("https://" + idn + ".example/");
    ASSERT_TRUE(long_idn) << "a long label is no error";
    // `rfind` with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(long_idn->hostname().rfind("xn--", 0), 0u);
    EXPECT_FALSE(Url::parse("https://" + idn + "\xc3\xa9.example/")) << "beyond ICU's limit";

    std::string dots = "https://a/";
    // Each round adds the segment "b" and takes it away again, so after 50000 rounds the path is
    // back at the root and only the final "c" is left.
    for (int i = 0; i < 50000; ++i) dots += "b/../";
    std::optional<Url> path = Url::parse(dots + "c");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->href(), "https://a/c");

    // The first two colons are read as the compression mark; the third would start a second one,
    // so the address is refused without reading on.
    std::string ipv6 = "http://[" + std::string(10000, ':') + "]/";
    EXPECT_FALSE(Url::parse(ipv6));
}

TEST(UrlApi, ShapeAccessors) {
    struct Shape {
        const char* input;
        const char* scheme;
        HostKind host;
        bool opaque_path;
        bool special;
    };
    const Shape shapes[] = {
        {"HTTPS://Web.Example/", "https", HostKind::domain, false, true},
        {"http://1.2.3.4/", "http", HostKind::ipv4, false, true},
        {"http://[::1]/", "http", HostKind::ipv6, false, true},
        {"sc://Host/", "sc", HostKind::opaque, false, false},
        {"sc:///p", "sc", HostKind::empty, false, false},
        {"file:///p", "file", HostKind::empty, false, true},
        {"sc:/p", "sc", HostKind::none, false, false},
        {"mailto:x@y", "mailto", HostKind::none, true, false},
    };
    for (const auto& s : shapes) {
        std::optional<Url> url = Url::parse(s.input);
        ASSERT_TRUE(url) << s.input;
        EXPECT_EQ(url->scheme(), s.scheme) << s.input;
        EXPECT_EQ(url->host_kind(), s.host) << s.input;
        EXPECT_EQ(url->has_host(), s.host != HostKind::none) << s.input;
        EXPECT_EQ(url->has_opaque_path(), s.opaque_path) << s.input;
        EXPECT_EQ(url->is_special(), s.special) << s.input;
    }
}

TEST(UrlApi, EmptyQueryAndFragmentAreKeptButReadEmpty) {
    std::optional<Url> url = Url::parse("https://a:8080/p?#");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://a:8080/p?#");
    EXPECT_TRUE(url->has_query());
    // `search()` and `hash()` give "" for an empty component as well as for a missing one, so
    // `has_query()` and `has_fragment()` are needed to tell the two apart.
    EXPECT_EQ(url->search(), "");
    EXPECT_TRUE(url->has_fragment());
    EXPECT_EQ(url->hash(), "");
    EXPECT_EQ(url->port_number(), 8080);
    EXPECT_EQ(url->host(), "a:8080");

    std::optional<Url> plain = Url::parse("https://a:443/p");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_query());
    EXPECT_FALSE(plain->has_fragment());
    EXPECT_EQ(plain->port_number(), std::nullopt) << "the default port is not kept";
}

TEST(UrlApi, SearchParamsDecodeFormEncoding) {
    // The pair rules in one query: "&&" encloses an empty sequence, which is skipped; "%zz" has no
    // hex digits and stays; "=v" has an empty name and "k" an empty value; the first "=" splits,
    // so "e=1=2" gives "1=2"; %FF decodes to an invalid byte and is replaced.
    std::optional<Url> url = Url::parse("https://a/?a=1&b=x+y&&c=%41%zz&=v&k&d=%FF&e=1=2");
    ASSERT_TRUE(url);
    std::vector<std::pair<std::string, std::string>> want = {
        {"a", "1"}, {"b", "x y"}, {"c", "A%zz"}, {"", "v"}, {"k", ""}, {"d", "\xEF\xBF\xBD"}, {"e", "1=2"},
    };
    EXPECT_EQ(url->search_params(), want);
    EXPECT_TRUE(Url::parse("https://a/")->search_params().empty());
}

TEST(UrlApi, ParseAgainstBaseText) {
    // The last segment "c" is dropped and ".." removes "b", which leaves "/x".
    EXPECT_EQ(Url::parse("../x", std::string_view("https://a/b/c"))->href(), "https://a/x");
    EXPECT_FALSE(Url::parse("x", std::string_view("not a base"))) << "a base that fails fails the parse";
    EXPECT_EQ(*Url::parse("https://a/"), *Url::parse("HTTPS://A:443"));
}

}  // namespace
