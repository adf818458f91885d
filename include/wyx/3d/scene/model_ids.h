/*
 * Defines one constant pair of 32-bit numbers for each kind of scene model, so that code can name
 * a model class by value without including its header.
 */
#pragma once

#include "wyx/misc/runtime/class_id.h"

// The identifiers under which CScene creates models.

namespace KV3D
{

// Being inline and constexpr, each id is one object shared by all the sources that include it, and
// it has its value before any dynamic initialisation runs, so start-up code can already use it.
inline constexpr KVMISC::CClassId TransformId{0x174750cb, 0x0f952024};
inline constexpr KVMISC::CClassId CameraId{0x5752634c, 0x6abe76f5};
inline constexpr KVMISC::CClassId MeshBaseInstanceId{0x0ef44331, 0x739f6bcf};
inline constexpr KVMISC::CClassId MeshInstanceId{0x6bfe0a34, 0x23b26dc9};
inline constexpr KVMISC::CClassId MeshMRMInstanceId{0x0ec608f3, 0x01111c33};
inline constexpr KVMISC::CClassId MeshMRMSkinnedInstanceId{0x6cfd2619, 0x2f8f36fc};
inline constexpr KVMISC::CClassId LandscapeModelId{0x5a573b55, 0x6b395829};
inline constexpr KVMISC::CClassId TransformShapeId{0x1e6115e6, 0x63502517};
inline constexpr KVMISC::CClassId SkeletonModelId{0x7d4703b4, 0x43ad6ab1};
inline constexpr KVMISC::CClassId MeshMultiLodInstanceId{0x1ade6ef8, 0x075c5a84};
inline constexpr KVMISC::CClassId ClusterId{0x13f37e46, 0x3e880780};
inline constexpr KVMISC::CClassId FlareModelId{0x6d674c32, 0x53b961a0};
inline constexpr KVMISC::CClassId WaterModelId{0x41a0732e, 0x6c664506};
inline constexpr KVMISC::CClassId WaveMakerModelId{0x16da3356, 0x7dec65fd};
inline constexpr KVMISC::CClassId VegetableBlendLayerModelId{0x77375163, 0x2fca1003};
inline constexpr KVMISC::CClassId RootModelId{0x25f0505d, 0x075c69f9};
inline constexpr KVMISC::CClassId PointLightModelId{0x7e842eba, 0x140b6c69};
inline constexpr KVMISC::CClassId SegRemanenceId{0x4ef83d8d, 0x14d018f7};
inline constexpr KVMISC::CClassId QuadGridClipManagerId{0x1ffb079a, 0x6c536a96};
// Each value is written out rather than counted from its neighbour, so entries can be added or
// moved without changing another id. A new pair must differ from all those above, since two equal
// ids could not be told apart.
inline constexpr KVMISC::CClassId ParticleSystemModelId{0x3a9b1dc3, 0x49627ff0};

} // namespace KV3D
