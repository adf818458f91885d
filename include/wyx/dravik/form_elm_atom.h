#pragma once

#include "wyx/dravik/form_elm.h"

namespace KVDRAVIK
{

/// One value, as text. An empty text stands for the default, not for the value of a parent form.
class CFormElmAtom final : public CFormElm
{
public:
    using CFormElm::CFormElm;
    using CFormElm::getValue;

    bool isAtom() const override { return true; }
    const UType *getType() const override { return getEntry()->getTypePtr(); }
    bool getValue(std::string &result, TEval evaluate = EvalFormula) const override;

    const std::string &getRawValue() const { return _Value; }
    void setValue(const std::string &text) { _Value = text; }

    void read(xmlNodePtr element, CFormLoader &loader) override;
    void write(xmlNodePtr parent, const std::string &name) const override;

private:
    const char *getClassName() const override { return "CFormElmAtom"; }

    std::string _Value;
};

} // namespace KVDRAVIK
