#pragma once
// Conversions between digit texts and numbers, and the tokenizer.
// Integers are 32-bit and wrap modulo 2^32 like the rest of the program expects.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/errors.h"

namespace tolvane {

// Value of a hexadecimal digit (either case), or -1.
int HexDigit(char c);

// Binary digit text to integer. Digits 2-9 count at face value ("12" gives 4);
// any other character throws ConversionError. "" gives 0.
std::int32_t BinToInt(std::string_view s);

// Hexadecimal digit text (either case) to integer, wrapping past 8 digits.
// Any non-hex character throws ConversionError. "" gives 0.
std::int32_t HexToInt(std::string_view s);

// The first two characters of s as up to eight binary digits; a non-digit or a
// missing character contributes nothing. lastByteValue receives 16*first+second,
// a non-digit counting 0.
std::string HexToBin(std::string_view s, std::int32_t& lastByteValue);
std::string HexToBin(std::string_view s);

// HexToInt(s) in decimal, right-aligned in three characters (last three kept).
std::string HexToDec3(std::string_view s);

// The low eight bits of v as binary digits, most significant first.
std::string ByteToBin(std::int32_t v);

// "$1F" or "0x1F" (after trimming the digits) to its value; anything else 0.
std::int32_t ParseHexLiteral(std::string_view s);

// The text from pos (1-based) up to the next delim; pos moves past it, or to -1
// at the end. pos <= 0 or beyond the text gives "" and -1.
std::string NextToken(std::string_view s, int& pos, std::string_view delim);

// Upper-cases the letters a-z only.
std::string UpperCase(std::string_view s);

// Removes characters of code 32 or below from both ends.
std::string Trim(std::string_view s);

// Characters from..from+count-1 of s, 1-based, clipped to what exists (Copy).
std::string_view Copy(std::string_view s, std::size_t from, std::size_t count);

}  // namespace tolvane
