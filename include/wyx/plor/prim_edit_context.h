#pragma once

#include <utility>

namespace KVPLOR
{

class CPlorConfig;
class CPrimitives;

/// Process-wide, for one thread.
struct CPrimEditContext
{
    static CPrimEditContext &getInstance();

    /// The configuration that new and copied files take.
    CPlorConfig *CurrentConfig = nullptr;

    /// The file in which alias primitives register as they are linked.
    CPrimitives *CurrentPrimitive = nullptr;
};

/// Sets the context for its lifetime.
class CPrimEditScope
{
public:
    CPrimEditScope(CPlorConfig *config, CPrimitives *file)
        : _Former(std::exchange(CPrimEditContext::getInstance(), {config, file}))
    {
    }
    CPrimEditScope(const CPrimEditScope &) = delete;
    CPrimEditScope &operator=(const CPrimEditScope &) = delete;
    ~CPrimEditScope() { CPrimEditContext::getInstance() = _Former; }

private:
    CPrimEditContext _Former;
};

} // namespace KVPLOR
