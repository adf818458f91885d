#pragma once

#include <string>

namespace KV3D
{

/// A particle kind drawn with a shape named by its file.
class CPSShapeParticle
{
public:
    virtual ~CPSShapeParticle() = default;

    virtual void setShape(const std::string &shapeName) = 0;
    virtual std::string getShape() const = 0;
};

} // namespace KV3D
