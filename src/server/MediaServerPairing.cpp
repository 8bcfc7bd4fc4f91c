/*
 * Trades the code shown on the computer for a cookie token, which isAuthorized looks up on later
 * requests. handlePair drives the exchange: the throttle first decides whether an attempt may be
 * tried at all, then the code is compared, and a wrong one is recorded with the throttle and in a
 * count that eventually replaces the code. Lock-outs and new codes reach the user through the
 * last-error text.
 */
#include "server/MediaServer.h"

#include "platform/KeychainStore.h"
#include "server/HTTPRequest.h"
#include "server/Pairing.h"
#include "server/PairingPage.h"

#include <cstdio>

// Pairing: the code, the paired devices' cookies and the lock-outs of guessing phones.
namespace varnel {

namespace {

const QString kHtml = QStringLiteral("text/html; charset=utf-8");

} // namespace

void MediaServer::makeNewCode()
{
    m_pairingCode = Pairing::makeCode(kCodeLength);
    if (m_isRunning && m_options.printsPairingCode) {
        std::fputs((QString::fromLatin1(kPairingLinePrefix) + m_pairingCode + u'\n').toUtf8().constData(), stdout);
        // When stdout is a pipe it is usually block-buffered, so without the flush a reader could
        // wait long for the code.
        std::fflush(stdout);
    }
}

QString MediaServer::lockoutText(qint64 lockoutMs, bool newCode)
{
    // Rounds up so the wait is not understated: 60,000 ms gives 1 minute, 60,001 ms gives 2, and 0
    // still reads as 1.
    const qint64 minutes = std::max<qint64>(1, (lockoutMs + 59'999) / 60'000);
    const QString wait = minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    return newCode ? QStringLiteral("Too many wrong codes — a new one is showing. Type this one on the phone in %1.").arg(wait)
                   : QStringLiteral("Too many wrong codes — type the code on the phone again in %1.").arg(wait);
}

void MediaServer::showLockout(qint64 lockoutMs, bool newCode)
{
    // The exact text is kept because endLockoutMessage compares it with the last error. With a new
    // code, the plain text about wrong codes takes its place afterwards; otherwise the error is
    // cleared.
    m_lockoutMessage = lockoutText(lockoutMs, newCode);
    m_afterLockout = newCode ? std::optional(QString::fromUtf8(kTooManyWrongCodes)) : std::nullopt;
    setLastError(m_lockoutMessage);
    m_lockoutTimer.start(int(lockoutMs));
}

void MediaServer::endLockoutMessage()
{
    // Only the message this lock-out put there; anything newer stays.
    if (m_lastError != m_lockoutMessage)
        return;
    setLastError(m_afterLockout);
    emit changed();
}

void MediaServer::forgetAllPairings()
{
    const QString unavailable = QString::fromLatin1(KeychainStore::kUnavailableMessage);
    if (!m_paired.forgetAll())
        setLastError(unavailable);
    else if (m_lastError == unavailable)
        setLastError(std::nullopt); // the keyring answers again; other messages stay
    emit changed();
}

void MediaServer::handlePair(const HTTPRequest& request, HttpConnection* connection)
{
    const auto typed = request.query.find(QStringLiteral("code"));
    const std::map<QString, QString> policy{{QStringLiteral("Content-Security-Policy"), PairingPage::contentSecurityPolicy()}};
    // Opening the page without a code touches neither the throttle nor the count of wrong codes.
    if (typed == request.query.end()) {
        sendResponse(connection, 401, PairingPage::html(false), kHtml, policy);
        return;
    }
    const qint64 at = now();
    // This comes before the comparison, so a phone held back gets the wrong-code answer even for
    // the right code, and the attempt doesn't add to m_failedPairings.
    if (!m_throttle.admit(connection->peer(), at)) {
        sendResponse(connection, 401, PairingPage::html(true), kHtml, policy);
        return;
    }
    if (Pairing::codesMatch(typed->second, m_pairingCode)) {
        m_failedPairings = 0;
        const QString token = Pairing::makeToken();
        if (!m_paired.add(token))
            setLastError(QString::fromLatin1(KeychainStore::kUnavailableMessage));
        emit changed();
        // The redirect takes the browser off the address holding the code. The cookie lasts
        // 31,536,000 s (365 days), and HttpOnly hides it from page scripts.
        sendResponse(connection, 302, {}, QStringLiteral("text/html"),
                     {{QStringLiteral("Location"), QStringLiteral("/")},
                      {QStringLiteral("Set-Cookie"), QString::fromLatin1(kCookieName) + u'=' + token
                                                         + QStringLiteral("; Max-Age=31536000; Path=/; SameSite=Lax; HttpOnly")}});
        return;
    }
    const std::optional<qint64> lockoutMs = m_throttle.recordWrong(connection->peer(), at);
    // Counts wrong codes from all phones together, while the throttle is told the peer. After
    // four, a fifth from any phone replaces the code, unless a successful pairing reset the count
    // in between.
    const bool newCode = ++m_failedPairings >= 5;
    if (newCode) {
        m_failedPairings = 0;
        makeNewCode();
    }
    // The computer never asks for a code the phone can't type yet: a lock-out says how long.
    if (lockoutMs)
        showLockout(*lockoutMs, newCode);
    else if (newCode)
        setLastError(QString::fromUtf8(kTooManyWrongCodes));
    if (newCode || lockoutMs)
        emit changed();
    sendResponse(connection, 401, PairingPage::html(true), kHtml, policy);
}

bool MediaServer::isAuthorized(const HTTPRequest& request) const
{
    // Only the cookie counts: a token in the query would leak through history and logs.
    const std::map<QString, QString> cookies = request.cookies();
    const auto found = cookies.find(QString::fromLatin1(kCookieName));
    return found != cookies.end() && m_paired.contains(found->second);
}

} // namespace varnel
