#pragma once

#include <QByteArray>
#include <QString>

namespace varnel {

// The page every unpaired request gets (status 401): the form that sends the typed code to
// "/pair", with the wrong-code line when `showsError`. No script. Pure.
namespace PairingPage {

inline constexpr const char* kTitle = "Olvex Varnel Media Player";

QByteArray html(bool showsError);
// The Content-Security-Policy of the page: its one style block by hash, nothing else but
// the icon and the form's own target.
QString contentSecurityPolicy();

} // namespace PairingPage

} // namespace varnel
