#pragma once

#include "differences.h"

#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ASSET_SYNCER
{

/// The differences of one kind, each with a check box. Ticking a selected file ticks the whole selection.
class CDifferenceList : public QTreeWidget
{
public:
    explicit CDifferenceList(QWidget *parent);

    /// Shows the entries unticked, by ascending name. They are borrowed until the next call.
    void showEntries(TDifferenceKind kind, std::vector<CMirrorEntry> &entries);

    /// Removes the ticked files that `mayTake` accepts, all of them without it, from the list and from the entries, and
    /// returns their names from the top down.
    std::vector<std::string> takeTicked(const std::function<bool(const std::string &)> &mayTake = nullptr);

private:
    struct CFileType
    {
        QString Name;
        QIcon Icon;
    };

    void updateList();
    void sortBy(int column, Qt::SortOrder order);
    void spreadTick(const QTreeWidgetItem &item);
    const CFileType &typeOf(const std::string &name);

    TDifferenceKind _Kind = Modified;
    std::vector<CMirrorEntry> *_Entries = nullptr;
    int _SortColumn = 0;
    Qt::SortOrder _SortOrder = Qt::AscendingOrder;
    /// By the suffix that decides the type, or by the file name.
    std::map<std::string, CFileType> _TypeCache;
};

} // namespace ASSET_SYNCER
