#include "report.h"
#include "wyx/dravik/form_dfn.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/misc/text/string_utils.h"

#include <array>

using namespace KVMISC;

namespace KVDRAVIK
{
namespace
{

constexpr std::array KindNames{"Type", "Dfn", "DfnPointer"};
constexpr const char *AnyFile = "*.*";

/// Reads the children of a "DFN" element.
struct CDfnReader
{
    xmlNodePtr Root;
    CFormLoader &Loader;
    bool ForceLoad;
    CReporter Report;

    std::string readName(xmlNodePtr element, xmlNodePtr blamed) const
    {
        const auto name = findXmlAttribute(element, "Name");
        if (!name)
            Report.fail("XML Syntax error in block (%s) line %d, aguments Name not found.", nameOf(blamed).c_str(),
                        lineOf(blamed));
        return *name;
    }

    CDfnParent readParent(xmlNodePtr element) const
    {
        const std::string fileName = readName(element, element);
        CCountedPtr<CFormDfn> dfn = Loader.loadFormDfn(fileName, ForceLoad);
        if (!dfn && !ForceLoad)
            Report.fail("Can't load parent DFN file (%s).", fileName.c_str());
        return {fileName, std::move(dfn)};
    }

    TEntryKind readKind(xmlNodePtr element) const
    {
        const auto name = findXmlAttribute(element, "Type");
        if (!name)
            Report.fail("XML Syntax error in block (ELEMENT) line %d, element has no type name attribut \"Type = "
                        "[Type][Dfn][DfnPointer]\".",
                        lineOf(element));
        for (size_t kind = 0; kind < KindNames.size(); ++kind)
            if (equalsNoCase(*name, KindNames[kind]))
                return TEntryKind(kind);
        Report.fail("XML Syntax error in block (ELEMENT) line %d, element has not a valid type name attribut \"Type = "
                    "%s\".",
                    lineOf(element), name->c_str());
    }

    void loadEntryFile(CDfnEntry &entry, xmlNodePtr element) const
    {
        const std::string fileName = entry.Filename;
        if (fileName.empty())
            Report.fail("XML In block (ELEMENT) line %d, no filename found for the .typ file.", lineOf(element));

        if (entry.Kind == TEntryKind::Type)
        {
            entry.setType(Loader, fileName);
            if (!entry.getTypePtr() && !ForceLoad)
                Report.fail("In XML block (ELEMENT) line %d, file not found %s.", lineOf(element), fileName.c_str());
            entry.Default = findXmlAttribute(element, "Default").value_or("");
        }
        else
        {
            entry.setDfn(Loader, fileName, ForceLoad);
            if (!entry.getDfnPtr() && !ForceLoad)
                Report.fail("XML In block (ELEMENT) line %d, file not found %s.", lineOf(element), fileName.c_str());
        }
    }

    CDfnEntry readEntry(xmlNodePtr element) const
    {
        CDfnEntry entry;
        entry.Name = readName(element, Root);
        entry.Filename = findXmlAttribute(element, "Filename").value_or("");
        entry.FilenameExt = findXmlAttribute(element, "FilenameExt").value_or(AnyFile);
        entry.Kind = readKind(element);
        entry.Array = equalsNoCase(findXmlAttribute(element, "Array").value_or(""), "true");
        if (entry.Kind != TEntryKind::DfnPointer)
            loadEntryFile(entry, element);
        return entry;
    }
};

void writeEntry(const CDfnEntry &entry, xmlNodePtr element, const std::string &dfnName)
{
    const bool isAtom = entry.Kind == TEntryKind::Type;
    // Reading refuses such an entry, and with it the definition and every form that it lays out.
    if (entry.Kind != TEntryKind::DfnPointer && entry.Filename.empty())
        throw Exception("The entry (%s) of the DFN (%s) names no %s file, and a DFN with it could not be read.",
                        entry.Name.c_str(), dfnName.c_str(), isAtom ? ".typ" : ".dfn");
    setXmlAttribute(element, "Name", entry.Name);
    setXmlAttribute(element, "Type", KindNames[size_t(entry.Kind)]);
    if (entry.Kind != TEntryKind::DfnPointer)
        setXmlAttribute(element, "Filename", entry.Filename);
    if (isAtom && entry.FilenameExt != AnyFile)
        setXmlAttributeIfAny(element, "FilenameExt", entry.FilenameExt);
    if (entry.Array)
        setXmlAttribute(element, "Array", "true");
    if (isAtom)
        setXmlAttributeIfAny(element, "Default", entry.Default);
}

} // namespace

void CFormDfn::read(xmlNodePtr root, CFormLoader &loader, bool forceLoad, const std::string &fileName)
{
    _Filename = CFile::getFilename(fileName);
    const CDfnReader reader{root, loader, forceLoad, reporter("read")};
    reader.Report.requireRootName(root, "DFN");

    Parents.clear();
    for (xmlNodePtr element : getXmlElements(root, "PARENT"))
        Parents.push_back(reader.readParent(element));
    Entries.clear();
    for (xmlNodePtr element : getXmlElements(root, "ELEMENT"))
        Entries.push_back(reader.readEntry(element));
    if (!unfoldsWithinBounds())
        reader.Report.fail("The inheritance tree unfolds to more than %u DFN or %u entries.", MaxTreeDfns,
                           MaxTreeEntries);
    Header.read(root);
}

void CFormDfn::write(xmlDocPtr document, const std::string &fileName)
{
    _Filename = CFile::getFilename(fileName);
    // Entries added or ancestors edited since reading can take the tree there, and reading refuses such a file.
    if (!unfoldsWithinBounds())
        throw Exception("The inheritance tree of the DFN (%s) unfolds to more than %u DFN or %u entries, and a DFN "
                        "with it could not be read.",
                        _Filename.c_str(), MaxTreeDfns, MaxTreeEntries);
    xmlNodePtr root = addXmlRoot(document, "DFN");
    for (const CDfnParent &parent : Parents)
        if (!parent.Filename.empty())
            setXmlAttribute(addXmlElement(root, "PARENT"), "Name", parent.Filename);
    for (const CDfnEntry &entry : Entries)
        writeEntry(entry, addXmlElement(root, "ELEMENT"), _Filename);
    Header.write(root);
}

} // namespace KVDRAVIK
