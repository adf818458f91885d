/*
 * Runs one operation over those models of a group that are mesh instances, either handing each a
 * named factor or gathering names from them into a set. The methods share one visitor, so they
 * agree on which models they skip.
 */
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/mesh/mesh_base_instance.h"

#include <span>

namespace KV3D
{

namespace
{

// The cast gives null for an empty slot as well as for a model of another type, so neither reaches
// `visit`.
template <class Visit>
void forEachMesh(std::span<const CWeakRefPtr<CTransformShape>> models, Visit visit)
{
    for (CTransformShape *model : models)
        if (auto *mesh = dynamic_cast<CMeshBaseInstance *>(model))
            visit(*mesh);
}

std::set<std::string> collectNames(std::span<const CWeakRefPtr<CTransformShape>> models,
                                   uint32 (CMeshBaseInstance::*getCount)() const,
                                   void (CMeshBaseInstance::*getName)(uint32, std::string &) const)
{
    // Being a set, it holds a name that several meshes share just once.
    std::set<std::string> names;
    forEachMesh(models,
                [&](const CMeshBaseInstance &mesh)
                {
                    std::string name;
                    for (uint32 i = 0; i < (mesh.*getCount)(); ++i)
                    {
                        (mesh.*getName)(i, name);
                        names.insert(name);
                    }
                });
    return names;
}

} // namespace

void CInstanceGroup::setLightmapFactor(const std::string &name, float factor)
{
    forEachMesh(_InstanceModels, [&](CMeshBaseInstance &mesh) { mesh.setBlendShapeWeight(name, factor); });
}

void CInstanceGroup::getLightmapNames(std::set<std::string> &names) const
{
    // The assignment replaces what the caller's set held before instead of adding to it.
    names =
        collectNames(_InstanceModels, &CMeshBaseInstance::getLightMapCount, &CMeshBaseInstance::getLightMapLightName);
}

void CInstanceGroup::getBlendShapeNames(std::set<std::string> &names) const
{
    names =
        collectNames(_InstanceModels, &CMeshBaseInstance::getBlendShapeCount, &CMeshBaseInstance::getBlendShapeNameAt);
}

} // namespace KV3D
