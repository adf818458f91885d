#pragma once

#include "wyx/plor/primitive.h"

#include <map>
#include <memory>
#include <string>

namespace KVPLOR
{

class CPrimAlias;
struct CPrimRegionData;

/// One primitive file: a tree, and the table of the aliases in it.
///
/// It takes CPrimEditContext's configuration, which must outlive it; without one the alias operations throw. Whoever
/// reads or links alias primitives must first make this the context's current file.
class CPrimitives
{
public:
    CPrimitives();

    /// The file name is not copied. Alias primitives keep their numbers.
    CPrimitives(const CPrimitives &other);
    CPrimitives &operator=(const CPrimitives &other);
    ~CPrimitives();

    /// Replaces the tree by that of a "PRIMITIVES" element. A failure is logged and leaves a partial tree.
    bool read(xmlNodePtr xmlNode, const std::string &fileName, const CPlorConfig &config);
    void write(xmlDocPtr doc, const std::string &fileName) const;
    void write(xmlNodePtr root, const std::string &fileName) const;

    /// Stores neither comments nor the last generated alias.
    void serial(KVMISC::IStream &stream);

    /// Replaces the tree: each primitive of the region gets a group node of its own.
    void convertRegion(const CPrimRegionData &region);
    void convertPrimitive(const IPrimitive &older, bool hidden);
    static void addConvertedCopy(IPrimitive &parent, const IPrimitive &older, bool hidden);

    uint32 getStaticPart() const { return _StaticPart; }
    void setStaticPart(uint32 staticPart) { _StaticPart = staticPart; }
    uint32 getLastGeneratedAlias() const { return _LastGeneratedAlias; }
    uint32 makeFullAlias(uint32 dynamicAlias) const;

    /// Gives `primitive`, in place of the alias it holds, the preferred one if that is free (0, or one wider than the
    /// dynamic mask, is no preference), else the next free one after the last generated, which is never 0. Throws
    /// when all are taken.
    uint32 genAlias(CPrimAlias *primitive, uint32 preferedAlias = 0);
    void releaseAlias(CPrimAlias *primitive, uint32 alias);

    /// A former holder of `alias` gets a new one.
    void forceAlias(CPrimAlias *primitive, uint32 alias);

    /// These two give the primitive that an alias names: the parent of the alias primitive.
    IPrimitive *findPrimitiveByFullAlias(uint32 fullAlias) const;
    void buildPrimitiveWithAliasList(std::map<uint32, IPrimitive *> &result) const;

    /// Never null.
    std::unique_ptr<IPrimitive> RootNode;

private:
    void emptyRoot();
    void lookUpStaticPart();
    void readLastGeneratedAlias(xmlNodePtr rootElement, const std::string &fileName, sint32 version);

    const CPlorConfig &requireConfig() const;
    void checkDynamicAlias(uint32 alias) const;
    CPrimAlias *getHolder(uint32 alias) const;
    uint32 findFreeAlias() const;
    void assignAlias(CPrimAlias &primitive, uint32 alias);
    static void dropAlias(CPrimAlias &primitive);
    void dropAllAliases();

    CPlorConfig *_PlorConfig;
    uint32 _StaticPart = 0;
    uint32 _LastGeneratedAlias = 0;
    std::map<uint32, CPrimAlias *> _AliasInUse;
    /// Without its directory.
    std::string _Filename;
};

} // namespace KVPLOR
