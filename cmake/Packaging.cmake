# SPDX-License-Identifier: MIT
# Installation and the packages: a .deb and an .rpm with the same files.
# The version everywhere is the one of project() in the top-level
# CMakeLists.txt.

include(GNUInstallDirs)

find_program(LUMEKO_GZIP gzip)
if(NOT LUMEKO_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the man page and the changelog")
endif()

# The man page carries the version, so it is configured, not copied.
configure_file(${PROJECT_SOURCE_DIR}/doc/lumeko.1.in ${PROJECT_BINARY_DIR}/doc/lumeko.1 @ONLY)

# Debian's machine-readable copyright file, made from LICENSE so the two
# cannot drift apart: its licence paragraph is LICENSE's text from
# "Permission" on, each line indented and blank lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE LUMEKO_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${LUMEKO_LICENSE}")
set(LUMEKO_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${LUMEKO_LICENSE}" "Permission" LUMEKO_PERMISSION_AT)
string(SUBSTRING "${LUMEKO_LICENSE}" ${LUMEKO_PERMISSION_AT} -1 LUMEKO_LICENSE_TEXT)
string(STRIP "${LUMEKO_LICENSE_TEXT}" LUMEKO_LICENSE_TEXT)
string(REPLACE "\n" "\n " LUMEKO_LICENSE_TEXT " ${LUMEKO_LICENSE_TEXT}")
string(REPLACE "\n \n" "\n .\n" LUMEKO_LICENSE_TEXT "${LUMEKO_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

# Man page and changelog go out gzipped at the highest level, the way
# Debian's policy wants them; -n leaves the name and time out of the gzip
# header so the packages come out the same on every build.
function(lumeko_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$1\" -9n -c \"$2\" >\"$3\"" sh ${LUMEKO_GZIP} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
lumeko_gzip(${PROJECT_BINARY_DIR}/doc/lumeko.1 ${PROJECT_BINARY_DIR}/doc/lumeko.1.gz)

# The packaging tools read the changelog in their own formats: CHANGELOG.md
# rewritten as a Debian changelog for changelog.gz, and as the .rpm's
# %changelog, each signed by the package's maintainer.
set(CPACK_PACKAGE_CONTACT "Seed 37d75bf3 maintainers <maintainers@users.noreply.c-seed-37d75bf3.example>")
foreach(format debian rpm)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.${format}
                     COMMAND sh -c "sh \"$1\" $2 \"$3\" \"$4\" >\"$5\"" sh
                             ${PROJECT_SOURCE_DIR}/cmake/changelog.sh ${format} ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                             ${CPACK_PACKAGE_CONTACT} ${PROJECT_BINARY_DIR}/doc/changelog.${format}
                     DEPENDS ${PROJECT_SOURCE_DIR}/cmake/changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                     VERBATIM)
endforeach()
lumeko_gzip(${PROJECT_BINARY_DIR}/doc/changelog.debian ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_target(lumeko_package_docs ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/doc/lumeko.1.gz ${PROJECT_BINARY_DIR}/doc/changelog.gz
                          ${PROJECT_BINARY_DIR}/doc/changelog.rpm)

# Directories that installing and cpack's staging create on the way get the
# usual modes, not ones that depend on the packager's umask.
set(LUMEKO_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                 WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${LUMEKO_DIRECTORY_PERMISSIONS})

# Three sets of files, each a component: the program linked to the
# system's C library, which `cmake --install` and the .deb install; the
# same program with the C library built in, which the .rpm holds instead;
# and the documents that go below /usr with either. The tarballs have
# their own layout, one directory to unpack anywhere (see below).
install(TARGETS lumeko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linked_program)
set(LUMEKO_EXAMPLE_FILTER PATTERN .gitattributes EXCLUDE PATTERN lumeko-task.cmd EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/doc/lumeko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT documents)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/changelog.gz
              ${PROJECT_BINARY_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documents)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT documents ${LUMEKO_EXAMPLE_FILTER})
# The README's pictures, so its links work where it is installed; the notes
# for developers stay with the source.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        COMPONENT documents PATTERN "*.md" EXCLUDE)

# The portable tarball, lumeko-VERSION-linux-ARCH.tar.gz: one directory of
# that name holding the program with its C library built in, the man page
# as it is (`man -l lumeko.1`), README.md, LICENSE and the examples.
if(LUMEKO_PORTABLE)
  install(TARGETS lumeko_portable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT static_program EXCLUDE_FROM_ALL)
  install(TARGETS lumeko_portable RUNTIME DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/doc/lumeko.1 ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
          COMPONENT tarball EXCLUDE_FROM_ALL ${LUMEKO_EXAMPLE_FILTER})
  # The names that the three processors have in the tarball's name.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|ARM)" AND CMAKE_LIBRARY_ARCHITECTURE MATCHES "gnueabihf$")
    set(LUMEKO_TARBALL_ARCH armhf)
  else()
    set(LUMEKO_TARBALL_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_LUMEKO_TARBALL_NAME lumeko-${PROJECT_VERSION}-linux-${LUMEKO_TARBALL_ARCH})
endif()

set(CPACK_PACKAGE_NAME lumeko)
set(CPACK_PACKAGE_VENDOR "lumeko maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tagline of the day display files for BBS sysops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "lumeko picks one line at random from a tag file of taglines and writes\n"
    "three display files that show it to the callers of a bulletin board\n"
    "system as \"Your Tagline Of The Day:\": plain text drawn with code page\n"
    "437 box characters, ANSI colour, and RIPscrip graphics. The display\n"
    "files are replaced atomically, and the exit status tells a scheduler\n"
    "whether the run succeeded. Run it nightly from cron or a systemd timer.")
set(CPACK_STRIP_FILES ON)
# Write the values above into CPackConfig.cmake as they are (the quotes).
set(CPACK_VERBATIM_VARIABLES ON)
# Both packages install below /usr, cpack's own prefix for them; setting
# CPACK_PACKAGING_INSTALL_PREFIX would put the source tarball's files below
# usr/ as well.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${LUMEKO_DIRECTORY_PERMISSIONS})
# Both read by cpack for each package it makes: the first settles the time
# stamp that the packages carry and which components each one holds, the
# second gives that time to every file in them.
set(CPACK_LUMEKO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_LUMEKO_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackEachPackage.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackStampFiles.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The machine the program was built for, which a cross build's is not.
if(CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# libstdc++ is linked in statically, so this comes down to libc6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Communications")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/doc/changelog.rpm)
# Its program has the C library built in and needs nothing of the system;
# rpm would still read a requirement on the dynamic loader's hash table
# into it, which a system without glibc has no package to provide.
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
# The copyright file is the licence, and rpm installs it even when told to
# leave the documentation out.
set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DOCDIR}/copyright")
# The man page's directories belong to the system's filesystem package.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
# rpmbuild would stamp the package with the time of the build and the
# machine's name; take SOURCE_DATE_EPOCH for both times and a fixed name.
string(CONCAT CPACK_RPM_SPEC_MORE_DEFINE
    "%define use_source_date_epoch_as_buildtime 1\n"
    "%define clamp_mtime_to_source_date_epoch 1\n"
    "%define _buildhost reproducible\n"
    # The same files as the .deb: no links from build ids to the program.
    "%define _build_id_links none")

# The packagers' tarball is scripts/source-tarball's; should someone run
# `cpack --config CPackSourceConfig.cmake` instead, leave out what that
# leaves out: git's files, the CI script and anything git ignores.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME lumeko-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/\\.ci/" "/build[^/]*/" "/_[^/]*/"
    "/(crash|leak|oom|timeout)-[^/]*$")

# Plain `cpack` makes the .deb; `cpack -G RPM` the .rpm, where rpmbuild is
# installed; `cpack -G TGZ` the portable tarball.
set(CPACK_GENERATOR DEB)
include(CPack)
