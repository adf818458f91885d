#include "result_view.h"

#include <QFontDatabase>
#include <QTextBlock>

#include <algorithm>
#include <bit>

namespace DELTA_PORTER
{

namespace
{

constexpr char16_t CarriageReturnSymbol = 0x240D;
/// A byte that is not text is shown as this private-use character plus its value.
constexpr char16_t FirstRawByte = 0xEF00;

bool isRawByte(char16_t unit)
{
    return (unit & 0xFF00) == FirstRawByte;
}

/// Whether the editor would change the character, or it could be taken for a stand-in.
bool needsStandIn(char16_t unit)
{
    // These have a meaning of their own to Qt's text classes, such as the separators between lines
    // and paragraphs, so they go through as raw bytes.
    constexpr std::u16string_view meaningful = u"\u2028\u2029\uFDD0\uFDD1\uFEFF\uFFFC";
    return unit == 0 || unit == CarriageReturnSymbol || isRawByte(unit) || meaningful.find(unit) != meaningful.npos;
}

QString decode(std::string_view bytes)
{
    QString text;
    while (!bytes.empty())
    {
        const auto lead = static_cast<unsigned char>(bytes.front());
        // The leading one bits of the first byte give the length of a UTF-8 sequence: 0xC3 has
        // two, ASCII has none and counts as one. `substr` cuts the sequence short at the end of
        // the input.
        const std::string_view sequence = bytes.substr(0, std::max(std::countl_one(lead), 1));
        const QString character = QString::fromUtf8(sequence.data(), std::ssize(sequence));
        // Malformed input does not survive the round trip and so fails the comparison. That has to
        // come first, because `front` needs a character to look at.
        const bool isText = character.toStdString() == sequence && !needsStandIn(character.front().unicode());
        if (lead == '\r')
            text += QChar(CarriageReturnSymbol);
        else
            text += isText ? character : QChar(FirstRawByte + lead);
        // After a bad byte, decoding resumes at the very next one: a lone 0xE9 becomes U+EFE9 and
        // takes nothing after it along.
        bytes.remove_prefix(isText ? sequence.size() : 1);
    }
    return text;
}

std::string encode(const QString &text)
{
    std::string bytes;
    // Whole code points are needed here. The surrogate check below then keeps U+1EF41, say, from
    // being cut to 0xEF41 and taken for a raw byte.
    for (const char32_t character : text.toStdU32String())
    {
        if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator)
            bytes += '\n';
        else if (character == CarriageReturnSymbol)
            bytes += '\r';
        else if (!QChar::requiresSurrogates(character) && isRawByte(static_cast<char16_t>(character)))
            bytes += static_cast<char>(character - FirstRawByte);
        else
            bytes += QStringView(QChar::fromUcs4(character)).toUtf8().toStdString();
    }
    return bytes;
}

/// Invalid for a line that keeps its colour.
QColor colourOf(const QString &line)
{
    if (line.startsWith("+ "))
        return {0, 0, 255};
    if (line.startsWith("- "))
        return {255, 0, 0};
    return line.startsWith("! ") ? QColor(0, 127, 0) : QColor();
}

} // namespace

CResultView::CResultView(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void CResultView::setBytes(std::string_view bytes)
{
    // The new text would otherwise take the colour under the cursor.
    setCurrentCharFormat({});
    setPlainText(decode(bytes));
}

std::string CResultView::getBytes() const
{
    // `toPlainText` would turn no-break spaces into ordinary ones; the raw text keeps them, with
    // paragraph separators for line ends.
    return encode(document()->toRawText());
}

void CResultView::colourDiff()
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock line = document()->begin(); line.isValid(); line = line.next())
    {
        const QColor colour = colourOf(line.text());
        if (!colour.isValid())
            continue;
        QTextCharFormat format;
        format.setForeground(colour);
        cursor.setPosition(line.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
    // Otherwise the user's first undo would take the colours away.
    document()->clearUndoRedoStacks();
}

} // namespace DELTA_PORTER
