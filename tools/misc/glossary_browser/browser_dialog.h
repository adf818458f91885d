/*
 * Declares the dictionary's window and the function that loads its words. The caller owns the
 * dictionary, loads it first and hands it to the window, which only reads it.
 */
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStringListModel;

namespace KVMISC
{
class CWordsDictionary;
}

namespace GLOSSARY_BROWSER
{

constexpr const char *Caption = "Sorvin Words Dictionary";

/// Loads "glossary_browser.cfg" behind a splash window, and tells the user when that gave no words.
bool loadDictionary(KVMISC::CWordsDictionary &dictionary);

class CGlossary_browserDlg : public QDialog
{
public:
    explicit CGlossary_browserDlg(const KVMISC::CWordsDictionary &dictionary);

private:
    QLayout *makeSearchRow();
    QWidget *makeResultList();
    void search();
    void showLines(std::vector<std::string> lines, const std::string &status);
    void copyKeyOf(const QString &line);

    // Not owned; it has to live as long as the window.
    const KVMISC::CWordsDictionary &_Dictionary;
    QLineEdit *_Text;
    QCheckBox *_ShowOldStyle;
    QStringListModel *_Lines;
    // Shared by the tip at the start, the outcome of a search and the message about the clipboard,
    // each replacing the last.
    QLabel *_Status;
};

} // namespace GLOSSARY_BROWSER
