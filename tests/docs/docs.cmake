# SPDX-License-Identifier: MIT
# What the README tells a sysop to paste, and the scheduling examples as
# shipped: checked on the build machine, against what this build installs.
add_test(NAME Docs.readme_commands_paste_as_they_are
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/readme_commands.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
add_test(NAME Docs.readme_reads_in_five_minutes COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/readme_length.sh ${PROJECT_SOURCE_DIR})
add_test(NAME Docs.systemd_units_verify
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/systemd_units.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:lumeko>
                 ${PROJECT_BINARY_DIR} $<TARGET_FILE:lumeko_short_lock>)
set_tests_properties(Docs.systemd_units_verify PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Docs.crontab_line_mails_what_lumeko_says
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/crontab_line.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:lumeko>
                 $<TARGET_FILE:lumeko_short_lock> ${LUMEKO_SHORT_LOCK_SECONDS})
# Both read the build's man page, and the readme test installs the build
# tree: they take turns with the package tests, whose cpack writes the man
# page again.
set_tests_properties(Docs.readme_commands_paste_as_they_are Docs.systemd_units_verify
                     PROPERTIES RESOURCE_LOCK lumeko_build_tree)
