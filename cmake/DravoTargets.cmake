# Build conventions shared by every folder.

add_compile_options(-Wall -Wextra)

if(DRAVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(DRAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(DRAVO_SANITIZE)
  # With the sanitizers GCC reports uninitialised reads inside libstdc++
  # (std::regex) that are not there.
  add_compile_options(-Wno-maybe-uninitialized)
  # The sanitizer runtimes refuse RTLD_DEEPBIND; the loader helper drops it.
  add_compile_definitions(DRAVO_SANITIZE=1)
endif()

# dravo_shared_library(<target> OUTPUT_NAME <name> [SOVERSION <v>] EXPORTS <version-script>
#                      [DESTINATION <dir>] SOURCES ... [LIBS ...])
# A deliverable: a shared library that exports exactly the names its version
# script lists and binds its own symbols first (-Bsymbolic), so two libraries
# in one process never resolve into each other's internals.
function(dravo_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;SOVERSION;EXPORTS;DESTINATION" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_SOVERSION)
    set_target_properties(${target} PROPERTIES SOVERSION ${ARG_SOVERSION})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "lib")
  get_filename_component(script ${ARG_EXPORTS} ABSOLUTE)
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,-Bsymbolic)
  if(NOT DRAVO_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  if(ARG_LIBS)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION ${ARG_DESTINATION} NAMELINK_SKIP)
  endif()
endfunction()

# dravo_gtest(<name> LABEL unit|integration|e2e SOURCES ... [LIBS ...])
# One GoogleTest binary registered with CTest, each test case under the label.
function(dravo_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(DRAVO_SANITIZE)
    # The sanitizer runtime makes every process start slow: one process per
    # binary keeps the sanitizer pass inside CI's budget.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 1800)
    if(DRAVO_SANITIZE STREQUAL "thread")
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp halt_on_error=1 second_deadlock_stack=1")
    endif()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()
