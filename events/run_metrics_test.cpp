// The metrics text: label escaping, every family with HELP and TYPE, counts over runs, and
// no new text while nothing changed.

#include "events/run_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "events/metrics_text.h"

namespace {

// An event of type NONE, without named objects.
class TPlainEvent : public TEvent {
 public:
  // The null command list is enough here: the metrics read the name and the group, and no test
  // executes the event.
  TPlainEvent(const std::string& name, std::uint16_t group) : TEvent(name, group, "", 0, nullptr, TNamedObjects::NotMade) {}
  std::int32_t GetType() const override { return evNone; }
};

// The outcome of a run with one command. The tests below use code 0 for a run that succeeded and 2
// for one that failed.
TRunOutcome Outcome(std::int32_t code) {
  TRunOutcome outcome;
  outcome.Add(TCommandStatus{true, code, "prog"});
  return outcome;
}

// A run that began this many seconds after the epoch.
TRunStart StartAt(long seconds) {
  // The wall clock time is made up, so the timestamps in the text are exact, while the steady time
  // is real, so RunEnded measures a short true length.
  return TRunStart{"FLAG", std::chrono::system_clock::time_point(std::chrono::seconds(seconds)),
                   std::chrono::steady_clock::now()};
}

// The line feed makes the value match to its end: a sample ending in " 1" is not found in one
// ending in " 10".
bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

TEST(MetricsText, EscapesBackslashQuoteAndLineFeedInLabels) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {
      {"plain", "plain"},     {"a\\b", "a\\\\b"},        {"say \"hi\"", "say \\\"hi\\\""},
      {"one\ntwo", "one\\ntwo"}, {"\\\"\n", "\\\\\\\"\\n"}, {"", ""},
  };
  // The case with all three characters catches a wrong order of replacement: backslash, quote and
  // line feed become six characters, and escaping backslashes last would double those just added.
  for (const TCase& c : cases) EXPECT_EQ(EscapeLabelValue(c.In), c.Out) << c.In;
}

TEST(MetricsText, WholeNumbersHaveNoFraction) {
  EXPECT_EQ(SampleValue(0), "0");
  EXPECT_EQ(SampleValue(12), "12");
  // Ten digits must survive whole; a stream's default precision of six would give 1.76723e+09.
  EXPECT_EQ(SampleValue(1767225600), "1767225600");
  EXPECT_EQ(SampleValue(1.25), "1.250");
}

TEST(RunMetrics, EveryFamilyHasHelpAndTypeBeforeItsSamples) {
  TRunMetrics metrics(1000);
  metrics.Know("NIGHTLY", 1);
  const std::string text = metrics.Text();
  // Two families for the whole daemon, then eight per event.
  const char* families[][2] = {
      {"tarvonel_start_time_seconds", "gauge"},
      {"tarvonel_watchdog_reports_total", "counter"},
      {"tarvonel_event_runs_total", "counter"},
      {"tarvonel_event_failures_total", "counter"},
      {"tarvonel_event_last_run_timestamp_seconds", "gauge"},
      {"tarvonel_event_last_success_timestamp_seconds", "gauge"},
      {"tarvonel_event_last_duration_seconds", "gauge"},
      {"tarvonel_event_running", "gauge"},
      {"tarvonel_time_event_next_run_timestamp_seconds", "gauge"},
      {"tarvonel_time_event_overdue_total", "counter"},
  };
  for (const auto& family : families) {
    const std::string name = family[0];
    // The space after the name keeps a longer name with the same beginning from matching.
    const std::size_t help = text.find("# HELP " + name + " ");
    const std::size_t type = text.find("# TYPE " + name + " " + family[1] + "\n");
    ASSERT_NE(help, std::string::npos) << name;
    ASSERT_NE(type, std::string::npos) << name;
    EXPECT_LT(help, type) << name;
    // The family's samples come after its TYPE line, none before it.
    const std::size_t sample = text.find("\n" + name + "{");
    // No match is allowed: the two daemon families carry no labels, and an event that has not run
    // lacks values in several of the others.
    if (sample != std::string::npos) {
      EXPECT_GT(sample, type) << name;
    }
  }
  EXPECT_TRUE(Has(text, "tarvonel_start_time_seconds 1000")) << text;
  EXPECT_TRUE(Has(text, "tarvonel_event_runs_total{event=\"NIGHTLY\",group=\"1\"} 0")) << text;
  // Only time events have an overdue count.
  EXPECT_EQ(text.find("tarvonel_time_event_overdue_total{"), std::string::npos) << text;
  // An event that never ran has no last run.
  EXPECT_EQ(text.find("tarvonel_event_last_run_timestamp_seconds{"), std::string::npos) << text;
}

TEST(RunMetrics, CountsRunsFailuresAndTheLastOnes) {
  TRunMetrics metrics(0);
  const TPlainEvent event("JOB \"x\"", 3);
  // The name as the text must show it, with its quotes escaped.
  const std::string labels = "{event=\"JOB \\\"x\\\"\",group=\"3\"}";

  const TRunStart first = StartAt(5000);
  metrics.RunStarted(event, first);
  std::string text = metrics.Text();
  EXPECT_TRUE(Has(text, "tarvonel_event_running" + labels + " 1")) << text;
  // Runs counts ended runs, so the one in progress shows up in the running gauge alone.
  EXPECT_TRUE(Has(text, "tarvonel_event_runs_total" + labels + " 0")) << text;
  metrics.RunEnded(event, first, Outcome(0), first.Started);

  // The second run fails, which makes the last run (6000) and the last success (5000) differ.
  const TRunStart second = StartAt(6000);
  metrics.RunStarted(event, second);
  metrics.RunEnded(event, second, Outcome(2), second.Started);

  text = metrics.Text();
  EXPECT_TRUE(Has(text, "tarvonel_event_runs_total" + labels + " 2")) << text;
  EXPECT_TRUE(Has(text, "tarvonel_event_failures_total" + labels + " 1")) << text;
  EXPECT_TRUE(Has(text, "tarvonel_event_last_run_timestamp_seconds" + labels + " 6000")) << text;
  EXPECT_TRUE(Has(text, "tarvonel_event_last_success_timestamp_seconds" + labels + " 5000")) << text;
  EXPECT_TRUE(Has(text, "tarvonel_event_running" + labels + " 0")) << text;
  // Only the presence of the sample is checked, since its value depends on how fast the test ran.
  EXPECT_NE(text.find("tarvonel_event_last_duration_seconds" + labels + " "), std::string::npos) << text;
}

TEST(RunMetrics, GivesTextOnlyWhenSomethingChanged) {
  TRunMetrics metrics(0);
  // Changed starts out true, so the first text comes before any event is known. Taking it clears
  // the flag, and each step below starts from there.
  ASSERT_TRUE(metrics.TakeTextIfChanged().has_value());
  EXPECT_FALSE(metrics.TakeTextIfChanged().has_value());

  metrics.SetWatchdogReports(0);
  EXPECT_FALSE(metrics.TakeTextIfChanged().has_value()) << "the same count is no change";
  metrics.SetWatchdogReports(2);
  const auto reported = metrics.TakeTextIfChanged();
  ASSERT_TRUE(reported.has_value());
  EXPECT_TRUE(Has(*reported, "tarvonel_watchdog_reports_total 2")) << *reported;

  // Zero is a change here, unlike for the watchdog above: DAILY has no entry yet, and its count
  // goes from empty to 0. The same call repeated then changes nothing.
  metrics.SetOverdue("DAILY", 4, 0);
  const auto overdue = metrics.TakeTextIfChanged();
  ASSERT_TRUE(overdue.has_value());
  EXPECT_TRUE(Has(*overdue, "tarvonel_time_event_overdue_total{event=\"DAILY\",group=\"4\"} 0")) << *overdue;
  metrics.SetOverdue("DAILY", 4, 0);
  EXPECT_FALSE(metrics.TakeTextIfChanged().has_value());
  metrics.SetOverdue("DAILY", 4, 1);
  EXPECT_TRUE(metrics.TakeTextIfChanged().has_value());
  metrics.SetNextRun("DAILY", 4, 86400);
  const auto next = metrics.TakeTextIfChanged();
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(Has(*next, "tarvonel_time_event_next_run_timestamp_seconds{event=\"DAILY\",group=\"4\"} 86400")) << *next;
  metrics.SetNextRun("DAILY", 4, 86400);
  EXPECT_FALSE(metrics.TakeTextIfChanged().has_value());

  const TPlainEvent event("E", 1);
  // A start is a change by itself, because the running gauge moves; the end is then a second one.
  // The extra take after each shows that one change gives one text.
  metrics.RunStarted(event, StartAt(1));
  EXPECT_TRUE(metrics.TakeTextIfChanged().has_value());
  EXPECT_FALSE(metrics.TakeTextIfChanged().has_value());
  metrics.RunEnded(event, StartAt(1), Outcome(0), StartAt(1).Started);
  EXPECT_TRUE(metrics.TakeTextIfChanged().has_value());
  EXPECT_FALSE(metrics.TakeTextIfChanged().has_value());
}

}  // namespace
