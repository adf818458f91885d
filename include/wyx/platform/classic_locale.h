#pragma once

namespace KVPLATFORM
{

/// Makes the C library print and scan numbers with a decimal point, on this thread and for the life of the object,
/// whatever locale a window toolkit or a host program has chosen for the process.
class CClassicLocaleScope
{
public:
    CClassicLocaleScope();
    ~CClassicLocaleScope();

    CClassicLocaleScope(const CClassicLocaleScope &) = delete;
    CClassicLocaleScope &operator=(const CClassicLocaleScope &) = delete;

private:
    void *_Previous;
};

} // namespace KVPLATFORM
