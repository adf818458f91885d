/*
 * Loads the settings of the editor and, from the XML file they name, the alias scheme, the
 * primitive classes and the configurations. loadConfigFile drops the classes and configurations of
 * an earlier load and hands over to readPrimitiveClass, which runs the three reading steps in
 * order and stops at the first that fails. Problems in the XML are logged through errorMessage or
 * reportSyntaxError, and those that end the load come back as false. What was read before a
 * failure stays in the members.
 */
#include "wyx/plor/plor_config.h"

#include "report_text.h"

#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <set>

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

constexpr const char *DefaultContext = "default";

/// Each class copies all that its parent holds, so a chain of classes that each add one line holds an amount that
/// grows with the square of the file's length: past this many declarations, values and paths in all, or this many
/// characters in their texts, the file is refused.
constexpr size_t DeclarationLimit = size_t(1) << 20;
constexpr size_t CharacterLimit = size_t(1) << 26;

// Running totals over the classes of one file, which readClasses compares with both limits after
// each class. A plain text adds one declaration and its length: the texts "ab" and "cde" add 2
// declarations and 5 characters.
struct CClassSize
{
    void add(const std::string &text)
    {
        ++Declarations;
        Characters += text.size();
    }

    void add(const std::vector<std::string> &texts)
    {
        for (const std::string &text : texts)
            add(text);
    }

    void add(const std::vector<CPrimitiveClass::CDefaultValue> &values)
    {
        // Just the name of a default value is counted.
        for (const auto &value : values)
            add(value.Name);
    }

    void add(const CPrimitiveClass &primitiveClass)
    {
        for (const auto &parameter : primitiveClass.Parameters)
        {
            add(parameter.Name);
            // These belong to a parameter already counted by its name, so they add characters but
            // no declaration. The same goes for the name of a child below.
            Characters += parameter.FileExtension.size() + parameter.Autoname.size() + parameter.Folder.size();
            add(parameter.DefaultValue);
            for (const auto &[context, choices] : parameter.ComboValues)
            {
                add(context);
                add(choices.Values);
                add(choices.PrimitivePaths);
            }
        }
        for (const auto *children :
             {&primitiveClass.StaticChildren, &primitiveClass.DynamicChildren, &primitiveClass.GeneratedChildren})
        {
            for (const auto &child : *children)
            {
                add(child.ClassName);
                Characters += child.Name.size();
                for (const auto &parameter : child.Parameters)
                {
                    add(parameter.Name);
                    add(parameter.DefaultValue);
                }
            }
        }
    }

    size_t Declarations = 0;
    size_t Characters = 0;
};

/// A text that is no number counts as 0; one too large for any integer is as much past 31 as 40 is.
uint32 readBitCount(std::string_view text, uint32 allBits)
{
    uint64 count = 0;
    // Cut to allBits, so with 32 bits in all a text of "40" gives 32.
    if (fromString(text, count))
        return uint32(std::min<uint64>(count, allBits));
    // from_chars accepts neither leading blanks nor a plus sign. For a text of nothing else the
    // search returns npos, and min turns that into the end of the text, since substr throws for a
    // start past it.
    const std::string_view digits = text.substr(std::min(text.find_first_not_of(" \t\r\n+"), text.size()));
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // Reached when fromString failed. "99999999999999999999" doesn't fit into 64 bits and gives
    // allBits, while "abc" gives 0.
    return error == std::errc::result_out_of_range ? allBits : 0;
}

} // namespace

bool CPlorConfig::loadConfigFile(const std::string &fileName, bool listComboFiles)
{
    CConfigFile file;
    file.load(fileName);
    CellSize = file.getVar("cell_size").asFloat();
    Snap = file.getVar("snap").asFloat();
    // The key has to be spelled this way in the config file.
    ZoneSnapshotRes = uint32(file.getVar("zone_snapeshot_res").asInt());
    PrimitiveClassFilename = file.getVar("primitive_class_filename").asString();

    // The default context comes first, and readClasses appends the others after it.
    _Contexts = {DefaultContext};
    _PrimitiveClasses.clear();
    _PrimitiveConfigurations.clear();
    // A config without a class file is valid and leaves the classes empty.
    return PrimitiveClassFilename.empty() || readPrimitiveClass(PrimitiveClassFilename, listComboFiles);
}

bool CPlorConfig::readPrimitiveClass(const std::string &fileName, bool listComboFiles)
{
    // When the search finds nothing, the name is tried as given, and the error message then shows
    // that name.
    std::string path = CPath::lookup(fileName, false, false, false);
    if (path.empty())
        path = fileName;

    CIFile file;
    if (!file.open(path))
    {
        errorMessage("Can't open the file %s for reading.", path.c_str());
        return false;
    }

    // Exceptions from the parser or from the reading steps end here and become a false return.
    try
    {
        CIXml xml;
        xml.init(file);
        xmlNodePtr root = xml.getRootNode();
        if (CIXml::getNodeName(root) != "WYX_PLOR_PRIMITIVE_CLASS")
        {
            reportSyntaxError(path, root, "Wrong root node, should be WYX_PLOR_PRIMITIVE_CLASS");
            return false;
        }
        // A step runs only if the one before it succeeded. The alias scheme also gets the name as
        // the caller gave it, because a file index may be looked for in that directory.
        return readAliasScheme(root, path, fileName) && readClasses(root, path, listComboFiles) &&
               readConfigurations(root, path);
    }
    catch (const Exception &error)
    {
        errorMessage("File read error (%s):%s", path.c_str(), error.what());
        return false;
    }
}

bool CPlorConfig::readAliasScheme(xmlNodePtr root, const std::string &fileName, const std::string &nameAsGiven)
{
    // All bits are dynamic unless the element says otherwise. An element without BIT_COUNT is an
    // error that ends the load.
    uint32 dynamicBitCount = AliasBitCount;
    if (xmlNodePtr element = CIXml::getFirstChildNode(root, "ALIAS_DYNAMIC_BITS"))
    {
        std::string text;
        if (!requireXmlProperty(text, fileName, element, "BIT_COUNT"))
            return false;
        dynamicBitCount = readBitCount(text, AliasBitCount);
    }

    // Without an index no file has a static part, and all the bits are dynamic.
    xmlNodePtr index = CIXml::getFirstChildNode(root, "ALIAS_STATIC_FILE_ID");
    _DynamicAliasBitCount = index ? dynamicBitCount : AliasBitCount;
    if (!index)
        return true;

    std::string indexName;
    // A missing index name gives a warning but no failure, and the bit count set above stays in
    // force.
    if (!requireXmlProperty(indexName, fileName, index, "FILE_NAME"))
        kvwarning("Can't find XML element <FILE_NAME>, no file index available for alias");
    else if (CPath::lookup(indexName, false, false, true).empty())
        reloadIndexFile(CFile::getPath(nameAsGiven) + indexName);
    else
        reloadIndexFile(indexName);
    // The results of reloadIndexFile are not passed on: a class file loads even if its index can't
    // be found.
    return true;
}

bool CPlorConfig::readClasses(xmlNodePtr root, const std::string &fileName, bool listComboFiles)
{
    // Shared by all classes of the file, so a context that several of them use is listed once.
    std::set<std::string> contexts;
    CClassSize size;
    // One variable for the whole file, handed to each class in turn, rather than a fresh one for
    // each class.
    size_t listedFiles = 0;
    for (xmlNodePtr element : getXmlElements(root, "PRIMITIVE"))
    {
        std::string name;
        if (!requireXmlProperty(name, fileName, element, "CLASS_NAME"))
            return false;

        // The entry is in the map before its class is read. A second class of the same name is
        // reported and skipped: the first definition stays and the load goes on.
        const auto [entry, isNew] = _PrimitiveClasses.try_emplace(name);
        if (!isNew)
            reportSyntaxError(fileName, root, "Class (%s) already defined", name.c_str());
        else if (!entry->second.read(element, fileName, name, contexts, _ContextFiles, *this, listComboFiles,
                                     &listedFiles))
            return false;
        else if (size.add(entry->second); size.Declarations > DeclarationLimit)
        {
            // If each class inherits from the one before and adds one parameter without values, n
            // classes hold n * (n + 1) / 2 declarations. 1447 classes make 1047628, and the next
            // one brings 1049076, past the limit of 1048576.
            reportSyntaxError(fileName, element, "Class (%s) takes the classes past %u declarations", name.c_str(),
                              uint32(DeclarationLimit));
            return false;
        }
        else if (size.Characters > CharacterLimit)
        {
            reportSyntaxError(fileName, element, "Class (%s) takes the classes past %u characters", name.c_str(),
                              uint32(CharacterLimit));
            return false;
        }
    }
    // The default context is already at the front of _Contexts. The set is sorted, so classes that
    // use "b", "default" and "a" lead to default, a, b.
    contexts.erase(DefaultContext);
    _Contexts.insert(_Contexts.end(), contexts.begin(), contexts.end());
    return true;
}

bool CPlorConfig::readConfigurations(xmlNodePtr root, const std::string &fileName)
{
    for (xmlNodePtr element : getXmlElements(root, "CONFIGURATION"))
    {
        std::string name;
        // The configuration is appended first and read in place, so one that fails to read is the
        // last in the list.
        if (!requireXmlProperty(name, fileName, element, "NAME") ||
            !_PrimitiveConfigurations.emplace_back().read(element, fileName, name, *this))
            return false;
    }
    return true;
}

void CPlorConfig::errorMessage(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatErrorText(format, arguments);
    va_end(arguments);
    // The finished text is passed as an argument and not as the format, so a percent sign in a
    // file name or a message isn't taken for a conversion.
    kvwarning("%s", text.c_str());
}

void CPlorConfig::reportSyntaxError(const std::string &fileName, xmlNodePtr element, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatErrorText(format, arguments);
    va_end(arguments);
    // The temporary string for the node name lives until the call has returned, which keeps its
    // c_str valid for errorMessage.
    errorMessage("(%s), node (%s), line (%d) :\n%s", fileName.c_str(), std::string(CIXml::getNodeName(element)).c_str(),
                 CIXml::getNodeLine(element), text.c_str());
}

// Reports a missing property itself, so callers need no message of their own to say which one was
// absent.
bool CPlorConfig::requireXmlProperty(std::string &result, const std::string &fileName, xmlNodePtr element,
                                     const char *name)
{
    if (CIXml::getPropertyString(result, element, name))
        return true;
    reportSyntaxError(fileName, element, "Missing XML node property (%s)", name);
    return false;
}

} // namespace KVPLOR
