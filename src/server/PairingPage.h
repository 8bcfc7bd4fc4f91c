#pragma once

#include <QByteArray>
#include <QString>

namespace varnel {

// The page every unpaired request gets (status 401), in the web app's frame: the form that
// sends the typed code to "/pair", with the wrong-code line when `showsError`. No script. Pure.
namespace PairingPage {

inline constexpr const char* kTitle = "Olvex Varnel Media Player";

QByteArray html(bool showsError);
// The Content-Security-Policy of the page: the shared style sheet by hash, no script.
QString contentSecurityPolicy();

} // namespace PairingPage

} // namespace varnel
