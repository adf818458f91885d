/*
 * Encodes text for XML and decodes it, one byte at a time. Four characters have named entities,
 * and other bytes that cannot stand as they are go out as hexadecimal ones. decodeXML reads both
 * kinds, and the two query methods use the same recogniser to judge whether a text already has the
 * encoded form.
 */
#include "wyx/misc/text/sstring.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <optional>

namespace KVMISC
{

namespace
{

// Text points into the table or into the text being decoded, so an entity must not outlive that
// text.
struct CEntity
{
    char Character;
    std::string_view Text;
};

constexpr CEntity NamedEntities[] = {{'"', "&quot;"}, {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
constexpr size_t FirstDigit = std::string_view("&#x").size();

const CEntity *findNamedEntity(char character)
{
    const CEntity *found = std::ranges::find(NamedEntities, character, &CEntity::Character);
    return found == std::end(NamedEntities) ? nullptr : found;
}

bool needsNumericEntity(char character, bool forAttribute)
{
    // XML parsers turn these three into spaces when they stand bare in an attribute value, so
    // there they must go out as numbers.
    if (character == '\t' || character == '\n' || character == '\r')
        return forAttribute;
    return static_cast<uint8>(character) < ' ' || static_cast<uint8>(character) >= 0x80;
}

std::optional<CEntity> entityAtStart(std::string_view text)
{
    for (const CEntity &entity : NamedEntities)
    {
        if (text.starts_with(entity.Text))
            return entity;
    }
    if (!text.starts_with("&#x") && !text.starts_with("&#X"))
        return std::nullopt;

    size_t end = FirstDigit;
    uint32 value = 0;
    // The number of digits is not limited. High bits are shifted out or lost in the cast, so
    // &#x20AC; yields the byte 0xAC.
    for (; end < text.size() && isHexDigit(text[end]); ++end)
        value = value << 4 | hexDigitValue(text[end]);
    // Without a digit and a semicolon this is no entity, and decodeXML then keeps the ampersand as
    // ordinary text.
    if (end == FirstDigit || end == text.size() || text[end] != ';')
        return std::nullopt;
    return CEntity{static_cast<char>(value), text.substr(0, end + 1)};
}

void reportIfTruncated(std::string_view entity)
{
    // Two digits, as in &#x0A;, make six characters and fit a byte. Anything longer is reported,
    // even if the extra digits are zeros.
    if (entity[1] != '#' || entity.size() <= FirstDigit + 3)
        return;
    const std::string detail = std::string(entity).append("' => using ").append(entity.substr(entity.size() - 3, 2));
    kvwarning("Truncating extended char code '%s", detail.c_str());
}

/// The number of entities in the form that encodeXML writes; nothing when a special character stands outside one.
std::optional<size_t> countEntities(std::string_view text)
{
    size_t count = 0;
    for (size_t index = 0; index < text.size(); ++index)
    {
        // The remainder of an entity holds none of the four special characters, so stepping by one
        // does not count it twice.
        if (!findNamedEntity(text[index]))
            continue;
        const std::optional<CEntity> entity = entityAtStart(text.substr(index));
        if (!entity || entity->Text.starts_with("&#X"))
            return std::nullopt;
        ++count;
    }
    return count;
}

} // namespace

CSString CSString::encodeXML(bool forAttribute) const
{
    CSString encoded;
    for (const char character : *this)
    {
        // An ampersand is encoded wherever it stands, so encoding twice turns &lt; into &amp;lt;.
        if (const CEntity *entity = findNamedEntity(character))
            encoded += entity->Text;
        else if (needsNumericEntity(character, forAttribute))
            encoded += toString("&#x%02X;", static_cast<uint8>(character));
        else
            encoded += character;
    }
    return encoded;
}

CSString CSString::decodeXML() const
{
    CSString decoded;
    for (std::string_view rest = *this; !rest.empty();)
    {
        const std::optional<CEntity> entity = rest[0] == '&' ? entityAtStart(rest) : std::nullopt;
        if (entity)
            reportIfTruncated(entity->Text);
        decoded += entity ? entity->Character : rest[0];
        // What has been decoded is not looked at again: &amp;lt; becomes &lt; and stays so.
        rest.remove_prefix(entity ? entity->Text.size() : 1);
    }
    return decoded;
}

bool CSString::isXMLEncoded(bool forAttribute) const
{
    const auto isRaw = [forAttribute](char character) { return needsNumericEntity(character, forAttribute); };
    return std::ranges::none_of(*this, isRaw) && countEntities(*this).has_value();
}

bool CSString::hasXMLEntities() const
{
    // One special character outside an entity makes this false, even beside proper entities.
    return countEntities(*this).value_or(0) > 0;
}

} // namespace KVMISC
