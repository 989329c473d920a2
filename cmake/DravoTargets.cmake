# Build conventions shared by every folder.

add_compile_options(-Wall -Wextra)

# gold links the large test programs in a third of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold DRAVO_HAVE_GOLD)
if(DRAVO_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()

if(DRAVO_SANITIZE STREQUAL "thread")
  set(DRAVO_SANITIZER_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(DRAVO_SANITIZE)
  set(DRAVO_SANITIZER_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(DRAVO_SANITIZE)
  # Optimised enough that the unit tests run in CI's time, still with line
  # numbers in every report, and with the code's own assertions on.
  # With the sanitizers GCC reports uninitialised reads inside libstdc++
  # (std::regex) that are not there.
  list(APPEND DRAVO_SANITIZER_OPTIONS -O1 -g1 -UNDEBUG -Wno-maybe-uninitialized)
  add_compile_options(${DRAVO_SANITIZER_OPTIONS})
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
    set_property(GLOBAL APPEND PROPERTY DRAVO_PACKAGE_TARGETS ${target})
  endif()
endfunction()

# Tests allocate and drop many page-sized buffers. By default glibc maps each
# afresh and returns it at free, so every page is faulted in and cleared
# again, which costs as much as the image work itself on a virtual machine.
# Keeping freed memory for reuse and backing large blocks with huge pages
# halves the tests' time; what the code under test computes is unchanged.
set(DRAVO_TEST_MALLOC
  "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824")

# dravo_gtest(<name> LABEL unit|integration|e2e [TIMEOUT <s>] [NO_UNITY] [SWEEPS <pattern>...]
#             SOURCES ... [LIBS ...])
# One GoogleTest binary registered with CTest, each test case under the label.
# SWEEPS names the long accuracy sweeps (gtest patterns: Suite.Case, Suite.*,
# Prefix/Suite.*): in the release build they run under the extra label `sweep`
# and are started first; sanitizer runs leave them out, since they are there
# for memory and threading faults, which the smaller cases of the same code
# reach.
function(dravo_gtest name)
  cmake_parse_arguments(ARG "NO_UNITY" "LABEL;TIMEOUT" "SOURCES;LIBS;SWEEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  dravo_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  dravo_test_build_options(${name})
  if(NOT ARG_NO_UNITY)
    # A test program's files are compiled a few at a time in one unit: most
    # of each file's compile is the test framework's headers and templates.
    # NO_UNITY keeps one unit per file where files share file-local names.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # Included into a unit, a file's fixtures in anonymous namespaces look to
    # the compiler like a header's.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAVO_TESTS_${ARG_LABEL} ${name})
  string(REPLACE ";" ":" sweeps "${ARG_SWEEPS}")
  if(DRAVO_SANITIZE)
    # One process per binary: the sanitizer runtime makes every start slow.
    if(sweeps)
      add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${sweeps})
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 1800)
    if(DRAVO_SANITIZE STREQUAL "thread")
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp halt_on_error=1 second_deadlock_stack=1")
    endif()
  elseif(sweeps)
    # A sweep takes a minute on a quiet machine; a busy one can take five times that.
    math(EXPR sweep_timeout "${ARG_TIMEOUT} * 3")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER -${sweeps}
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT ${DRAVO_TEST_MALLOC})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER ${sweeps}
      PROPERTIES LABELS "${ARG_LABEL};sweep" TIMEOUT ${sweep_timeout} COST 1000 ENVIRONMENT ${DRAVO_TEST_MALLOC})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT ${DRAVO_TEST_MALLOC})
  endif()
endfunction()

# dravo_test_code(<target>): the target is the tests' own code (a test
# program, the test kit). The address sanitizer is there for the code under
# test, which stays instrumented; test code is compiled exactly as in the
# release build, so a compiler cache serves both builds from one compile and
# the sanitizer run spends no time checking the tests' page generators. (The
# thread sanitizer needs every access instrumented.)
function(dravo_test_code target)
  if(DRAVO_SANITIZE AND NOT DRAVO_SANITIZE STREQUAL "thread")
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${DRAVO_SANITIZER_OPTIONS})
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
  endif()
endfunction()

# The test programs' own code is compiled for a short build rather than for
# speed or a debugger; the code under test keeps the build type's flags.
function(dravo_test_build_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1 -g0>)
endfunction()

# dravo_test_group(<target> LABEL <label>): a target that builds every test
# program of that label (the sanitizer builds make only these).
function(dravo_test_group target)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  get_property(tests GLOBAL PROPERTY DRAVO_TESTS_${ARG_LABEL})
  add_custom_target(${target})
  if(tests)
    add_dependencies(${target} ${tests})
  endif()
endfunction()

# dravo_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] CORPUS <folder>)
# A fuzz target (LLVMFuzzerTestOneInput) built from one definition in two
# ways, so that it can never stop building unseen: <name> with a small main
# that replays every file of the committed seed corpus, built by any compiler
# with the tests and run as the unit test <name>_corpus; and, with clang,
# <name>_libfuzzer, the same code under libFuzzer and the sanitizers, built
# on request only (cmake --build <dir> --target <name>_libfuzzer, then run it
# on a copy of the corpus folder). The code under test is compiled into the
# target so that libFuzzer's build carries its coverage instrumentation.
function(dravo_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/testkit/fuzz_replay_main.cpp)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
  set_tests_properties(${name}_corpus PROPERTIES LABELS unit TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY DRAVO_TESTS_unit ${name})
  if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
    add_executable(${name}_libfuzzer EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_include_directories(${name}_libfuzzer PRIVATE ${ARG_INCLUDES})
    target_compile_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    # gold cannot export the sanitizer's local check symbols: the default linker.
    target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fuse-ld=bfd)
    target_link_libraries(${name}_libfuzzer PRIVATE ${ARG_LIBS})
  endif()
endfunction()
