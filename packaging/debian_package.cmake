# CPack settings for the Debian package: `cpack -G DEB` in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbin)
set(CPACK_PACKAGE_VENDOR "Quorbin developers")
set(CPACK_PACKAGE_CONTACT "${QUORBIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Packages are for people to install: no symbols, and Debian's modes.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies are those of the binary, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Raw, VHD, VDI, qcow2 and VMDK images are read and written by the program
# itself; only VHDX images, and what its engines refuse, need QEMU's storage
# daemon and FUSE, which not everyone wants installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qemu-system-common, fuse3")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "boot settings editor for Windows 95, 98 and ME drives
Quorbin edits the [Options] section of MSDOS.SYS, the hidden system file of
a Windows 95, 98 or ME drive, mounted as a folder or inside the disk image of
an emulator or a virtual machine: eight on/off settings, the two delays and
the default entry of the boot menu, each explained in a hint panel. A save
never leaves the system file half written and keeps two copies beside it,
MSDOS.BAK and MSDOS.INI. The protection attributes are
kept in the FAT attribute byte, or elsewhere in the user.DOSATTRIB extended
attribute.")

include(CPack)
