// Reading a class from its "PRIMITIVE" element.

#include "wyx/plor/primitive_class.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/xml_utils.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

using CParameter = CPrimitiveClass::CParameter;
using CChildDeclaration = CPrimitiveClass::CChildDeclaration;

// In the order of their enumerations.
constexpr std::array<std::string_view, 6> PrimTypeNames = {"node", "point", "path", "bitmap", "zone", "alias"};
// A name's place here is its enumeration value: readType turns "string" into 2. A name put in
// between shifts the types of those after it.
constexpr std::array<std::string_view, 5> ParamTypeNames = {"boolean", "const_string", "string", "string_array",
                                                            "const_string_array"};

/// The file being read, and where its errors go.
struct CClassFile
{
    bool require(std::string &result, xmlNodePtr element, const char *attribute) const
    {
        return Config.requireXmlProperty(result, Name, element, attribute);
    }

    void readFlag(bool &flag, xmlNodePtr element, const char *attribute) const
    {
        readBoolAttr(attribute, flag, element, Name, Config);
    }

    const std::string &Name;
    CPlorConfig &Config;
};

/// Each "COMBO_FILES" lists its folder again and copies all its names, so a few short lines naming a large folder
/// would list it for ever and fill gigabytes: past this many files listed for one class file, it is refused.
constexpr size_t ListedFileLimit = size_t(1) << 18;

/// What the choices of all parameters add up to.
struct CComboTables
{
    // Held by reference, so that all parameters add to the same tables; entries made before a
    // failure stay.
    std::set<std::string> &Contexts;
    std::map<std::string, std::string> &ContextFiles;
    bool ListFiles;
    size_t &ListedFiles;
};

// Compares the text exactly, with no change of case, and converts its place in `names` to the
// enumeration, whose values must therefore run from 0 without gaps. On a missing or unknown TYPE,
// `type` keeps its value.
template <class Enum>
bool readType(Enum &type, xmlNodePtr element, std::span<const std::string_view> names, const char *unknownFormat,
              const CClassFile &file)
{
    std::string text;
    if (!file.require(text, element, "TYPE"))
        return false;

    const auto name = std::find(names.begin(), names.end(), text);
    if (name == names.end())
    {
        file.Config.reportSyntaxError(file.Name, element, unknownFormat, text.c_str());
        return false;
    }
    type = static_cast<Enum>(name - names.begin());
    return true;
}

// Appends to `values` in the order of the elements. Any GEN_ID other than "false" marks a
// generated value, whose VALUE is not read. A plain entry without VALUE ends the reading, and the
// entry just added stays in the list.
bool readDefaultValues(std::vector<CPrimitiveClass::CDefaultValue> &values, xmlNodePtr parent, const CClassFile &file)
{
    for (xmlNodePtr element : getXmlElements(parent, "DEFAULT_VALUE"))
    {
        auto &value = values.emplace_back();
        value.GenID = CIXml::getStringProperty(element, "GEN_ID", "false") != "false";
        if (!value.GenID && !file.require(value.Name, element, "VALUE"))
            return false;
    }
    return true;
}

// The extension is put in lower case because listComboFolder compares it with the lower-case
// extensions of files, so this must run before the COMBO_FILES elements are read.
void readEditingHints(CParameter &parameter, xmlNodePtr element, const CClassFile &file)
{
    file.readFlag(parameter.Visible, element, "VISIBLE");
    file.readFlag(parameter.Filename, element, "FILENAME");
    file.readFlag(parameter.Lookup, element, "LOOKUP");
    file.readFlag(parameter.ReadOnly, element, "READ_ONLY");
    file.readFlag(parameter.Editable, element, "EDITABLE");
    file.readFlag(parameter.SortEntries, element, "SORT_ENTRIES");
    file.readFlag(parameter.ShowHS, element, "SHOW_HS");
    readIntAttr("WIDGET_HEIGHT", parameter.WidgetHeight, element, file.Name, file.Config);
    parameter.FileExtension = toLower(CIXml::getStringProperty(element, "FILE_EXTENSION", ""));
    parameter.Autoname = CIXml::getStringProperty(element, "AUTONAME", "");
    parameter.Folder = toLower(CIXml::getStringProperty(element, "FOLDER", ""));
}

bool readComboValues(CParameter &parameter, xmlNodePtr element, const CClassFile &file, const CComboTables &tables)
{
    std::string context;
    if (!file.require(context, element, "CONTEXT_NAME"))
        return false;

    tables.Contexts.insert(context);
    // Makes the entry of the context even if no value follows; elements that repeat a context add
    // to the same list.
    std::vector<std::string> &values = parameter.ComboValues[context].Values;
    for (xmlNodePtr valueElement : getXmlElements(element, "CONTEXT_VALUE"))
    {
        std::string value;
        if (!file.require(value, valueElement, "VALUE"))
            return false;
        values.push_back(value);
    }
    return true;
}

// Adds the files of `folder` that bear the parameter's extension to the choices of `context`, by
// lower-case base name. Each path found counts towards the limit, whatever its extension, and a
// total of exactly 262144 still passes. A folder with paths but no match registers the context
// without giving it values.
bool listComboFolder(CParameter &parameter, xmlNodePtr element, const std::string &context, const std::string &folder,
                     const CClassFile &file, const CComboTables &tables)
{
    std::vector<std::string> paths;
    CPath::getPathContent(folder, true, false, true, paths);
    tables.ListedFiles += paths.size();
    if (tables.ListedFiles > ListedFileLimit)
    {
        file.Config.reportSyntaxError(file.Name, element, "The folder (%s) takes the files listed past %u",
                                      folder.c_str(), uint32(ListedFileLimit));
        return false;
    }
    if (!paths.empty())
        tables.Contexts.insert(context);

    for (const std::string &path : paths)
    {
        if (toLower(CFile::getExtension(path)) != parameter.FileExtension)
            continue;
        const std::string baseName = toLower(CFile::getBaseName(path));
        parameter.ComboValues[context].Values.push_back(baseName);
        // The first path of a base name is kept; a file of the same name found later, in this
        // folder or another, does not replace it.
        tables.ContextFiles.emplace(baseName, path);
    }
    return true;
}

// PATH names a folder and wins over PRIM_PATH, which is stored as text for resolvePrimPaths to
// follow. With ListFiles off, an element with PATH succeeds without adding anything, not even its
// context.
bool readComboFiles(CParameter &parameter, xmlNodePtr element, const CClassFile &file, const CComboTables &tables)
{
    std::string context;
    if (!file.require(context, element, "CONTEXT_NAME"))
        return false;

    std::string path;
    if (CIXml::getPropertyString(path, element, "PATH"))
    {
        return !tables.ListFiles || listComboFolder(parameter, element, context, path, file, tables);
    }

    if (!file.require(path, element, "PRIM_PATH"))
        return false;
    tables.Contexts.insert(context);
    parameter.ComboValues[context].PrimitivePaths.push_back(path);
    return true;
}

// Stops at the first element that `read` refuses, so the later ones are not read. Without elements
// the result is true.
template <class Reader>
bool readEach(xmlNodePtr parent, const char *name, const Reader &read)
{
    const std::vector<xmlNodePtr> elements = getXmlElements(parent, name);
    return std::all_of(elements.begin(), elements.end(), read);
}

/// The parameters of a class being read. A parameter defined again leaves its place for the end of the list; the
/// places left are taken out once, when the class has been read, so that redefining each of many inherited parameters
/// does not move all the others every time.
class CParameterList
{
public:
    explicit CParameterList(std::vector<CParameter> &parameters) : _Parameters(parameters)
    {
        for (size_t index = 0; index < parameters.size(); ++index)
            _Places.emplace(parameters[index].Name, index);
        _Left.resize(parameters.size());
    }

    // Closes the gaps in one pass and keeps the order: with a, b and a redefined a in the list,
    // `_Left` is true, false, false, so b and the new a move to places 0 and 1. `kept` grows only
    // for parameters that stay, and the comparison spares one already in place from being moved
    // onto itself.
    ~CParameterList()
    {
        size_t kept = 0;
        for (size_t index = 0; index < _Parameters.size(); ++index)
        {
            if (!_Left[index] && kept++ != index)
                _Parameters[kept - 1] = std::move(_Parameters[index]);
        }
        _Parameters.resize(kept);
    }

    // Marks an earlier definition as left and appends a fresh parameter with nothing but its name,
    // so a redefinition takes over no settings from the old one. The reference holds only until
    // the next call, which may move the vector's storage.
    CParameter &define(const std::string &name)
    {
        if (const auto place = _Places.find(name); place != _Places.end())
            _Left[place->second] = true;
        _Places.insert_or_assign(name, _Parameters.size());
        _Left.push_back(false);
        CParameter &parameter = _Parameters.emplace_back();
        parameter.Name = name;
        return parameter;
    }

private:
    std::vector<CParameter> &_Parameters;
    std::map<std::string, size_t> _Places;
    std::vector<bool> _Left;
};

bool readParameter(CParameterList &parameters, xmlNodePtr element, const CClassFile &file, const CComboTables &tables)
{
    std::string name;
    if (!file.require(name, element, "NAME"))
        return false;

    // Entered in the list before the rest is read, so a parameter whose TYPE or values fail
    // remains there half read.
    CParameter &parameter = parameters.define(name);
    if (!readType(parameter.Type, element, ParamTypeNames, "Unknown primitive parameter type (%s)", file))
        return false;

    readEditingHints(parameter, element, file);
    const auto readValues = [&](xmlNodePtr combo) { return readComboValues(parameter, combo, file, tables); };
    const auto readFiles = [&](xmlNodePtr combo) { return readComboFiles(parameter, combo, file, tables); };
    return readEach(element, "COMBO_VALUES", readValues) && readEach(element, "COMBO_FILES", readFiles) &&
           readDefaultValues(parameter.DefaultValue, element, file);
}

// Replaces the whole class with a copy of its parent, so it has to come before anything of the
// class itself is read, and the configuration must already know the parent. Without PARENT_CLASS
// there is nothing to copy and the result is true.
bool inherit(CPrimitiveClass &primitiveClass, xmlNodePtr element, const std::string &className, const CClassFile &file)
{
    std::string parentName;
    if (!CIXml::getPropertyString(parentName, element, "PARENT_CLASS"))
        return true;

    const CPrimitiveClass *parent = file.Config.findClass(parentName);
    if (!parent)
    {
        file.Config.reportSyntaxError(file.Name, element, "Can't find parent class (%s) for class (%s)",
                                      parentName.c_str(), className.c_str());
        return false;
    }
    // If the parent found is this very object, there is nothing to copy: read has already emptied
    // it.
    if (parent != &primitiveClass)
        primitiveClass = *parent;
    return true;
}

// Runs after the copy from the parent, so that the element's own attributes are laid over the
// inherited ones.
void readClassAttributes(CPrimitiveClass &primitiveClass, xmlNodePtr element, const CClassFile &file)
{
    readColorAttrs(primitiveClass.Color, element);
    file.readFlag(primitiveClass.AutoInit, element, "AUTO_INIT");
    file.readFlag(primitiveClass.Deletable, element, "DELETABLE");
    CIXml::getPropertyString(primitiveClass.FileExtension, element, "FILE_EXTENSION");
    CIXml::getPropertyString(primitiveClass.FileType, element, "FILE_TYPE");
    file.readFlag(primitiveClass.Collision, element, "COLLISION");
    file.readFlag(primitiveClass.LinkBrothers, element, "LINK_BROTHERS");
    file.readFlag(primitiveClass.ShowArrow, element, "SHOW_ARROW");
    file.readFlag(primitiveClass.Numberize, element, "NUMBERIZE");
    file.readFlag(primitiveClass.Visible, element, "VISIBLE");
}

} // namespace

// `nameRequired` decides whether NAME is read at all: static children must have one, while dynamic
// and generated children are read without it.
bool CPrimitiveClass::CChildDeclaration::read(xmlNodePtr element, const std::string &fileName, bool nameRequired,
                                              CPlorConfig &config)
{
    const CClassFile file{fileName, config};
    if (!file.require(ClassName, element, "CLASS_NAME") || (nameRequired && !file.require(Name, element, "NAME")))
        return false;

    return readEach(element, "PARAMETER",
                    [&](xmlNodePtr child)
                    {
                        CChildParameter &parameter = Parameters.emplace_back();
                        return file.require(parameter.Name, child, "NAME") &&
                               readDefaultValues(parameter.DefaultValue, child, file);
                    });
}

// Starts from an empty class, puts the parent's copy in it and then reads type, attributes,
// parameters and the three child lists. The first failure ends the reading and leaves the class
// half filled. Child declarations are added to the inherited ones, whereas a parameter takes the
// place of an inherited one with the same name.
bool CPrimitiveClass::read(xmlNodePtr element, const std::string &fileName, const std::string &className,
                           std::set<std::string> &contexts, std::map<std::string, std::string> &contextFiles,
                           CPlorConfig &config, bool listComboFiles, size_t *listedFiles)
{
    const CClassFile file{fileName, config};
    size_t listedHere = 0;
    // With `listedFiles` the count goes on from the caller's total, so several classes can share
    // one limit; without it the count starts at 0 for this class.
    const CComboTables tables{contexts, contextFiles, listComboFiles, listedFiles ? *listedFiles : listedHere};

    *this = CPrimitiveClass();
    if (!inherit(*this, element, className, file))
        return false;
    // Set after inherit, whose copy brings the parent's name along.
    Name = className;
    if (!readType(Type, element, PrimTypeNames, "Unknown primitive type (%s)", file))
        return false;
    readClassAttributes(*this, element, file);

    const auto readParameters = [&]
    {
        // Lives only inside the lambda: its destructor takes out the replaced parameters before
        // the child lists are read, and also when a parameter fails.
        CParameterList parameters(Parameters);
        return readEach(element, "PARAMETER",
                        [&](xmlNodePtr child) { return readParameter(parameters, child, file, tables); });
    };
    const auto readChildren = [&](const char *name, std::vector<CChildDeclaration> &list, bool nameRequired)
    {
        return readEach(element, name,
                        [&](xmlNodePtr child)
                        { return list.emplace_back().read(child, fileName, nameRequired, config); });
    };
    return readParameters() && readChildren("STATIC_CHILD", StaticChildren, true) &&
           readChildren("DYNAMIC_CHILD", DynamicChildren, false) &&
           readChildren("GENERATED_CHILD", GeneratedChildren, false);
}

} // namespace KVPLOR
