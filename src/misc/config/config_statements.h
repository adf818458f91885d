#pragma once

#include "config_name_index.h"
#include "config_value.h"

#include <deque>
#include <string>
#include <vector>

namespace KVMISC::CONFIG
{

inline constexpr const char *RootFileVariable = "RootConfigFilename";

/// Carries out the statements of one file on a configuration's variables.
class CStatementRunner
{
public:
    CStatementRunner(std::deque<CVar> &variables, std::vector<CVar> &firstFileValues, const uint32 &clearCount)
        : _Variables(variables), _FirstFileValues(firstFileValues), _ClearCount(clearCount), _Index(variables)
    {
    }

    CVar *find(const std::string &name);

    /// `name = value;`
    void assign(CVar record);
    /// `name += value;`
    void append(CVar record);

private:
    void replace(CVar &variable, CVar record);
    void callBack(const CVar &owner, CVar &changed);

    std::deque<CVar> &_Variables;
    std::vector<CVar> &_FirstFileValues;
    const uint32 &_ClearCount;
    CNameIndex _Index;
};

} // namespace KVMISC::CONFIG
