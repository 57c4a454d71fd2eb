// Tests of URL: what parses and what does not, and the parts.
#include "sifterra/platform/URL.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "reference/plain_url.h"

namespace sifterra::platform {
namespace {

URL parsed(const std::u16string& text) {
  return URL::fromString(String(text));
}

// A part as text, "(null)" for none.
std::string shown(const String& part) {
  return part ? part.toUTF8() : "(null)";
}

TEST(URLParsing, TakesReferencesOfRFC3986AndNothingElse) {
  struct Row {
    const char16_t* text;
    bool parses;
  };
  constexpr Row kRows[] = {
      {u"", true},
      {u"http://example.com/", true},
      {u"HTTP://EXAMPLE.com", true},
      {u"//example.com/a", true},
      {u"/a/b?c#d", true},
      {u"a/b:c", true},
      {u"./a:b", true},
      {u"?", true},
      {u"#", true},
      {u"mailto:a@b.example", true},
      {u"javascript:void(0)", true},
      {u"http://[::1]:80/", true},
      {u"http://[v1.x]/", true},
      {u"http://a:80/", true},
      {u"http://a:/", true},
      {u"http://a:99999/", true},
      {u"http://u:p@h/", true},
      {u"http://u:@h/", true},
      {u"http:///path", true},
      {u"http://a/%41%ff", true},
      {u"http://a_b/", true},
      {u"http://1.2.3.4/", true},
      {u"http://1.2.3.4.5/", true},  // a name, though it begins like an address
      {u"http://8.8.8.8.example.com:80/", true},
      {u"//u@127.0.0.1.a?q", true},
      {u"http://1.2.3.256x/", true},
      {u"http://1.2.3.4:8o/", false},
      {u"a~!$&'()*+,;=@", true},
      {u"http://a/ b", false},
      {u" http://a/", false},
      {u"http://a/\n", false},
      {u"http://a/%4", false},
      {u"http://a/%zz", false},
      {u"http://a/\u00E9", false},  // never: text outside ASCII has to be escaped first
      {u"http://\u00E9.example/", false},
      {u"http://a:8o/", false},
      {u"http://a:-1/", false},
      {u"http://[::1/", false},
      {u"http://[::1]x/", false},
      {u"//a:80x?q", false},
      {u"http://a:80:90/", false},
      {u"http://u@h@x/", false},
      {u"http://[zz]/", false},
      {u"http://a]/", false},
      {u"1a:b", false},  // no scheme begins with a digit, and no first part of a path holds a colon
      {u":a", false},
      {u"a#b#c", false},
      {u"a|b", false},
      {u"a\\b", false},
      {u"a<b>", false},
      {u"a\"b", false},
      {u"a^b`c{d}", false},
      {u"a?b[c]", false},
  };
  for (const Row& row : kRows) EXPECT_EQ(!parsed(row.text).isNull(), row.parses) << String(row.text).toUTF8();
  EXPECT_TRUE(URL::fromString(nullptr).isNull());
  EXPECT_TRUE(parsed(std::u16string(u"a\0b", 3)).isNull());
  EXPECT_TRUE(parsed(std::u16string{u'a', 0xD83D}).isNull());
}

TEST(URLParts, AreThePercentEncodedPartsOfTheText) {
  struct Row {
    const char16_t* text;
    const char *scheme, *user, *password, *host, *path, *query, *fragment;
  };
  constexpr const char* kNone = "(null)";
  constexpr Row kRows[] = {
      {u"HTTP://u%40:p%3A@Ho.example:8080/a%2Fb/?q=%41#f%20", "HTTP", "u%40", "p%3A", "Ho.example", "/a%2Fb/",
       "q=%41", "f%20"},
      {u"http://h", "http", kNone, kNone, "h", "", kNone, kNone},
      {u"http://h?#", "http", kNone, kNone, "h", "", "", ""},
      {u"http://:@h", "http", "", "", "h", "", kNone, kNone},
      {u"http://u:@h", "http", "u", "", "h", "", kNone, kNone},
      {u"http://u@h", "http", "u", kNone, "h", "", kNone, kNone},
      {u"http://@h", "http", "", kNone, "h", "", kNone, kNone},
      {u"file:///etc", "file", kNone, kNone, "", "/etc", kNone, kNone},
      {u"http://[::1]/", "http", kNone, kNone, "[::1]", "/", kNone, kNone},
      {u"//h/p", kNone, kNone, kNone, "h", "/p", kNone, kNone},
      {u"http://1.2.3.4.5:80/p", "http", kNone, kNone, "1.2.3.4.5", "/p", kNone, kNone},
      {u"http://9@8.8.8.8.example.com", "http", "9", kNone, "8.8.8.8.example.com", "", kNone, kNone},
      {u"", kNone, kNone, kNone, kNone, "", kNone, kNone},
      {u"?a?b", kNone, kNone, kNone, kNone, "", "a?b", kNone},
      {u"#a?b", kNone, kNone, kNone, kNone, "", kNone, "a?b"},
      {u"mailto:a@b", "mailto", kNone, kNone, kNone, "a@b", kNone, kNone},
      {u"a/../b", kNone, kNone, kNone, kNone, "a/../b", kNone, kNone},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(String(row.text).toUTF8());
    const URL url = parsed(row.text);
    ASSERT_FALSE(url.isNull());
    EXPECT_EQ(url.absoluteString(), String(row.text));
    EXPECT_EQ(shown(url.scheme()), row.scheme);
    EXPECT_EQ(shown(url.user()), row.user);
    EXPECT_EQ(shown(url.password()), row.password);
    EXPECT_EQ(shown(url.host()), row.host);
    EXPECT_EQ(shown(url.path()), row.path);
    EXPECT_EQ(shown(url.query()), row.query);
    EXPECT_EQ(shown(url.fragment()), row.fragment);
  }
}

TEST(URLParsing, EqualsTheStandardReadByHandOnRandomTexts) {
  constexpr std::string_view kPieces[] = {"http", "a",  "1", ":", "/", "//", "?",       "#",        "@",
                                          "%41",  "%4", ".", "-", " ", "8",  "1.2.3.4", "%31.2.3.4"};
  std::mt19937 random(13);
  int parses = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    for (std::size_t n = random() % 12; n > 0; --n) text += kPieces[random() % std::size(kPieces)];
    const URL url = URL::fromString(String::fromUTF8(text));
    const std::optional<plain::URLParts> parts = plain::urlParts(text);
    ASSERT_EQ(!url.isNull(), parts.has_value()) << text;
    if (!parts) continue;
    ++parses;
    ASSERT_EQ(shown(url.scheme()), parts->scheme.value_or("(null)")) << text;
    ASSERT_EQ(shown(url.user()), parts->user.value_or("(null)")) << text;
    ASSERT_EQ(shown(url.password()), parts->password.value_or("(null)")) << text;
    ASSERT_EQ(shown(url.host()), parts->host.value_or("(null)")) << text;
    ASSERT_EQ(shown(url.path()), parts->path) << text;
    ASSERT_EQ(shown(url.query()), parts->query.value_or("(null)")) << text;
    ASSERT_EQ(shown(url.fragment()), parts->fragment.value_or("(null)")) << text;
  }
  EXPECT_GT(parses, 20000);
}

TEST(URLParts, PortIsANumberOfAnyLength) {
  struct Row {
    const char16_t* text;
    std::optional<std::uint64_t> port;
  };
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  const Row rows[] = {
      {u"http://h", std::nullopt},
      {u"http://h:", std::nullopt},
      {u"http://h:0", 0},
      {u"http://h:0080", 80},
      {u"http://h:65536", 65536},
      {u"http://h:18446744073709551615", kMost},
      {u"http://h:18446744073709551616", kMost},  // more than there is room for
      {u"http://h:99999999999999999999999999", kMost},
      {u"http://h:000000000000000000000000000000000007", 7},
  };
  for (const Row& row : rows) EXPECT_EQ(parsed(row.text).port(), row.port) << String(row.text).toUTF8();
}

TEST(URLParts, OfNullAreNull) {
  const URL none;
  EXPECT_TRUE(none.isNull());
  for (const String& part : {none.absoluteString(), none.scheme(), none.user(), none.password(), none.host(),
                             none.path(), none.query(), none.fragment(), none.filePath()}) {
    EXPECT_TRUE(part.isNull());
  }
  EXPECT_EQ(none.port(), std::nullopt);
}

TEST(URLFiles, PathsGoInAndComeOut) {
  for (const char16_t* path :
       {u"/", u"/a b/c%d", u"/\u00E9\u4E2D\U0001F600", u"/a?b#c[d]\"<>|\\^`{}", u"//a", u"/a;b=c:@"}) {
    const URL url = URL::fileURL(String(path));
    ASSERT_FALSE(url.isNull()) << String(path).toUTF8();
    EXPECT_EQ(url.filePath(), String(path));
    EXPECT_EQ(shown(url.host()), "");
  }
  EXPECT_EQ(shown(URL::fileURL(String(u"/a b\u00E9")).absoluteString()), "file:///a%20b%C3%A9");
}

TEST(URLFiles, OnlyAbsolutePathsHaveAURL) {
  EXPECT_TRUE(URL::fileURL(nullptr).isNull());
  EXPECT_TRUE(URL::fileURL(String(u"")).isNull());
  EXPECT_TRUE(URL::fileURL(String(u"a/b")).isNull());
}

TEST(URLFiles, OnlyFileURLsHaveAPath) {
  EXPECT_EQ(shown(parsed(u"FILE:///a%41").filePath()), "/aA");
  EXPECT_EQ(shown(parsed(u"file://localhost/x").filePath()), "/x");
  EXPECT_TRUE(parsed(u"http://h/x").filePath().isNull());
  EXPECT_TRUE(parsed(u"/x").filePath().isNull());
  EXPECT_TRUE(parsed(u"file:///a%00b").filePath().isNull());  // would name another file
  EXPECT_TRUE(parsed(u"file:///%ff").filePath().isNull());    // no UTF-8
}

}  // namespace
}  // namespace sifterra::platform
