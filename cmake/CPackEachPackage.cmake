# SPDX-License-Identifier: MIT
# Read by cpack before it makes each package.
#
# Every file in a package carries a time stamp. Unless the packager has set
# SOURCE_DATE_EPOCH, take the time of the last commit, so that two builds of
# one commit make the same packages byte for byte.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  # A tarball made by scripts/source-tarball has the time written into this
  # file; in a git checkout it still reads "$Format:%ct$".
  file(READ "${CPACK_LUMEKO_SOURCE_DIR}/cmake/source-date-epoch" _lumeko_epoch)
  string(STRIP "${_lumeko_epoch}" _lumeko_epoch)
  if(NOT _lumeko_epoch MATCHES "^[0-9]+$")
    execute_process(COMMAND git -C "${CPACK_LUMEKO_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE _lumeko_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(_lumeko_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_lumeko_epoch}")
  endif()
endif()

# What each package holds. The .deb keeps the program linked to Debian's
# C library, as Debian's policy wants; the .rpm takes the one with the C
# library built in, which installs on any RPM system whatever its glibc;
# the tarball is the portable program's own directory.
set(_lumeko_build "${CPACK_LUMEKO_BINARY_DIR};lumeko")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${_lumeko_build};linked_program;/" "${_lumeko_build};documents;/")
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${_lumeko_build};static_program;/" "${_lumeko_build};documents;/")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  if(NOT CPACK_LUMEKO_TARBALL_NAME)
    message(FATAL_ERROR "this build has no portable program to pack (a Linux build with GCC, without sanitizers)")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${_lumeko_build};tarball;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_LUMEKO_TARBALL_NAME}")
endif()
