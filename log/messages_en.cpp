// The English catalogue: every message, configuration error and phrase of the Russian
// one, with the same conversions in the same order and the same line layout. Chosen by
// TARVONEL_LANG=en.

#include "log/catalogue_texts.h"

const std::array<const char*, kMessageCount> kEnglishMessages{{
    "Reading the configuration.",  // str_ReadingConfiguration
    "Configuration read.",  // str_ConfigurationRead
    "Group %d: event %s read.",  // str_EventRead
    "Group %d: event %s read: %s.",  // str_EventReadComment
    "\a" "Cannot create the semaphore of event %s: error %d.",  // str_CannotCreateSem4Event
    "Semaphore of event %s created.",  // str_Sem4EventCreated
    "Group %d: running event %s.",  // str_ExecutingEvent
    "Group %d: running event %s: %s.",  // str_ExecutingEventComment
    "Group %d: event %s done.",  // str_EventExecuted
    "Group %d: event %s cannot run; its name may be wrong, or it is running already (error %d).",  // str_EventCanNotBeExecuted
    "Group %d: event %s missed its time and is skipped.",  // str_EventTreshed
    "Cannot process the flag of event %s.",  // str_CantEvaluateFlag
    "Flag of event %s processed.",  // str_FlagEvaluated
    "Attempt %d: cannot process the flag of event %s; trying again after a pause.",  // str_CantEvaluateFlagRetry
    "Event %s: flag mode %s.",  // str_FlagEventModifyer
    "Event %s is due: found file %s.",  // str_MaskFound
    "Semaphore %s created.",  // str_SemaCreated
    "Cannot create semaphore %s: error %d.",  // str_SemaErrorCreating
    "Semaphore %s closed.",  // str_SemaClosed
    "Cannot close semaphore %s: error %d.",  // str_SemaErrorClosing
    "Semaphore %s opened.",  // str_SemaOpened
    "Cannot open semaphore %s: error %d.",  // str_SemaErrorOpening
    "Semaphore %s posted.",  // str_SemaPosted
    "Cannot post semaphore %s: error %d.",  // str_SemaErrorPosting
    "Waiting for semaphore %s without a time limit.",  // str_SemaWaitingBlue
    "Waiting for semaphore %s for %d ms.",  // str_SemaWaiting
    "Semaphore %s was posted by another process.",  // str_SemaWaitCompleted
    "Timed out waiting for semaphore %s.",  // str_SemaWaitTimeout
    "Cannot wait for semaphore %s: error %d.",  // str_SemaErrorWaiting
    "Semaphore %s reset.",  // str_SemaReset
    "Cannot reset semaphore %s: error %d.",  // str_SemaErrorReset
    "Running command %s.",  // str_ExecutingCommand
    "Command %s returned %d.",  // str_DosExitCode
    "%s",  // str_EchoCommand
    "Event %s not found.",  // str_EventNotFound
    "Warning: RUN %s: the event is not of TYPE NONE.",  // str_EventRunWarning
    "Running nested event %s.",  // str_EventRun
    "Pausing for %d ms.",  // str_DelayStart
    "Pause ended.",  // str_DelayEnd
    "Writing to the log file resumed.",  // str_LogFileOpened
    "Writing to the log file stopped.",  // str_LogFileClosed
    "Syntax error in the events file: %s (line %d).",  // str_SyntaxError
    "Setting: %s=%s.",  // str_VariableValue
    "Cannot remove the old value of variable %s.",  // str_ErrorInTrashOldVariable
    "Found the STARTUP event.",  // str_StartupEventFound
    "Found the CLEANUP event.",  // str_CleanupEventFound
    "Exiting.",  // str_Exit
    "Building the flag list.",  // str_InitializingFlagList
    "Event %s added to the list of flags and masks.",  // str_ShadowInFlagListCreated
    "Flag list built.",  // str_FlagListInitialized
    "Building the time list.",  // str_InitializingTimeList
    "Event %s added to the time list.",  // str_ShadowInTimeListCreated
    "Time list built.",  // str_TimeListInitialized
    "Building the semaphore list.",  // str_InitializingSemaList
    "Event %s added to the semaphore list.",  // str_ShadowInSemaListCreated
    "Semaphore list built.",  // str_SemaListInitialized
    "Flag thread started.",  // str_FlagThreadStarted
    "Semaphore thread started.",  // str_SemaThreadStarted
    "Time thread started.",  // str_TimeThreadStarted
    "Flag thread ended.",  // str_FlagThreadEnded
    "Semaphore thread ended.",  // str_SemaThreadEnded
    "Time thread ended.",  // str_TimeThreadEnded
    "Thread of group %d started.",  // str_GroupThreadStarted
    "Thread of group %d ended.",  // str_GroupThreadEnded
    "Addr=%s %s=%s.",  // str_DebugInformation
    "Tarvonel is already running; exiting.",  // str_AlreadyRunning
    "Exec Manager started.",  // str_ExecManagerStarted
    "Exec Manager ended.",  // str_ExecManagerEnded
    "Addr=%s.",  // str_DebugLineInformation
    "Building the EVALUATE list.",  // str_InitializingRexxEvaluateList
    "Event %s added to the EVALUATE list.",  // str_ShadowInRexxEvaluateListCreated
    "EVALUATE list built.",  // str_RexxEvaluateListInitialized
    "EVALUATE thread started.",  // str_RexxEvaluateThreadStarted
    "EVALUATE thread ended.",  // str_RexxEvaluateThreadEnded
    "Running REXX.",  // str_ExecutingRexx
    "REXX returned: rc=%d, result=%s.",  // str_RexxReturned
    "Watchdog thread started.",  // str_TestThreadStarted
    "Watchdog thread ended.",  // str_TestThreadEnded
    "Thread %d has not reported for %d seconds; a command may hang.",  // str_TestThreadFoundError
    "Cannot open file %s in event %s.",  // str_ErrorOpeningFileInEvent
    "Error: %s.",  // str_Error
    "Tarvonel v 0.97b\nEvent scheduler daemon for Linux",  // str_ProgramInfo
    "Usage: tarvonel /<option>[=<value>] ... (the options are in tarvonel(8)). Example: tarvonel /config=events.tav /log=tarvonel.log /saveevents=events.las",  // str_ProgramUsageInfo
}};

// Each becomes the "%s" of "Syntax error in the events file: " or of "Error: ".
const std::array<const char*, kErrorCount> kEnglishErrors{{
    "unknown command %s",  // errUnknownCommand
    "unknown semaphore command %s",  // errUnknownSemCommand
    "EVENT expected instead of %s",  // errNoEvent
    "missing \" in %s",  // errNoQuotte
    "bad group %s: a group is a number from 0 to 255",  // errBadGroup
    "TYPE expected instead of %s",  // errNoType
    "unknown event type %s",  // errUnknownType
    "unknown flag mode %s",  // errUnknownFlagModifyer
    "unexpected end of file",  // errUnexpectedEnd
    "bad priority %s: a priority is a number from 0 to 15",  // errBadPriority
    "REXX procedure too large for its buffer; raise MaxRexxProcSize",  // errTooBigRexxProc
    "duplicate entry in the option tree: %s",  // errDuplicateTreeEntry
    "'/' or '-' expected in \"%s\"",  // errParseDelimeterExpected
}};

const std::array<const char*, kPhraseCount> kEnglishPhrases{{
    "cannot start program %s (code %d)",  // phr_ProgramNotStarted
    "cannot wait for session %d (code %d)",  // phr_SessionLost
    " current time ",  // phr_CurrentTime
    " last run time ",  // phr_LastRunTime
    " next run time ",  // phr_NextRunTime
    " lateness ",  // phr_Lateness
    "cannot write to log file %s (code %d); its lines are dropped until writing works again",  // phr_LogLinesDropped
    "writing to log file %s works again; %d lines were dropped",  // phr_LogLinesLost
}};
