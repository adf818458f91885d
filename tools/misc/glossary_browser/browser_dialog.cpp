/*
 * Runs the dictionary's search window, from loading the words behind a splash to copying a chosen
 * key. Typing, the Find button and the check box all lead to `search`, which passes the text to
 * `lookUp` and the outcome to `showLines`. The file list and the Clear button go to `showLines`
 * directly, so it alone fills the list. Selecting a line calls `copyKeyOf`, whose message then
 * replaces the status of the search.
 */
#include "browser_dialog.h"

#include "look_up.h"
#include "wyx/ui/controls.h"
#include "wyx/ui/dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QStyle>

#include <utility>

using namespace KVMISC;
using namespace KVUI;

namespace GLOSSARY_BROWSER
{

namespace
{

/// A shorter text matches too much to be searched for at every key.
constexpr int ShortestLiveSearch = 3;

class CDicSplashScreen : public QLabel
{
public:
    CDicSplashScreen() : QLabel("Please wait while loading dictionary...", nullptr, Qt::SplashScreen)
    {
        setFrameShape(QFrame::Box);
        setAlignment(Qt::AlignCenter);
        setMargin(8);
        move(400, 300);
    }
};

} // namespace

bool loadDictionary(CWordsDictionary &dictionary)
{
    CDicSplashScreen splash;
    splash.show();
    // No event loop is running yet, and `init` keeps this thread busy, so the splash has to be
    // drawn now.
    redrawWindows();

    const bool loaded = dictionary.init("glossary_browser.cfg");
    // Hidden before the warning, which would otherwise have to share the screen with the splash.
    splash.hide();
    if (!loaded)
        showWarning(nullptr, Caption, "Can't init dictionary, see reason in log.log");
    return loaded;
}

// Keeps only a reference to the dictionary, which must therefore outlive the window. The check box
// starts unticked, so the first searches leave out lines with "lvl".
CGlossary_browserDlg::CGlossary_browserDlg(const CWordsDictionary &dictionary)
    : QDialog(nullptr, Qt::Window), _Dictionary(dictionary), _Text(new QLineEdit(this)),
      _ShowOldStyle(new QCheckBox("Show old-style \"lvl\" sheets", this)), _Lines(new QStringListModel(this)),
      _Status(makeParagraph(this, "Tip: ^ and $ can be used to represent the start and the end of string"))
{
    setWindowTitle(Caption);
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    resize(680, 420);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Look up", this));
    layout->addLayout(makeSearchRow());
    layout->addWidget(new QLabel("Results", this));
    layout->addWidget(makeResultList());
    layout->addWidget(_Status);
}

QLayout *CGlossary_browserDlg::makeSearchRow()
{
    // Deleting characters until fewer than three are left starts no search, and the earlier
    // results stay in the list. Find has no such limit and also searches for one or two
    // characters.
    connect(_Text, &QLineEdit::textChanged, this,
            [this](const QString &text)
            {
                if (text.size() >= ShortestLiveSearch)
                    search();
            });
    connect(_ShowOldStyle, &QCheckBox::clicked, this, [this] { search(); });
    QPushButton *find = makeButton(this, "Find", [this] { search(); });
    // Makes Enter in the text field work like a click on Find.
    find->setDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(_Text);
    row->addWidget(find);
    row->addWidget(makeButton(this, "Clear",
                              [this]
                              {
                                  // Emptying the field reports a text of length 0, which is too
                                  // short to search for, so the list has to be emptied separately.
                                  _Text->clear();
                                  showLines({}, "");
                              }));
    row->addWidget(_ShowOldStyle);
    row->addWidget(makeButton(this, "File List", [this] { showLines(_Dictionary.fileList(), ""); }));
    return row;
}

QWidget *CGlossary_browserDlg::makeResultList()
{
    auto *list = new QListView(this);
    list->setModel(_Lines);
    // Spares the view from measuring every line of a long result.
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Must follow `setModel`, which gives the view a new selection model; a connection to an
    // earlier one would not see the selections made here.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &added)
            {
                // A change that only deselects adds nothing, and `first` must not be called on an
                // empty selection.
                if (!added.isEmpty())
                    copyKeyOf(added.first().topLeft().data().toString());
            });
    return list;
}

void CGlossary_browserDlg::search()
{
    CLookUp found = lookUp(_Dictionary, _Text->text().toStdString(), _ShowOldStyle->isChecked());
    showLines(std::move(found.Lines), found.Status);
}

// Takes the lines by value because it sorts them in place; callers with a temporary or a moved
// vector avoid the copy.
void CGlossary_browserDlg::showLines(std::vector<std::string> lines, const std::string &status)
{
    sortLines(lines);
    QStringList items;
    for (const std::string &line : lines)
        items.append(QString::fromStdString(line));
    _Lines->setStringList(items);
    _Status->setText(QString::fromStdString(status));
}

void CGlossary_browserDlg::copyKeyOf(const QString &line)
{
    const std::string key = CWordsDictionary::keyOfResult(line.toStdString());
    _Status->setText(copyToClipboard(key) ? QString::fromStdString('"' + key + "\" copied into the clipboard")
                                          : "Cannot access the clipboard");
}

} // namespace GLOSSARY_BROWSER
