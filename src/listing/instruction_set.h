#pragma once
// Which instruction set an image was built for, as far as its configuration
// bytes tell.
#include <optional>

#include "device/inc_reader.h"
#include "hex/memory_image.h"

namespace tolvane {

// Whether the image's configuration turns the extended instruction set on:
// the XINST option of the device's include file (_XINST_ON_4L and
// _XINST_OFF_4L, the bits in which they differ) read against the byte of its
// configuration register. Nothing when the include file has no such options
// or the image lacks that byte.
std::optional<bool> XinstFromConfig(const MemoryImage& image, const DeviceData& device);

}  // namespace tolvane
