#pragma once

#include "wyx/misc/log/report.h"

namespace KVUI
{

/// The dialog behind KVMISC::showReportWindow. Escape answers "Ignore".
KVMISC::CReportAnswer runReportWindow(const KVMISC::CReport &report, bool dontShowAgain);

} // namespace KVUI
