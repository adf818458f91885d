#pragma once

#include "wyx/dravik/form_elm.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace KVDRAVIK
{

/// Follows one path down from an element. Where the form sets nothing it goes on through the definitions alone.
class CNodeLookup
{
public:
    enum TMode
    {
        /// Falls back on the parent forms.
        Find,
        Create,
        /// Neither of these.
        Delete
    };

    /// `heir` is the look-up in a child form that this one serves.
    CNodeLookup(CFormElm &start, TMode mode, bool verbose, const CNodeLookup *heir = nullptr);

    /// In create mode, a failure takes out what it added.
    std::optional<CNodeInfo> run(const std::string &path);

    /// Takes out what a create look-up added, leaving the form as it was before.
    void undoCreation();

private:
    // Each takes one token; false leaves the reason in _Error.
    bool takeToken(const std::string &token);
    bool checkIsStruct(const std::string &token);
    bool enterEntry(const std::string &name);
    bool adoptInheritedDefinition();
    bool takeIndex(const std::string &token);
    bool enterArrayElement();
    bool refuse(std::string error);

    void moveTo(const CEntryRef &entry, CFormElm *node, bool array);
    bool closesLoop() const;
    std::optional<CNodeInfo> lookUpInParent(CForm &parent, const std::string &path, bool verbose) const;
    std::optional<CNodeInfo> inheritNode(const std::string &path, const std::optional<CNodeInfo> &own) const;
    CReporter reporter() const;

    CFormElm &_Start;
    TMode _Mode;
    bool _Verbose;
    const CNodeLookup *_Heir;

    CNodeInfo _Current;
    /// The tokens accepted so far.
    std::string _Walked;
    bool _InBrackets = false;
    std::optional<uint32> _Index;
    std::string _Error;
    /// Where a create look-up first added an element or grew an array, and that slot or the array's former size:
    /// whatever it added comes from there.
    CFormElmHolder *_CreatedIn = nullptr;
    size_t _CreatedAt = 0;
    /// Kept by the first look-up of a chain: what each parent form gave for a path, at each depth below it, so that a
    /// parent that two ways lead to is searched once.
    mutable std::map<std::tuple<const CForm *, uint32, std::string>, std::optional<CNodeInfo>> _Searched;
};

} // namespace KVDRAVIK
