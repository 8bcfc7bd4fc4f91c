#pragma once

namespace varnel::server_keychain {

// The media server keeps its paired-device tokens in a keyring service of its own, apart from
// the application's secrets (KeychainStore::kService): one item, a compact JSON array of the
// tokens, sorted. Its store is KeychainStore::forService(kServerService).
inline constexpr const char* kServerService = "com.olvexworks.olvex-varnel.server";
inline constexpr const char* kPairedDevicesAccount = "paired-devices";

} // namespace varnel::server_keychain
