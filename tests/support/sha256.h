#pragma once
// SHA-256 of a text, as 64 lower-case hex digits (for comparing large outputs
// with digests kept in the test data).
#include <string>
#include <string_view>

namespace tolvane::test {

std::string Sha256Hex(std::string_view data);

}  // namespace tolvane::test
