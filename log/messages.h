#pragma once
// The message catalogue: every message id with its severity and text, the texts of the
// configuration errors, and the phrases the daemon puts into the arguments of messages.
// Each text exists in Russian (the default) and in English, as code page 866 bytes and as
// UTF-8; the readable UTF-8 is written in messages.cpp and messages_en.cpp.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/output_settings.h"
#include "log/encoding.h"

enum str_Type : std::uint8_t {
  str_ReadingConfiguration, str_ConfigurationRead, str_EventRead, str_EventReadComment,
  str_CannotCreateSem4Event, str_Sem4EventCreated, str_ExecutingEvent, str_ExecutingEventComment,
  str_EventExecuted, str_EventCanNotBeExecuted, str_EventTreshed, str_CantEvaluateFlag,
  str_FlagEvaluated, str_CantEvaluateFlagRetry, str_FlagEventModifyer, str_MaskFound,
  str_SemaCreated, str_SemaErrorCreating, str_SemaClosed, str_SemaErrorClosing, str_SemaOpened,
  str_SemaErrorOpening, str_SemaPosted, str_SemaErrorPosting, str_SemaWaitingBlue, str_SemaWaiting,
  str_SemaWaitCompleted, str_SemaWaitTimeout, str_SemaErrorWaiting, str_SemaReset,
  str_SemaErrorReset, str_ExecutingCommand, str_DosExitCode, str_EchoCommand, str_EventNotFound,
  str_EventRunWarning, str_EventRun, str_DelayStart, str_DelayEnd, str_LogFileOpened,
  str_LogFileClosed, str_SyntaxError, str_VariableValue, str_ErrorInTrashOldVariable,
  str_StartupEventFound, str_CleanupEventFound, str_Exit, str_InitializingFlagList,
  str_ShadowInFlagListCreated, str_FlagListInitialized, str_InitializingTimeList,
  str_ShadowInTimeListCreated, str_TimeListInitialized, str_InitializingSemaList,
  str_ShadowInSemaListCreated, str_SemaListInitialized, str_FlagThreadStarted,
  str_SemaThreadStarted, str_TimeThreadStarted, str_FlagThreadEnded, str_SemaThreadEnded,
  str_TimeThreadEnded, str_GroupThreadStarted, str_GroupThreadEnded, str_DebugInformation,
  str_AlreadyRunning, str_ExecManagerStarted, str_ExecManagerEnded, str_DebugLineInformation,
  str_InitializingRexxEvaluateList, str_ShadowInRexxEvaluateListCreated,
  str_RexxEvaluateListInitialized, str_RexxEvaluateThreadStarted, str_RexxEvaluateThreadEnded,
  str_ExecutingRexx, str_RexxReturned, str_TestThreadStarted, str_TestThreadEnded,
  str_TestThreadFoundError, str_ErrorOpeningFileInEvent, str_Error, str_ProgramInfo,
  str_ProgramUsageInfo,
};
inline constexpr int kMessageCount = 83;

enum errType : std::uint8_t {
  errUnknownCommand, errUnknownSemCommand, errNoEvent, errNoQuotte, errBadGroup, errNoType,
  errUnknownType, errUnknownFlagModifyer, errUnexpectedEnd, errBadPriority, errTooBigRexxProc,
  errDuplicateTreeEntry, errParseDelimeterExpected,
};
inline constexpr int kErrorCount = 13;

// Texts of the daemon's own that are not messages: the arguments that say what failed,
// and the labels of the time events' traces (the event's name comes first).
enum phrType : std::uint8_t {
  phr_ProgramNotStarted, phr_SessionLost, phr_CurrentTime, phr_LastRunTime, phr_NextRunTime,
  phr_Lateness, phr_LogLinesDropped, phr_LogLinesLost,
};
inline constexpr int kPhraseCount = 8;

// NUL-terminated; the defaults are the Russian texts in code page 866.
const char* MessageText(str_Type id, TLanguage language = langRussian, TEncoding encoding = encCp866);
char MessageSeverity(str_Type id);
const char* ErrorText(errType kind, TLanguage language = langRussian, TEncoding encoding = encCp866);
const char* PhraseText(phrType phrase, TLanguage language = langRussian, TEncoding encoding = encCp866);
