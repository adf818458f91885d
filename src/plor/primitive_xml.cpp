// The XML element that all primitives share: comment, properties and children.

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/plor/primitive.h"
#include "wyx/plor/xml_utils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

/// Each primitive may take up to its own limit from its class, and a file of many small primitives would otherwise
/// make hundreds of times its own size in defaults: past about this many bytes filled for one read of a file, the
/// file is refused.
constexpr size_t FileDefaultsLimit = size_t(1) << 27;

/// What the class defaults have made so far in the file whose tree is being read: the read of its root sets it up,
/// and its children, read within it, add to it.
class CFileDefaults
{
public:
    explicit CFileDefaults(const std::string &fileName) : _FileName(fileName), _Outer(Current)
    {
        if (!_Outer)
            Current = this;
    }
    ~CFileDefaults()
    {
        if (!_Outer)
            Current = nullptr;
    }
    CFileDefaults(const CFileDefaults &) = delete;
    CFileDefaults &operator=(const CFileDefaults &) = delete;

    /// Throws, naming the file, when `bytes` takes the file past its limit.
    void add(size_t bytes)
    {
        CFileDefaults &file = _Outer ? *_Outer : *this;
        file._Filled += bytes;
        if (file._Filled > FileDefaultsLimit)
        {
            throw Exception("In File (%s) the class defaults of the primitives come to more than %u bytes",
                            file._FileName.c_str(), uint32(FileDefaultsLimit));
        }
    }

private:
    static thread_local CFileDefaults *Current;

    const std::string &_FileName;
    CFileDefaults *const _Outer;
    size_t _Filled = 0;
};

thread_local CFileDefaults *CFileDefaults::Current = nullptr;

constexpr std::array<std::pair<const char *, uint8 CRGBA::*>, 4> Channels = {
    {{"R", &CRGBA::R}, {"G", &CRGBA::G}, {"B", &CRGBA::B}, {"A", &CRGBA::A}}};

std::unique_ptr<IProperty> readString(xmlNodePtr element, const std::string &fileName)
{
    auto property = std::make_unique<CPropertyString>();
    if (!ReadChildNodeText(property->Value, fileName, element, "STRING"))
        return nullptr;
    return property;
}

std::unique_ptr<IProperty> readStringArray(xmlNodePtr element, const std::string &fileName)
{
    auto property = std::make_unique<CPropertyStringArray>();
    for (xmlNodePtr entry : getXmlElements(element, "STRING"))
        ReadNodeText(property->Values.emplace_back(), fileName, entry);
    return property;
}

std::unique_ptr<IProperty> readColor(xmlNodePtr element, const std::string &fileName)
{
    xmlNodePtr color = RequireChildNode(element, fileName, "COLOR");
    if (!color)
        return nullptr;

    auto property = std::make_unique<CPropertyColor>();
    for (const auto &[name, channel] : Channels)
    {
        std::string text;
        if (!RequireNodeProperty(text, fileName, color, name))
            return nullptr;
        property->Value.*channel = uint8(std::clamp(std::strtoll(text.c_str(), nullptr, 10), 0LL, 255LL));
    }
    return property;
}

std::unique_ptr<IProperty> readPropertyValue(xmlNodePtr element, const std::string &fileName)
{
    std::string type;
    if (!RequireNodeProperty(type, fileName, element, "TYPE"))
        return nullptr;
    if (type == "string")
        return readString(element, fileName);
    if (type == "string_array")
        return readStringArray(element, fileName);
    if (type == "color")
        return readColor(element, fileName);
    XmlNodeError(element, fileName, "IPrimitive::read : Unknown property type (%s)", type.c_str());
    return nullptr;
}

void writeProperty(xmlNodePtr element, const std::string &name, const IProperty &property)
{
    addXmlText(addXmlElement(element, "NAME"), name);
    if (const auto *text = dynamic_cast<const CPropertyString *>(&property))
    {
        setXmlAttribute(element, "TYPE", "string");
        addXmlText(addXmlElement(element, "STRING"), text->Value);
    }
    else if (const auto *list = dynamic_cast<const CPropertyStringArray *>(&property))
    {
        setXmlAttribute(element, "TYPE", "string_array");
        for (const std::string &entry : list->Values)
            addXmlText(addXmlElement(element, "STRING"), entry);
    }
    else
    {
        setXmlAttribute(element, "TYPE", "color");
        xmlNodePtr color = addXmlElement(element, "COLOR");
        for (const auto &[channelName, channel] : Channels)
            WriteUIntProperty(channelName, dynamic_cast<const CPropertyColor &>(property).Value.*channel, color);
    }
}

/// Older files name the kinds by a short word.
std::string toClassName(const std::string &type)
{
    constexpr std::pair<const char *, const char *> ShortNames[] = {{"node", "CPrimNode"},
                                                                    {"point", "CPrimPoint"},
                                                                    {"path", "CPrimPath"},
                                                                    {"zone", "CPrimZone"},
                                                                    {"alias", "CPrimAlias"}};
    for (const auto &[shortName, className] : ShortNames)
    {
        if (type == shortName)
            return className;
    }
    return type;
}

std::unique_ptr<IPrimitive> createChild(xmlNodePtr element, const std::string &fileName)
{
    std::string type;
    if (!RequireNodeProperty(type, fileName, element, "TYPE"))
        return nullptr;

    const std::string className = toClassName(type);
    std::unique_ptr<IClassable> object(CClassRegistry::create(className));
    if (dynamic_cast<IPrimitive *>(object.get()))
        return std::unique_ptr<IPrimitive>(static_cast<IPrimitive *>(object.release()));
    XmlNodeError(element, fileName, "IPrimitive::read : Unknown primitive type (%s)", className.c_str());
    return nullptr;
}

} // namespace

bool IPrimitive::read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config)
{
    CFileDefaults fileDefaults(fileName);
    deleteAllProperties();
    _CommentText = findXmlComment(element).value_or(_CommentText);
    if (!readProperties(element, fileName))
        return false;
    fileDefaults.add(fillDefaultValues(config));
    return readChildren(element, fileName, version, config);
}

bool IPrimitive::readProperties(xmlNodePtr element, const std::string &fileName)
{
    for (xmlNodePtr propertyElement : getXmlElements(element, "PROPERTY"))
    {
        std::string name;
        if (!ReadChildNodeText(name, fileName, propertyElement, "NAME"))
            return false;
        std::unique_ptr<IProperty> property = readPropertyValue(propertyElement, fileName);
        if (!property)
            return false;
        addPropertyByName(name, std::move(property));
    }
    return true;
}

bool IPrimitive::readChildren(xmlNodePtr element, const std::string &fileName, uint32 version,
                              const CPlorConfig &config)
{
    // A child that could not be read whole still takes its place, and the others are read, but the failure is the
    // parent's too: its file is damaged, and a zone without its properties would otherwise pass for none at all.
    bool childrenRead = true;
    for (xmlNodePtr childElement : getXmlElements(element, "CHILD"))
    {
        std::unique_ptr<IPrimitive> child = createChild(childElement, fileName);
        if (!child)
            return false;
        childrenRead &= child->read(childElement, fileName, version, config);
        insertChildAt(std::move(child));
    }
    return childrenRead;
}

void IPrimitive::write(xmlNodePtr element, const std::string &fileName) const
{
    setXmlAttribute(element, "TYPE", getClassName());
    if (!_CommentText.empty())
        addXmlComment(element, _CommentText);
    for (const auto &[name, property] : _PropertyMap)
    {
        if (!property->IsDefault)
            writeProperty(addXmlElement(element, "PROPERTY"), name, *property);
    }
    for (const auto &child : _ChildPrimitives)
        child->write(addXmlElement(element, "CHILD"), fileName);
}

} // namespace KVPLOR
