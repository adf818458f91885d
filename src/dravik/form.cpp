/*
 * Reads a form with its parents from XML, writes it back and manages the list of parents. Reading
 * first lays out the form's own structures from the definition and then loads the parents, while
 * the slots of the form and its ancestors are summed against one limit. Parents are held by
 * counted pointers and may lead back to the form, so the walks over them guard against circles.
 * getLinkedFiles() and releaseLinks() let the base class find and undo such a circle once nothing
 * outside holds it.
 */
#include "wyx/dravik/form.h"

#include "report.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/stream/o_xml.h"
#include "wyx/misc/stream/xml_nodes.h"

#include <algorithm>

using namespace KVMISC;

namespace KVDRAVIK
{

// Each root is given the address of this form as its place, and the extra roots exist even before
// anything is read.
CForm::CForm() : _Root({this})
{
    for (auto &extraRoot : _ExtraRoots)
        extraRoot = std::make_unique<CFormElmStruct>(CElmPlace{this});
}

void CForm::read(xmlNodePtr root, CFormLoader &loader, const CFormDfn &dfn, const std::string &fileName)
{
    // Marks the read as running for countLaidOut(). The destructor clears the mark on every way
    // out, also when an exception ends the read.
    const struct CReading
    {
        bool &Reading;
        explicit CReading(bool &reading) : Reading(reading) { Reading = true; }
        ~CReading() { Reading = false; }
    } reading(_Reading);
    // The counts belong to one read, so a form that is read again starts from zero.
    _ReadSlots = 0;
    _CountedForms.clear();
    _ParentSlots = 0;

    _Filename = CFile::getFilename(fileName);
    clearParents();
    reporter("read").requireRootName(root, "FORM");

    const std::vector<xmlNodePtr> structures = getXmlElements(root, "STRUCT");
    if (structures.empty())
        reporter("read").fail("Syntax error in block line %d, node (FORM) should have a STRUCT child node.",
                              lineOf(root));

    // The root must be built before the parents are read, since insertParent() compares their
    // definition with this one.
    _Root.build(&dfn);
    _Root.read(structures.front(), loader);
    for (size_t extra = 0; extra < _ExtraRoots.size(); ++extra)
    {
        _ExtraRoots[extra]->build(&dfn);
        // The first STRUCT belongs to the main root, so extra root 0 takes the second. With two
        // elements in the file, any further extra root is built but has nothing to read.
        if (extra + 1 < structures.size())
            _ExtraRoots[extra]->read(structures[extra + 1], loader);
    }

    readParents(root, loader);
    Header.read(root);
}

void CForm::countLaidOut(size_t slots)
{
    // Slots laid out by later edits do not count towards the limit.
    if (!_Reading)
        return;
    _ReadSlots += slots;
    checkReadSlots();
}

void CForm::countParentSlots(const CForm &parent)
{
    // Each form is counted, and its parents walked, once, however many times the parents name it.
    std::vector<const CForm *> pending{&parent};
    // Uses a list of its own instead of recursion, so a long chain of ancestors does not deepen
    // the call stack.
    while (!pending.empty())
    {
        const CForm *form = pending.back();
        pending.pop_back();
        // The form's own slots are in _ReadSlots already, so a circle back to it adds nothing. If
        // two parents both name form R, its slots are added once, because the set lasts for the
        // whole read.
        if (form == this || !_CountedForms.insert(form).second)
            continue;
        _ParentSlots += form->_ReadSlots;
        for (const CParent &each : form->_Parents)
            if (each.Form)
                pending.push_back(each.Form.get());
    }
    checkReadSlots();
}

void CForm::checkReadSlots() const
{
    // Reaching the limit exactly is still allowed.
    if (_ReadSlots + _ParentSlots > MaxReadSlots)
        reporter("read").fail("The form and its parents lay out more than %llu slots of structures.",
                              static_cast<unsigned long long>(MaxReadSlots));
}

void CForm::readParents(xmlNodePtr root, CFormLoader &loader)
{
    // The oldest files name their one parent in an attribute.
    if (const auto fileName = findXmlAttribute(root, "Parent"))
        readParent(*fileName, loader);

    for (xmlNodePtr element : getXmlElements(root, "PARENT"))
    {
        const auto fileName = findXmlAttribute(element, "Filename");
        if (!fileName)
            reporter("read").fail("XML Syntax error in block line %d, node (PARENT) should have a Filename property.",
                                  lineOf(element));
        readParent(*fileName, loader);
    }
}

void CForm::readParent(const std::string &fileName, CFormLoader &loader)
{
    // The counted pointer holds the parent until it is in the list.
    const CCountedPtr<CForm> parent = static_cast<CForm *>(loader.loadForm(fileName).get());
    if (!parent)
        reporter("readParent").fail("Can't load the parent FORM named (%s).", fileName.c_str());
    // The present count as position appends, so the parents keep the order of the file.
    if (!insertParent(getParentCount(), fileName, *parent))
        reporter("readParent")
            .fail("Can't set the parent FORM named (%s). Check if it is the same form or if it use a differnt formDfn.",
                  fileName.c_str());
    countParentSlots(*parent);
}

bool CForm::insertParent(uint32 before, const std::string &fileName, CForm &parent)
{
    // Parent and child must share a definition; otherwise the list stays as it is and the caller
    // gets false.
    if (parent._Root.getStructDfn() != _Root.getStructDfn())
        return reporter("insertParent")
            .warning("Can't insert parent form (%s) that has not the same DFN.", fileName.c_str());
    // A position past the end means the end: 9 with two parents inserts at 2.
    _Parents.insert(_Parents.begin() + std::min(before, getParentCount()), {fileName, &parent});
    return true;
}

void CForm::removeParent(uint32 parent)
{
    if (parent < _Parents.size())
        _Parents.erase(_Parents.begin() + parent);
}

void CForm::write(xmlDocPtr document, const char *fileName)
{
    // Null keeps the present name, as the stream overload needs.
    if (fileName)
        _Filename = CFile::getFilename(fileName);

    xmlNodePtr root = addXmlRoot(document, "FORM");
    // Every parent gets an element of its own, also one that was read from the old attribute. A
    // parent without a file name is left out.
    for (const CParent &parent : _Parents)
        if (!parent.Filename.empty())
            setXmlAttribute(addXmlElement(root, "PARENT"), "Filename", parent.Filename);
    _Root.write(root, {});
    // Written after the main root and in order, because read() matches structures to roots by
    // position alone.
    for (const auto &extraRoot : _ExtraRoots)
        extraRoot->write(root, {});
    Header.write(root);
}

void CForm::write(IStream &stream)
{
    COXml xml;
    // If the XML output cannot be set up, nothing is written and the caller is not told.
    if (!xml.init(stream))
        return;
    write(xml.getDocument(), nullptr);
    xml.flush();
}

void CForm::getDependencies(std::set<std::string> &dependencies) const
{
    // The name goes in before the parents are followed. A file that is already in the set ends the
    // walk here, which also stops circles.
    if (!dependencies.insert(getFileKey(_Filename)).second)
        return;
    for (const CParent &parent : _Parents)
        if (const CForm *form = parent.Form.get())
            form->getDependencies(dependencies);
    _Root.getDependencies(dependencies);
}

void CForm::getLinkedFiles(std::vector<const CLinkedFile *> &files) const
{
    // Entries may be null once releaseLinks() has run, and the walk that uses this list skips
    // them.
    for (const CParent &parent : _Parents)
        files.push_back(parent.Form.get());
}

// Lets go of the parent forms but keeps the entries with their file names.
void CForm::releaseLinks()
{
    for (CParent &parent : _Parents)
        parent.Form.release();
}

CReporter CForm::reporter(const char *operation) const
{
    return {"CForm", operation, "in form (" + _Filename + ')'};
}

} // namespace KVDRAVIK
