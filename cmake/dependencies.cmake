# Everything comes from the system; scripts/setup lists the Debian packages.

find_package(Threads REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# wyx_late_library(<prefix> <library file> <include directory>...)
# For a library that the engine loads the first time it is needed (wyx/misc/runtime/late_library.h): <prefix>_SONAME
# is the name that its package gives the loader, and the target <prefix>_headers gives only its headers.
function(wyx_late_library prefix library)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "SONAME +([^\n]+)")
        message(FATAL_ERROR "${library} has no SONAME")
    endif()
    set(${prefix}_SONAME ${CMAKE_MATCH_1} PARENT_SCOPE)
    add_library(${prefix}_headers INTERFACE)
    target_include_directories(${prefix}_headers SYSTEM INTERFACE ${ARGN})
endfunction()

wyx_late_library(wyx_xml ${LIBXML2_LIBRARY} ${LIBXML2_INCLUDE_DIRS})
wyx_late_library(wyx_freetype ${FREETYPE_LIBRARY} ${FREETYPE_INCLUDE_DIRS})
wyx_late_library(wyx_png ${PNG_LIBRARY} ${PNG_INCLUDE_DIRS})
wyx_late_library(wyx_jpeg ${JPEG_LIBRARY} ${JPEG_INCLUDE_DIRS})

find_library(SQUISH_LIBRARY squish REQUIRED)
add_library(Squish::Squish UNKNOWN IMPORTED)
set_target_properties(Squish::Squish PROPERTIES IMPORTED_LOCATION ${SQUISH_LIBRARY})
