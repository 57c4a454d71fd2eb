#include "sifterra/policy/url_domain.h"

#include <gtest/gtest.h>

#include <string>

#include "policy/FakeNames.h"

namespace sifterra {
namespace {

using platform::String;
using platform::URL;

URL url(const std::string& text) {
  return URL::fromString(String::fromUTF8(text));
}

std::string domainOf(const std::string& text) {
  const String domain = hostnameFromSecondLevelDomain(url(text));
  return domain ? domain.toUTF8() : "(null)";
}

struct Row {
  const char* given;
  const char* expected;
};

TEST(HostnameFromSecondLevelDomain, ReducesOnlyListedTopLevelLabels) {
  constexpr Row kRows[] = {
      {"http://WWW.Example.COM/", "example.com"},
      {"http://shop.example.com", "example.com"},
      {"http://a.b.example.edu/", "example.edu"},
      {"http://a.example.gov/", "example.gov"},
      {"http://a.example.mil/", "example.mil"},
      {"http://a.example.net/", "example.net"},
      {"http://a.example.ORG:8080/x", "example.org"},
      {"http://state.ca.us/", "ca.us"},
      {"http://com/", "com"},
      {"http://www.com/", "www.com"},
      {"http://www.example.de/", "example.de"},
      {"http://WWW.Example.De/", "example.de"},
      {"http://news.example.de/", "news.example.de"},
      {"http://shop.example.info/", "shop.example.info"},
      {"http://a.b.co.uk/", "a.b.co.uk"},
      {"http://wwww.example.de/", "wwww.example.de"},
      {"http://intranet/", "intranet"},
      {"http://www/", "www"},
      {"http://user:secret@Shop.Example.com/", "example.com"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(domainOf(row.given), row.expected);
  }
}

TEST(HostnameFromSecondLevelDomain, SplitsAtDotsLiterally) {
  constexpr Row kRows[] = {
      {"http://www.example.com./", "example.com."},  // the last label is empty, and not a listed one
      {"http://example..com/", ".com"},
      {"http://.com/", ".com"},
      {"http://www./", ""},
      {"http://[::1]:80/", "[::1]"},
      {"http://www.%41b.de/", "%41b.de"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(domainOf(row.given), row.expected);
  }
}

TEST(HostnameFromSecondLevelDomain, IsNullWithoutHost) {
  for (const char* text : {"mailto:a@example.com", "/path", "", "http:///path", "http://:80/"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(domainOf(text), "(null)");
  }
  EXPECT_TRUE(hostnameFromSecondLevelDomain(nullptr).isNull());
}

TEST(HostnameFromSecondLevelDomain, TakesTheNameOfANumericHost) {
  const FakeNames names{{"1.2.3.4", "host-1.example.net"},
                        {"1.2.3.5", "WWW.Example.De"},
                        {"1.2.3.6", "1.2.3.6"},
                        {"1.2.3.7", "bad\xFF.example.com"},
                        {"1.2.0.8", "short.example.org"},
                        {"1.2.3.9", "Gro\xC3\x9F.Example.\xC3\x84"}};
  constexpr Row kRows[] = {
      {"http://1.2.3.4/a", "example.net"},
      {"http://1.2.3.5/", "example.de"},
      {"http://1.2.3.6/", "1.2.3.6"},
      {"http://1.2.3.7/", "1.2.3.7"},    // no UTF-8
      {"http://1.2.8/", "example.org"},  // the C library's shorter forms count
      {"http://1.2.3.9/", "gro\xC3\x9F.example.\xC3\xA4"},
      {"http://1.2.3.10/", "1.2.3.10"},  // no name
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(domainOf(row.given), row.expected);
  }
}

TEST(HostnameFromSecondLevelDomain, AsksForNoNameOfWhatIsNoAddress) {
  const FakeNames names;
  for (const char* host : {"1111.2222.3333.4", "999.1", "...", "256.1.1.1"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(domainOf(std::string("http://") + host + "/"), host);
  }
  EXPECT_EQ(names.asked(), 0);
}

TEST(HostnameFromSecondLevelDomain, AsksForNoNameWhenSwitchedOff) {
  const FakeNames names{{"1.2.3.4", "host-1.example.net"}};
  platform::NameLookup::shared().setEnabled(false);
  const std::string off = domainOf("http://1.2.3.4/");
  platform::NameLookup::shared().setEnabled(true);
  EXPECT_EQ(off, "1.2.3.4");
  EXPECT_EQ(names.asked(), 0);
  EXPECT_EQ(domainOf("http://1.2.3.4/"), "example.net");
}

TEST(NumericHost, IsOfDigitsAndDotsOnly) {
  for (const char16_t* text : {u"1.2.3.4", u"999.1", u"...", u"7"}) {
    EXPECT_TRUE(_isIPv4DomainAddress(String(text))) << String(text).toUTF8();
  }
  for (const char16_t* text : {u"", u"1.2.3.4:80", u" 1.2.3.4", u"1.2.3.4 ", u"a", u"\u0661.2.3.4"}) {
    EXPECT_FALSE(_isIPv4DomainAddress(String(text))) << String(text).toUTF8();
  }
  EXPECT_FALSE(_isIPv4DomainAddress(nullptr));
  EXPECT_TRUE(hostnameIsIPAddress(url("http://1.2.3.4:80/")));
  EXPECT_FALSE(hostnameIsIPAddress(url("http://1.2.3.4.example.com/")));
  EXPECT_FALSE(hostnameIsIPAddress(url("/1.2.3.4")));
  EXPECT_FALSE(hostnameIsIPAddress(nullptr));
}

TEST(MostSignificantDomainPart, IsTheLastTwoLabels) {
  constexpr Row kRows[] = {
      {"a.b.co.uk", "co.uk"},
      {"WWW.Example.COM", "Example.COM"},
      {"example.com", "example.com"},
      {"intranet", "intranet"},
      {"1.2.3.4", "1.2.3.4"},
      {"", ""},
      {"a..b", ".b"},
      {".a.b", "a.b"},
      {"a.b.", "b."},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(stringWithMostSignificatDomainPart(String::fromUTF8(row.given)).toUTF8(), row.expected);
  }
  EXPECT_TRUE(stringWithMostSignificatDomainPart(nullptr).isNull());
}

TEST(NormalizedRelativePath, IsLoweredWithoutSlashesAtItsEnd) {
  constexpr Row kRows[] = {
      {"http://example.com", ""},
      {"http://example.com/", ""},
      {"http://example.com////", ""},
      {"http://example.com/News/Sport//", "/news/sport"},
      {"http://example.com/A%2FB?Q/#F/", "/a%2fb"},
      {"mailto:A@B/", "a@b"},
      {"News/", "news"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(normalizedRelativePath(url(row.given)), String::fromUTF8(row.expected));
  }
  EXPECT_EQ(normalizedRelativePath(nullptr), String(u""));
}

}  // namespace
}  // namespace sifterra
