#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

namespace DELTA_PORTER
{

/// An editor that gives back exactly the bytes it was given, wherever the user changed nothing. UTF-8 is shown as text;
/// carriage returns and all other bytes get stand-in characters.
class CResultView : public QPlainTextEdit
{
public:
    explicit CResultView(QWidget *parent);

    void setBytes(std::string_view bytes);
    std::string getBytes() const;

    /// Colours the added, removed and changed lines of a context difference.
    void colourDiff();
};

} // namespace DELTA_PORTER
