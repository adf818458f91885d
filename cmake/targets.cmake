# The kinds of target. A target is a folder: every .cpp below it belongs to it.

# wyx_sources(<variable> <folder>)
function(wyx_sources variable folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# wyx_library(<name> <folder> [PUBLIC <library>...] [PRIVATE <library>...])
function(wyx_library name folder)
    wyx_sources(sources ${folder})
    add_library(${name} SHARED ${sources})
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    # The headers are C++20: whatever links a library, here or through the installed tree, compiles as C++20 too.
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} ${ARGN})
endfunction()

# wyx_program(<folder> <library>...)
# The program takes its folder's name. All but main.cpp goes into <name>_steps, which tests and benchmarks can link.
function(wyx_program folder)
    cmake_path(GET folder FILENAME name)
    set(main ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/main.cpp)
    wyx_sources(steps ${folder})
    list(REMOVE_ITEM steps ${main})
    if(steps)
        add_library(${name}_steps STATIC ${steps})
        set(scope PUBLIC)
    else()
        add_library(${name}_steps INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${name}_steps ${scope} ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(${name}_steps ${scope} ${ARGN})

    add_executable(${name} ${main})
    target_link_libraries(${name} PRIVATE ${name}_steps)
    add_dependencies(programs ${name})
    install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

add_custom_target(programs)
