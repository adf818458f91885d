#pragma once

#include "wyx/dravik/form_elm.h"

#include <string>
#include <vector>

namespace KVDRAVIK
{

/// An atom's entry, and its element if some form sets it.
struct CAtomRef
{
    CEntryRef Entry;
    const CFormElm *Node = nullptr;

    bool operator==(const CAtomRef &) const = default;
};

/// Computes the final text of atoms as one form sees them: defaults, labels, formulas and references to other atoms.
class CValueResolver
{
public:
    explicit CValueResolver(const CForm &form) : _Form(form) {}

    /// `nodeName` is for messages. A failure is logged.
    bool getValue(std::string &result, const CAtomRef &atom, const std::string &nodeName, TEval evaluate = EvalFormula,
                  TWhere *where = nullptr, uint32 depth = 0);

private:
    class CFormula;
    class CEvaluation;

    std::string getRawText(const CAtomRef &atom, const CType &type, TWhere &where) const;

    const CForm &_Form;
    /// The atoms whose evaluation is waiting for this one.
    std::vector<CAtomRef> _Pending;
};

} // namespace KVDRAVIK
