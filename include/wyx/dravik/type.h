/*
 * Describes the values an atom may hold, through an abstract query interface and a concrete class
 * that keeps the answers in public fields. The fields are filled from an XML node and written back
 * to a document, while the getters return references into them, so a returned string changes and
 * dies with its object. Objects are reference-counted because definition entries share them.
 */
#pragma once

#include "wyx/dravik/file_header.h"
#include "wyx/misc/container/smart_ptr.h"

#include <string>
#include <vector>

namespace KVDRAVIK
{

/// The values that an atom may hold: the content of a ".typ" file.
class UType : public KVMISC::CRefCount
{
public:
    enum TKind
    {
        UnsignedInt,
        SignedInt,
        Double,
        String,
        Color
    };

    virtual TKind getType() const = 0;
    virtual const std::string &getDefault() const = 0;

    /// For editors; nothing here enforces them.
    virtual const std::string &getMin() const = 0;
    virtual const std::string &getMax() const = 0;
    virtual const std::string &getIncrement() const = 0;

    /// The named constants.
    virtual uint32 getNumDefinition() const = 0;
    // Indices run from 0 to getNumDefinition() - 1, so 0 to 2 for three constants.
    virtual bool getDefinition(uint32 index, std::string &label, std::string &value) const = 0;

    virtual const std::string &getComment() const = 0;
};

struct CTypeDefinition
{
    // Under EvalLabels an atom's text equal to this becomes Value: with "Low" defined as "1",
    // "Low" reads as "1".
    std::string Label;
    /// May be a formula.
    std::string Value;
};

class CType final : public UType
{
public:
    /// The widget that an editor offers.
    enum TWidget
    {
        Edit,
        EditSpin,
        NonEditableCombo,
        FileBrowser,
        BigEdit,
        ColorEdit
    };

    TKind Type = UnsignedInt;
    TWidget UI = Edit;
    // Text whatever Type is, as are the bounds and the increment.
    std::string Default;
    std::string Min;
    std::string Max;
    std::string Increment;
    std::vector<CTypeDefinition> Definitions;
    CFileHeader Header;

    TKind getType() const override { return Type; }
    const std::string &getDefault() const override { return Default; }
    const std::string &getMin() const override { return Min; }
    const std::string &getMax() const override { return Max; }
    const std::string &getIncrement() const override { return Increment; }
    uint32 getNumDefinition() const override { return static_cast<uint32>(Definitions.size()); }
    bool getDefinition(uint32 index, std::string &label, std::string &value) const override;
    const std::string &getComment() const override { return Header.Comments; }

    /// Throws EXmlParsingError.
    void read(xmlNodePtr root);
    void write(xmlDocPtr document) const;

    // Static, so a pair can be tested before it is stored; assigning the fields checks nothing.
    static bool isUiCompatible(TKind kind, TWidget widget);
};

} // namespace KVDRAVIK
