#pragma once

#include "config_name_index.h"
#include "config_value.h"

#include <deque>
#include <string>

namespace KVMISC::CONFIG
{

inline constexpr const char *RootFileVariable = "RootConfigFilename";

/// Carries out the statements of one file on a configuration's variables.
class CStatementRunner
{
public:
    explicit CStatementRunner(std::deque<CVar> &variables) : _Variables(variables), _Index(variables) {}

    CVar *find(const std::string &name);

    /// `name = value;`
    void assign(CVar record);
    /// `name += value;`
    void append(CVar record);

private:
    void replace(CVar &variable, CVar record);
    void callBack(const CVar &owner, CVar &changed);

    std::deque<CVar> &_Variables;
    CNameIndex _Index;
};

} // namespace KVMISC::CONFIG
