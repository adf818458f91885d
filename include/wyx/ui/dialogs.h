#pragma once

#include <string>

class QWidget;

// Modal message boxes and the clipboard. Texts are UTF-8, and never read as markup. An owner may be null.
namespace KVUI
{

enum class TAnswer
{
    Yes,
    No,
    Cancel
};

void showWarning(QWidget *owner, const std::string &caption, const std::string &text);
void showError(QWidget *owner, const std::string &caption, const std::string &text);
TAnswer askYesNoCancel(QWidget *owner, const std::string &caption, const std::string &question);

bool copyToClipboard(const std::string &text);

/// Keeps the windows drawn during long work. The user's clicks and keys wait.
void redrawWindows();

} // namespace KVUI
