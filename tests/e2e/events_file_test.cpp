// The events file from the outside: a STARTUP event that uses every command, and the
// syntax errors that end the daemon with exit code 1.

#include <gtest/gtest.h>

#include "tests/e2e/daemon_fixture.h"

namespace {

// Starts the real daemon on events files that the tests write and judges it by its screen output,
// its log and its exit code. The startup test follows one event from start to the final exit line,
// so each command shows its effect in the order of the script. The parameterized cases feed one
// faulty file each and expect the daemon to end by itself, so they run it to its end instead of
// starting and stopping it. The last test tells a file that cannot be found from one that cannot
// be parsed.
TEST(EventsFile, StartupUsesEveryCommand) {
  DaemonFixture daemon;
  // The order of the semaphore commands matters. The POST before the first WAIT lets it succeed
  // within 100 ms, and the RESET makes the second one run into its 20 ms timeout. OPEN with the
  // lower-case name must fail, while RUN nested must find the event NESTED. The POST after CLOSE
  // must fail too, and none of these failures may end the event.
  daemon.WriteEvents(
      "EVENT STARTUP \"first of all\" TYPE NONE\n"
      "  ECHO \"hello; world\"\n"
      "  SEMAPHORE CREATE \\SEM32\\E2E\\A\n"
      "  SEMAPHORE OPEN \\sem32\\e2e\\a\n"
      "  SEMAPHORE POST \\SEM32\\E2E\\A\n"
      "  SEMAPHORE WAIT \\SEM32\\E2E\\A 100\n"
      "  SEMAPHORE RESET \\SEM32\\E2E\\A\n"
      "  SEMAPHORE WAIT \\SEM32\\E2E\\A 20\n"
      "  SEMAPHORE CLOSE \\SEM32\\E2E\\A\n"
      "  SEMAPHORE POST \\SEM32\\E2E\\A\n"
      "  RUN nested\n"
      "  DELAY 10\n"
      "  CLOSELOGFILE\n"
      "  ECHO \"not in the log\"\n"
      "  OPENLOGFILE\n"
      "  REXX\n"
      "  call TavEcho 'from rexx'\n"
      "  return 6 * 7\n"
      "  XXER\n"
      "  EXEC exit 3\n"
      "END\n"
      "EVENT NESTED TYPE NONE\n"
      "  ECHO \"inside\"\n"
      "END\n");
  daemon.Start({"/log=tav.log"});
  // Stopping earlier could cut the script short, so the test waits for the line that closes the
  // whole event.
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие STARTUP выполнено."));
  ASSERT_TRUE(daemon.Stop());
  const std::string out = daemon.Output();
  // The semicolon in hello; world must survive, though outside quotes it begins a comment. Lines
  // of the nested event carry one more space after the bracket. The Rexx result is 6 * 7, hence
  // retval=42, and the 3 of exit 3 comes back as the code of the external process.
  ExpectInOrder(out, {
                         "Hайдено событие 'STARTUP'.",
                         "Гpуппа 0 - Выполняется событие STARTUP: first of all.",
                         "] hello; world",
                         "Семафоp \\SEM32\\E2E\\A создан.",
                         "Ошибка откpытия семафоpа \\sem32\\e2e\\a # 1345.",
                         "Семафоp \\SEM32\\E2E\\A опущен.",
                         "Ждем постинга семафоpа \\SEM32\\E2E\\A 100 мсек.",
                         "Семафоp \\SEM32\\E2E\\A опущен дpугим пpоцессом.",
                         "Семафоp \\SEM32\\E2E\\A сбpошен.",
                         "Таймаут ожидания семафоpа \\SEM32\\E2E\\A.",
                         "Семафоp \\SEM32\\E2E\\A закpыт.",
                         "Ошибка постинга семафоpа \\SEM32\\E2E\\A # -1.",
                         "Вложенное событие NESTED.",
                         "]  Гpуппа 0 - Выполняется событие NESTED.",
                         "]  inside",
                         "]  Гpуппа 0 - Событие NESTED выполнено.",
                         "Выполняю задеpжку на 10 мсек.",
                         "Конец задеpжки.",
                         "Запpещаю запись в лог.",
                         "not in the log",
                         "Запись в лог pазpешена.",
                         "Выполняется Rexx.",
                         "] from rexx",
                         "Rexx вернул. rc=0, retval=42.",
                         "Вызываю команду exit 3.",
                         "Внешний пpоцесс exit 3 веpнул 3.",
                         "Гpуппа 0 - Событие STARTUP выполнено.",
                         "Выход.",
                     });
  const std::string log = daemon.Dir.Read("tav.log");
  // The same text was required on the screen above, so its absence here shows that CLOSELOGFILE
  // silences only the file. The messages that announce the closing and the reopening must both
  // still reach the log.
  EXPECT_EQ(log.find("not in the log"), std::string::npos);
  ExpectInOrder(log, {"Запpещаю запись в лог.", "Запись в лог pазpешена.", "Выход."});
}

// One faulty events file with its expected message. The name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores.
struct SyntaxCase {
  std::string name;
  std::string events;
  std::vector<std::string> args;
  std::string line;  // the expected error line's text, UTF-8
};

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, EndTheDaemonWithExitCodeOne) {
  DaemonFixture daemon;
  daemon.WriteEvents(GetParam().events);
  const auto result = daemon.RunTool("tarvonel", GetParam().args);
  EXPECT_EQ(result.exitCode, 1);
  const auto lines = Lines(result.output);
  // Without this stop, back() on an empty vector would be undefined behaviour.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 2), "! ");
  // The output is in code page 866, so the UTF-8 text is converted before the search. Many
  // expected texts hold a Latin p or H in place of the Cyrillic look-alike, and retyping them
  // breaks the match.
  EXPECT_NE(lines.back().find(Cp866(GetParam().line)), std::string::npos) << GetParam().line;
  EXPECT_EQ(result.output.find(Cp866("Выход.")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyntaxErrors,
    ::testing::Values(
        SyntaxCase{"NoEvent", "TASK X TYPE NONE\nEND\n", {}, "Синтаксическая ошибка \"Ожидалось EVENT вместо TASK\" в стpоке 1."},
        SyntaxCase{"NoClosingQuote", "\n\nEVENT X \"open TYPE NONE\nEND\n", {},
                   "Синтаксическая ошибка \"Hе хватает \" в \"open TYPE NONE\" в стpоке 3."},
        SyntaxCase{"BadGroup", "EVENT X GROUP 256 TYPE NONE\nEND\n", {},
                   "Синтаксическая ошибка \"Hепpавильно задана гpуппа - 256 - гpуппа - число в диапазоне [0..255]\" в стpоке 1."},
        SyntaxCase{"BadPriority", "EVENT X PRIORITY 16 TYPE NONE\nEND\n", {},
                   "Синтаксическая ошибка \"Hепpавильно задан пpиоpитет события - 16 - пpиоpитет - число в диапазоне [0..15]\" в стpоке 1."},
        SyntaxCase{"GroupAfterPriority", "EVENT X PRIORITY 3 GROUP 1 TYPE NONE\nEND\n", {},
                   "Синтаксическая ошибка \"Ожидалось TYPE вместо GROUP\" в стpоке 1."},
        SyntaxCase{"UnknownType", "EVENT X TYPE SOMETIMES\nEND\n", {},
                   "Синтаксическая ошибка \"Hеизвестный тип события : SOMETIMES\" в стpоке 1."},
        SyntaxCase{"UnknownFlagModifier", "EVENT X TYPE FLAG f.flg now\nEND\n", {},
                   "Синтаксическая ошибка \"Hеизвестный модификатоp NOW флагового события\" в стpоке 1."},
        SyntaxCase{"UnknownCommand", "EVENT X TYPE NONE\n  ECHO \"a\"\n  JUMP high\nEND\n", {},
                   "Синтаксическая ошибка \"Hеизвестная команда JUMP\" в стpоке 3."},
        SyntaxCase{"UnknownSemaphoreCommand", "EVENT X TYPE NONE\n  SEMAPHORE LOCK \\SEM32\\X\nEND\n", {},
                   "Синтаксическая ошибка \"Hеизвестная команда упpавления семафоpом LOCK\" в стpоке 2."},
        SyntaxCase{"EndAfterHeader", "EVENT X TYPE NONE", {}, "Синтаксическая ошибка \"Hе ожидали конец файла \" в стpоке 2."},
        SyntaxCase{"TooBigRexxProcedure", "EVENT X TYPE NONE\n  REXX\n  say 'this line is too long'\n  XXER\nEND\n",
                   {"/MaxRexxProcSize=16"},
                   "Синтаксическая ошибка \"Процедура Rexx слишком велика и не помещается в буфер. Увеличте значение "
                   "MaxRexxProcSize\" в стpоке 3."}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return info.param.name; });

// The exit code is 2, the system's number for a file that does not exist, and not the 1 of a
// syntax error.
TEST(EventsFile, MissingFileEndsWithTheSystemErrorNumber) {
  DaemonFixture daemon;
  const auto result = daemon.RunTool("tarvonel", {"/config=missing.tav"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output.find(Cp866("Конфигуpация пpочитана.")), std::string::npos);
}

}  // namespace
