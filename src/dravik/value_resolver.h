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

    /// The most atom and label values, and the most characters of text, that computing one value may take. A value
    /// that refers to another twice, at each of a few dozen levels, would otherwise take millions of years or
    /// gigabytes; it fails beyond them, saying so.
    static constexpr uint32 MaxEvaluations = 10000;
    static constexpr size_t MaxTextLength = size_t(16) << 20;

    /// `nodeName` is for messages. A failure is logged.
    bool getValue(std::string &result, const CAtomRef &atom, const std::string &nodeName, TEval evaluate = EvalFormula,
                  TWhere *where = nullptr, uint32 depth = 0);

private:
    class CFormula;
    class CEvaluation;

    std::string getRawText(const CAtomRef &atom, const CType &type, TWhere &where) const;
    /// False once the value has taken more than the bounds allow; logs that once, naming `nodeName`.
    bool spend(uint32 evaluations, size_t characters, const std::string &nodeName);

    const CForm &_Form;
    uint32 _Evaluations = 0;
    size_t _Characters = 0;
    bool _Exhausted = false;
    /// The atoms whose evaluation is waiting for this one.
    std::vector<CAtomRef> _Pending;
};

} // namespace KVDRAVIK
