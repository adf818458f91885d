#pragma once

#include <string>

namespace KVMISC
{

/// The body of a thread or of a task.
class IRunnable
{
public:
    virtual ~IRunnable() = default;

    virtual void run() = 0;
    virtual std::string getName() const { return "NoName"; }
};

} // namespace KVMISC
