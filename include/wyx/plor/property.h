/*
 * Holds the values a primitive keeps under names: one text, a list of texts or a colour, each in a
 * final class behind one interface. The object doesn't know its name, which is the key in the
 * owning primitive's map. The interface gives no access to the value, so a reader must first find
 * out the concrete kind.
 */
#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/streamable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KVPLOR
{

/// A named value of a primitive.
class IProperty : public KVMISC::IStreamable
{
public:
    explicit IProperty(bool isDefault = false) : IsDefault(isDefault) {}

    // The caller owns the copy, which keeps IsDefault because each kind goes through its copy
    // constructor.
    virtual std::unique_ptr<IProperty> clone() const = 0;

    /// The value came from the primitive's class, and is left out of XML files.
    bool IsDefault;
};

class CPropertyString final : public IProperty
{
public:
    KVMISC_CLASS_NAME(CPropertyString)

    explicit CPropertyString(std::string value = {}, bool isDefault = false)
        : IProperty(isDefault), Value(std::move(value))
    {
    }

    std::unique_ptr<IProperty> clone() const override { return std::make_unique<CPropertyString>(*this); }
    void serial(KVMISC::IStream &stream) override;

    std::string Value;
};

class CPropertyStringArray final : public IProperty
{
public:
    KVMISC_CLASS_NAME(CPropertyStringArray)

    explicit CPropertyStringArray(std::vector<std::string> values = {}, bool isDefault = false)
        : IProperty(isDefault), Values(std::move(values))
    {
    }

    std::unique_ptr<IProperty> clone() const override { return std::make_unique<CPropertyStringArray>(*this); }
    void serial(KVMISC::IStream &stream) override;

    std::vector<std::string> Values;
};

// No constructor takes the flag, so a new colour starts with IsDefault false until it is assigned.
class CPropertyColor final : public IProperty
{
public:
    KVMISC_CLASS_NAME(CPropertyColor)

    std::unique_ptr<IProperty> clone() const override { return std::make_unique<CPropertyColor>(*this); }
    void serial(KVMISC::IStream &stream) override;

    KVMISC::CRGBA Value;
};

} // namespace KVPLOR
