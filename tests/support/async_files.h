#pragma once

namespace KVTEST
{

/// Returns once the file loader has done every task that was queued before the call.
void waitForAsyncFiles();

} // namespace KVTEST
