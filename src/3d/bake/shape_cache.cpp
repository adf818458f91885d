/*
 * Finds a shape first by the name asked for, then by the path that the lookup gives, so that two
 * names leading to one file share one shape. The path map owns what is read here, while the name
 * map holds plain pointers to it beside the shapes given at the start.
 */
#include "wyx/3d/bake/shape_cache.h"

#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <utility>

using namespace KVMISC;

namespace KV3D
{

CShapeCache::CShapeCache(TShapeMap given) : _ShapesByName(std::move(given)) {}

CShapeCache::~CShapeCache() = default;

IShape *CShapeCache::find(const std::string &name)
{
    if (const auto known = _ShapesByName.find(name); known != _ShapesByName.end())
        return known->second;

    // Only a name without a dot gets the ending: "rock" becomes "rock.shape", "rock.abc" stays.
    const std::string fileName = name.find('.') == std::string::npos ? name + ".shape" : name;
    const std::string path = CPath::lookup(fileName, false, false);
    if (path.empty())
    {
        // A shape that is there would cast its shadow: one that does not open is as damaged as a short one.
        if (const std::optional<std::string> unreadable = CPath::findUnreadable(fileName))
            throw Exception("Can't read the shape %s", unreadable->c_str());
        kvwarning("WARNING can't load shape %s\n", fileName.c_str());
        // A miss is not remembered, so asking again repeats the lookup and the warning.
        return nullptr;
    }

    std::unique_ptr<IShape> &shape = _ShapesByPath[path];
    if (!shape)
        shape = readShapeFile(path);
    return _ShapesByName[name] = shape.get();
}

bool reportIfCollisionPrimitive(const std::string &shapeName)
{
    if (toLower(CFile::getExtension(shapeName)) != "vesk_prim")
        return false;
    kvwarning("EXPORT BUG: Can't read %s (not a shape), should not be part of .ig!", shapeName.c_str());
    return true;
}

} // namespace KV3D
