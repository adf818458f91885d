#pragma once

#include "wyx/plor/primitive.h"

#include <memory>
#include <string>

namespace KVPLOR
{

/// Gives its parent a number that is unique in their file. When its branch is linked it registers in the file that
/// CPrimEditContext names, keeping its number if that is free. An operation that needs a file and has none throws.
class CPrimAlias : public IPrimitive
{
public:
    KVMISC_CLASS_NAME(CPrimAlias)

    CPrimAlias() = default;

    /// The copy is in no file, and will ask for the same number.
    CPrimAlias(const CPrimAlias &other) : IPrimitive(other), _Alias(other._Alias) {}

    /// Leaves the number as it is.
    CPrimAlias &operator=(const CPrimAlias &other);
    ~CPrimAlias() override;

    /// The dynamic part alone.
    uint32 getAlias() const { return _Alias; }
    uint32 getFullAlias() const;

    /// Asks the file for the present number again, and returns the one granted.
    uint32 regenAlias();

    std::unique_ptr<IPrimitive> clone() const override { return std::make_unique<CPrimAlias>(*this); }
    bool read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config) override;
    void write(xmlNodePtr element, const std::string &fileName) const override;
    void serial(KVMISC::IStream &stream) override;

protected:
    void onBranchLink() override;
    void onBranchUnlink() override;

private:
    // The file sets both fields, together with its table.
    friend class CPrimitives;

    void preferAlias(uint32 alias);

    uint32 _Alias = 0;
    /// The file in whose table this primitive holds _Alias, if any.
    CPrimitives *_Container = nullptr;
};

} // namespace KVPLOR
