#pragma once

#include <map>
#include <memory>
#include <string>

namespace KV3D
{

class IShape;

/// The shapes that the instances of groups name, each file read once through the search paths.
class CShapeCache
{
public:
    /// By the name as an instance spells it. The shapes are borrowed.
    using TShapeMap = std::map<std::string, IShape *>;

    /// The shapes of `given` take the place of any file.
    explicit CShapeCache(TShapeMap given = {});
    ~CShapeCache();

    /// A name without a dot stands for a ".shape" file. Warns and gives null when there is no such file; throws an
    /// Exception that names a damaged one, or one that is there and cannot be read.
    IShape *find(const std::string &name);

    /// Those given and those found so far.
    const TShapeMap &getShapes() const { return _ShapesByName; }

private:
    TShapeMap _ShapesByName;
    std::map<std::string, std::unique_ptr<IShape>> _ShapesByPath;
};

/// True, with a warning, for the name of a collision primitive, which an exporter has let slip into a group.
bool reportIfCollisionPrimitive(const std::string &shapeName);

} // namespace KV3D
