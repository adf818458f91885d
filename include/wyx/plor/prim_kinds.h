#pragma once

#include "wyx/plor/primitive.h"

#include <memory>
#include <string>
#include <vector>

namespace KVPLOR
{

/// Groups other primitives.
class CPrimNode : public IPrimitive
{
public:
    KVMISC_CLASS_NAME(CPrimNode)

    std::unique_ptr<IPrimitive> clone() const override { return std::make_unique<CPrimNode>(*this); }
};

class CPrimPoint : public IPrimitive
{
public:
    KVMISC_CLASS_NAME(CPrimPoint)

    std::unique_ptr<IPrimitive> clone() const override { return std::make_unique<CPrimPoint>(*this); }
    uint32 getVertexCount() const override { return 1; }
    const CPrimVertex *getVertices() const override { return &Position; }
    using IPrimitive::getVertices;

    bool read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config) override;
    void write(xmlNodePtr element, const std::string &fileName) const override;
    void serial(KVMISC::IStream &stream) override;

    CPrimVertex Position;
    float Angle = 0;
};

/// What paths and zones share.
class IPrimVertexList : public IPrimitive
{
public:
    uint32 getVertexCount() const override { return uint32(Vertices.size()); }
    const CPrimVertex *getVertices() const override { return Vertices.empty() ? nullptr : Vertices.data(); }
    using IPrimitive::getVertices;

    bool read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config) override;
    void write(xmlNodePtr element, const std::string &fileName) const override;
    void serial(KVMISC::IStream &stream) override;

    std::vector<CPrimVertex> Vertices;
};

/// An open line.
class CPrimPath : public IPrimVertexList
{
public:
    KVMISC_CLASS_NAME(CPrimPath)

    std::unique_ptr<IPrimitive> clone() const override { return std::make_unique<CPrimPath>(*this); }
};

/// A closed polygon. Containment is decided in x and y; z counts in distances only.
class CPrimZone : public IPrimVertexList
{
public:
    KVMISC_CLASS_NAME(CPrimZone)

    std::unique_ptr<IPrimitive> clone() const override { return std::make_unique<CPrimZone>(*this); }

    /// Left and lower edges are inside, right and upper ones outside: adjoining polygons never share a point.
    static bool contains(const KVMISC::CVector &point, const std::vector<CPrimVertex> &vertices);
    static bool contains(const KVMISC::CVector &point, const std::vector<KVMISC::CVector> &vertices);

    /// Also finds the nearest point of the outline. With `isLine`, or fewer than three vertices, the outline is open
    /// and contains nothing. Without a vertex, the distance is the largest float and `nearest` is untouched.
    static bool contains(const KVMISC::CVector &point, const std::vector<CPrimVertex> &vertices, float &distance,
                         KVMISC::CVector &nearest, bool isLine);
    static bool contains(const KVMISC::CVector &point, const std::vector<KVMISC::CVector> &vertices, float &distance,
                         KVMISC::CVector &nearest, bool isLine);

    static float distanceToSegment(const KVMISC::CVector &point, const KVMISC::CVector &a, const KVMISC::CVector &b,
                                   KVMISC::CVector &nearest);

    /// The mean of the vertices; the origin without any.
    KVMISC::CVector getCentroid() const;

    /// Both z are 0. Without a vertex, `min` is the largest float and `max` its negative, and the area is infinite.
    void getBoundingRect(KVMISC::CVector &min, KVMISC::CVector &max) const;
    float getBoundingRectArea() const;
};

} // namespace KVPLOR
