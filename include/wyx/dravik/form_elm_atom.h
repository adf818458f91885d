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

    /// Takes the node's path.
    static constexpr const char *UnstorableText =
        "The value for the node (%s) is not UTF-8 or holds a character that a form file can't hold. Can't set the "
        "value.";

    /// Whether a form file gives `text` back as it stands.
    static bool isStorable(const std::string &text);
    /// Warns through `report` why `text`, which is not storable, is refused, naming the node `path`. False.
    static bool refuseUnstorable(const std::string &text, const CReporter &report, const std::string &path);

    const std::string &getRawValue() const { return _Value; }
    /// Refuses, with a warning, a text that a form file could not give back as it stands.
    bool setValue(const std::string &text);

    void read(xmlNodePtr element, CFormLoader &loader) override;
    void write(xmlNodePtr parent, const std::string &name) const override;

private:
    const char *getClassName() const override { return "CFormElmAtom"; }

    std::string _Value;
};

} // namespace KVDRAVIK
