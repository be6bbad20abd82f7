/*
 * Finds listing lines by reading their text from the top on each call, keeping no index and no
 * state. Digits checks and converts a fixed-width number, LineAddress applies it to the two line
 * forms, and the searches compare the result. A search that finds nothing gives nullopt.
 */
#include "listing_lookup.h"

#include <string>

#include "lineview.h"

namespace tolvane::gui {

namespace {

// Exactly `count` digits must follow; what comes after them is not looked at. Lower-case hex is
// refused. On failure `value` may hold a partial number.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int base, std::uint32_t& value) {
  if (text.size() < from + count) return false;
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  return true;
}

// The address a label or address line names.
std::optional<std::uint32_t> LineAddress(std::string_view line) {
  std::uint32_t value = 0;
  // "L_000076_BRA" gives 76, and so does "@ 0000004C".
  if (line.starts_with("L_") && Digits(line, 2, 6, 10, value)) return value;
  if (line.starts_with("@ ") && Digits(line, 2, 8, 16, value)) return value;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> LabelLineOf(const LineView& listing, std::uint32_t address) {
  for (std::size_t i = 0; i < listing.LineCount(); ++i) {
    const std::string_view line = listing.Line(i);
    if (!line.starts_with("L_")) continue;
    if (const auto a = LineAddress(line); a && *a == address) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> LabelLineNamed(const LineView& listing, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < listing.LineCount(); ++i) {
    const std::string_view line = listing.Line(i);
    if (!line.starts_with(name)) continue;
    // The name must end where the word ends: "L_000076" does not find "L_000076_BRA".
    if (line.size() == name.size() || line[name.size()] == ' ' || line[name.size()] == '\t') return i;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReferencedAddress(std::string_view line) {
  if (!line.starts_with('\t')) return std::nullopt;
  const std::size_t comment = line.find(';');
  const std::size_t at = line.find("L_");
  // Without a comment `comment` is npos, the largest value, so a label found anywhere passes.
  if (at == std::string_view::npos || at > comment) return std::nullopt;
  std::uint32_t value = 0;
  if (!Digits(line, at + 2, 6, 10, value)) return std::nullopt;
  return value;
}

std::optional<std::size_t> NextInstructionLine(const LineView& listing, std::size_t line) {
  for (std::size_t i = line + 1; i < listing.LineCount(); ++i) {
    const std::string_view text = listing.Line(i);
    if (text.starts_with('\t') && !text.starts_with("\t;")) return i;
    // Further labels are stepped over; any other line, a comment included, ends the search.
    if (!text.starts_with("L_")) break;
  }
  return std::nullopt;
}

std::optional<std::size_t> LineAtOrBefore(const LineView& listing, std::uint32_t address) {
  std::optional<std::size_t> best;
  std::uint32_t bestAddress = 0;
  for (std::size_t i = 0; i < listing.LineCount(); ++i) {
    const auto a = LineAddress(listing.Line(i));
    if (!a || *a > address) continue;
    // Strictly greater, so the first of several equal addresses stays.
    if (!best || *a > bestAddress) {
      best = i;
      bestAddress = *a;
    }
  }
  return best;
}

}  // namespace tolvane::gui
