#pragma once
// The line forms of gputils include files, read without regard to the
// column a value stands in: equates, section headers, the settings comments
// and directives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/text_lines.h"

namespace tolvane {

// "NAME EQU VALUE ; comment": VALUE H'1F', 0x1F or decimal digits; the
// keyword in any case, blanks or tabs between.
struct Equate {
  std::string_view name;
  std::uint32_t value = 0;
  std::string_view comment;  // after the ';', not trimmed
};
std::optional<Equate> ParseEquate(std::string_view line);

// Whether the line has the shape of an equate (a name, then EQU), whatever
// its value.
bool LooksLikeEquate(std::string_view line);

// The title of a section header ";----- PORTA Bits -----": "PORTA Bits".
std::optional<std::string> SectionTitle(std::string_view line);

// A value of a setting in the comment that lists the settings, the text
// after ';' trimmed: "OSC = LP             LP oscillator".
struct SettingValue {
  std::string setting;
  std::string value;
  std::string description;
};
std::optional<SettingValue> ParseSettingValue(std::string_view text);

// The value of "   __MAXRAM  H'0FFF'" for the directive given.
std::optional<std::uint32_t> ParseDirectiveValue(std::string_view line, std::string_view directive);

// The date of a line "; Build date : Aug 07 2014" as 20140807, or 0.
std::uint32_t IncBuildDate(std::string_view line);

// 20140807 -> "2014-08-07".
std::string FormatDate(std::uint32_t yyyymmdd);

// Throws InputError when the lines are not 8-bit text: UTF-16 (a byte order
// mark) or NUL bytes (with the line of the first).
void RefuseNonText(const TextLines& lines);

}  // namespace tolvane
