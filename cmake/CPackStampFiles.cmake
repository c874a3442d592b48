# SPDX-License-Identifier: MIT
# Run by cpack on the staged files before it packs them. Installing keeps
# each file's own time (when it was checked out, or built); give them all
# SOURCE_DATE_EPOCH instead, so the packages do not depend on when or where
# the tree was checked out. rpmbuild would only lower newer times to it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  RESULT_VARIABLE _lumeko_touched)
  if(NOT _lumeko_touched EQUAL 0)
    message(FATAL_ERROR "could not set the staged files' times")
  endif()
endif()
