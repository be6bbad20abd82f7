#pragma once
// The words a reader's name may not be, beyond gpasm's own: the mnemonics of
// both instruction sets, and every symbol the source may define or take from
// the device's include file (register, bit and configuration names), since a
// label of that spelling would clash with it in gpasm.
#include "device/inc_reader.h"
#include "device/sfr_table.h"
#include "project/project.h"

namespace tolvane {

// `sfr` with its device entries when a device is chosen; `device` may be null.
ReservedNames ReservedNamesFor(const SfrTable& sfr, const DeviceData* device);

}  // namespace tolvane
