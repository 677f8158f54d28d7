#pragma once
// The English texts of the catalogue, in the order of their ids; the look-up in
// messages.cpp serves them. Internal to log/.

#include <array>

#include "log/messages.h"

extern const std::array<const char*, kMessageCount> kEnglishMessages;
extern const std::array<const char*, kErrorCount> kEnglishErrors;
extern const std::array<const char*, kPhraseCount> kEnglishPhrases;
