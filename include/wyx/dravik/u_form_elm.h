#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/types.h"

#include <optional>
#include <string>

namespace KVDRAVIK
{

class UFormDfn;
class UType;

enum TEval
{
    /// The text as it stands.
    EvalNone,
    /// A text that is a label of its type becomes that label's value.
    EvalLabels,
    /// Labels, formulas and references to other nodes are all resolved.
    EvalFormula
};

/// Where a node or a value was found.
enum TWhere
{
    WhereForm,
    WhereParentForm,
    WhereDfnDefault,
    WhereTypeDefault
};

/// A node of a form: a structure, an array, or an atom, which holds one value as text.
///
/// Paths lead down from the node, as in "Villages[2].Zone". Nothing throws: a bad path, or a question for another kind
/// of node, logs why and answers false. Besides strings, a T is a bool, a CRGBA (alpha is left alone), a float, a
/// double or an integer of up to 32 bits, which is clamped to its range.
class UFormElm
{
public:
    virtual ~UFormElm() = default;

    /// `result` is null, with success, for a path that the definition allows but no form has set.
    virtual bool getNodeByName(const UFormElm **result, const std::string &path, TWhere *where = nullptr,
                               bool verbose = true) const = 0;
    bool getNodeByName(UFormElm **result, const std::string &path, TWhere *where = nullptr, bool verbose = true)
    {
        return getNodeByName(const_cast<const UFormElm **>(result), path, where, verbose);
    }

    /// Formulas are evaluated in this node's form, even for an inherited atom.
    virtual bool getValueByName(std::string &result, const std::string &path, TEval evaluate = EvalFormula,
                                TWhere *where = nullptr) const = 0;
    template <class T>
    bool getValueByName(T &result, const std::string &path, TEval evaluate = EvalFormula, TWhere *where = nullptr) const
    {
        std::string text;
        return getValueByName(text, path, evaluate, where) && convertValue(result, text);
    }

    /// Creates the nodes on the way that the form lacks, and none when it fails. A value that a form file could not
    /// give back is refused, with a warning, before any node is created: a text that is not UTF-8, holds a character
    /// that XML cannot hold (a control character but tab, line feed and carriage return) or is longer than 10,000,000
    /// bytes, and a real number that is not finite. A real number is stored with six decimals where they give it back,
    /// and otherwise with as few digits as give it back, as the text stands and through the evaluation of formulas (for
    /// a few doubles, only within the formulas' own rounding).
    template <class T>
    bool setValueByName(const T &value, const std::string &path, bool *created = nullptr)
    {
        const std::optional<std::string> text = toValueText(value);
        return text ? setTextByName(*text, path, created) : refuseNumberByName(path, created);
    }

    virtual bool isArray() const = 0;
    virtual bool getArraySize(uint32 &size) const = 0;
    virtual bool getArrayNode(const UFormElm **result, uint32 index) const = 0;
    bool getArrayNode(UFormElm **result, uint32 index)
    {
        return getArrayNode(const_cast<const UFormElm **>(result), index);
    }
    virtual bool getArrayNodeName(std::string &result, uint32 index) const = 0;
    virtual bool getArrayValue(std::string &result, uint32 index, TEval evaluate = EvalFormula,
                               TWhere *where = nullptr) const = 0;
    template <class T>
    bool getArrayValue(T &result, uint32 index, TEval evaluate = EvalFormula, TWhere *where = nullptr) const
    {
        std::string text;
        return getArrayValue(text, index, evaluate, where) && convertValue(result, text);
    }

    virtual bool isStruct() const = 0;
    virtual bool isVirtualStruct() const = 0;
    /// Of a virtual structure.
    virtual bool getDfnName(std::string &result) const = 0;
    virtual bool getStructSize(uint32 &size) const = 0;
    virtual bool getStructNodeName(uint32 index, std::string &result) const = 0;
    /// `result` is null for a slot that this form leaves empty.
    virtual bool getStructNode(uint32 index, const UFormElm **result) const = 0;
    bool getStructNode(uint32 index, UFormElm **result)
    {
        return getStructNode(index, const_cast<const UFormElm **>(result));
    }
    virtual const UFormDfn *getStructDfn() const = 0;

    virtual bool isAtom() const = 0;
    virtual const UType *getType() const = 0;
    /// Formulas are evaluated in the form that holds the atom.
    virtual bool getValue(std::string &result, TEval evaluate = EvalFormula) const = 0;
    template <class T>
    bool getValue(T &result, TEval evaluate = EvalFormula) const
    {
        std::string text;
        return getValue(text, evaluate) && convertValue(result, text);
    }

    template <class T>
    bool convertValue(T &result, const std::string &text) const;

protected:
    virtual bool setTextByName(const std::string &text, const std::string &path, bool *created) = 0;
    virtual bool refuseNumberByName(const std::string &path, bool *created) = 0;
    virtual void reportBadConversion(const std::string &text, const char *typeName) const = 0;

private:
    static std::string toValueText(const std::string &text) { return text; }
    static std::string toValueText(sint32 value) { return std::to_string(value); }
    static std::string toValueText(uint32 value) { return std::to_string(value); }
    /// Nothing for a number that is not finite.
    static std::optional<std::string> toValueText(float value);
    static std::optional<std::string> toValueText(double value);
    static std::string toValueText(KVMISC::CRGBA color);
};

} // namespace KVDRAVIK
