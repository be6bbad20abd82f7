#pragma once
// Which instruction set an image was built for, as far as its configuration
// bytes tell.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/inc_reader.h"
#include "hex/memory_image.h"

namespace tolvane {

// Where a device keeps its XINST bit, from the include file's options
// (_XINST_ON_4L and _XINST_OFF_4L: the bits in which they differ) and the
// address of their configuration register (_CONFIG4L).
struct XinstBit {
  std::string reg;        // "CONFIG4L"
  std::uint32_t address;  // 0x300006
  std::uint8_t mask;      // the bits XINST takes
  std::uint8_t on;        // their value when XINST is on
};
std::optional<XinstBit> FindXinstBit(const DeviceData& device);

// Whether the image's configuration turns the extended instruction set on.
// Nothing when the include file has no such options or the image lacks that
// byte.
std::optional<bool> XinstFromConfig(const MemoryImage& image, const DeviceData& device);

// The user's choice of instruction set.
enum class InstructionSetChoice { kAuto, kStandard, kExtended };

// The set used and why, in words for a listing's or a source's header.
struct InstructionSetDecision {
  bool extended = false;
  std::string reason;
};

// kStandard and kExtended as chosen; kAuto: the extended set when a device is
// known and the image's configuration sets its XINST bit (byteAt gives the
// image's configuration bytes), the standard set otherwise.
InstructionSetDecision DecideInstructionSet(InstructionSetChoice choice, const DeviceData* device,
                                            const std::function<std::optional<std::uint8_t>(std::uint32_t)>& byteAt);

}  // namespace tolvane
