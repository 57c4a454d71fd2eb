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
  for (const char* url :
       {"", "example.org", "ftp://example.org/", "javascript:alert(1)", "data:text/html,x", "http://",
        "http:///etc/passwd", "file:///etc/passwd", "http://exa mple.org/",
        "http://example.org/\r\nSet-Cookie: a=b", "https://www.example.org@elsewhere.example/",
        "http://user:secret@example.org/a", "http://@example.org/", "http://:@example.org/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(listedAddress(url, Scope::Site), "");
    EXPECT_EQ(listedAddress(url, Scope::Page), "");
    EXPECT_EQ(siteName(url), "");
  }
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
  folder.write("ann", {"restrictWeb", "useContentFilter"}, "<key>filterWhitelist</key><string>x</string>");
  EXPECT_FALSE(allowSite("ann", kPage, "", Scope::Site, problem));
  EXPECT_EQ(problem, "the list in the preference file is no list");
}

}  // namespace
}  // namespace sifterra::override_service
