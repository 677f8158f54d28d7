// What goes into the page from outside cannot make markup, whatever its encoding.

#include "tavweb/html.h"

#include <gtest/gtest.h>

#include "tavweb/url_unescape.h"

namespace {

TEST(Html, EscapesMarkupAndQuotes) {
  EXPECT_EQ(Html("<script>alert('x')</script> & \"y\""),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;y&quot;");
  EXPECT_EQ(Html("plain text"), "plain text");
  EXPECT_EQ(Html(""), "");
}

// The events file and the log may be code page 866: its bytes become UTF-8 before the
// escaping, so no byte of it passes as it is.
TEST(Html, TakesTextThatIsNotUtf8AsCodePage866) {
  EXPECT_EQ(Html("\x8F\xE0\xA8\xA2\xA5\xE2 <b>"), "Привет &lt;b&gt;");
  EXPECT_EQ(Html("Привет"), "Привет");
}

TEST(UnescapeUrl, DecodesEverySequenceButTheZeroByte) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case cases[] = {
      {"/status.json", "/status.json"},     {"/a%20b", "/a b"},         {"/%2e%2e/etc", "/../etc"},
      {"/status.json%00", "/status.json%00"}, {"/a%zzb", "/a%zzb"},     {"/end%2", "/end%2"},
      {"%41%42%43", "ABC"},                 {"/x%", "/x%"},             {"%ff", "\xff"},
  };
  for (const Case& c : cases) {
    std::string text = c.In;
    const std::size_t length = UnescapeUrl(text.data());
    EXPECT_EQ(std::string(text.c_str()), c.Out) << c.In;
    EXPECT_EQ(length, std::string(c.Out).size()) << c.In;
  }
}

}  // namespace
