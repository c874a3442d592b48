# SPDX-License-Identifier: MIT
# Every file in a package carries a time stamp. Unless the packager has set
# SOURCE_DATE_EPOCH, take the time of the last commit, so that two builds of
# one commit make the same packages byte for byte. cpack reads this before
# making each package.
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
