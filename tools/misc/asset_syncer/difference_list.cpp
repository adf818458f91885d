/*
 * Shows the differences of one kind in a tree widget with sortable columns, and hands the ticked
 * ones back to the caller. showEntries borrows the caller's entries and updateList makes one item
 * for each, which refers to its entry instead of copying it. The items must therefore be gone
 * before the entries are changed, and takeTicked clears and rebuilds the list around its removal.
 * Sorting compares the entries' raw values, and clicks on the header and on check boxes arrive
 * through signals connected in the constructor.
 */
#include "difference_list.h"

#include "wyx/misc/file/file_utils.h"

#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>

#include <algorithm>
#include <set>

namespace ASSET_SYNCER
{

namespace
{

// Describes a column by the entry member that it shows, so that filling in, sorting and sizing
// share one definition.
struct CColumn
{
    const char *Title;
    int Width;
    /// At most one is set. The name and the type have neither.
    uint64 CMirrorEntry::*Size = nullptr;
    sint64 CMirrorEntry::*Time = nullptr;
};

constexpr CColumn Name{"Name", 500};
constexpr CColumn NewSize{"New Size", 60, &CMirrorEntry::NewSize};
constexpr CColumn OldSize{"Old Size", 60, &CMirrorEntry::OldSize};
constexpr CColumn NewDate{"New Date", 100, nullptr, &CMirrorEntry::NewTime};
constexpr CColumn OldDate{"Old Date", 100, nullptr, &CMirrorEntry::OldTime};
constexpr CColumn Type{"Type", 80};

const std::vector<CColumn> &columnsOf(TDifferenceKind kind)
{
    // Indexed by the kind, so the lists must stand in the order of TDifferenceKind. Type has to
    // stay last, where updateList writes it. The lists are static because the items keep
    // references to them.
    static const std::vector<CColumn> columns[KindCount] = {{Name, NewSize, OldSize, NewDate, OldDate, Type},
                                                            {Name, NewSize, NewDate, Type},
                                                            {Name, OldSize, OldDate, Type}};
    return columns[kind];
}

// A row bound to a borrowed entry. It must not outlive the entry or see it move within its vector.
class CEntryItem : public QTreeWidgetItem
{
public:
    CEntryItem(const CMirrorEntry &entry, const std::vector<CColumn> &columns) : Entry(entry), _Columns(columns)
    {
        setCheckState(0, Qt::Unchecked);
        setText(0, QString::fromStdString(entry.Name));
        for (int index = 0; const CColumn &column : columns)
        {
            if (column.Size)
                setText(index, QString::fromStdString(sizeText(entry.*column.Size)));
            if (column.Time)
                setText(index, QString::fromStdString(dateText(entry.*column.Time)));
            ++index;
        }
    }

    // Sizes and dates compare as numbers, since as text "10 KB" would come before "9 KB". The cast
    // holds because updateList adds only items of this class.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int index = treeWidget()->sortColumn();
        const CColumn &column = _Columns[index];
        const CMirrorEntry &otherEntry = static_cast<const CEntryItem &>(other).Entry;
        if (column.Size)
            return Entry.*column.Size < otherEntry.*column.Size;
        if (column.Time)
            return Entry.*column.Time < otherEntry.*column.Time;
        return index == 0 ? Entry.Name < otherEntry.Name : text(index) < other.text(index);
    }

    const CMirrorEntry &Entry;

private:
    const std::vector<CColumn> &_Columns;
};

} // namespace

CDifferenceList::CDifferenceList(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(ExtendedSelection);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);

    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column)
            {
                const Qt::SortOrder reversed =
                    _SortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
                // A second click on the same column reverses the order, while a click on another
                // column keeps the present one.
                sortBy(column, column == _SortColumn ? reversed : _SortOrder);
            });
    connect(this, &QTreeWidget::itemChanged, this, [this](const QTreeWidgetItem *item) { spreadTick(*item); });
}

void CDifferenceList::showEntries(TDifferenceKind kind, std::vector<CMirrorEntry> &entries)
{
    // The old items refer to the previous entries, so they go before the new ones are borrowed.
    clear();
    _Kind = kind;
    _Entries = &entries;
    _SortColumn = 0;
    _SortOrder = Qt::AscendingOrder;

    setColumnCount(static_cast<int>(columnsOf(kind).size()));
    for (int index = 0; const CColumn &column : columnsOf(kind))
    {
        // The widths are the least: the desktop's font may need more for a title or a date.
        const int textWidth = fontMetrics().horizontalAdvance(column.Time ? "00/00/0000 00:00" : column.Title);
        headerItem()->setText(index, column.Title);
        // The font's height serves as a margin beside the text.
        setColumnWidth(index++, std::max(column.Width, textWidth + fontMetrics().height()));
    }
    updateList();
}

// The names are copied out first, because clearing the list destroys the items. A ticked file that
// mayTake refuses stays in the entries, but its new item comes back unticked. mayTake is asked
// only about ticked files.
std::vector<std::string> CDifferenceList::takeTicked(const std::function<bool(const std::string &)> &mayTake)
{
    std::vector<std::string> names;
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (const auto *item = static_cast<const CEntryItem *>(topLevelItem(row));
            item->checkState(0) == Qt::Checked && (!mayTake || mayTake(item->Entry.Name)))
            names.push_back(item->Entry.Name);

    // Must precede erase_if, which moves the remaining entries within the vector and would leave
    // the items referring to the wrong ones.
    clear();
    const std::set<std::string> taken(names.begin(), names.end());
    std::erase_if(*_Entries, [&](const CMirrorEntry &entry) { return taken.contains(entry.Name); });
    updateList();
    return names;
}

// Adds to what is there, so callers clear the list first. The items are filled in before they join
// the widget, so this raises no itemChanged signal.
void CDifferenceList::updateList()
{
    QList<QTreeWidgetItem *> items;
    for (const CMirrorEntry &entry : *_Entries)
    {
        const CFileType &type = typeOf(entry.Name);
        items.append(new CEntryItem(entry, columnsOf(_Kind)));
        items.back()->setIcon(0, type.Icon);
        items.back()->setText(columnCount() - 1, type.Name);
    }
    addTopLevelItems(items);
    sortBy(_SortColumn, _SortOrder);
}

void CDifferenceList::sortBy(int column, Qt::SortOrder order)
{
    _SortColumn = column;
    _SortOrder = order;
    sortItems(column, order);
}

void CDifferenceList::spreadTick(const QTreeWidgetItem &item)
{
    // Ticking a file outside the selection changes that file alone.
    if (!item.isSelected())
        return;
    // Each setCheckState would otherwise raise itemChanged again and re-enter this method for
    // every selected item.
    const QSignalBlocker noEcho(this);
    for (QTreeWidgetItem *selected : selectedItems())
        selected->setCheckState(0, item.checkState(0));
}

// The returned reference stays valid while other types are added, since a std::map does not move
// its elements.
const CDifferenceList::CFileType &CDifferenceList::typeOf(const std::string &name)
{
    // The desktop's types go by the longest known suffix ("tar.gz" before "gz"), and by the whole name where there is
    // none ("Makefile").
    const QMimeDatabase types;
    const QString fileName = QString::fromStdString(KVMISC::CFile::getFilename(name));
    const QString suffix = types.suffixForFileName(fileName);
    // "a.tar.gz" is kept under ".tar.gz" and "Makefile" under its own name. The dot keeps the
    // suffix "gz" apart from a file that is called "gz".
    const auto [cached, isNew] = _TypeCache.try_emplace((suffix.isEmpty() ? fileName : "." + suffix).toStdString());
    if (isNew)
    {
        // Matches by name alone, without reading the file, whose path here has no directory.
        const QMimeType type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
        cached->second = {type.comment(),
                          QIcon::fromTheme(type.iconName(), QFileIconProvider().icon(QFileIconProvider::File))};
    }
    return cached->second;
}

} // namespace ASSET_SYNCER
