# Debian's hardening flags for every target, asked of dpkg-buildflags as a
# Debian package build would: stack protector, fortified calls, format
# checks, read-only relocations bound at start. The build type's own flags
# come after these and choose the optimisation.
find_program(QUORBIN_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
set(request
    DEB_BUILD_MAINT_OPTIONS=hardening=+all
    # Control-flow protection: hardening-check asks for it, and Debian 12's
    # dpkg does not add it on amd64 yet.
    DEB_CXXFLAGS_MAINT_APPEND=-fcf-protection)
foreach(area CPPFLAGS CXXFLAGS LDFLAGS)
    # From the source folder, so that the file prefix map makes paths in
    # the binary relative to it.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${request} ${QUORBIN_DPKG_BUILDFLAGS} --get ${area}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE debian_${area}
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${debian_LDFLAGS}")
message(STATUS "Debian's build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
