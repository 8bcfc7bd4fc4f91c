/*
 * Builds the pairing form as an HTML fragment and lets WebAppPage::frame() wrap it. The policy
 * comes from WebAppPage as well, so markup added here can use only what that policy permits.
 */
#include "server/PairingPage.h"

#include "server/WebAppPage.h"

namespace varnel::PairingPage {

QString contentSecurityPolicy()
{
    return WebAppPage::contentSecurityPolicy();
}

QByteArray html(bool showsError)
{
    // Each piece is fixed text, so nothing is escaped; a value taken from the request would have
    // to be escaped before it is joined on.
    QByteArray body = "<header><span class=\"chip\">Olvex</span><h1>";
    body += kTitle;
    body += "</h1><div class=\"crumb\">This computer's library, on your phone</div></header>\n"
            "<form action=\"/pair\" method=\"get\"><p class=\"prompt\">Enter the pairing code shown in ";
    body += kTitle;
    // maxlength counts characters as typed, so a space or hyphen uses up one of the 8.
    body += " on your computer<br>(Settings → Phone &amp; iPad).</p>"
            "<input name=\"code\" autocapitalize=\"characters\" autocorrect=\"off\" autocomplete=\"off\" "
            "maxlength=\"8\" placeholder=\"CODE\" autofocus>"
            "<p><button class=\"pair\" type=\"submit\">Pair this device</button></p>";
    if (showsError)
        body += "<p class=\"wrong\">That code didn't match. Check the computer and try again.</p>";
    body += "</form>\n";
    return WebAppPage::frame(body);
}

} // namespace varnel::PairingPage
