// The settings lines: the option table's names with the values as text.

#include "core/show_settings.h"

#include "log/log.h"

// Renders one row of the option table by its kind; ShowSettings walks the table and logs each name
// with this text.
std::string SettingValueText(const OptionEntry& entry) {
  switch (entry.Kind) {
    case pridString:
      return entry.AsString();
    case pridNumber:
      return std::to_string(entry.AsNumber());
    case pridBoolean:
      return entry.AsBoolean() ? "true" : "false";
    case pridCharSet: {
      std::string characters;
      const TCharSet& set = entry.AsCharSet();
      // Walking the codes upward sorts the characters: a set given as ":+!" comes out as "!+:".
      for (std::size_t code = 0; code < set.size(); ++code) {
        if (set.test(code)) characters += static_cast<char>(code);
      }
      return characters;
    }
  }
  return {};
}

void ShowSettings() {
  for (const OptionEntry& entry : OptionTable()) LogMessage({entry.Name, SettingValueText(entry)}, str_VariableValue);
}
