# SPDX-License-Identifier: MIT
# What distributions ask of a program they ship.

# No build path in the program, nor in its debugging information: source
# and build directory are both written as ".", so two checkouts in
# different places build the same bytes. The build directory comes last,
# as the last match wins and it may lie inside the source directory.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# Debian's hardening: checked buffer sizes in the C library's calls (which
# needs the optimiser), and a read-only relocation table after start-up.
# A packager's own choice of checks in CXXFLAGS stands; a compiler that
# defines the macro by itself (as Ubuntu's does) is overridden without a
# warning about the redefinition.
# Both are ELF and glibc matters; a Windows build has neither.
if(NOT LUMEKO_SANITIZE AND NOT WIN32)
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
