#pragma once

namespace KVMISC
{

class CMemDisplayer;
class CMsgBoxDisplayer;

/// "DEFAULT_MD", the history of all five logs; null until they are set up.
CMemDisplayer *getDefaultMemDisplayer();

/// "DEFAULT_MBD"; null until the logs are set up, and when that was done under a debugger.
CMsgBoxDisplayer *getDefaultMsgBoxDisplayer();

} // namespace KVMISC
