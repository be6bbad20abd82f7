#pragma once
// Finds lines of the listing pane by what their text says about addresses: a
// label line is "L_" followed by the six decimal digits of its byte address,
// an address line of a dump is "@ " followed by eight hex digits.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::gui {

class LineView;

// The label line of exactly this address.
std::optional<std::size_t> LabelLineOf(const LineView& listing, std::uint32_t address);
// The label line whose name (its first word) is `name`.
std::optional<std::size_t> LabelLineNamed(const LineView& listing, std::string_view name);
// The address an instruction line refers to through its label operand
// ("L_000076_BRA" refers to byte address 76).
std::optional<std::uint32_t> ReferencedAddress(std::string_view line);
// The first instruction line after `line` (the instruction a label stands
// before).
std::optional<std::size_t> NextInstructionLine(const LineView& listing, std::size_t line);
// The label or address line with the highest address at or below `address`
// (the first such line where several name it).
std::optional<std::size_t> LineAtOrBefore(const LineView& listing, std::uint32_t address);

}  // namespace tolvane::gui
