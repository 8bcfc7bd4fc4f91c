#pragma once

namespace varnel {

class LibraryModel;
struct LibraryPageHooks;
class SecureVault;

// Fills the library pages' Secure Mode hooks from SecureMode::shared(), `vault` and `library`:
// the private folders (list, add, remove, scanning), the rescan, the vault's status and help
// texts, and the moves into the vault with their rescans and lastError. What the hooks read
// changes with SecureModeLink::changed.
void addSecureModeHooks(LibraryPageHooks& hooks, SecureVault& vault, LibraryModel& library);

} // namespace varnel
