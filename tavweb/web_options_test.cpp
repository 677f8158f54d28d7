// Listen addresses accepted and refused, the default, and the files' options.

#include "tavweb/web_options.h"

#include <gtest/gtest.h>

namespace {

// Runs both parsers on good and bad input: what is accepted is judged by its fields and its
// Text(), what is refused by the missing value and a reason that is not empty. Parse drops the
// reason, so the tests that look at it call the parsers with a string of their own. Listen
// addresses go through ParseListenAddress and through --listen as well, so that the two cannot
// drift apart.
std::optional<TWebOptions> Parse(const std::vector<std::string>& args, const char* metrics = nullptr) {
  std::string error;
  return ParseWebOptions(args, metrics, &error);
}

TEST(WebOptions, TheDefaultListensOnTheLoopbackOnly) {
  const auto options = Parse({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->Listen.Text(), "127.0.0.1:8866");
  EXPECT_TRUE(options->Listen.Loopback);
  EXPECT_FALSE(options->Listen.Unix);
  EXPECT_EQ(options->EventsFile, "events.tav");
  EXPECT_FALSE(options->LastRunFile);
  EXPECT_FALSE(options->History);
  EXPECT_FALSE(options->Log);
  EXPECT_FALSE(options->Metrics);
}

TEST(WebOptions, ListenAddressesAcceptedWithWhatTheyReach) {
  struct Case {
    const char* Text;
    const char* Shown;
    bool Loopback;
    bool Unix;
  };
  const Case cases[] = {
      {"127.0.0.1:8866", "127.0.0.1:8866", true, false},
      {"127.1.2.3:80", "127.1.2.3:80", true, false},
      {"localhost:9000", "127.0.0.1:9000", true, false},
      {"[::1]:8866", "[::1]:8866", true, false},
      {"[::ffff:127.0.0.1]:1", "[::ffff:127.0.0.1]:1", true, false},
      {"0.0.0.0:8866", "0.0.0.0:8866", false, false},
      {"192.168.1.5:65535", "192.168.1.5:65535", false, false},
      {"[::]:0", "[::]:0", false, false},
      {"[fe80::1]:8080", "[fe80::1]:8080", false, false},
      {"unix:/run/tavweb.sock", "unix:/run/tavweb.sock", true, true},
      {"unix:relative.sock", "unix:relative.sock", true, true},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto address = ParseListenAddress(c.Text, &error);
    ASSERT_TRUE(address) << c.Text << ": " << error;
    EXPECT_EQ(address->Text(), c.Shown) << c.Text;
    EXPECT_EQ(address->Loopback, c.Loopback) << c.Text;
    EXPECT_EQ(address->Unix, c.Unix) << c.Text;
    const auto options = Parse({"--listen", c.Text});
    ASSERT_TRUE(options) << c.Text;
    EXPECT_EQ(options->Listen.Text(), c.Shown);
  }
}

TEST(WebOptions, ListenAddressesRefused) {
  const std::vector<std::string> refused = {"", "8866", ":8866", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536",
                                            "127.0.0.1:-1", "127.0.0.1:80x", "::1:8866", "[::1]", "[127.0.0.1]:80",
                                            "example.org:80", "127.0.0.256:80", "unix:", "unix:" + std::string(108, 'a'),
                                            "[::1]:123456"};
  for (const std::string& text : refused) {
    std::string error;
    EXPECT_FALSE(ParseListenAddress(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_FALSE(Parse({"--listen", text})) << text;
  }
}

TEST(WebOptions, EveryOptionInBothSpellings) {
  // The two spellings alternate, so an option that took too many or too few arguments would upset
  // the ones after it.
  const auto options = Parse({"--events", "e.tav", "--last-run=l.las", "--history", "h.db", "--log=t.log",
                              "--metrics", "m.prom", "--listen=unix:s"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->EventsFile, "e.tav");
  EXPECT_EQ(options->LastRunFile, "l.las");
  EXPECT_EQ(options->History, "h.db");
  EXPECT_EQ(options->Log, "t.log");
  EXPECT_EQ(options->Metrics, "m.prom");
  EXPECT_EQ(options->Listen.Path, "s");
}

TEST(WebOptions, TheMetricsFileComesFromTheEnvironmentUnlessGiven) {
  EXPECT_EQ(Parse({}, "env.prom")->Metrics, "env.prom");
  EXPECT_FALSE(Parse({}, "")->Metrics);
  // The default is set before the arguments are read, so the option wins.
  EXPECT_EQ(Parse({"--metrics", "given.prom"}, "env.prom")->Metrics, "given.prom");
}

TEST(WebOptions, BadCommandLinesAreRefusedWithAReason) {
  // The cases are a missing value, an empty one, an unknown option, a bare word, and a value for
  // an option that takes none.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--events"}, {"--events="}, {"--bogus"}, {"events.tav"}, {"--help=yes"}, {"--listen"}}) {
    std::string error;
    EXPECT_FALSE(ParseWebOptions(args, nullptr, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
  EXPECT_TRUE(Parse({"--help"})->Help);
}

}  // namespace
