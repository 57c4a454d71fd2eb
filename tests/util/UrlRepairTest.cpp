// URLs taken apart and put together again, and texts that are none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Unicode.h"
#include "reference/plain_url_repair.h"
#include "reference/random_text.h"
#include "sifterra/platform/URL.h"
#include "util/string_helpers.h"

namespace sifterra {
namespace {

using platform::String;

String repaired(const String& text) {
  return stringByProperlyFixingPercentEscapes(text);
}

struct Row {
  std::u16string text;
  std::u16string result;
};

void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::utf8FromUTF16(row.text));
    EXPECT_EQ(repaired(String(row.text)).toUTF8(), platform::utf8FromUTF16(row.result));
  }
}

TEST(UrlRepair, KeepsUrlsWithAllComponents) {
  expectRows({
      {u"ftp://user:pw@host:8080/p?q=1#f", u"ftp://user:pw@host:8080/p?q=1#f"},
      {u"http://www.example.com/", u"http://www.example.com/"},
      {u"HTTP://Example.COM/A", u"HTTP://Example.COM/A"},
      {u"http://h/a%20b?c%2Fd#e%00", u"http://h/a%20b?c%2Fd#e%00"},  // escapes stay as they are
      {u"http://h/%c3%a9", u"http://h/%c3%a9"},
      {u"http://[::1]:80/", u"http://[::1]:80/"},
      {u"http://h?", u"http://h?"},  // empty query and fragment are kept
      {u"http://h#", u"http://h#"},
      {u"file:///etc/hosts", u"file:///etc/hosts"},
      {u"mailto:joe@example.com", u"mailto:joe@example.com"},
      {u"/path?query", u"/path?query"},
      {u"a/b", u"a/b"},
      {u"", u""},
  });
}

TEST(UrlRepair, GivesTheAtSignToThePasswordOnly) {
  expectRows({
      {u"ftp://joe@host/", u"ftp://joehost/"},
      {u"ftp://joe:@host/", u"ftp://joe:@host/"},  // an empty password counts
      {u"ftp://:pw@host/", u"ftp://:pw@host/"},
      {u"ftp://@host/", u"ftp://host/"},
      {u"ftp://a%40b:c%3A@host/", u"ftp://a%40b:c%3A@host/"},
  });
}

TEST(UrlRepair, PrintsThePortAsANumberAndDropsAnEmptyOne) {
  expectRows({
      {u"http://h:/x", u"http://h/x"},
      {u"http://h:0080/x", u"http://h:80/x"},
      {u"http://h:0/x", u"http://h:0/x"},
  });
}

TEST(UrlRepair, PutsSlashesBehindTheSchemeWhenThereAreAnyInTheText) {
  expectRows({
      {u"mailto:a?u=http://x", u"mailto://a?u=http://x"},
      {u"//h/p", u"h/p"},  // without a scheme nothing stands for the slashes
      {u"//u:p@h:1/p", u"u:p@h:1/p"},
      {u"news:a.b", u"news:a.b"},
  });
}

TEST(UrlRepair, EscapesWhatIsNoUrlAnew) {
  expectRows({
      {u"http://h/a b", u"http://h/a%20b"},
      {u"http://h/a%20 b", u"http://h/a%20%20b"},  // decoded first, so no escape is doubled
      {u"http://h/\u00e9", u"http://h/%C3%A9"},
      {u"\u00e9%C3%A9", u"%C3%A9%C3%A9"},
      {u"a b%41", u"a%20bA"},
      {u"<\"{}|\\^`>", u"%3C%22%7B%7D%7C%5C%5E%60%3E"},
      {u" :/?#[]@!$&'()*+,;=-._~09azAZ", u"%20:/?#[]@!$&'()*+,;=-._~09azAZ"},  // what RFC 3986 names stays
      {u" %25", u"%20%25"},
      {u" %2", u"%20%252"},  // an escape cut short: nothing is decoded, "%" itself is escaped
      {u"%", u"%25"},
      {u"%zz", u"%25zz"},
      {u" %41%zz", u"%20%2541%25zz"},  // existing escapes are doubled then
      {u" %C3", u"%20%25C3"},          // escapes that are not UTF-8
      {u"\U0001f600", u"%F0%9F%98%80"},
      {u"http://[::1", u"http://[::1"},  // brackets stay
      {std::u16string(u"a\0b", 3), u"a%00b"},
      {u" %00", u"%20%00"},
  });
}

TEST(UrlRepair, EscapesHalfAPairAsTheReplacementCharacter) {
  const std::u16string half(1, char16_t{0xd800});
  expectRows({{half, u"%EF%BF%BD"}, {u"%20" + half, u"%2520%EF%BF%BD"}});
}

TEST(UrlRepair, KeepsNull) {
  EXPECT_TRUE(repaired(String()).isNull());
}

TEST(UrlRepair, AgreesWithThePlainSplittingOnRandomUrls) {
  const std::vector<std::u16string> pieces = {u"http", u":", u"/", u"//", u"a",   u"@",    u"?",
                                              u"#",    u"8", u"0", u".",  u"%20", u"[::1]"};
  reference::RandomText random(4);
  int urls = 0;
  for (int round = 0; round < 50000; ++round) {
    const String text(random.of(pieces, 10));
    const std::string bytes = text.toUTF8();
    const platform::URL url = platform::URL::fromString(text);
    if (!url || !reference::isPlain(url)) continue;
    ++urls;
    ASSERT_EQ(repaired(text).toUTF8(), reference::repairedURL(bytes)) << bytes;
  }
  EXPECT_GT(urls, 5000);
}

}  // namespace
}  // namespace sifterra
