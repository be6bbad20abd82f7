# The folders of the core library, in the order data flows through them: the
# one list that the core (src/CMakeLists.txt) and the fuzz targets
# (fuzz/CMakeLists.txt) both compile. A folder includes only folders above
# it in this list, and none of them includes Qt.
set(TOLVANE_CORE_DIRS
  text             # text lines, text files, number and name conversions
  hex              # Intel HEX records to one typed image, its items and memory map
  device           # device data: include files, SFR names, the instruction set in use
  decoder          # program words to instructions, through one table
  analysis         # flow, BSR, register accesses, routines, tables, regions
  project          # the reader's project file and gpdasm label files
  symbols          # symbol files of the user's build: .cod, .map, .sym, ELF/DWARF, COFF
  names            # labels, register names, reserved words, references
  output/listing   # the listing in file order, with its own label pass
  output/source    # gpasm source that assembles back to the image
  output/json      # the analysis as a JSON document
  output/graph     # control-flow and call graphs, as data and as DOT text
  output/export    # scripts that give Ghidra and rizin/radare2 the project's names
  session          # what a front end opens: device, image, project, analysis, outputs
)

# Sets `out` to the .cpp files of the core folders under `root`.
function(tolvane_core_sources out root)
  set(globs)
  foreach(dir IN LISTS TOLVANE_CORE_DIRS)
    list(APPEND globs ${root}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
