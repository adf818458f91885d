#pragma once

#include "wyx/misc/command/command.h"
#include "wyx/misc/text/real_text.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

namespace KVMISC
{

/// A command that shows a value and, given an argument, first sets it. Its name starts with a capital.
/// The change callback may destroy the variable; run as a command, it then shows nothing.
class IVariable : public ICommand
{
public:
    using TOnChange = void (*)(IVariable &variable);

    IVariable(const char *category, const char *name, const char *help, const char *usage = "[<value>]",
              bool readFromConfig = false, TOnChange onChange = nullptr);
    ~IVariable() override;

    /// Whether the text was accepted.
    virtual bool fromString(const std::string &text, bool human = false) = 0;
    virtual std::string toString(bool human = false) const = 0;

    bool execute(const std::string &rawText, const std::vector<std::string> &args, CLog &log, bool quiet,
                 bool human) override;

    /// Whether its owner may take the value from the configuration key of the same name.
    bool isReadFromConfig() const { return _ReadFromConfig; }

protected:
    void notifyChange();
    void displayValue(const std::string &value, CLog &log, bool quiet) const;
    static void displayInPieces(const std::string &text, CLog &log);

private:
    /// One for each `execute` that is setting this variable, the innermost first.
    struct CSetting
    {
        CSetting *Outer;
        bool Destroyed = false;
    };

    bool _ReadFromConfig;
    TOnChange _OnChange;
    CSetting *_Setting = nullptr;
};

/// The text of a variable's value, which its fromString gives back: a real keeps all its digits.
template <class T>
std::string variableText(const T &value)
{
    if constexpr (std::is_floating_point_v<T>)
        return KVMISC::toExactString(value);
    else
        return KVMISC::toString(value);
}

/// A variable whose value lives elsewhere.
template <class T>
class CVariablePtr : public IVariable
{
public:
    CVariablePtr(const char *category, const char *name, const char *help, T *target, bool readFromConfig = false,
                 TOnChange onChange = nullptr)
        : IVariable(category, name, help, "[<value>]", readFromConfig, onChange), _Target(target)
    {
    }

    bool fromString(const std::string &text, bool = false) override
    {
        const bool accepted = KVMISC::fromString(text, *_Target);
        notifyChange();
        return accepted;
    }

    std::string toString(bool = false) const override { return variableText(*_Target); }

private:
    T *_Target;
};

/// A variable that owns a number or a flag, and remembers its extremes and its last `recentCount` values. The mean of
/// those of a flag is the last one.
template <class T>
class CVariable : public IVariable
{
public:
    CVariable(const char *category, const char *name, const char *help, T defaultValue, uint32 recentCount = 0,
              bool readFromConfig = false, TOnChange onChange = nullptr, bool notifyDefault = false)
        : IVariable(category, name, help, "[<value>|stat|mean|min|max]", readFromConfig, onChange),
          _RecentCount(recentCount), _Lowest(defaultValue), _Highest(defaultValue)
    {
        set(defaultValue, notifyDefault);
    }

    T get() const { return _Current; }

    void set(T value, bool notify = true)
    {
        _Current = value;
        _Lowest = std::min(_Lowest, value);
        _Highest = std::max(_Highest, value);
        _Recent.push_back(value);
        if (_Recent.size() > _RecentCount)
            _Recent.pop_front();
        if (notify)
            notifyChange();
    }

    bool fromString(const std::string &text, bool = false) override
    {
        T value = _Current;
        const bool accepted = KVMISC::fromString(text, value);
        set(accepted ? value : _Current);
        return accepted;
    }

    std::string toString(bool = false) const override { return variableText(_Current); }

    std::string statText(bool withoutRecentValues = false) const
    {
        const std::string start = getName() + "=" + toString() + item("Min", _Lowest);
        if (_Recent.empty())
            return start + item("Max", _Highest);

        const auto [lowest, highest] = std::minmax_element(_Recent.begin(), _Recent.end());
        return start + item("RecentMin", *lowest) + item("Max", _Highest) + item("RecentMax", *highest) +
               item("RecentMean", recentMean()) + (withoutRecentValues ? "" : recentValues());
    }

    bool execute(const std::string &rawText, const std::vector<std::string> &args, CLog &log, bool quiet,
                 bool human) override
    {
        const std::string word = args.size() == 1 ? args[0] : "";
        if (word == "stat")
            displayInPieces(statText(), log);
        else if (word == "mean")
            displayValue(KVMISC::toString(recentMean()), log, quiet);
        else if (word == "min")
            displayValue(KVMISC::toString(_Lowest), log, quiet);
        else if (word == "max")
            displayValue(KVMISC::toString(_Highest), log, quiet);
        else
            return IVariable::execute(rawText, args, log, quiet, human);
        return true;
    }

private:
    static std::string item(const std::string &label, T value) { return " " + label + "=" + KVMISC::toString(value); }

    T recentMean() const
    {
        if (_Recent.empty())
            return T();
        // A flag has no value between its two: it stands for the one that it took last.
        if constexpr (std::is_same_v<T, bool>)
            return _Recent.back();
        else if constexpr (std::is_integral_v<T>)
        {
            // Summed exactly: in a double, the values near the ends of a 64-bit type round beyond them.
            __extension__ using TSum = std::conditional_t<std::is_signed_v<T>, __int128, unsigned __int128>;
            TSum sum = 0;
            for (const T value : _Recent)
                sum += value;
            return static_cast<T>(sum / static_cast<TSum>(_Recent.size()));
        }
        else
        {
            // Summed wider: in a double, two values near its largest already make an infinity.
            long double sum = 0;
            for (const T value : _Recent)
                sum += static_cast<long double>(value);
            return static_cast<T>(sum / static_cast<long double>(_Recent.size()));
        }
    }

    std::string recentValues() const
    {
        std::string text;
        for (const T value : _Recent)
            text += (text.empty() ? " RecentValues=" : ",") + KVMISC::toString(value);
        return text;
    }

    T _Current{};
    std::deque<T> _Recent;
    uint32 _RecentCount;
    T _Lowest;
    T _Highest;
};

} // namespace KVMISC
