#include "allow_site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PolicyFolder.h"

namespace sifterra::override_service {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kPage = "https://www.Example.org:8443/Games/chess?level=2#top";

TEST(ListedAddress, IsTheSiteOrThePageWithoutItsFragment) {
  EXPECT_EQ(listedAddress(kPage, Scope::Site), "https://www.example.org:8443/");
  EXPECT_EQ(listedAddress(kPage, Scope::Page), "https://www.example.org:8443/Games/chess?level=2");
  EXPECT_EQ(listedAddress("HTTP://example.org", Scope::Page), "http://example.org/");
  EXPECT_EQ(siteName(kPage), "www.example.org");
}

TEST(ListedAddress, IsNoneForWhatIsNoWebPage) {
  for (const char* url : {"",
                          "example.org",
                          "ftp://example.org/",
                          "javascript:alert(1)",
                          "data:text/html,x",
                          "http://",
                          "http:///etc/passwd",
                          "file:///etc/passwd",
                          "http://exa mple.org/",
                          "http://example.org/\r\nSet-Cookie: a=b",
                          "https://www.example.org@elsewhere.example/",
                          "http://user:secret@example.org/a",
                          "http://@example.org/",
                          "http://:@example.org/",
                          "http:example.org",
                          "http:/example.org",
                          " http://example.org/",
                          "http://example.org\\@elsewhere.example/",
                          "view-source:http://example.org/",
                          "blob:http://example.org/x",
                          "http://example.org/<b>"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(listedAddress(url, Scope::Site), "");
    EXPECT_EQ(listedAddress(url, Scope::Page), "");
    EXPECT_EQ(siteName(url), "");
  }
}

// A browser writes none of these into a request, so whoever sends them means something else than he shows.
TEST(ListedAddress, IsNoneForAHostOrPortThatNoBrowserSends) {
  for (const char* url :
       {"http://evil.example%2f.example.org/", "http://user%40example.org/", "http://a%00b.example/",
        "http://b%C3%BCcher.example/", "http://b\u00fccher.example/", "http://\u0430pple.example/",
        "http://*.example/", "http://./", "http://.example/", "http://a..example/", "http://%20/",
        "http://[fe80::1%25eth0]/", "http://example.org:0/", "http://example.org:99999/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(listedAddress(url, Scope::Site), "");
    EXPECT_EQ(siteName(url), "");
  }
}

TEST(ListedAddress, KeepsWhatTellsSitesApart) {
  struct Row {
    const char* url;
    const char* site;
  };
  constexpr Row kRows[] = {
      {"http://xn--bcher-kva.example/",
       "http://xn--bcher-kva.example/"},  // as the browser shows and sends it
      {"http://[2001:DB8::1]:8080/a", "http://[2001:db8::1]:8080/"},
      {"http://192.0.2.1/a", "http://192.0.2.1/"},
      {"http://example.org./a", "http://example.org./"},
      {"http://my_host/a", "http://my_host/"},
      {"http://example.org:/a", "http://example.org/"},
      {"http://example.org/..//a%0d%0aX:y", "http://example.org/"},
  };
  for (const Row& row : kRows) EXPECT_EQ(listedAddress(row.url, Scope::Site), row.site) << row.url;
}

TEST(MayAsk, OnlyWhoIsRestrictedAndMayOverride) {
  const PolicyFolder folder;
  EXPECT_FALSE(mayAsk("ann"));  // no file: not restricted
  folder.write("ann", {"restrictWeb", "useContentFilter"});
  EXPECT_TRUE(mayAsk("ann"));
  folder.write("ann", {"restrictWeb", "useContentFilter", "noOverriddingAllowed"});
  EXPECT_FALSE(mayAsk("ann"));
  EXPECT_FALSE(mayAsk("../ann"));
  EXPECT_FALSE(mayAsk(""));
}

TEST(AllowSite, WithTheContentFilterGoesToItsAllowList) {
  const PolicyFolder folder;
  folder.write("ann", {"restrictWeb", "useContentFilter"}, "<key>other</key><string>kept</string>");
  std::string problem;
  EXPECT_TRUE(allowSite("ann", kPage, "Chess", Scope::Site, problem)) << problem;
  EXPECT_THAT(folder.read("ann"), HasSubstr("<string>https://www.example.org:8443/</string>"));
  EXPECT_THAT(folder.read("ann"), HasSubstr("<string>kept</string>"));
  EXPECT_THAT(folder.read("ann"), Not(HasSubstr("siteWhitelist")));
}

TEST(AllowSite, InAllowListOnlyModeGoesToTheSitesWithItsTitle) {
  const PolicyFolder folder;
  folder.write("ann", {"restrictWeb", "whitelistEnabled"});
  std::string problem;
  EXPECT_TRUE(allowSite("ann", kPage, "Chess", Scope::Page, problem)) << problem;
  EXPECT_THAT(folder.read("ann"),
              testing::AllOf(HasSubstr("<key>siteWhitelist</key>"), HasSubstr("<string>Chess</string>"),
                             HasSubstr("Games/chess?level=2</string>"), Not(HasSubstr("filterWhitelist"))));
}

TEST(AllowSite, WithBothSwitchesGoesToTheListThatDecides) {
  const PolicyFolder folder;
  folder.write("ann", {"restrictWeb", "useContentFilter", "whitelistEnabled"});
  std::string problem;
  EXPECT_TRUE(allowSite("ann", kPage, "", Scope::Site, problem)) << problem;
  EXPECT_THAT(folder.read("ann"), HasSubstr("<key>siteWhitelist</key>"));
}

TEST(AllowSite, GoesBeforeTheDenyList) {
  const PolicyFolder folder;
  folder.write("ann", {"restrictWeb", "useContentFilter"},
               "<key>filterBlacklist</key><array><string>https://www.example.org/</string></array>");
  std::string problem;
  EXPECT_TRUE(allowSite("ann", kPage, "", Scope::Page, problem)) << problem;
}

TEST(AllowSite, SaysWhyItCouldNot) {
  const PolicyFolder folder;
  std::string problem;
  EXPECT_FALSE(allowSite("ann", kPage, "", Scope::Site, problem));
  EXPECT_EQ(problem, "there is no preference file");
  EXPECT_EQ(policyProblem("ann"), "");
  std::filesystem::create_directories(folder.fileOf("ann").parent_path());
  std::ofstream(folder.fileOf("ann")) << "{";
  EXPECT_FALSE(allowSite("ann", kPage, "", Scope::Site, problem));
  EXPECT_EQ(problem, folder.fileOf("ann").string() + ": it is neither an XML nor a binary property list");
  EXPECT_EQ(policyProblem("ann"), problem);
  folder.write("ann", {"restrictWeb", "useContentFilter"}, "<key>filterWhitelist</key><string>x</string>");
  EXPECT_FALSE(allowSite("ann", kPage, "", Scope::Site, problem));
  EXPECT_EQ(problem, "the list in the preference file is no list");
}

}  // namespace
}  // namespace sifterra::override_service
