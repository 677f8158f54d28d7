// The page rendered on the server at a fixed clock: the timeline's marks at their minutes,
// the history filtered by event, and everything from the events file, the history and the
// log escaped; the log's code page 866 read as UTF-8.

#include "tavweb/page_html.h"

#include <gtest/gtest.h>

#include "events/calendar.h"
#include "history/history_store.h"
#include "status/check_test_support.h"
#include "status/local_time.h"
#include "tavweb/status_json.h"
#include "tavweb/timeline_html.h"

namespace {

using namespace std::chrono;
using tavcheck_testing::TCheckFixture;
using tavcheck_testing::TTimeZone;

// Counts from one byte past each match, so overlapping matches count too. The tests pass an
// unclosed start such as `<tr class="run` to catch a row whatever follows in its class.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PageHtmlTest : public TCheckFixture {
 protected:
  void SetUp() override {
    // The timeline test's numbers rest on this limit in minutes: a run 90 minutes late is past it
    // and is skipped, and each window drawn is 30 wide.
    Treshold = 30;
  }
  // The page shows local times while the history holds UTC. With the zone fixed to UTC both read
  // the same, so the expected texts hold on a machine in any zone.
  TTimeZone Utc{"UTC"};
};

TEST_F(PageHtmlTest, TimelineMarksAtTheirMinutesWithWindowsAndSkips) {
  // With the run of the 9th on record, the run due on the 10th at 08:00 is the one found missing
  // when the check looks at 09:30.
  SaveLastRun("DAILY", MinuteNumber(*ParseDateTime("2024-01-09 08:00")));
  TCheckOptions options;
  Dir.Write("events.tav",
            "EVENT DAILY TYPE TIME 08:00\n ECHO \"d\"\nEND\n"
            "EVENT HOURLY TYPE TIME 09:40 EVERY 01:00\n ECHO \"h\"\nEND\n");
  options.EventsFile = Dir.File("events.tav");
  options.LastRunFile = Dir.File("events.las");
  // The clock is set here, not read, and minute 0 of the timeline is 09:30. Every data-minute
  // expected below counts from it.
  options.At = ParseDateTime("2024-01-10 09:30");
  options.Status = true;
  std::string error;
  const std::optional<TCheckReport> report = RunCheck(options, &error);
  // The lines below dereference both the report and its timeline, so the test must stop here when
  // either is missing.
  ASSERT_TRUE(report && report->Timeline) << error;

  const std::string day = TimelineHtml(*report, *report->Timeline, 24 * 60);
  // 08:00 today was missed by 90 minutes, more than 30: skipped, drawn at the start.
  EXPECT_NE(day.find("<line class=\"mark skipped\" x1=\"0\" x2=\"0\" y1=\"0\" y2=\"20\" vector-effect=\"non-scaling-stroke\" "
                     "data-event=\"DAILY\" data-at=\"2024-01-10T08:00\" data-minute=\"0\" data-kind=\"skipped\">"),
            std::string::npos)
      << day;
  // From 09:30 to 08:00 the next day is 22 hours 30 minutes, or 1350 minutes. The window expected
  // next begins at that minute.
  EXPECT_NE(day.find("data-event=\"DAILY\" data-at=\"2024-01-11T08:00\" data-minute=\"1350\" data-kind=\"on_time\""),
            std::string::npos);
  EXPECT_NE(day.find("<rect class=\"window\" x=\"1350\" y=\"2\" width=\"30\" height=\"16\"/>"), std::string::npos);
  EXPECT_NE(day.find("data-event=\"HOURLY\" data-at=\"2024-01-10T09:40\" data-minute=\"10\""), std::string::npos);
  // The last hourly start within the day: 23 hours 10 minutes after 09:30 is minute 1390. The next
  // one would be minute 1450, past the span of 1440.
  EXPECT_NE(day.find("data-event=\"HOURLY\" data-at=\"2024-01-11T08:40\" data-minute=\"1390\""), std::string::npos);
  // Starts at minutes 10, 70 and so on up to 1390 make 24. They are 60 apart, well over the day's
  // resolution of 2, so none is thinned out.
  EXPECT_EQ(Count(day, "data-event=\"HOURLY\" data-at="), 24u);
  // 10:00 is 30 minutes after the start, and 30 of 1440 is 2.083 percent.
  EXPECT_NE(day.find("<span class=\"tick\" style=\"left:2.083%\" data-minute=\"30\">10:00</span>"), std::string::npos);
  EXPECT_EQ(day.find("2024-01-11T09:40"), std::string::npos);  // beyond the 24 hours

  const std::string week = TimelineHtml(*report, *report->Timeline, 7 * 24 * 60);
  // Seven days after the start is minute 10080, and 08:00 is 90 minutes before that.
  EXPECT_NE(week.find("data-event=\"DAILY\" data-at=\"2024-01-17T08:00\" data-minute=\"9990\""), std::string::npos);
  // The week's ticks stand at midnights: the first is 14 hours 30 minutes away, 870 of 10080
  // minutes, or 8.631 percent.
  EXPECT_NE(week.find("<span class=\"tick\" style=\"left:8.631%\" data-minute=\"870\">Thu 11</span>"), std::string::npos);
  // Hourly marks are 60 minutes apart, more than the week's 14: every one is drawn.
  EXPECT_EQ(Count(week, "data-event=\"HOURLY\" data-at="), 7u * 24u);
}

TEST_F(PageHtmlTest, TheHistoryIsFilteredByEventAndEverythingOutsideIsEscaped) {
  Dir.Write("events.tav",
            "EVENT GOOD \"<b>bold</b> & co\" TYPE SEMAPHORE \\SEM32\\T\\GOOD\n  EXEC echo \"<script>x</script>\"\nEND\n"
            "EVENT BAD TYPE SEMAPHORE \\SEM32\\T\\BAD\n  EXEC exit 3\nEND\n");
  {
    // The inner block destroys the store before the page reads the same database file.
    THistoryStore store;
    ASSERT_TRUE(store.Open(Dir.File("h.db"))) << store.Error();
    const THistoryTime start = sys_days{2024y / 1 / 10} + hours{9};
    for (int i = 0; i < 5; ++i) {
      THistoryRun run;
      // Even numbers go to GOOD and odd ones to BAD, which gives three good runs and two failed
      // ones.
      run.Event = i % 2 == 0 ? "GOOD" : "BAD";
      run.Trigger = "SEMAPHORE";
      run.Started = start + minutes{i};
      run.Ended = run.Started + milliseconds{1500};
      run.Failed = run.Event == "BAD";
      ASSERT_TRUE(store.Write(run));
    }
    THistoryRun odd;
    // This name is in the history but not in the events file, so its markup reaches the page
    // through the rows of runs alone.
    odd.Event = "<img src=x>";
    odd.Trigger = "TIME";
    odd.Started = start + minutes{10};
    odd.Ended = odd.Started;
    ASSERT_TRUE(store.Write(odd));
  }
  // The log as the daemon writes it by default: code page 866, lines ending LF CR.
  Dir.Write("t.log", "# 09:00:00 [1] \x8F\xE0\xA8\xA2\xA5\xE2 <i>\n\r# 09:00:01 [1] two\n\r");
  TWebOptions options;
  options.EventsFile = Dir.File("events.tav");
  options.LastRunFile = Dir.File("events.las");
  options.History = Dir.File("h.db");
  options.Log = Dir.File("t.log");

  // An empty filter keeps the runs of every event: five from the loop and the odd one make six.
  const std::string all = PageHtml(GatherPage(options, ""));
  EXPECT_EQ(Count(all, "<tr class=\"run"), 6u);
  EXPECT_EQ(Count(all, "<tr class=\"run failed\" data-event=\"BAD\" data-outcome=\"failed\">"), 2u);
  EXPECT_NE(all.find("<tr class=\"event failed\" data-event=\"BAD\">"), std::string::npos);
  // The loop's last run, number 4, started at 09:04 and took 1500 milliseconds, shown as 1.5 s.
  EXPECT_NE(all.find("<td>2024-01-10 09:04:00</td><td>GOOD</td><td>0</td><td>SEMAPHORE</td><td>1.5 s</td>"),
            std::string::npos);
  EXPECT_NE(all.find("&lt;img src=x&gt;"), std::string::npos);
  EXPECT_NE(all.find("<div class=\"comment\">&lt;b&gt;bold&lt;/b&gt; &amp; co</div>"), std::string::npos);
  EXPECT_NE(all.find("EXEC echo &quot;&lt;script&gt;x&lt;/script&gt;&quot;"), std::string::npos);
  // Finding the escaped form does not rule out a raw copy elsewhere on the page, so the raw tags
  // are searched for as well.
  EXPECT_EQ(all.find("<img"), std::string::npos);
  EXPECT_EQ(all.find("<b>"), std::string::npos);
  EXPECT_EQ(Count(all, "<script"), 1u);  // refresh.js alone
  // The code page's bytes come out as UTF-8, and each LF CR pair as a single line feed, with no
  // carriage return left over.
  EXPECT_NE(all.find("<pre class=\"log\"># 09:00:00 [1] Привет &lt;i&gt;\n# 09:00:01 [1] two\n</pre>"), std::string::npos)
      << all;

  const std::string bad = PageHtml(GatherPage(options, "BAD"));
  EXPECT_EQ(Count(bad, "<tr class=\"run"), 2u);
  // Both runs of BAD failed, so an ok outcome here would mean that a run of another event got past
  // the filter.
  EXPECT_EQ(Count(bad, "data-outcome=\"ok\""), 0u);
  EXPECT_NE(bad.find("<body data-filter=\"BAD\""), std::string::npos);
  EXPECT_NE(bad.find("<option value=\"BAD\" selected>BAD</option>"), std::string::npos);
  // A filter is a name, not markup, and may name nothing.
  const std::string odd = PageHtml(GatherPage(options, "\"><script>"));
  // Unescaped, the quote and bracket at the front of this filter would end the attribute and the
  // body tag, and a script element would follow.
  EXPECT_NE(odd.find("<body data-filter=\"&quot;&gt;&lt;script&gt;\""), std::string::npos);
  EXPECT_NE(odd.find("<p class=\"none\">No runs.</p>"), std::string::npos);
  EXPECT_EQ(Count(odd, "<script"), 1u);

  // The same in the JSON, escaped as JSON.
  const std::string json = StatusJson(GatherPage(options, "BAD"));
  EXPECT_NE(json.find("\"filter\":\"BAD\""), std::string::npos);
  // Each object in the list of runs begins with its event, so this pattern counts the runs and not
  // other mentions of the name.
  EXPECT_EQ(Count(json, "{\"event\":\"BAD\""), 2u);
  EXPECT_EQ(Count(json, "{\"event\":\"GOOD\""), 0u);
  // Angle brackets and ampersands have no special meaning in a JSON string, so they stay as they
  // are here, unlike in the page.
  EXPECT_NE(json.find("\"lines\":[\"# 09:00:00 [1] Привет <i>\",\"# 09:00:01 [1] two\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"comment\":\"<b>bold</b> & co\""), std::string::npos);
}

TEST(UrlQueryValue, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(UrlQueryValue("NIGHTLY"), "NIGHTLY");
  EXPECT_EQ(UrlQueryValue("a b&c=d/\"<"), "a%20b%26c%3Dd%2F%22%3C");
  // A byte above 7F must be taken as unsigned to give two hex digits. The byte is encoded as it
  // stands, even where it is no valid UTF-8.
  EXPECT_EQ(UrlQueryValue("\x8F"), "%8F");
}

}  // namespace
