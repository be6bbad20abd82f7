// A device read from its XC8 files: the .ini first, then the .cfgdata (or the
// .PIC's configuration words where the pack has no .cfgdata), then the
// pic-as .inc's fields for registers the .ini gives none.
#include "device/pack_xc8.h"

#include "device/inc_text.h"
#include "device/pack_edc.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

TextLines ReadPackLines(const std::filesystem::path& file) {
  TextLines lines = ReadTextLines(file);
  RefuseNonText(lines);
  return lines;
}

// Configuration words outside the .ini's CFGMEM are reported: one of the
// two files is wrong about them.
void CheckConfigPlace(const Device& d, const std::filesystem::path& file, DeviceMessages& messages) {
  if (!d.memory.config) return;
  for (const ConfigWord& w : d.config)
    if (!d.memory.config->Contains(w.address)) {
      messages.push_back({file, 0, w.name + " lies outside the configuration memory the .ini gives (CFGMEM)", false});
      return;
    }
}

}  // namespace

Device ReadXc8Device(const PackDeviceFiles& files, DeviceMessages& messages) {
  Device d;
  d.name = files.name;
  ReadingFile(files.ini, [&] { ReadIniLines(ReadPackLines(files.ini), files.ini, d, messages); });
  d.origin = {DeviceSourceKind::kPackXc8, {files.ini}, files.packName, files.version};
  if (!files.cfgdata.empty()) {
    d.config = ReadingFile(files.cfgdata,
                           [&] { return ReadCfgdataLines(ReadPackLines(files.cfgdata), files.cfgdata, messages); });
    d.origin.files.push_back(files.cfgdata);
    CheckConfigPlace(d, files.cfgdata, messages);
  } else if (!files.edc.empty()) {
    messages.push_back({files.ini, 0,
                        "no .cfgdata beside it: the configuration words are read from " +
                            EscapeControls(files.edc.filename().string()),
                        false});
    try {
      d.config = ReadEdcDevice(files, messages).config;
      d.origin.files.push_back(files.edc);
    } catch (const DeviceFileError& e) {
      DeviceMessage m = e.ToMessage();
      m.text += ": the device has no configuration words";
      m.leftOut = false;
      messages.push_back(std::move(m));
    }
  } else {
    messages.push_back(
        {files.ini, 0, "no .cfgdata beside it and no .PIC: the device has no configuration words", false});
  }
  if (!files.proc.empty()) {
    const auto registers =
        ReadingFile(files.proc, [&] { return ReadPicAsIncLines(ReadPackLines(files.proc), files.proc, messages); });
    MergePicAsRegisters(d, registers, files.proc, messages);
    d.origin.files.push_back(files.proc);
  }
  d.Finish();
  return d;
}

}  // namespace tolvane
