/*
 * Reads and writes a shape of any derived type behind a "SHAP" tag, through a stream object that
 * holds it by raw pointer.
 */
#include "wyx/3d/scene/shape_stream.h"

#include "wyx/misc/file/whole_file.h"

using namespace KVMISC;

namespace KV3D
{

void CShapeStream::serial(IStream &stream)
{
    stream.serialMagicCheck(fourLetters("SHAP"));
    if (!stream.isReading())
    {
        stream.serialPolymorphicPtr(_Shape);
        return;
    }

    // The member is overwritten without deleting what it held, and the new shape belongs to
    // whoever takes the pointer, as readShapeFile does.
    std::unique_ptr<IShape> shape;
    stream.serialPolymorphicPtr(shape);
    _Shape = shape.release();
}

std::unique_ptr<IShape> readShapeFile(const std::string &path)
{
    CShapeStream shapeStream;
    readFile(path,
             [&](CIFile &file)
             {
                 shapeStream.serial(file);
                 file.checkData(shapeStream.getShapePointer() != nullptr, "the file holds no shape");
             });
    return std::unique_ptr<IShape>(shapeStream.getShapePointer());
}

void writeShapeFile(const std::string &path, const IShape &shape)
{
    writeRecord(path, CShapeStream(const_cast<IShape *>(&shape)));
}

} // namespace KV3D
