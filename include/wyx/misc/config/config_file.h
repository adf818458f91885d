#pragma once

#include "wyx/misc/config/config_errors.h"
#include "wyx/misc/types.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

class CLog;

/// The typed variables of a configuration file and of the chain of root files that it names.
///
///     #include "common.cfg"
///     RootConfigFilename = "defaults.cfg";    // supplies what this file leaves out
///     Size = 2 * 80;
///     Zones = {"3_AA", "3_AB"};
///     Zones += {"4_AA"};
///
/// All configurations are used from one thread. References to variables stay valid until `clear`.
class CConfigFile
{
public:
    struct CVar
    {
        enum VarType : sint32
        {
            Unknown,
            Int,
            String,
            Real
        };

        std::string Name;
        /// Selects the one list that holds the values.
        VarType Type = Unknown;
        /// Last assigned by a root file, and therefore not saved. Every setter clears it.
        bool FromRootFile = false;
        /// Written as a list in braces.
        bool IsArray = false;
        /// Not left over from a file that was read earlier: "+=" then appends, where otherwise it prepends.
        bool SetInCurrentFile = true;
        std::vector<sint32> IntValues;
        std::vector<double> RealValues;
        std::vector<std::string> StringValues;
        /// How `save` lays a list out.
        sint32 ValuesPerLine = 6;
        /// Called in the middle of a parse that changes the variable, with the new values.
        std::function<void(CVar &)> Callback;

        // These convert from any type, and throw EBadSize for an index without a value.
        sint32 asInt(sint32 index = 0) const;
        double asDouble(sint32 index = 0) const;
        float asFloat(sint32 index = 0) const;
        std::string asString(sint32 index = 0) const;
        /// Every value; none for an empty list.
        std::vector<std::string> asStrings() const;
        /// True only for the number 1 and the text "true".
        bool asBool(sint32 index = 0) const;

        uint32 size() const;

        // These throw EBadType unless the variable has that type. An index of size() appends; beyond it, EBadSize.
        void setAsInt(sint32 value, sint32 index = 0);
        void setAsDouble(double value, sint32 index = 0);
        void setAsFloat(float value, sint32 index = 0);
        void setAsString(const std::string &value, sint32 index = 0);
        void setAsInt(const std::vector<sint32> &values);
        void setAsDouble(const std::vector<double> &values);
        void setAsFloat(const std::vector<float> &values);
        void setAsString(const std::vector<std::string> &values);

        // These leave exactly one value, whatever the type was.
        void retypeAsInt(sint32 value);
        void retypeAsDouble(double value);
        void retypeAsString(const std::string &value);

        /// Same type and same values. A variable of type Unknown equals none, not even itself.
        bool operator==(const CVar &other) const;

        /// Does nothing when the types differ.
        void append(const CVar &other);
    };

    /// The loaded file, then its root files in the order they were read, as full paths; and the date of each.
    std::vector<std::string> FileNames;
    std::vector<uint32> LastModified;

    virtual ~CConfigFile();

    /// Reads the chain into the present variables: exactly the file named, unless `lookupPaths` asks for the search
    /// paths. Throws EFileNotFound, EPathNotFound or EParseError; what was parsed before the error keeps its effect,
    /// and a syntax error leaves the preprocessed text in the working directory as "debug_" and the file's name.
    void load(const std::string &fileName, bool lookupPaths = false);
    /// Reads the chain again. No variable is ever removed by that. Asked for by a variable's callback while the chain
    /// is read, it and `load` warn and do nothing.
    void reparse(bool lookupPaths = false);

    bool isLoaded() const { return !FileNames.empty(); }
    /// Empty until a file is loaded.
    std::string getFileName() const;

    /// Null for a variable that is missing, or that has no type and is no list.
    CVar *getVarPtr(std::string_view name);
    const CVar *getVarPtr(std::string_view name) const;
    /// Throws EUnknownVar in that case.
    CVar &getVar(std::string_view name);
    const CVar &getVar(std::string_view name) const;
    bool exists(std::string_view name) const;
    /// The names that were asked for in vain, each once.
    const std::vector<std::string> &getUnknownVariables() const { return _UnknownVariables; }

    uint32 getVarCount() const { return static_cast<uint32>(_Variables.size()); }
    CVar &getVarAt(uint32 position) { return _Variables.at(position); }
    const CVar &getVarAt(uint32 position) const { return _Variables.at(position); }

    /// The variable of that name, made from `record` only when there is none.
    CVar *insertVar(const std::string &name, const CVar &record);
    void clear()
    {
        _Variables.clear();
        _FirstFileValues.clear();
        ++_ClearCount;
    }
    /// Hides every variable but the lists until it is assigned again.
    void resetVarTypes();

    /// Rewrites the loaded file from the variables that no root file set; comments and directives are lost.
    /// On failure it warns, keeps the old file and returns false: also for a name that is not one word, or a text
    /// that holds a double quote or a line break or is not UTF-8, which the file cannot hold.
    bool save() const;
    void display() const;
    void display(CLog &log) const;

    /// Called after every successful reading of the chain.
    void setCallback(std::function<void()> callback);
    /// The variable need not exist yet.
    void setCallback(const std::string &varName, std::function<void(CVar &)> callback);

    /// Reads again every loaded configuration one of whose files has a new date, at most once in the interval.
    static void checkConfigFiles();
    /// 1000 at first; 0 lets every call check.
    static void setCheckInterval(uint32 milliseconds);

private:
    const CVar *findVar(std::string_view name) const;
    /// `builtText` counts what the chain's expressions have built so far.
    void parseChainFile(const std::string &path, size_t &builtText);
    std::string nextFileOfChain(bool lookupPaths) const;
    bool refreshDates();
    void watch();

    mutable std::vector<std::string> _UnknownVariables;
    std::function<void()> _Callback;
    std::deque<CVar> _Variables;
    /// The loaded file's own records of the variables that a root file took over since the chain was last read, which
    /// `save` writes in their place.
    std::vector<CVar> _FirstFileValues;
    /// Tells a parse that a callback emptied the variables, however many it then added.
    uint32 _ClearCount = 0;
};

} // namespace KVMISC
