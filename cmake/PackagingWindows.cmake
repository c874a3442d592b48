# SPDX-License-Identifier: MIT
# The Windows package: lumeko-VERSION-win64.zip, to unpack into a BBS
# directory. It holds lumeko.exe, the README and the licence, and the
# examples with a Task Scheduler line in place of the cron and systemd
# files.
install(TARGETS lumeko RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/CONFIG.TAG ${PROJECT_SOURCE_DIR}/examples/lumeko.def
              ${PROJECT_SOURCE_DIR}/examples/lumeko-task.cmd
        DESTINATION examples)

set(CPACK_PACKAGE_NAME lumeko)
set(CPACK_PACKAGE_VENDOR "lumeko maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tagline of the day display files for BBS sysops")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME lumeko-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
