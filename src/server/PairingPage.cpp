#include "server/PairingPage.h"

#include "platform/Crypto.h"

namespace varnel::PairingPage {

namespace {

const char* const kStyle =
    "body{margin:0;min-height:100vh;background:#101114;color:#f2f2f4;"
    "font:16px -apple-system,system-ui,sans-serif;display:flex;align-items:center;justify-content:center}"
    "main{max-width:420px;padding:28px;text-align:center}"
    ".chip{display:inline-block;padding:3px 10px;border-radius:999px;background:#2b6cff;color:#fff;font-size:12px;font-weight:600}"
    "h1{font-size:22px;margin:12px 0 4px}.crumb{color:#9a9ca5;font-size:14px;margin-bottom:24px}"
    ".dim{color:#9a9ca5;font-size:14px;margin:0 0 22px}"
    "input{font-size:26px;letter-spacing:6px;text-align:center;text-transform:uppercase;width:100%;box-sizing:border-box;"
    "padding:10px;border-radius:10px;border:1px solid #3a3c44;background:#1b1c21;color:#f2f2f4}"
    "button{margin-top:18px;padding:12px 26px;border:0;border-radius:10px;background:#2b6cff;color:#fff;font-size:16px}"
    ".error{color:#ff8a80;font-size:13px}";

} // namespace

QString contentSecurityPolicy()
{
    const QByteArray hash = crypto::sha256(QByteArray(kStyle)).toBase64();
    return QStringLiteral("default-src 'none'; style-src 'sha256-%1'; img-src 'self'; manifest-src 'self'; "
                          "form-action 'self'; frame-ancestors 'none'")
        .arg(QString::fromLatin1(hash));
}

QByteArray html(bool showsError)
{
    QByteArray page;
    page += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
            "<title>";
    page += kTitle;
    page += "</title><link rel=\"manifest\" href=\"/manifest.webmanifest\">"
            "<link rel=\"apple-touch-icon\" href=\"/icon.png\"><style>";
    page += kStyle;
    page += "</style></head><body><main><header><span class=\"chip\">Olvex</span><h1>";
    page += kTitle;
    page += "</h1><div class=\"crumb\">This Mac's library, on your phone</div></header>"
            "<form action=\"/pair\" method=\"get\"><p class=\"dim\">Enter the pairing code shown in ";
    page += kTitle;
    page += " on your Mac<br>(Settings → Phone &amp; iPad).</p>"
            "<input name=\"code\" autocapitalize=\"characters\" autocorrect=\"off\" autocomplete=\"off\" "
            "maxlength=\"8\" placeholder=\"CODE\" autofocus>"
            "<p><button type=\"submit\">Pair this device</button></p>";
    if (showsError)
        page += "<p class=\"error\">That code didn't match. Check the Mac and try again.</p>";
    page += "</form></main></body></html>";
    return page;
}

} // namespace varnel::PairingPage
