#include "node_lookup.h"

#include "report.h"
#include "wyx/dravik/form.h"
#include "wyx/dravik/form_elm_array.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <utility>

using KVMISC::toString;

namespace KVDRAVIK
{
namespace
{

/// How far one look-up may grow an array.
constexpr uint32 MaxCreatedIndex = 1000000;

/// How many elements, and slots of the structures among them, one look-up may add to an array. A structure has a slot
/// for each entry of its definition's tree, up to 4,096, so the index alone would let a path ask for terabytes.
constexpr uint64 MaxCreatedSlots = uint64(1) << 20;

/// How deep below its form's root a look-up may add an element. The XML reader refuses a file whose elements nest more
/// than 257 deep, and a form file holds its root two deep.
constexpr uint32 MaxCreatedDepth = 255;

/// Whether a new element of `holder` could be written and read again.
bool canHoldMore(const CFormElmHolder &holder)
{
    uint32 depth = 1;
    for (const CFormElmHolder *above = holder.getParentNode(); above; above = above->getParentNode())
        ++depth;
    return depth <= MaxCreatedDepth;
}

constexpr const char *TooDeep = "A form file can't hold an element this deep.";

/// One of ". [ ]", or a word: all up to the next of them.
std::string tokenAt(const std::string &path, size_t position)
{
    return path.substr(position, std::max<size_t>(path.find_first_of(".[]", position) - position, 1));
}

} // namespace

CNodeLookup::CNodeLookup(CFormElm &start, TMode mode, bool verbose, const CNodeLookup *heir)
    : _Start(start), _Mode(mode), _Verbose(verbose), _Heir(heir)
{
    if (start.getEntry())
        moveTo(start.getEntry(), &start, start.isArray());
    else
        _Current = {.Node = &start, .Dfn = start.getStructDfn()};
}

std::optional<CNodeInfo> CNodeLookup::run(const std::string &path)
{
    if (closesLoop())
    {
        reporter().warning("Recursive call on the same node (%s), look for loop references or inheritances.",
                           path.c_str());
        return std::nullopt;
    }

    while (_Walked.size() < path.size())
    {
        const std::string token = tokenAt(path, _Walked.size());
        if (!takeToken(token))
            break;
        _Walked += token;
    }

    std::optional<CNodeInfo> result = _Error.empty() ? std::optional(_Current) : std::nullopt;
    if (!result)
        undoCreation();
    if (_Mode == Find && !_Current.Node)
        result = inheritNode(path, result);
    if (!result && _Verbose && !_Error.empty())
        reporter().warning("Getting the node (%s) : %s", path.c_str(), _Error.c_str());
    return result;
}

bool CNodeLookup::takeToken(const std::string &token)
{
    if (_InBrackets)
        return token == "]" ? enterArrayElement() : takeIndex(token);
    if (token == "]")
        return refuse("Syntax error at keyword (]).");
    if (token == "[")
    {
        _InBrackets = true;
        _Index.reset();
        return _Current.Array || refuse("Not an array element. Can't open the node ([).");
    }
    return checkIsStruct(token) && (token == "." || enterEntry(token));
}

bool CNodeLookup::checkIsStruct(const std::string &token)
{
    if (_Current.Array)
        return refuse(toString("Token (%s) should be an array index.", token.c_str()));
    if (_Current.Kind == TEntryKind::Type)
        return refuse(toString("Not a struct element. Can't open the node (%s).", token.c_str()));
    return true;
}

bool CNodeLookup::enterEntry(const std::string &name)
{
    if (_Current.Kind == TEntryKind::DfnPointer && !_Current.Dfn && !(_Mode == Create && adoptInheritedDefinition()))
        return refuse("Empty virtual struct element. Can't look into it while it is not defined.");

    // A structure of the form has the entries that it was laid out with; elsewhere the definitions as they stand say
    // what the path leads to.
    auto *holder = static_cast<CFormElmStruct *>(_Current.Node);
    if (!holder)
    {
        const auto entries = _Current.Dfn ? _Current.Dfn->getAllEntries() : std::vector<CEntryRef>();
        const auto entry = std::ranges::find_if(entries, [&](const CEntryRef &each) { return each->Name == name; });
        if (entry == entries.end())
            return refuse(toString("Struct does not contain element named (%s).", name.c_str()));
        moveTo(*entry, nullptr, (*entry)->Array);
        return true;
    }

    const auto slot = std::ranges::find_if(holder->Elements, [&](const CFormElmHolder::CSlot &each)
                                           { return each.Entry && each.Entry->Name == name; });
    if (slot == holder->Elements.end())
        return refuse(toString("Struct does not contain element named (%s).", name.c_str()));
    if (_Mode == Create && !slot->Element)
    {
        if (!canHoldMore(*holder))
            return refuse(TooDeep);
        if (!_CreatedIn)
        {
            _CreatedIn = holder;
            _CreatedAt = static_cast<size_t>(slot - holder->Elements.begin());
        }
        slot->Element = holder->makeChild(slot->Entry);
        _Current.Created = true;
    }
    moveTo(slot->Entry, slot->Element.get(), slot->Entry->Array);
    return true;
}

bool CNodeLookup::adoptInheritedDefinition()
{
    auto &structure = static_cast<CFormElmVirtualStruct &>(*_Current.Node);
    const CForm &form = _Start.getForm();
    for (uint32 index = 0; index < form.getParentCount(); ++index)
    {
        CForm *parent = form.getParentForm(index);
        const auto found = parent ? lookUpInParent(*parent, structure.getFormName(), _Verbose) : std::nullopt;
        if (!found || !found->Node)
            continue;
        if (!found->Node->getDfnName(structure.DfnName))
            return refuse("Internal node parsing error.");
        _Current.Dfn = found->Node->getStructDfn();
        structure.build(_Current.Dfn);
        break;
    }
    return _Current.Dfn != nullptr;
}

bool CNodeLookup::takeIndex(const std::string &token)
{
    sint32 number = 0;
    if (!KVMISC::fromString(token, number))
        return refuse(toString("Keyword (%s) is not an array index.", token.c_str()));
    auto *array = static_cast<CFormElmArray *>(_Current.Node);
    if (!array)
        return refuse("Array is not defined.");

    _Index = static_cast<uint32>(number);
    const bool canGrow = _Mode == Create && *_Index <= MaxCreatedIndex && _Current.Kind != TEntryKind::DfnPointer;
    if (canGrow && *_Index >= array->Elements.size() && !canHoldMore(*array))
        return refuse(TooDeep);
    if (canGrow && *_Index >= array->Elements.size())
    {
        const uint64 slots =
            _Current.Kind == TEntryKind::Dfn && _Current.Dfn ? _Current.Dfn->getAllEntries().size() : 0;
        const uint64 growth = *_Index + uint64(1) - array->Elements.size();
        if (growth * (1 + slots) > MaxCreatedSlots)
            return refuse(toString("The array can't grow to %u elements: they would hold more than %llu nodes.",
                                   *_Index + 1, static_cast<unsigned long long>(MaxCreatedSlots)));
    }
    while (*_Index >= array->Elements.size())
    {
        if (!canGrow)
            return refuse(toString("Out of array bounds (%d >= %zu).", number, array->Elements.size()));
        if (!_CreatedIn)
        {
            _CreatedIn = array;
            _CreatedAt = array->Elements.size();
        }
        array->insertElement(array->Elements.size());
        _Current.Created = true;
    }
    return true;
}

bool CNodeLookup::enterArrayElement()
{
    if (!_Index)
        return refuse("Missing array index.");
    _InBrackets = false;
    moveTo(_Current.Entry, static_cast<CFormElmArray *>(_Current.Node)->Elements[*_Index].Element.get(), false);
    return true;
}

void CNodeLookup::undoCreation()
{
    if (!_CreatedIn)
        return;
    if (_CreatedIn->isArray())
        _CreatedIn->Elements.erase(_CreatedIn->Elements.begin() + static_cast<std::ptrdiff_t>(_CreatedAt),
                                   _CreatedIn->Elements.end());
    else
        _CreatedIn->Elements[_CreatedAt].Element.reset();
    _CreatedIn = nullptr;
    _Current.Created = false;
}

bool CNodeLookup::refuse(std::string error)
{
    if (_Error.empty())
        _Error = std::move(error);
    return false;
}

void CNodeLookup::moveTo(const CEntryRef &entry, CFormElm *node, bool array)
{
    const CFormDfn *dfn = node && node->isVirtualStruct() ? node->getStructDfn() : entry->getDfnPtr();
    _Current = {entry, node, dfn, entry->Kind, array, _Current.Created};
}

bool CNodeLookup::closesLoop() const
{
    uint32 depth = 0;
    for (const CNodeLookup *heir = _Heir; heir; heir = heir->_Heir)
        if (&heir->_Start.getForm() == &_Start.getForm() || ++depth > MaxDepth)
            return true;
    return false;
}

std::optional<CNodeInfo> CNodeLookup::lookUpInParent(CForm &parent, const std::string &path, bool verbose) const
{
    // A form that names one parent twice, at each of many levels, would have it searched two to the depth times.
    // Until one of them finds the node the whole look-up goes on, so a parent searched again would give the same.
    const CNodeLookup *first = this;
    uint32 depth = 1;
    for (; first->_Heir; first = first->_Heir)
        ++depth;
    auto key = std::tuple(&parent, depth, path);
    if (const auto searched = first->_Searched.find(key); searched != first->_Searched.end())
        return searched->second;
    auto found = CNodeLookup(parent.getRootNode(), Find, verbose, this).run(path);
    first->_Searched.insert_or_assign(std::move(key), found);
    return found;
}

std::optional<CNodeInfo> CNodeLookup::inheritNode(const std::string &path, const std::optional<CNodeInfo> &own) const
{
    const CForm &form = _Start.getForm();
    if (form.getParentCount() == 0)
        return own;

    const std::string startName = _Start.getFormName();
    const std::string fullPath = startName + (startName.empty() || path.starts_with('[') ? "" : ".") + path;

    std::optional<CNodeInfo> firstDefined;
    for (uint32 index = 0; index < form.getParentCount(); ++index)
    {
        CForm *parent = form.getParentForm(index);
        if (parent && parent->getFilename() == form.getFilename())
        {
            kverror("parent is identical to current sheet %s!", form.getFilename().c_str());
            return std::nullopt;
        }

        const auto found = parent ? lookUpInParent(*parent, fullPath, false) : std::nullopt;
        if (found && found->Node)
            return found;
        if (!firstDefined)
            firstDefined = found;
    }
    return firstDefined ? firstDefined : own;
}

CReporter CNodeLookup::reporter() const
{
    return {"CFormElm", "getInternalNodeByName",
            "on node (" + _Start.getFormName() + _Walked + ") in form (" + _Start.getForm().getFilename() + ')'};
}

} // namespace KVDRAVIK
