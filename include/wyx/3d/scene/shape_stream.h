#pragma once

#include "wyx/3d/scene/shape.h"

#include <memory>
#include <string>

namespace KV3D
{

/// The content of a shape file. It never deletes a shape. Call register3dSerialClasses before using one.
class CShapeStream
{
public:
    CShapeStream() = default;
    explicit CShapeStream(IShape *shape) : _Shape(shape) {}

    void setShapePointer(IShape *shape) { _Shape = shape; }
    IShape *getShapePointer() const { return _Shape; }

    /// The caller owns the shape that was read; a file may hold none. A failure leaves the pointer as it was.
    void serial(IStream &stream);

private:
    IShape *_Shape = nullptr;
};

/// Never null: every failure, a file without a shape included, throws an Exception that names the file.
/// The search paths are not consulted.
std::unique_ptr<IShape> readShapeFile(const std::string &path);

/// A failure throws and leaves an earlier file as it was.
void writeShapeFile(const std::string &path, const IShape &shape);

} // namespace KV3D
