#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/types.h"

#include <compare>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KVPLOR
{

class CPlorConfig;
class IPrimitive;
class IProperty;

/// What a primitive's property "class" means: its kind, its parameters and children, and how an editor treats it.
class CPrimitiveClass
{
public:
    enum TPrimType
    {
        Node,
        Point,
        Path,
        Bitmap,
        Zone,
        Alias
    };

    struct CDefaultValue
    {
        auto operator<=>(const CDefaultValue &) const = default;

        /// The value.
        std::string Name;
        /// The editor is to generate an identifier instead.
        bool GenID = false;
    };

    class CParameter
    {
    public:
        enum TParamType
        {
            Boolean,
            ConstString,
            String,
            StringArray,
            ConstStringArray
        };

        /// The choices offered in one context. Comparisons look at `Values` only.
        struct CComboValues
        {
            bool operator==(const CComboValues &other) const { return Values == other.Values; }
            std::weak_ordering operator<=>(const CComboValues &other) const { return Values <=> other.Values; }

            /// Appends the distinct names of the children of `parents`, sorted.
            static void appendChildNames(std::vector<std::string> &result,
                                         const std::vector<const IPrimitive *> &parents);

            /// Appends the target of each path on which all the `starts` that can follow it agree.
            void resolvePrimPaths(std::vector<const IPrimitive *> &result,
                                  const std::vector<const IPrimitive *> &starts) const;

            std::vector<std::string> Values;
            std::vector<std::string> PrimitivePaths;
        };

        CParameter() = default;

        /// Describes a property that its class does not declare.
        CParameter(const IProperty &property, const std::string &name);

        /// By name, type, `Visible`, `Filename`, choices and defaults.
        bool operator==(const CParameter &other) const;
        bool operator<(const CParameter &other) const;

        /// What filling one primitive's defaults may cost in all, shared by the parameters of its class: each of
        /// them could copy the longest that the others expand to, and every property and default that the class
        /// gives is built again in each primitive of the class.
        struct CDefaultsBudget
        {
            /// Throws, naming the parameter and its class, when `amount` takes the fill past its limit.
            void spend(size_t amount, const CParameter &parameter, const CPrimitiveClass &primitiveClass);

            /// The first parameter of that name in `primitiveClass`, the class of the primitive being filled, or null.
            const CParameter *findParameter(const CPrimitiveClass &primitiveClass, const std::string &name);

            size_t Spent = 0;

        private:
            /// Made at the first look-up: an autoname may name a parameter of a large class many times.
            std::map<std::string_view, const CParameter *> _ParametersByName;
        };

        /// The first default, or the expanded autoname. `description` says which, for the user. Throws when the
        /// expansion would take the budget, or one of its own, past its limit.
        bool getDefaultValue(std::string &result, const IPrimitive &primitive, const CPrimitiveClass &primitiveClass,
                             std::string *description = nullptr, CDefaultsBudget *budget = nullptr) const;

        /// All the defaults, or the lines of the expanded autoname.
        bool getDefaultValue(std::vector<std::string> &result, const IPrimitive &primitive,
                             const CPrimitiveClass &primitiveClass, CDefaultsBudget *budget = nullptr) const;

        /// `Autoname` with each $parameter$ replaced by the primitive's value or, lacking one, that parameter's
        /// default. A default that leads back to a parameter being expanded is empty.
        bool expandAutoname(std::string &result, const IPrimitive &primitive,
                            const CPrimitiveClass &primitiveClass) const;

        std::string Name;
        std::vector<CDefaultValue> DefaultValue;
        TParamType Type = String;
        bool Visible = true;
        bool Filename = false;
        bool Lookup = false;
        bool ReadOnly = false;
        /// In lower case, as is `Folder`.
        std::string FileExtension;
        std::string Autoname;
        std::string Folder;
        sint32 WidgetHeight = 100;
        bool SortEntries = false;
        bool Editable = false;
        bool ShowHS = false;
        /// By context.
        std::map<std::string, CComboValues> ComboValues;
    };

    /// The initial value of a parameter of a child.
    struct CChildParameter
    {
        std::string Name;
        std::vector<CDefaultValue> DefaultValue;
    };

    struct CChildDeclaration
    {
        bool read(xmlNodePtr element, const std::string &fileName, bool nameRequired, CPlorConfig &config);

        /// Static children only.
        std::string Name;
        std::string ClassName;
        std::vector<CChildParameter> Parameters;
    };

    /// Reads a "PRIMITIVE" element, adding the contexts it names to `contexts`. With `listComboFiles`, the folders of
    /// "COMBO_FILES" are listed into the choices and into `contextFiles`, and the files listed are added to
    /// `listedFiles`, the count of the whole class file: past a limit the read fails. Errors go to `config`.
    bool read(xmlNodePtr element, const std::string &fileName, const std::string &className,
              std::set<std::string> &contexts, std::map<std::string, std::string> &contextFiles, CPlorConfig &config,
              bool listComboFiles, size_t *listedFiles = nullptr);

    TPrimType Type = Node;
    std::string Name;
    std::string FileExtension;
    std::string FileType;
    KVMISC::CRGBA Color;
    bool AutoInit = false;
    bool Deletable = true;
    bool Collision = false;
    bool LinkBrothers = false;
    bool ShowArrow = true;
    bool Numberize = true;
    bool Visible = true;
    std::vector<CParameter> Parameters;

    /// The children that it always has, that a user may add, and that a tool creates.
    std::vector<CChildDeclaration> StaticChildren;
    std::vector<CChildDeclaration> DynamicChildren;
    std::vector<CChildDeclaration> GeneratedChildren;
};

} // namespace KVPLOR
