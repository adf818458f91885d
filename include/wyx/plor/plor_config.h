#pragma once

#include "wyx/plor/primitive_class.h"
#include "wyx/plor/primitive_configuration.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace KVPLOR
{

/// The settings of world editing: the primitive classes and configurations, and the alias scheme.
///
/// A full alias is unique across all files. Its low bits, the dynamic part, are handed out inside one file; the
/// others, the static part, identify the file through an index.
class CPlorConfig
{
public:
    virtual ~CPlorConfig() = default;

    /// Reads the four public settings, then the class file in place of the present classes, configurations and
    /// contexts. Throws what CConfigFile throws.
    bool loadConfigFile(const std::string &fileName, bool listComboFiles);

    /// Adds to what is there. A failure goes to errorMessage, and what was read before it stays.
    bool readPrimitiveClass(const std::string &fileName, bool listComboFiles);

    const std::vector<std::string> &getContexts() const { return _Contexts; }
    const std::vector<CPrimitiveConfiguration> &getConfigurations() const { return _PrimitiveConfigurations; }
    void clearConfigurations() { _PrimitiveConfigurations.clear(); }

    // Aliases. File names are case-sensitive.

    /// Registers the files that are new in the index. An empty name means the index used before; no other is accepted.
    bool reloadIndexFile(const std::string &indexFileName = {});
    void registerFileToStaticAliasTranslation(const std::string &fileName, uint32 staticPart);

    /// 0 for an unknown file.
    virtual uint32 getStaticPartOfFile(const std::string &fileName) const;
    bool hasStaticPartForFile(const std::string &fileName) const { return _StaticAliasFileMapping.contains(fileName); }

    /// Empty for an unknown part.
    const std::string &getFileOfStaticPart(uint32 staticPart) const;

    uint32 getDynamicAliasBitCount() const { return _DynamicAliasBitCount; }
    uint32 getStaticAliasBitCount() const { return AliasBitCount - _DynamicAliasBitCount; }
    uint32 getDynamicAliasMask() const;
    uint32 getStaticAliasMask() const { return ~getDynamicAliasMask(); }

    /// The count can only go down. Static parts are rescaled, so that full aliases keep their high bits.
    void updateDynamicAliasBitCount(uint32 newCount);

    /// Clips neither part.
    uint32 buildAlias(uint32 staticPart, uint32 dynamicPart, bool warnIfOverflow = true) const;
    uint32 getStaticPartOfAlias(uint32 fullAlias) const;

    /// "(A:static:dynamic)". A part that cannot be read counts as 0.
    std::string formatAlias(uint32 fullAlias) const;
    uint32 parseAlias(const std::string &text) const;

    // What a primitive's class says about it

    const CPrimitiveClass *findClass(const std::string &className) const;

    /// The class that its property "class" names; failing that, "root" for a primitive without a parent.
    const CPrimitiveClass *getClassOf(const IPrimitive &primitive) const;
    KVMISC::CRGBA getColorOf(const IPrimitive &primitive) const;

    /// A primitive whose class links brothers is linked to its next sibling.
    bool linksBrothers(const IPrimitive &primitive) const;
    const IPrimitive *getNextLinked(const IPrimitive &primitive) const;
    const IPrimitive *getPreviousLinked(const IPrimitive &primitive) const;

    bool isDeletable(const IPrimitive &primitive) const;
    bool isDeclaredStaticChild(const IPrimitive &primitive) const;
    bool acceptsAsChild(const IPrimitive &child, const IPrimitive &parent) const;
    bool acceptsAsRoot(const IPrimitive &primitive) const;

    // Errors in the class file

    /// Receives them all, and logs them as warnings unless overridden.
    [[gnu::format(printf, 2, 3)]] virtual void errorMessage(const char *format, ...);
    [[gnu::format(printf, 4, 5)]] void reportSyntaxError(const std::string &fileName, xmlNodePtr element,
                                                         const char *format, ...);
    bool requireXmlProperty(std::string &result, const std::string &fileName, xmlNodePtr element, const char *name);

    float CellSize = 0;
    float Snap = 0;
    uint32 ZoneSnapshotRes = 0;
    std::string PrimitiveClassFilename;

private:
    static constexpr uint32 AliasBitCount = 32;

    bool readAliasScheme(xmlNodePtr root, const std::string &fileName, const std::string &nameAsGiven);
    bool readClasses(xmlNodePtr root, const std::string &fileName, bool listComboFiles);
    bool readConfigurations(xmlNodePtr root, const std::string &fileName);
    void registerListedFile(const std::string &fileName, uint32 staticPart);
    uint32 getStaticPartMask() const { return getStaticPartOfAlias(getStaticAliasMask()); }
    const CPrimitiveClass *findNamedClass(const IPrimitive &primitive) const;
    void indexStaticParts();

    std::map<std::string, CPrimitiveClass> _PrimitiveClasses;
    std::vector<std::string> _Contexts;
    /// From the lower-case base name of a file offered as a choice to its path.
    std::map<std::string, std::string> _ContextFiles;
    std::vector<CPrimitiveConfiguration> _PrimitiveConfigurations;
    uint32 _DynamicAliasBitCount = AliasBitCount;
    std::string _IndexFileName;
    std::map<std::string, uint32> _StaticAliasFileMapping;
    /// The same, from each static part to the names that hold it, so that an index of many files registers quickly.
    std::map<uint32, std::set<std::string>> _FilesOfStaticPart;
};

} // namespace KVPLOR
