# The Debian package: `cpack -G DEB` in a build folder, or scripts/package.
# Its files are what the install rules in data/CMakeLists.txt install, under
# /usr; Depends is computed by dpkg-shlibdeps from the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disassembler for PIC18F Intel HEX images")
set(CPACK_PACKAGE_DESCRIPTION
"Tolvane turns the Intel HEX image of a Microchip PIC18F microcontroller back
into an assembler listing. Branches, calls and jumps point at labels in front
of their targets, access-bank operands carry SFR names and, with the device's
include file from gputils, the register and bit names of that very device.
Program memory is decoded up to 0x1FFFFF, EEPROM data and ID locations are
dumped, jumps in the load address are flagged, and each configuration byte is
explained option by option.

The package holds the Qt desktop program tolvane and the command tolvane-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/tolvane/tolvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The include files that give the listing the names of a device's registers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gputils)

# Folders the package creates get the usual rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
