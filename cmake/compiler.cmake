# Compiler and linker settings shared by every target.

include(GNUInstallDirs)

set(WYX_SANITIZERS "" CACHE STRING "The argument of -fsanitize=, or empty")
option(WYX_FUZZ "Build the fuzz targets, and instrument all code for them (clang only)" OFF)
option(WYX_BENCHMARKS "Build the benchmarks" ON)
# clang's precompiled header names the folder that it was made in, and fails where a compiler cache shared between
# checkouts brings it into another; g++'s does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(precompiled_by_default ON)
else()
    set(precompiled_by_default OFF)
endif()
option(WYX_PRECOMPILED_TEST_HEADERS "Compile the test framework and the standard headers once for all tests"
       ${precompiled_by_default})

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

# The build tree and the installed tree both have bin/ beside lib/.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

# Contracting a * b + c into one instruction would make output bytes depend on the optimiser.
add_compile_options(-Wall -Wextra -ffp-contract=off -fPIC -fno-semantic-interposition)

# g++ 12 reports overlaps and overflows inside the standard library's own string and vector code that cannot happen.
add_compile_options("$<$<CXX_COMPILER_ID:GNU>:-Wno-restrict;-Wno-stringop-overflow;-Wno-array-bounds>")

# Aggregates are initialised in part on purpose: the members left out have defaults.
add_compile_options(-Wno-missing-field-initializers)

if(WYX_FUZZ)
    # The libraries' coverage and sanitizer hooks are resolved by the runtime that each fuzz target links.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
else()
    add_link_options(LINKER:--no-undefined)
endif()

if(WYX_SANITIZERS)
    # g++'s undefined-behaviour checks leave out turning a float that an integer cannot hold, such as NaN, into one.
    set(sanitizers ${WYX_SANITIZERS})
    if(sanitizers MATCHES "(^|,)undefined(,|$)" AND NOT sanitizers MATCHES "float-cast-overflow")
        string(APPEND sanitizers ",float-cast-overflow")
    endif()
    add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer
                        -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=${sanitizers})
endif()

find_program(WYX_CCACHE ccache)
if(WYX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # Relative paths let several checkouts share one cache.
    # A precompiled header is cached only when the macros of its compile and the times in it are not hashed, and its
    # users only when it may be newer than their compile's start.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${WYX_CCACHE})
endif()

# A library's own functions are never replaced, so their addresses need no look-up when a program starts.
add_link_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>:LINKER:-Bsymbolic-functions>")

find_program(WYX_MOLD mold)
if(WYX_MOLD)
    add_link_options(-fuse-ld=mold)
endif()
