# SPDX-License-Identifier: MIT
# Labels each test of the lists named in LUMEKO_TIER_LISTS: slow when its
# whole name matches one of LUMEKO_SLOW_PATTERNS, quick otherwise, so a
# test nobody named slow is in the quick tier. tests/CMakeLists.txt
# includes it for the tests it adds by name; CTest reads it again once
# each GoogleTest executable has listed its tests (every variable
# <target>_TESTS), which are known only then.
if(NOT DEFINED LUMEKO_TIER_LISTS)
  get_cmake_property(lumeko_variables VARIABLES)
  foreach(variable IN LISTS lumeko_variables)
    if(variable MATCHES "_TESTS$")
      list(APPEND LUMEKO_TIER_LISTS ${variable})
    endif()
  endforeach()
endif()
foreach(list IN LISTS LUMEKO_TIER_LISTS)
  foreach(name IN LISTS ${list})
    set(lumeko_tier quick)
    foreach(pattern IN LISTS LUMEKO_SLOW_PATTERNS)
      if(name MATCHES "^(${pattern})$")
        set(lumeko_tier slow)
      endif()
    endforeach()
    set_tests_properties("${name}" PROPERTIES LABELS ${lumeko_tier})
  endforeach()
endforeach()
