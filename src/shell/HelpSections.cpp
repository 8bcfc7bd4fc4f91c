/*
 * Supplies the help page's text as an ordered list of sections, each a heading and one paragraph.
 * It is fixed prose: nothing in it is read from the rest of the program, so shortcuts, menu names,
 * limits and formats quoted here have to be changed by hand when the features they describe
 * change. Some facts appear in more than one section, such as the Settings entries for the vault,
 * and those places must be kept in agreement.
 */
#include "shell/HelpView.h"

namespace varnel {

// The texts are the page's own; words of other systems are given their Linux counterparts
// (Ctrl for the command key, "this computer", the keyring, the password prompt).
const QList<HelpSection>& helpSections()
{
    // Built on the first call and kept; the language makes that first call safe from several
    // threads at once. The pieces of a paragraph are joined by the compiler with nothing between
    // them, so each piece but the last ends in its own space, or two words would run together. No
    // comma may stand between the pieces, as they form one macro argument. Quotes inside the text
    // are typographic and need no escaping. The search words in the first section also appear in
    // CommandPaletteView's placeholder or its no-match note, apart from “radio”, so a change to
    // one calls for a look at the other.
    static const QList<HelpSection> sections = {
        {QStringLiteral("Getting around"),
         QStringLiteral("The icons on the left rail are your workspaces: Library, Now Playing (with Radio beside it), "
                        "Playlists, Effects and Convert. Press Ctrl+K anywhere and type what you want in plain words — "
                        "“resume”, “eq rock”, “albums”, “radio”.")},
        {QStringLiteral("Library"),
         QStringLiteral("Point Varnel at your music folders and it builds a real library — albums, artists, genres, "
                        "ratings and play counts. Your files stay where they are; nothing is copied or imported.")},
        {QStringLiteral("Picking up where you left off"),
         QStringLiteral("Every track remembers where you stopped and resumes there next time — mixes, audiobooks, "
                        "lectures, long films. Nothing to set: the position is shown in the status bar and on Now "
                        "Playing.")},
        {QStringLiteral("Sound"),
         QStringLiteral("The Effects workspace holds the 10-band EQ with presets, crossfade, gapless playback, speed and "
                        "pitch controls, reverb, and the sleep timer. It reaches everything Varnel plays — your library, "
                        "video files, and Radio — because Varnel decodes all of them itself. Other apps' sound (music "
                        "services, the web browser) is out of scope: their audio never passes through Varnel, and routing "
                        "it back in through a loopback device was tried thoroughly and does not work reliably. Varnel "
                        "asks for no microphone permission at all.")},
        {QStringLiteral("Video"),
         QStringLiteral("Double-click any video in Folders. The rest of that folder becomes the queue, and the list menu "
                        "holds the three play modes — Play once, Play the folder, or Shuffle the folder — plus every "
                        "episode; step manually with ⏮ ⏭ or the N / P keys. F, Return or a double-click on the picture "
                        "goes full screen; ←/→ jump ±10 s; the scroll wheel is volume, up to 150% for quietly-mastered "
                        "films. MKV, AVI, TS, WMV and friends are converted on first play — and only once: the result "
                        "is kept on the same disk as the film, so every later play (and every play on your phone) is "
                        "instant. Varnel reads what's inside first and converts only what has to be: a modern MKV "
                        "usually keeps its picture untouched and only its soundtrack is rebuilt, which takes seconds "
                        "rather than minutes. Right-click a folder → Prepare Videos for Instant Playback to do a whole "
                        "series in the background, or Convert & Replace Originals to leave MP4s in their place (the "
                        "originals move to a hidden archive on the same disk — nothing is deleted).")},
        {QStringLiteral("Radio"),
         QStringLiteral("Now Playing → Radio. Paste a stream URL — internet radio, an HLS channel, a podcast's audio "
                        "address — or import an .m3u/.pls station list; star the ones you come back to. Stations are "
                        "decoded by Varnel itself, so the equalizer, the effects chain and the sleep timer all apply to "
                        "them exactly as they do to your own files. Your stations also appear in Varnel on your iPhone, "
                        "served from this computer.")},
        {QStringLiteral("Convert, Trim and Join"),
         QStringLiteral("The Convert workspace turns audio into MP3/AAC/FLAC/WAV, re-encodes video to MP4 at "
                        "480p–1080p, trims a clip losslessly or precisely, and joins several files into one — reorder "
                        "the list with the arrows. Matching parts are stitched in seconds without re-encoding; parts "
                        "that don't match are re-encoded into one file instead, and Varnel checks the result is as long "
                        "as its parts before calling it done. Originals are never touched; every job writes a new file "
                        "beside its source.")},
        {QStringLiteral("Watching on your phone"),
         QStringLiteral("Settings → Phone & iPad → turn on “Serve my library on this network”. Varnel shows an "
                        "address and a six-character code: on the iPhone, open that address in Safari, type the code "
                        "once, then Share → Add to Home Screen. It gets Varnel's own icon, opens full-screen without "
                        "Safari's chrome, and the Lock Screen and Control Center buttons drive it like any other "
                        "player. The top of the list is “Carry on watching”, taken from the same history and resume "
                        "ledger the computer uses — pause a film at the desk and it's the first thing offered in bed. "
                        "A paired phone stays paired, so you don't need the code again. MP4/MOV/MP3 stream as they "
                        "are; MKV, AVI and the rest are converted as they play (marked CONVERTS) — seeking those "
                        "restarts the conversion at that point, so give it a second. Anything the computer has already "
                        "prepared streams straight through, with instant seeking. To watch away from home, install "
                        "Tailscale on the computer and the phone (Settings shows the steps): Varnel then offers a "
                        "second address that works from any network, without putting anything on the public "
                        "internet. Limits worth knowing: the computer must be awake and running Varnel; traffic is "
                        "plain HTTP, which is why only your own Wi-Fi or your own mesh are offered; if the firewall is "
                        "blocking incoming connections Varnel will say so and show the fix; and the Secure Vault is "
                        "never servable — not with a setting, not at all.")},
        {QStringLiteral("Menu bar"),
         QStringLiteral("The note in the panel's status area gives you transport from anywhere — play/pause, next and "
                        "previous, Bookmark This Moment, Secure Mode, and a way back to the main window.")},
        {QStringLiteral("Formats"),
         QStringLiteral("FLAC, MP3, AAC, ALAC, WAV and AIFF play natively. For OGG, Opus, APE and the long tail, click "
                        "the formats item in the status bar and install the ffmpeg engine — one click, official "
                        "source.")},
        {QStringLiteral("Secure Mode & the Vault"),
         QStringLiteral("The gold lock (status bar) opens a password-gated private world: its own history, its own "
                        "Special Folders, its own encrypted Vault, and its own radio dial — those stations live in the "
                        "encrypted store, not on the open disk. Nothing you play there is remembered outside it. Choose "
                        "which disk holds the vault in Settings → Secure Vault; an external drive is the point, because "
                        "unplugging it takes the vault with it. Drag files onto Folders (or use Move Files In…) to move "
                        "them INTO the vault: they leave the open disk and exist only inside the encrypted bundle. "
                        "Tree, Icon and Detail views (with video and PDF previews) exist only here. PDFs open in the "
                        "built-in reader.")},
        {QStringLiteral("Vault recovery"),
         QStringLiteral("The vault is a standard gocryptfs encrypted folder — any Linux computer with gocryptfs can "
                        "open it without Varnel: show hidden files (Ctrl+H), find .varnel.vault.sparsebundle on the disk "
                        "you chose for it, and mount it with gocryptfs and the vault password. The password lives in "
                        "your keyring and behind Settings → Reveal Vault Recovery Password — write it down offline "
                        "once. Settings → Export Recovery Card saves these instructions as a printable file, including "
                        "which disk to look on. Without the password, the contents are unrecoverable by design.")},
    };
    // The same list is returned on each call and lives until the program exits, so a caller may
    // keep the reference. It is const: a caller that wants other texts or another order has to
    // work on a copy.
    return sections;
}

} // namespace varnel
