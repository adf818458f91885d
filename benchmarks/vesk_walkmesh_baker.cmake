add_dependencies(${bench} walkmesh_baker)
target_link_libraries(${bench} PRIVATE support_3d)

# The voxel peer that walkmesh_baker is timed against, when Debian's librecast-dev is installed. Only this
# benchmark's own timing program links it.
find_library(RECAST_LIBRARY Recast)
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h)
if(RECAST_LIBRARY AND RECAST_INCLUDE_DIR)
    add_executable(navmesh_peer support/navmesh_peer.cpp)
    target_include_directories(navmesh_peer SYSTEM PRIVATE ${RECAST_INCLUDE_DIR})
    target_link_libraries(navmesh_peer PRIVATE ${RECAST_LIBRARY})
    add_dependencies(${bench} navmesh_peer)
    target_compile_definitions(${bench} PRIVATE WYX_NAVMESH_PEER=1)
else()
    target_compile_definitions(${bench} PRIVATE WYX_NAVMESH_PEER=0)
endif()
