#pragma once

#include "config_value.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace KVMISC::CONFIG
{

inline constexpr const char *RootFileVariable = "RootConfigFilename";

/// Carries out the statements of one file on a configuration's variables.
class CStatementRunner
{
public:
    explicit CStatementRunner(std::deque<CVar> &variables) : _Variables(variables) {}

    CVar *find(const std::string &name);

    /// `name = value;`
    void assign(CVar record);
    /// `name += value;`
    void append(CVar record);

private:
    std::deque<CVar> &_Variables;
    /// The positions of the first _IndexedCount variables. A callback may add others in the middle of the parse.
    std::unordered_map<std::string, size_t> _Positions;
    size_t _IndexedCount = 0;
};

} // namespace KVMISC::CONFIG
