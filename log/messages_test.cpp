// The catalogue: every message has its severity and a text in code page 866, and the
// texts that users and scripts look for are byte for byte the system's own.

#include "log/messages.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The severities of the messages, in the order of their ids.
constexpr std::string_view kSeverities =
    "++##*:+++*#!:!:::*:*:*:*##:#*:*#:+!#:#:++!#!##+::#::#::#########%!##%::###::##!!!++";

TEST(Catalogue, EverySeverityIsTheListedOne) {
  ASSERT_EQ(kSeverities.size(), static_cast<std::size_t>(kMessageCount));
  for (int id = 0; id < kMessageCount; ++id) {
    EXPECT_EQ(MessageSeverity(static_cast<str_Type>(id)), kSeverities[id]) << "message " << id;
  }
}

TEST(Catalogue, EveryTextIsAShortStringThatConvertedCleanly) {
  for (int id = 0; id < kMessageCount; ++id) {
    const std::string_view text = MessageText(static_cast<str_Type>(id));
    EXPECT_FALSE(text.empty()) << "message " << id;
    EXPECT_LE(text.size(), 255u) << "message " << id;
    // '?' stands for a character that has no code page 866 byte; no text holds one.
    EXPECT_EQ(text.find('?'), std::string_view::npos) << "message " << id;
  }
  for (int kind = 0; kind < kErrorCount; ++kind) {
    const std::string_view text = ErrorText(static_cast<errType>(kind));
    EXPECT_FALSE(text.empty()) << "error " << kind;
    EXPECT_EQ(text.find('?'), std::string_view::npos) << "error " << kind;
  }
}

struct MessageCase {
  str_Type Id;
  const char* Utf8;
};

const MessageCase kMessageTexts[] = {
    {str_StartupEventFound, "Hайдено событие 'STARTUP'."},
    {str_AlreadyRunning, "Tarvonel уже запущен!!! пpощайте..."},
    {str_CannotCreateSem4Event, "\a" "Hе могу создать семафоp для события %s. Ошибка %d."},
    {str_SyntaxError, "Синтаксическая ошибка \"%s\" в стpоке %d."},
    {str_VariableValue, "Пеpеменная: %s=%s."},
    {str_Exit, "Выход."},
    {str_EventCanNotBeExecuted, "Гpуппа %d - Событие %s не может быть выполнено:( Возможно некоppектное имя события или это событие в данный момент уже выполняется. (Ошибка %d)."},
    {str_ShadowInTimeListCreated, "Создана тень события %s в списке вpеменн'ых событий."},
    {str_SemaWaitingBlue, "Ждем постинга семафоpа %s пока не посинеем;-)."},
    {str_LogFileOpened, "Запись в лог pазpешена."},
    {str_LogFileClosed, "Запpещаю запись в лог."},
    {str_DebugInformation, "Addr=%s %s=%s."},
    {str_Error, "Ошибка %s."},
    {str_ProgramUsageInfo, "Использование: Tarvonel /<переменная>[=<выражение>] <...>                       Пример: Tarvonel /log=tav.log /config=tav.cfg /usepm"},
    {str_RexxReturned, "Rexx вернул. rc=%d, retval=%s."},
};

TEST(Catalogue, TellingMessageTextsAreExact) {
  for (const MessageCase& c : kMessageTexts) {
    EXPECT_EQ(std::string(MessageText(c.Id)), ToCp866(c.Utf8)) << "message " << int{c.Id};
  }
}

struct ErrorCase {
  errType Kind;
  const char* Utf8;
};

const ErrorCase kErrorTexts[] = {
    {errNoQuotte, "Hе хватает \" в %s"},
    {errParseDelimeterExpected, "Ожидалось '/' или '-' в строке \"%s\""},
    {errUnexpectedEnd, "Hе ожидали конец файла "},
    {errTooBigRexxProc, "Процедура Rexx слишком велика и не помещается в буфер. Увеличте значение MaxRexxProcSize"},
    {errBadGroup, "Hепpавильно задана гpуппа - %s - гpуппа - число в диапазоне [0..255]"},
    {errDuplicateTreeEntry, "Повторное значение в дереве: %s"},
};

TEST(Catalogue, TellingErrorTextsAreExact) {
  for (const ErrorCase& c : kErrorTexts) {
    EXPECT_EQ(std::string(ErrorText(c.Kind)), ToCp866(c.Utf8)) << "error " << int{c.Kind};
  }
}

// The look-alike letters stay what they are: a Latin H opens "Hайдено", a Latin p sits
// inside "пpощайте".
TEST(Catalogue, LookAlikeLettersKeepTheirBytes) {
  EXPECT_EQ(std::string(MessageText(str_StartupEventFound)).substr(0, 7), "\x48\xA0\xA9\xA4\xA5\xAD\xAE");
  const std::string running = MessageText(str_AlreadyRunning);
  EXPECT_NE(running.find("\xAF\x70\xAE\xE9\xA0\xA9\xE2\xA5..."), std::string::npos);
}

TEST(Catalogue, IdentificationAndUsage) {
  EXPECT_EQ(std::string(MessageText(str_ProgramInfo)).rfind("Tarvonel v 0.97b", 0), 0u);
  const std::string usage = MessageText(str_ProgramUsageInfo);
  const std::string gap = ">" + std::string(23, ' ') + "\x8F";  // "П" of the second sentence
  EXPECT_NE(usage.find(gap), std::string::npos);
}

TEST(Catalogue, IdsOutsideTheCatalogueGiveEmptyTexts) {
  EXPECT_STREQ(MessageText(static_cast<str_Type>(kMessageCount)), "");
  EXPECT_STREQ(ErrorText(static_cast<errType>(kErrorCount)), "");
}

// The conversions of a format in their order, each with its flags and width ("%s", "%-5d").
std::vector<std::string> Conversions(std::string_view format) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    const std::size_t start = i++;
    while (i < format.size() && (format[i] == '-' || (format[i] >= '0' && format[i] <= '9'))) ++i;
    found.emplace_back(format.substr(start, i + 1 - start));
  }
  return found;
}

std::size_t Count(std::string_view text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

// The same conversions in the same order, the same line breaks and bell, and nothing
// outside ASCII, so that both encodings give the same bytes.
void ExpectLikeTheRussian(std::string_view english, std::string_view russian, const std::string& what) {
  EXPECT_EQ(Conversions(english), Conversions(russian)) << what;
  EXPECT_EQ(Count(english, '\n'), Count(russian, '\n')) << what;
  EXPECT_EQ(english.starts_with('\a'), russian.starts_with('\a')) << what;
  EXPECT_FALSE(english.empty()) << what;
  EXPECT_EQ(english.find('!'), std::string_view::npos) << what;
  for (unsigned char c : english) EXPECT_LT(c, 0x80) << what;
}

TEST(EnglishCatalogue, EveryTextTakesTheArgumentsOfTheRussianOne) {
  for (int id = 0; id < kMessageCount; ++id) {
    const auto message = static_cast<str_Type>(id);
    ExpectLikeTheRussian(MessageText(message, langEnglish), MessageText(message), "message " + std::to_string(id));
  }
  for (int kind = 0; kind < kErrorCount; ++kind) {
    const auto error = static_cast<errType>(kind);
    ExpectLikeTheRussian(ErrorText(error, langEnglish), ErrorText(error), "error " + std::to_string(kind));
  }
  for (int phrase = 0; phrase < kPhraseCount; ++phrase) {
    const auto text = static_cast<phrType>(phrase);
    ExpectLikeTheRussian(PhraseText(text, langEnglish), PhraseText(text), "phrase " + std::to_string(phrase));
  }
}

// The language's name in capitals, as the manual pages write it; the option MaxRexxProcSize
// keeps its own spelling.
TEST(EnglishCatalogue, WritesREXXInCapitals) {
  std::vector<std::string> texts;
  for (int id = 0; id < kMessageCount; ++id) texts.emplace_back(MessageText(static_cast<str_Type>(id), langEnglish));
  for (int kind = 0; kind < kErrorCount; ++kind) texts.emplace_back(ErrorText(static_cast<errType>(kind), langEnglish));
  for (int phrase = 0; phrase < kPhraseCount; ++phrase) texts.emplace_back(PhraseText(static_cast<phrType>(phrase), langEnglish));
  for (const std::string& text : texts) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t at = upper.find("REXX"); at != std::string::npos; at = upper.find("REXX", at + 4)) {
      if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1])) != 0) continue;
      EXPECT_EQ(text.substr(at, 4), "REXX") << text;
    }
  }
}

TEST(EnglishCatalogue, ConversionsAreReadWithTheirFlags) {
  EXPECT_EQ(Conversions("a %s b %-5d 100%% %c"), (std::vector<std::string>{"%s", "%-5d", "%c"}));
}

// The English usage is one line without the padding of the Russian one, names the manual
// page and gives an example with the usual events file.
TEST(EnglishCatalogue, UsageNamesTheManualPageAndTheEventsFile) {
  const std::string russian = MessageText(str_ProgramUsageInfo, langRussian, encUtf8);
  const std::string english = MessageText(str_ProgramUsageInfo, langEnglish, encUtf8);
  EXPECT_EQ(CharacterCount(russian.substr(0, russian.find("Пример")), encUtf8), 80u);
  EXPECT_EQ(english.find("  "), std::string::npos) << english;
  EXPECT_NE(english.find("tarvonel(8)"), std::string::npos) << english;
  EXPECT_NE(english.find("Example: tarvonel /config=events.tav "), std::string::npos) << english;
}

TEST(Catalogue, Utf8FormIsTheTextAsWritten) {
  EXPECT_STREQ(MessageText(str_Exit, langRussian, encUtf8), "Выход.");
  EXPECT_STREQ(ErrorText(errNoQuotte, langRussian, encUtf8), "Hе хватает \" в %s");
  EXPECT_STREQ(PhraseText(phr_CurrentTime, langRussian, encCp866), ToCp866(" Текущее вpемя ").c_str());
  EXPECT_STREQ(MessageText(str_Exit, langEnglish, encCp866), "Exiting.");
}

struct ConversionCase {
  const char* Utf8;
  const char* Cp866;
};

TEST(ToCp866, ConvertsAsciiAndTheRussianAlphabet) {
  const ConversionCase cases[] = {
      {"plain ASCII 0-9 %s", "plain ASCII 0-9 %s"},
      {"АЯ", "\x80\x9F"},
      {"ая", "\xA0\xEF"},
      {"пр", "\xAF\xE0"},
      {"Ёё", "\xF0\xF1"},
      {"€", "?"},             // a character without a byte in the code page
      {"a\xFF" "b", "a?b"},   // a byte that begins no UTF-8 sequence
      {"a\xD0", "a?"},        // a sequence cut off by the end of the text
      {"\xD0" "A", "?A"},     // a lead byte without its continuation
  };
  for (const ConversionCase& c : cases) EXPECT_EQ(ToCp866(c.Utf8), c.Cp866) << c.Utf8;
}

TEST(FromCp866, GivesTheRussianAlphabetBackAsUtf8) {
  const ConversionCase cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"АЯ", "\x80\x9F"},
      {"ая", "\xA0\xEF"},
      {"пр", "\xAF\xE0"},
      {"Ёё", "\xF0\xF1"},
      {"a\u2591b", "a\xB0" "b"},            // box drawing, blocks and signs are characters too
      {"\u2580\u00A0", "\xDF\xFF"},
  };
  for (const ConversionCase& c : cases) EXPECT_EQ(FromCp866(c.Cp866), c.Utf8) << c.Utf8;
  // Every text of the catalogue survives the round trip.
  for (int id = 0; id < kMessageCount; ++id) {
    const std::string text = MessageText(static_cast<str_Type>(id));
    EXPECT_EQ(ToCp866(FromCp866(text)), text) << "message " << id;
  }
}

// Each of the 128 bytes above ASCII is the character the C library's own table of code
// page 866 gives it, and comes back as the same byte.
TEST(FromCp866, FollowsTheWholeCodePage) {
  iconv_t converter = iconv_open("UTF-8", "CP866");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no table of code page 866";
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* from = in;
    char* to = out;
    std::size_t left = 1;
    std::size_t room = sizeof out;
    ASSERT_NE(iconv(converter, &from, &left, &to, &room), static_cast<std::size_t>(-1)) << byte;
    const std::string expected(out, static_cast<std::size_t>(to - out));
    EXPECT_EQ(FromCp866(std::string(1, in[0])), expected) << "byte " << byte;
    EXPECT_EQ(ToCp866(expected), std::string(1, in[0])) << "byte " << byte;
  }
  iconv_close(converter);
}

}  // namespace
