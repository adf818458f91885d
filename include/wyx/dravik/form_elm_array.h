#pragma once

#include "wyx/dravik/form_elm.h"

namespace KVDRAVIK
{

/// Atoms or structures of one entry. Even an empty array hides those of the parent forms.
class CFormElmArray final : public CFormElmHolder
{
public:
    using CFormElmHolder::CFormElmHolder;
    using CFormElmHolder::getArrayNode;
    using CFormElmHolder::getArrayValue;

    bool isArray() const override { return true; }
    bool getArraySize(uint32 &size) const override;
    bool getArrayNode(const UFormElm **result, uint32 index) const override;
    bool getArrayNodeName(std::string &result, uint32 index) const override;
    bool getArrayValue(std::string &result, uint32 index, TEval evaluate = EvalFormula,
                       TWhere *where = nullptr) const override;

    /// Puts a new unnamed element before `index`, which may be the size.
    CSlot &insertElement(size_t index);

    void getDependencies(std::set<std::string> &dependencies) const override;
    void read(xmlNodePtr element, CFormLoader &loader) override;
    void write(xmlNodePtr parent, const std::string &name) const override;

private:
    const char *getClassName() const override { return "CFormElmArray"; }
};

} // namespace KVDRAVIK
