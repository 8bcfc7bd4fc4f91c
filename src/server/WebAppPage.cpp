/*
 * Builds the phone web app as fixed texts, with the policy, manifest and icon served beside it.
 * html() puts kBody and kScript into frame(), and contentSecurityPolicy() hashes the same style
 * and script bytes, so page and policy must be given the same script. In the browser the script
 * starts with load(""), which fetches the roots and the carry-on list; render() fills the list,
 * and a tapped row leads to load() again or to play(). While something plays, its position is
 * reported every 10 seconds, when the page is hidden and on closing. The icon cache is the one
 * state kept here, guarded by a mutex.
 */
#include "server/WebAppPage.h"

#include "platform/Crypto.h"

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <map>

namespace varnel::WebAppPage {

namespace {

// The policy admits this sheet by its hash, so frame() must emit it byte for byte. The script may
// still set widths and display through element.style, which a style hash doesn't restrict, but a
// style attribute written into the body would be refused. The form, input, .prompt, .pair and
// .wrong rules match nothing in kBody; they serve other pages put into frame(). The background
// #0b1220 is repeated in frame()'s theme-color and in the manifest, so change them together.
const char* const kStyle =
    ":root{--bg:#0b1220;--surface:#131c2e;--line:#22314b;--text:#eef2f8;--dim:#93a3bd;--accent:#4c8dff;--gold:#ffd15c}"
    "*{box-sizing:border-box;-webkit-tap-highlight-color:transparent}"
    "body{margin:0;background:linear-gradient(#0b1220,#0a0f1a 60%);color:var(--text);"
    "font:15px/1.4 system-ui,-apple-system,sans-serif;padding-bottom:env(safe-area-inset-bottom);min-height:100vh}"
    "header{position:sticky;top:0;z-index:5;padding:14px 16px 10px;padding-top:calc(14px + env(safe-area-inset-top));"
    "background:rgba(11,18,32,.92);backdrop-filter:blur(12px);-webkit-backdrop-filter:blur(12px);"
    "border-bottom:1px solid var(--line)}"
    ".chip{background:var(--accent);color:#04101f;font-weight:800;font-size:11px;letter-spacing:.5px;padding:2px 7px;"
    "border-radius:5px}"
    "h1{font-size:16px;font-weight:600;margin:8px 0 0}.crumb{color:var(--dim);font-size:12px;margin-top:2px}"
    "ul{list-style:none;margin:0;padding:8px 10px 90px}"
    "li{display:flex;align-items:center;gap:12px;padding:13px 12px;margin-bottom:6px;background:var(--surface);"
    "border:1px solid var(--line);border-radius:12px}li:active{background:#1a2740}"
    ".icon{width:26px;text-align:center;font-size:17px;flex:none}"
    ".name{flex:1;min-width:0}.name>div:first-child{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    ".sub{color:var(--dim);font-size:11px;margin-top:2px}"
    ".tag{font-size:9px;font-weight:800;letter-spacing:.5px;color:var(--accent);border:1px solid var(--accent);"
    "border-radius:4px;padding:1px 4px;flex:none}"
    ".empty{color:var(--dim);text-align:center;padding:60px 30px;font-size:14px}"
    ".section{color:var(--dim);font-size:11px;font-weight:700;letter-spacing:.8px;text-transform:uppercase;"
    "padding:14px 14px 6px}"
    ".track{height:2px;background:var(--line);border-radius:2px;margin-top:6px}"
    ".bar{height:2px;background:var(--accent);border-radius:2px}"
    "#player{position:fixed;inset:0;background:#000;display:none;z-index:10}"
    "#video{width:100%;height:100%;background:#000}"
    "#art{display:none;position:absolute;inset:0;flex-direction:column;align-items:center;justify-content:center;gap:18px;"
    "background:linear-gradient(#121c30,#080d16);padding:30px;text-align:center}"
    ".disc{width:190px;height:190px;border-radius:50%;background:radial-gradient(#22314b 0 24%,#0f1728 25% 100%);"
    "border:1px solid var(--line);display:flex;align-items:center;justify-content:center;font-size:52px;color:var(--accent)}"
    "#artTitle{font-size:17px;font-weight:600}#artSub{color:var(--dim);font-size:13px}"
    ".bottom{position:absolute;left:0;right:0;bottom:0;padding:12px 16px;"
    "padding-bottom:calc(12px + env(safe-area-inset-bottom));background:rgba(0,0,0,.72);display:flex;align-items:center;"
    "gap:14px}#playing{flex:1;font-size:13px}"
    "button{font:inherit;color:var(--text);background:var(--surface);border:1px solid var(--line);border-radius:9px;"
    "padding:9px 14px}button:active{background:#1a2740}"
    ".note{color:var(--gold);font-size:11px;padding:0 16px 10px}"
    "form{padding:40px 22px;text-align:center}"
    "input{font:600 26px/1.2 system-ui,-apple-system,sans-serif;letter-spacing:6px;text-align:center;width:100%;"
    "max-width:280px;padding:14px;border-radius:12px;border:1px solid var(--line);background:var(--surface);"
    "color:var(--text);text-transform:uppercase}"
    ".prompt{color:var(--dim);font-size:14px;margin:0 0 22px}.pair{margin-top:18px;padding:12px 26px}"
    ".wrong{color:#ff8a80;font-size:13px}";

// The script looks these ids up by name, and render() overwrites the title and crumb shown until
// the first answer arrives. Inside the player the order matters: the art panel and the bottom bar
// are positioned without a z-index, so the later one lies on top. A carry-on item of 600 s stopped
// at 150 s shows "7:30 left" and a 25.0% bar. A tapped item resumes only past 30 s: 25 starts at
// 0, while 95.7 gives t=95 in an HLS address or a currentTime of 95.7 for a direct file.
const char* const kBody =
    "<header><span class=\"chip\">Olvex</span><h1 id=\"title\">Olvex Varnel Media Player</h1>"
    "<div class=\"crumb\" id=\"crumb\">Your folders</div></header>\n"
    "<div class=\"note\" id=\"note\"></div>\n"
    "<ul id=\"list\"></ul>\n"
    "<div id=\"player\"><video id=\"video\" controls playsinline webkit-playsinline></video>"
    "<div id=\"art\"><div class=\"disc\">\u266a</div><div id=\"artTitle\"></div><div id=\"artSub\"></div></div>"
    "<div class=\"bottom\"><span id=\"playing\"></span><button id=\"done\" type=\"button\">Done</button></div></div>\n";

// Builds every element with textContent: names from the library are never parsed as HTML.
const char* const kScript = R"JS(
const NAME = "Olvex Varnel Media Player";
let current = "", playingPath = null, saveTimer = null;
const $ = (id) => document.getElementById(id);
const video = $("video");
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}
function mmss(s) {
  const t = Math.round(s), m = Math.floor(t / 60), r = t % 60;
  return m + ":" + (r < 10 ? "0" : "") + r;
}
function section(text) { $("list").appendChild(el("li", "section", text)); }
function empty(text) { $("list").appendChild(el("div", "empty", text)); }
function row(icon, name, sub, percent, converts, onTap) {
  const li = el("li");
  li.appendChild(el("span", "icon", icon));
  const body = el("div", "name");
  body.appendChild(el("div", null, name));
  if (sub) body.appendChild(el("div", "sub", sub));
  if (percent > 0) {
    const track = el("div", "track"), bar = el("div", "bar");
    bar.style.width = percent.toFixed(1) + "%";
    track.appendChild(bar);
    body.appendChild(track);
  }
  li.appendChild(body);
  if (converts) li.appendChild(el("span", "tag", "CONVERTS"));
  li.addEventListener("click", onTap);
  $("list").appendChild(li);
}
async function load(path) {
  const data = await (await fetch(path ? "/api/list?path=" + encodeURIComponent(path) : "/api/roots")).json();
  let items = [];
  if (!path) items = (await (await fetch("/api/continue")).json()).items || [];
  render(data, path, items);
}
function render(data, path, items) {
  $("list").replaceChildren();
  $("note").textContent = data.secure ? "Secure Mode is on at the computer \u2014 the vault is never served here." : "";
  $("title").textContent = data.name || NAME;
  $("crumb").textContent = path ? (data.path || "") : "Your folders";
  current = path;
  if (items.length) {
    section("Carry on watching");
    for (const it of items) {
      const sub = it.duration ? mmss(it.duration - it.position) + " left" : null;
      const pct = it.duration ? Math.min(100, 100 * it.position / it.duration) : 0;
      row(it.kind === "video" ? "\u{1F3AC}" : "\u266a", it.title || it.name, sub, pct, it.converts, () => play(it));
    }
  }
  if (data.roots) {
    if (!data.roots.length) { empty("No folders are being watched on the computer yet."); return; }
    if (items.length) section("Your folders");
    for (const r of data.roots) row("\u{1F4C1}", r.name, null, 0, false, () => load(r.path));
    return;
  }
  if (data.error) { empty(data.error); return; }
  if ("parent" in data) row("\u2B05\uFE0E", "Back", null, 0, false, () => load(data.parent));
  for (const f of data.folders || []) row("\u{1F4C1}", f.name, null, 0, false, () => load(f.path));
  for (const f of data.files || [])
    row(f.kind === "video" ? "\u{1F3AC}" : "\u266a", f.title || f.name, f.duration ? mmss(f.duration) : null, 0,
        f.converts, () => play(f));
  if (!(data.folders || []).length && !(data.files || []).length) empty("Nothing playable in here.");
  window.scrollTo(0, 0);
}
async function play(item) {
  const resume = await (await fetch("/api/resume?path=" + encodeURIComponent(item.path))).json();
  const start = resume.position > 30 ? resume.position : 0;
  const name = item.title || item.name;
  playingPath = item.path;
  $("playing").textContent = name;
  $("player").style.display = "block";
  const audio = item.kind !== "video";
  $("art").style.display = audio ? "flex" : "none";
  $("artTitle").textContent = audio ? name : "";
  $("artSub").textContent = audio && item.duration ? mmss(item.duration) : "";
  if (item.converts) {
    video.src = "/hls?path=" + encodeURIComponent(item.path) + "&t=" + Math.floor(start);
  } else {
    video.src = "/file?path=" + encodeURIComponent(item.path);
    video.currentTime = start;
  }
  video.play().catch(() => {});
  setUpLockScreen(name);
  clearInterval(saveTimer);
  saveTimer = setInterval(savePosition, 10000);
}
function setUpLockScreen(name) {
  if (!("mediaSession" in navigator)) return;
  navigator.mediaSession.metadata = new MediaMetadata({title: name, artist: NAME,
    artwork: [{src: "/icon.png", sizes: "180x180", type: "image/png"}]});
  const s = navigator.mediaSession;
  s.setActionHandler("play", () => video.play());
  s.setActionHandler("pause", () => video.pause());
  s.setActionHandler("seekbackward", () => { video.currentTime = Math.max(0, video.currentTime - 15); });
  s.setActionHandler("seekforward", () => { video.currentTime = video.currentTime + 30; });
  s.setActionHandler("seekto", (d) => { if (d.seekTime !== undefined) video.currentTime = d.seekTime; });
}
function savePosition() {
  if (!playingPath || !video.currentTime) return;
  fetch("/api/position?path=" + encodeURIComponent(playingPath) + "&t=" + Math.floor(video.currentTime));
}
function closePlayer() {
  savePosition();
  clearInterval(saveTimer);
  video.pause();
  video.removeAttribute("src");
  video.load();
  playingPath = null;
  $("player").style.display = "none";
  $("art").style.display = "none";
  load(current);
}
// A stream whose conversion failed answers with an error the player can't get past.
video.addEventListener("error", () => {
  if (playingPath && video.src.includes("/hls?")) $("playing").textContent = "This file couldn't be converted.";
});
$("done").addEventListener("click", closePlayer);
document.addEventListener("visibilitychange", () => { if (document.hidden) savePosition(); });
load("");
)JS";

// One source expression for the policy, the single quotes being part of its syntax. The browser
// hashes the exact text between the opening and closing tags, so even an added newline there gives
// another digest and the element is ignored.
QString hashSource(const QByteArray& text)
{
    return QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(crypto::sha256(text).toBase64()));
}

} // namespace

// Joins the pieces as they come, with no escaping: `body` must already be valid mark-up with any
// outside text escaped, and `script` must not contain a closing script tag, which would end the
// element early. The charset is declared at the head's start because the body holds UTF-8 text
// such as the note sign.
QByteArray frame(const QByteArray& body, const QByteArray& script)
{
    QByteArray page = "<!doctype html><html><head>"
                      "<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,viewport-fit=cover\">\n"
                      "<meta name=\"apple-mobile-web-app-capable\" content=\"yes\">\n"
                      "<meta name=\"mobile-web-app-capable\" content=\"yes\">\n"
                      "<meta name=\"apple-mobile-web-app-status-bar-style\" content=\"black-translucent\">\n"
                      "<meta name=\"apple-mobile-web-app-title\" content=\"Varnel\">\n"
                      "<meta name=\"theme-color\" content=\"#0b1220\">\n"
                      "<link rel=\"apple-touch-icon\" href=\"/icon.png\">\n"
                      "<link rel=\"icon\" href=\"/icon.png\">\n"
                      "<link rel=\"manifest\" href=\"/manifest.webmanifest\">\n"
                      "<title>";
    // The name goes in unescaped, so it must stay free of mark-up characters. The heading in kBody
    // and NAME in kScript carry their own copies of it, to be changed along with this one.
    page += kDisplayName;
    page += "</title><style>";
    // Nothing may be put between the style tags and the sheet, not even a line break, or the hash
    // in the policy no longer matches and the page loses its styling.
    page += kStyle;
    page += "</style></head><body>\n";
    page += body;
    // The script follows the body because it looks up its elements as soon as it runs; in the head
    // it would find none. Without a script no element is written, matching
    // contentSecurityPolicy(), which then names no script source.
    if (!script.isEmpty())
        page += "<script>" + script + "</script>";
    page += "</body></html>";
    return page;
}

// Starts from default-src 'none', so a kind of resource that isn't named is refused. With an empty
// `script` there is no script-src and the default blocks every script on the page. Pass the very
// bytes given to frame(): a policy made for another script would leave the page without its
// behaviour.
QString contentSecurityPolicy(const QByteArray& script)
{
    QString policy = QStringLiteral("default-src 'none'; style-src %1; ").arg(hashSource(kStyle));
    if (!script.isEmpty())
        policy += QStringLiteral("script-src %1; ").arg(hashSource(script));
    // Each source here answers to something the page does: images for the icon, media for /file
    // and /hls, connect for the /api fetches, and the manifest link. A new kind of resource needs
    // its own entry. The form and framing rules must be spelt out because default-src doesn't
    // cover them.
    policy += QStringLiteral("img-src 'self'; media-src 'self'; connect-src 'self'; manifest-src 'self'; "
                             "form-action 'self'; frame-ancestors 'none'");
    return policy;
}

// The same text html() embeds, so contentSecurityPolicy(script()) is the policy that fits html().
QByteArray script()
{
    return kScript;
}

QByteArray html()
{
    return frame(kBody, kScript);
}

// Put together by hand, so kDisplayName must hold no quote, backslash or control character, which
// would break the JSON. The icon's address and its 180x180 size are also stated in the script's
// lock-screen artwork; the image served at /icon.png has to agree with both.
QByteArray manifest()
{
    return QByteArray("{\"name\":\"") + kDisplayName
           + "\",\"short_name\":\"Varnel\",\"start_url\":\"/\",\"display\":\"standalone\",\n"
             "\"background_color\":\"#0b1220\",\"theme_color\":\"#0b1220\",\n"
             "\"icons\":[{\"src\":\"/icon.png\",\"sizes\":\"180x180\",\"type\":\"image/png\"}]}";
}

// The lock is held from the lookup to the store, so two threads asking for the same new size draw
// it once, the second waiting and then finding it in the map. Requests for different sizes wait
// for each other too. Only a finished PNG is stored: a failure returns none and the next call
// tries again.
std::optional<QByteArray> iconPNG(int size)
{
    static QMutex mutex;
    static std::map<int, QByteArray> made;
    const QMutexLocker locker(&mutex);
    if (const auto found = made.find(size); found != made.end())
        return found->second;
    // The program's own icon, compiled in with the desktop resources.
    QSvgRenderer renderer(QStringLiteral(":/app/olvex-varnel.svg"));
    // A missing or unreadable resource ends here, as does a size of zero or less. The lookup above
    // can't have answered for such a size, since nothing is stored before this check has passed.
    if (!renderer.isValid() || size <= 0)
        return std::nullopt;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, the parts the drawing leaves
    // uncovered would show it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved; an image shouldn't be read
        // while a painter is still active on it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    QByteArray png;
    QBuffer buffer(&png);
    // Saving also fails for a null image, which is what QImage becomes when its memory can't be
    // allocated, so a huge size ends as none.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    made[size] = png;
    return png;
}

} // namespace varnel::WebAppPage
