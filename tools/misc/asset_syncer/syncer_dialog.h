#pragma once

#include "synchronise.h"

#include <QDialog>

#include <string>

namespace ASSET_SYNCER
{

constexpr const char *Caption = "Wyx Asset Syncer";

class CDifferenceList;

/// Lets the user pick among the differences. No file is copied, deleted or saved before Ok.
class CAsset_syncerDlg : public QDialog
{
public:
    /// Scans the trees.
    explicit CAsset_syncerDlg(CMirrorSettings settings);

    /// Whether the user has been told of a failure.
    bool hasFailed() const { return _Failed; }

private:
    QLayout *makeSidePanel();
    void reportScanErrors();
    void reportFailure(const std::string &text);
    void showKind(TDifferenceKind kind);
    void showAbout();
    void onIgnore();
    void onUpdate();
    void onOk();

    CMirrorSettings _Settings;
    CDifferences _Differences;
    TPendingNames _Pending;
    /// The kind that the list shows.
    TDifferenceKind _ModifiedFilter = Modified;
    bool _Failed = false;
    CDifferenceList *_List;
    QPushButton *_IgnoreButton;
};

} // namespace ASSET_SYNCER
