# Initial cache of the test command's builds (cmake -C): the release
# optimisation without debug information, which the tests never read and
# which costs a fifth of every compile, and the compiler cache through which
# the address-sanitizer build reuses the release build's test objects.
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_C_COMPILER_LAUNCHER ccache CACHE STRING "" FORCE)
set(CMAKE_CXX_COMPILER_LAUNCHER ccache CACHE STRING "" FORCE)
